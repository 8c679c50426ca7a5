// The level-file reader on arbitrary bytes: the input is an archive read
// as a level file or save game by a small game whose object types (with
// type variables, several states and a weapon) are defined from script
// text.  A level that loads is activated and ticked once, so that what the
// reader let through is also used.  With FEROX_LEVEL_SEEDS set to a
// directory, the program writes a level file and a save game there (the
// seeds) and exits.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/lockstep_random.h"
#include "media/specs.h"
#include "world/chars.h"
#include "world/level.h"
#include "world/light.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/view.h"
#include "world/sim_game.h"
#include "small_game.h"
#include "../media/mem_stream.h"

using namespace ferox;

namespace {

int hero = 0, type_a = 0, type_b = 0;
std::string scratch;

void add_player() {
    game_object *o = create(hero, 30, 30);
    auto *v = new view(o, player_list, 0);
    o->controller = v;
    player_list = v;
}

void clear_players() {
    for (view *v = player_list; v;) {
        view *n = v->next;
        delete v->focus;
        delete v;
        v = n;
    }
    player_list = nullptr;
}

void write_seeds(const char *dir) {
    set_save_filename_prefix(dir);
    level *lev = new level(20, 10, "levels/seed.spe");
    current_level = lev;
    add_player();
    lev->add_object(player_list->focus);
    game_object *a = create(type_a, 40, 50), *b = create(type_b, 60, 50), *c = create(type_a, 80, 20);
    a->lvars[0] = 5;
    c->state = 11;
    lev->add_object(a);
    lev->add_object(b);
    lev->add_object(c);
    a->add_object(b);
    c->add_object(player_list->focus);
    b->add_light(add_light_source(0, 10, 10, 5, 40, 0, 0));
    lev->area_list = new area_controller(1, 2, 3, 4, nullptr);
    bool ok = lev->save("level.spe", 0) && lev->save("save.spe", 1, nullptr, false, true);
    current_level = nullptr;
    delete lev;
    clear_players();
    std::exit(ok ? 0 : 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    scratch = fuzz_world::start_small_game("level");
    if (scratch.empty()) return 0;
    sim_game::define_type("GUN", "(flags (is_weapon T)) (states \"art/sim.spe\" (stopped \"body\"))");
    type_a = sim_game::define_type(
        "A", "(vars a_one a_two) (range 50 50) (states \"art/sim.spe\" (stopped \"body\")"
             " (running '(\"body\" \"body2\")) (blink '(\"body\" \"body2\" \"step\")))");
    type_b = sim_game::define_type("B", "(vars b_one) (flags (can_block T)) (states \"art/sim.spe\" (stopped \"body\"))");
    sim_game::define_type("START", "(states \"art/sim.spe\" (stopped \"body\"))");
    hero = sim_game::define_type("HERO", "(flags (hurtable T)) (states \"art/sim.spe\" (stopped \"body\"))");
    current_start_type = static_cast<uint16_t>(hero);
    sim_game::run("(setq empty_cache T)");
    std::atexit([] {
        clear_players();
        delete_all_lights();
        delete_object_types();
        sim_game::free_art();
        Lisp::Uninit();
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    });
    if (const char *dir = std::getenv("FEROX_LEVEL_SEEDS")) write_seeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    add_player();
    {
        fuzz_mem_stream in(data, size);
        spec_directory sd(&in);
        level *lev = new level(&sd, &in, "fuzz.spe");
        if (!lev->load_failed()) {
            current_level = lev;
            lev->unactivate_all();
            lev->add_actives(-100000, -100000, 100000, 100000);
            lev->tick();
            current_level = nullptr;
        }
        delete lev;
    }
    clear_players();
    delete_all_lights();
    LSpace::Tmp.Clear();
    return 0;
}
