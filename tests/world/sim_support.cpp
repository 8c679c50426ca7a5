/*
 * Builds and tears down the small world a simulation test runs in, and condenses such a world to
 * one number for comparison. Setup order matters: the scratch directory comes first, then the
 * hooks and the interpreter, and the art is written before it is loaded. A test then calls
 * make_level, because add and step work through current_level. Much of the state is global, so
 * teardown puts lists, type numbers and services back for the next test.
 */
#include "world/sim_support.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "media/filter.h"
#include "media/palette.h"
#include "media/lockstep_random.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/collide.h"
#include "world/game_palette.h"
#include "world/items.h"
#include "world/light.h"
#include "world/particles.h"
#include "world/services.h"
#include "world/tiles.h"
#include "world/view.h"

using namespace ferox;

namespace sim_test {

void SimTest::SetUp() {
    Scratch::SetUp();
    sim_game::c_calls = 0;
    world_services = WorldServices{};
    sim_game::install_hooks();
    testing::internal::CaptureStdout();
    Lisp::Init();
    testing::internal::GetCapturedStdout();

    // A fixed table makes random draws repeat from run to run. Entry 1 is 7919 + 13 = 7932; entry
    // 9 is 71284, which the mask cuts to 5748.
    for (int i = 0; i < RAND_TABLE_SIZE; i++) rtable[i] = static_cast<uint16_t>((i * 7919 + 13) & 0xffff);
    rand_on = 0;
    ASSERT_TRUE(sim_game::write_art(data.string()));
    sim_game::setup_art();
    ASSERT_EQ(f_wid, kTile);
}

void SimTest::TearDown() {
    // current_level must not be left pointing at the level deleted next.
    if (current_level == lev) current_level = nullptr;
    delete lev;
    lev = nullptr;
    for (view *v : views) {
        // These objects are not in a level, so nothing else frees them. A view the tested code has
        // freed must have left `views` before this loop.
        delete v->focus;
        delete v;
    }
    views.clear();
    player_list = nullptr;
    current_object = nullptr;
    delete_all_lights();
    delete_panims();
    delete_object_types();
    sim_game::free_art();
    Lisp::Uninit();
    S_ROCKET = S_TRACK_GUN = S_SPRAY_GUN = -1;
    current_start_type = 0;
    start_position_type = 65535;
    bad_guy_array = nullptr;
    bad_guy_array_size = 0;
    world_services = WorldServices{};
    Scratch::TearDown();
}

int SimTest::define_type(const char *name, const char *sections) {
    return sim_game::define_type(name, sections);
}

level *SimTest::make_level(int w, int h, const std::vector<std::string> &rows) {
    if (current_level == lev) current_level = nullptr;
    delete lev;
    lev = new level(w, h, "levels/level05.spe");
    // Rows and columns beyond the level's size are ignored.
    for (size_t r = 0; r < rows.size() && r < static_cast<size_t>(h); r++)
        for (size_t c = 0; c < rows[r].size() && c < static_cast<size_t>(w); c++) {
            char ch = rows[r][c];
            lev->put_fg(static_cast<int>(c), static_cast<int>(r),
                        ch == '#' ? 1 : ch == '=' ? 2 : ch == 's' ? 3 : ch == '4' ? 4 : ch == '5' ? 5 : 0);
        }
    current_level = lev;
    return lev;
}

game_object *SimTest::add(int type, int32_t x, int32_t y) {
    game_object *o = create(type, x, y);
    current_level->add_object(o);
    return o;
}

void SimTest::activate_all() {
    current_level->unactivate_all();
    total_active = current_level->add_actives(INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2);
}

void SimTest::step() {
    activate_all();
    current_level->tick();
}

uint64_t world_hash(level *lev) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](int64_t v) {
        // Bytes are taken from the lowest up, so the result does not depend on the machine's byte
        // order.
        for (int i = 0; i < 8; i++) {
            h ^= static_cast<uint8_t>(v >> (8 * i));
            h *= 1099511628211ull;
        }
    };
    std::unordered_map<const game_object *, int> index;
    int i = 0;
    // Positions in the list stand in for pointers, whose values differ between runs.
    for (game_object *o = lev->first; o; o = o->next) index[o] = i++;
    mix(i);
    mix(lev->object_count);
    mix(lev->tick_counter);
    mix(rand_on);
    for (game_object *o = lev->first; o; o = o->next) {
        for (int v = 0; v < 28; v++) mix(o->get_var(v));
        mix(o->otype);
        mix(o->state);
        mix(o->team);
        mix(o->tint);
        for (int v = 0; v < o->var_count(); v++) mix(o->lvars[v]);
        mix(o->object_link_count);
        for (int l = 0; l < o->object_link_count; l++) {
            auto it = index.find(o->object_links[l]);
            // A link to an object outside this level counts as -1.
            mix(it == index.end() ? -1 : it->second);
        }
        mix(o->morph ? o->morph->frames_left : -1);
    }
    return h;
}

}  // namespace sim_test
