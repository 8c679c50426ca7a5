/*
 * Builds a small, repeatable world for tests of the bindings: fixed random numbers, drawn art, a
 * level of 30 by 20 and two character types defined through the interpreter. Objects made by add
 * belong to the level, which frees them. Players also get a view, kept in a list of the fixture
 * and chained for the game through player_list. Teardown follows that ownership: views first, then
 * the level, and the types and art last.
 */
#include "bindings/world_fixture.h"

#include "media/lockstep_random.h"
#include "world/chars.h"
#include "world/light.h"
#include "world/particles.h"
#include "world/services.h"
#include "world/sim_game.h"
#include "world/tiles.h"

using namespace ferox;

void WorldTest::SetUp() {
    BindingsTest::SetUp();
    // A fixed formula replaces the random table, so each run draws the same numbers: entry 0 is
    // 13, entry 1 is 7932, and entry 9 wraps to 5748. Reading starts again at entry 0.
    for (int i = 0; i < RAND_TABLE_SIZE; i++) rtable[i] = static_cast<uint16_t>((i * 7919 + 13) & 0xffff);
    rand_on = 0;
    ASSERT_TRUE(sim_game::write_art(data.string()));
    sim_game::setup_art();
    lev = new level(30, 20, "levels/fixture.spe");
    current_level = lev;
    guy = def_char("GUY",
                   "(flags (hurtable T)) (abilities (start_hp 30) (run_top_speed 7)) (vars v1 v2)"
                   "(states \"art/sim.spe\" (stopped \"body\") (running '(\"body\" \"step\" \"body2\"))"
                   " (start_run_jump '(\"body\" \"body2\" \"body\" \"body2\" \"body\")) (flinch_up \"hit\"))");
    hero = def_char("HERO", "(flags (hurtable T)) (abilities (start_hp 50)) (states \"art/sim.spe\" (stopped \"body\"))");
}

void WorldTest::TearDown() {
    current_object = nullptr;
    current_view = nullptr;
    // The views let go of their objects before the level frees them.
    for (view *v : views) {
        if (v->focus) v->focus->controller = nullptr;
        v->focus = nullptr;
        delete v;
    }
    views.clear();
    player_list = nullptr;
    // A test may have put another level in place; the pointer is cleared only if it still names
    // the one freed here.
    if (current_level == lev) current_level = nullptr;
    delete lev;
    lev = nullptr;
    delete_all_lights();
    delete_panims();
    delete_object_types();
    sim_game::free_art();
    BindingsTest::TearDown();
}

int WorldTest::def_char(const std::string &name, const std::string &sections) {
    std::string text = "(def_char " + name + " " + sections + ")";
    return lnumber_value(run(text.c_str()));
}

game_object *WorldTest::add(int type, int32_t x, int32_t y) {
    game_object *o = create(type, x, y);
    current_level->add_object(o);
    return o;
}

game_object *WorldTest::add_player(int type, int32_t x, int32_t y) {
    game_object *o = add(type, x, y);
    // The view's number is the count of views before it is added, so players are numbered from 0.
    auto *v = new view(o, nullptr, static_cast<int>(views.size()));
    o->controller = v;
    if (views.empty())
        player_list = v;
    else
        views.back()->next = v;
    views.push_back(v);
    return o;
}

void WorldTest::activate_all() {
    current_level->unactivate_all();
    // The limits are halved so that the width of the area, 2147483647, still fits in 32 bits.
    total_active = current_level->add_actives(INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2);
}
