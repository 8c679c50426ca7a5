// A tick of scripted objects through the game's real built-ins: 500
// objects whose decide function makes exactly 20 calls of the accessor
// built-ins (all through the C-function dispatcher), and single calls of
// a getter and a setter.  Reported: the time per object tick, per
// built-in call, and the temporary-space bytes one call takes (its
// evaluated argument list and its result number).
//
// And a tick of the built-in ant enemy, the costliest built-in AI (up to
// three line tests against the tiles and the blocking objects per ant per
// tick): 200 active ants running, walking on ceilings and hanging on a
// dense tile map around a player with his gun top.  Goal: under 1 ms per
// tick.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "bindings/install.h"
#include "bindings/symbols.h"
#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/lockstep_random.h"
#include "world/chars.h"
#include "world/level.h"
#include "world/light.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/sim_game.h"
#include "world/view.h"

using namespace ferox;

namespace {

constexpr int kCallsPerTick = 20;

const char *kScript = R"lisp(
(defun bench_ai ()
  (set_xvel (toward))
  (set_yvel (- 0 (yvel)))
  (set_x (+ (x) (xvel)))
  (set_y (y))
  (set_aistate (+ (aistate) 1))
  (set_fade_count (fade_count))
  (set_direction (facing))
  (distx)
  (next_picture)
  (set_current_frame (current_frame))
  (hp))
)lisp";

// What both worlds share: a private data and save directory with the
// simulation's art, the real built-ins, a fixed random table, a start-up
// script, and one player view; torn down in reverse.
struct BenchWorld {
    std::filesystem::path root;
    level *lev = nullptr;
    view *player = nullptr;
    bool compiled = false;
    LispHooks saved_hooks = lisp_hooks;
    WorldServices saved_services = world_services;

    explicit BenchWorld(const char *script) {
        char tmpl[] = "/tmp/ferox-bench-XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        root = tmpl;
        std::filesystem::create_directories(root / "data" / "art");
        set_filename_prefix((root / "data").c_str());
        set_save_filename_prefix(root.c_str());
        install_bindings();
        Lisp::Init();
        for (int i = 0; i < RAND_TABLE_SIZE; i++) rtable[i] = static_cast<uint16_t>((i * 7919 + 13) & 0xffff);
        rand_on = 0;
        if (!sim_game::write_art((root / "data").string())) std::abort();
        sim_game::setup_art();
        sim_game::run(script);
    }

    void add_player(game_object *p) {
        player = new view(p, nullptr, 0);
        p->controller = player;
        player_list = player;
        lev->add_object(p);
    }

    void tick() {
        lev->unactivate_all();
        total_active = lev->add_actives(INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2);
        lev->tick();
        LSpace::Tmp.Clear();
    }

    ~BenchWorld() {
        player->focus->controller = nullptr;
        player_list = nullptr;
        current_object = nullptr;
        current_level = nullptr;
        delete player;
        delete lev;
        delete_all_lights();
        delete_object_types();
        if (compiled) compiled_uninit();
        sim_game::free_art();
        Lisp::Uninit();
        lisp_hooks = saved_hooks;
        world_services = saved_services;
        set_filename_prefix(nullptr);
        set_save_filename_prefix(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

struct ScriptedWorld : BenchWorld {
    explicit ScriptedWorld(int n) : BenchWorld(kScript) {
        sim_game::run("(def_char SCRIPTED (abilities (start_hp 50)) (funs (ai_fun bench_ai)) (range 10 10)"
                      " (states \"art/sim.spe\" (stopped \"body\") (running '(\"body\" \"body2\"))))");
        sim_game::run("(def_char PLAYER (abilities (start_hp 200)) (states \"art/sim.spe\" (stopped \"body\")))");
        const int scripted = 0, player_type = 1;

        int w = n * 2 < 64 ? 64 : n * 2;
        lev = new level(w, 10, "bench");
        current_level = lev;
        add_player(create(player_type, w * 8, 100));
        for (int i = 0; i < n; i++) lev->add_object(create(scripted, 24 + i * 32, 100));
    }
};

void BM_ScriptedObjectTick(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    ScriptedWorld world(n);
    for (int i = 0; i < 5; i++) world.tick();
    for (auto _ : state) world.tick();
    const double object_ticks = static_cast<double>(state.iterations()) * n;
    state.counters["ns_per_object_tick"] =
        benchmark::Counter(object_ticks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_builtin_call"] = benchmark::Counter(
        object_ticks * kCallsPerTick, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One call of a built-in, evaluated as a script evaluates it.
void BM_BuiltinCall(benchmark::State &state, const char *text) {
    ScriptedWorld world(1);
    current_object = world.lev->last;
    current_object->add_light(add_light_source(0, 0, 0, 1, 10, 0, 0));
    const char *s = text;
    LSpace::Current = &LSpace::Perm;
    LObject *form = LObject::Compile(s);
    LSpace::Current = &LSpace::Tmp;
    l_user_stack.push(form);
    size_t bytes = 0;
    int64_t calls = 0;
    for (auto _ : state) {
        LSpaceMark mark = LSpace::Tmp.Mark();
        const size_t before = LSpace::Tmp.GetUsed();
        benchmark::DoNotOptimize(leval(form));
        bytes += LSpace::Tmp.GetUsed() - before;
        calls++;
        LSpace::Tmp.Restore(mark);
    }
    l_user_stack.pop(1);
    state.counters["tmp_bytes_per_call"] = calls ? static_cast<double>(bytes) / static_cast<double>(calls) : 0;
}

const char *kAntScript = R"lisp(
(setq space_cont "") (setq space_spectate "")
(defun restart_player () nil)
(defun fire_object (who weapon x y angle target) nil)
(defun player_draw (tint) nil)
)lisp";

// 200 x 30 tiles: a ceiling, a floor, and between them shelves with gaps
// and scattered blocks, so that most line tests cross several tiles.
struct AntWorld : BenchWorld {
    explicit AntWorld(int ants) : BenchWorld(kAntScript) {
        sim_game::run("(def_char MGUN_TOP (flags (is_weapon T)) (funs (ai_fun top_ai) (user_fun laser_ufun))"
                      " (vars ta tb tc) (states \"art/sim.spe\" (stopped \"body\")))");
        sim_game::run("(def_char BODY (flags (hurtable T)) (funs (move_fun cop_mover)) (abilities (start_hp 200))"
                      " (vars b0 b1 b2 b3 b4 b5 b6 b7 b8 b9 b10 b11 b12 b13 b14 b15)"
                      " (states \"art/sim.spe\" (stopped \"body\") (running '(\"body\" \"step\"))))");
        sim_game::run("(def_char ANT_ROOF (flags (hurtable T)) (funs (ai_fun ant_ai)) (abilities (start_hp 20)"
                      " (run_top_speed 4)) (vars ad au ah) (range 0 0)"
                      " (states \"art/sim.spe\" (stopped \"body\") (running '(\"body\" \"body2\")) (run_jump \"body\")"
                      " (hanging \"body\") (fall_start \"body\") (falling \"body\") (landing '(\"body\" \"body2\"))"
                      " (weapon_fire \"body\") (pounce_wait \"body\") (fire_wait '(\"body\" \"body2\"))"
                      " (jump_up \"body\") (top_walk '(\"body\" \"body2\")) (ceil_fire '(\"body\" \"body2\"))))");
        const int body = 1, ant = 2;
        compiled_init();
        compiled = true;

        const int w = 200, h = 30;
        lev = new level(w, h, "bench");
        current_level = lev;
        for (int col = 1; col < w - 1; col++) {
            lev->put_fg(col, 25, 1);
            for (int row : {6, 12, 18})
                if ((col / 4 + row) % 3 != 0) lev->put_fg(col, row, 1);
            if (col % 7 == 3) lev->put_fg(col, 24, 1);
            if (col % 11 == 5) lev->put_fg(col, 9 + col % 5, 1);
        }
        add_player(create(body, w * 8, 398));
        player->pointer_x = w * 8 + 100;
        player->pointer_y = 300;
        for (int i = 0; i < ants; i++) {
            const int32_t x = 40 + i * (w * 16 - 80) / ants;
            game_object *a = nullptr;
            switch (i % 3) {
            case 0: a = create(ant, x, 398); a->aistate = 2; break;   // running on the floor
            case 1: a = create(ant, x, 48); a->aistate = 13; break;   // walking on the ceiling
            default: a = create(ant, x, 35); a->aistate = 15; break;  // hanging
            }
            lev->add_object(a);
        }
    }
};

void BM_AntTick(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    AntWorld world(n);
    for (int i = 0; i < 20; i++) world.tick();
    for (auto _ : state) world.tick();
    // Where the ants are in their behaviour once the run is over.
    int ants = 0, running = 0, ceiling = 0, hanging = 0;
    for (game_object *o = world.lev->first_active; o; o = o->next_active) {
        if (o->otype != 2) continue;
        ants++;
        running += o->aistate == 2;
        ceiling += o->aistate == 13 || o->aistate == 14;
        hanging += o->aistate == 15;
    }
    state.counters["active_ants"] = ants;
    state.counters["running"] = running;
    state.counters["on_ceiling"] = ceiling;
    state.counters["hanging"] = hanging;
}

}  // namespace

BENCHMARK(BM_AntTick)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptedObjectTick)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BuiltinCall, getter, "(x)");
BENCHMARK_CAPTURE(BM_BuiltinCall, setter, "(set_x 5)");
BENCHMARK_CAPTURE(BM_BuiltinCall, light_setter, "(set_light_color (get_light 0) 3)");
