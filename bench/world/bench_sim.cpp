// Whole simulation ticks: N active objects on a tiled level, a mix of
// built-in walkers and objects whose decide function is a script of about
// twenty forms calling a few C functions, with collisions against tiles and
// blocking objects and an attack pass.  The level grows with N so that the
// density of objects stays the same.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/lockstep_random.h"
#include "media/specs.h"
#include "world/chars.h"
#include "world/level.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/sim_game.h"
#include "world/view.h"

using namespace ferox;

namespace {

const char *kScripts = R"lisp(
(defun bench_ai ()
  (let ((dx (player_dx)))
    (if (< dx 0)
        (walk -1 (if (eq (rnd 40) 0) -1 0))
        (walk 1 (if (eq (rnd 40) 0) -1 0)))
    (if (eq (rnd 50) 0) (set_aistate (rnd 4)))
    (if (< (hp) 3) (set_xvel 0))
    (if (> (x) 1000000) (set_xvel -1))
    (if (eq (state) 99) (phys))
    (set_aistate (+ (links) (rnd 2)))
    (not (eq (hp) 0))))
)lisp";

// Owns the temporary directory, the level, the view and the player object. It also fills
// process-wide state (the Lisp interpreter, object types, file prefixes, current_level,
// player_list), so two worlds must not be alive together.
struct World {
    std::filesystem::path root;
    level *lev = nullptr;
    view *player = nullptr;

    explicit World(int n) {
        char tmpl[] = "/tmp/ferox-bench-XXXXXX";
        // mkdtemp replaces the X characters in place, which is why the template is a writable
        // array and not a pointer to a literal.
        if (!mkdtemp(tmpl)) std::abort();
        root = tmpl;
        std::filesystem::create_directories(root / "data" / "art");
        set_filename_prefix((root / "data").c_str());
        set_save_filename_prefix(root.c_str());
        sim_game::install_hooks();
        Lisp::Init();
        // A fixed table and a reset index make every run draw the same random numbers. Entries
        // wrap at 16 bits: entry 1 is 7932, and entry 9 is 71284 - 65536 = 5748.
        for (int i = 0; i < RAND_TABLE_SIZE; i++) rtable[i] = static_cast<uint16_t>((i * 7919 + 13) & 0xffff);
        rand_on = 0;
        if (!sim_game::write_art((root / "data").string())) std::abort();
        sim_game::setup_art();
        sim_game::run(kScripts);
        int thinker = sim_game::define_type(
            "THINKER", "(flags (hurtable T) (pushable T)) (abilities (start_hp 50) (push_xrange 3))"
                       "(funs (ai_fun bench_ai)) (range 10 10)"
                       "(states \"art/sim.spe\" (stopped \"body\") (running '(\"body\" \"body2\"))"
                       " (run_jump \"body\") (run_jump_fall \"body2\") (end_run_jump \"body\"))");
        int walker = sim_game::define_type(
            "WALKER", "(flags (hurtable T) (pushable T)) (abilities (start_hp 50) (push_xrange 3))"
                      "(range 10 10) (states \"art/sim.spe\" (stopped \"body\") (running \"body2\"))");
        int fighter = sim_game::define_type(
            "FIGHTER", "(flags (hurtable T)) (abilities (start_hp 50)) (range 10 10)"
                       "(states \"art/sim.spe\" (stopped \"hit\"))");
        int player_type = sim_game::define_type(
            "PLAYER", "(flags (hurtable T)) (abilities (start_hp 200)) (range 10 10)"
                      "(states \"art/sim.spe\" (stopped \"body\") (running \"body\"))");

        // Two tiles of ground per object, ten rows: the ground on row 8,
        // a platform every 24 tiles on row 5.
        int w = n * 2 < 64 ? 64 : n * 2;
        lev = new level(w, 10, "bench");
        current_level = lev;
        // The outermost columns stay empty. Platforms fill columns 24 to 28, 48 to 52 and so on;
        // the first has only columns 1 to 4 because the loop skips column 0.
        for (int c = 1; c < w - 1; c++) {
            lev->put_fg(c, 8, 1);
            if (c % 24 < 5) lev->put_fg(c, 5, 1);
        }
        // Objects stand 32 pixels apart on two tiles each, so a tile is 16 pixels wide and w * 8
        // is the middle of the level: x = 1600 for 100 objects.
        game_object *p = create(player_type, w * 8, 100);
        player = new view(p, nullptr, 0);
        p->controller = player;
        player_list = player;
        lev->add_object(p);
        // The player is already one of the n objects, hence n - 1. The fighter test comes first
        // because multiples of 20 are even and would otherwise become thinkers. For n = 100 this
        // gives 5 fighters, 49 walkers and 45 thinkers.
        for (int i = 0; i < n - 1; i++) {
            int type = i % 20 == 0 ? fighter : i % 2 ? walker : thinker;
            game_object *o = create(type, 24 + i * 32, 100 + (i % 3) * 10);
            lev->add_object(o);
        }
    }

    void tick() {
        lev->unactivate_all();
        // The box takes in the whole level, so every object is a candidate wherever it stands.
        // Halving the limits leaves room to widen the box by an object's range without overflowing
        // 32 bits.
        total_active = lev->add_actives(INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2);
        lev->tick();
    }

    // The player object leaves the level before the level is deleted and is then deleted
    // separately, while the view that holds the pointer to it still exists. Types, art and the
    // interpreter go after the objects that use them. Removing the directory with an error_code
    // keeps a failure from throwing out of the destructor.
    ~World() {
        lev->remove_object(player->focus);
        current_level = nullptr;
        delete lev;
        delete player->focus;
        delete player;
        player_list = nullptr;
        delete_object_types();
        sim_game::free_art();
        Lisp::Uninit();
        set_filename_prefix(nullptr);
        set_save_filename_prefix(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

void BM_WorldTick(benchmark::State &state) {
    World world(static_cast<int>(state.range(0)));
    for (int i = 0; i < 20; i++) world.tick();  // settle onto the ground
    for (auto _ : state) world.tick();
    state.counters["objects"] = world.lev->object_count;
    // A rate divides the count by the elapsed time and the inversion turns that into time per
    // object tick: 100 iterations over 1000 objects in 0.5 s give 5 microseconds.
    state.counters["ns_per_object_tick"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * world.lev->object_count,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_WorldTick)->Arg(100)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);
