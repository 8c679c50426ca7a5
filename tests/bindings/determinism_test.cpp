// The same game played with the same input at two frame rates, through the
// game shell's real main loop on its fake clock: a player who runs, jumps
// and fires, whose palette flashes, ants that hang, drop and chase him, and
// a trigger zone.  Drawing runs the behaviours' drawing functions once per
// frame, some twenty times per tick at the fast rate and about once at the
// slow one; after every tick the world must be the same bit for bit.

#include <map>
#include <vector>

#include "bindings/behaviours.h"
#include "bindings/install.h"
#include "bindings/symbols.h"
#include "shell/loop.h"
#include "shell/shell_fixture.h"
#include "world/chars.h"
#include "world/sim_game.h"

using namespace ferox;
using namespace shell_test;

namespace {

constexpr uint32_t kTicks = 120;

class Determinism : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The test's clock is its own: presenting frames must not wait
        // for a display's refresh.
        int count = 0;
        if (SDL_Window **windows = SDL_GetWindows(&count)) {
            for (int i = 0; i < count; i++)
                if (SDL_Renderer *r = SDL_GetRenderer(windows[i])) SDL_SetRenderVSync(r, 0);
            SDL_free(windows);
        }
        saved_hooks = lisp_hooks;
        testing::internal::CaptureStdout();
        Lisp::Uninit();
        install_bindings();
        Lisp::Init();
        testing::internal::GetCapturedStdout();

        sim_game::run(R"lisp(
(setq space_cont "Press space") (setq space_spectate "Watch")
(defun restart_player () nil)
(defun player_draw (tint) nil)
(defun draw_fast () nil)
(defun bullet_ai () (set_x (+ (x) 6)) (< (x) 440))
(setq fired 0)
(defun fire_object (who weapon x y angle target) (setq fired (+ fired 1)) (add_object BULLET x y angle) nil)
)lisp");
        define_type("MGUN_TOP", "(flags (is_weapon T)) (funs (ai_fun top_ai) (draw_fun top_draw) (user_fun laser_ufun))"
                                " (vars top_angle top_delay top_flash) (states \"art/sim.spe\" (stopped \"body\"))");
        body = define_type("BODY", "(flags (hurtable T)) (funs (move_fun cop_mover) (draw_fun bottom_draw))"
                                   " (abilities (start_hp 100) (run_top_speed 6))"
                                   " (vars b0 b1 b2 b3 b4 b5 b6 b7 b8 b9 b10 b11 b12 b13 b14 b15)"
                                   " (states \"art/sim.spe\" (stopped \"body\") (running '(\"body\" \"step\"))"
                                   " (run_jump \"body\") (run_jump_fall \"body\") (start_run_jump \"body\")"
                                   " (end_run_jump \"body\") (dead \"body\"))");
        define_type("BULLET", "(funs (ai_fun bullet_ai)) (states \"art/sim.spe\" (stopped \"shot\"))");
        ant = define_type("ANT_ROOF", "(flags (hurtable T)) (funs (ai_fun ant_ai)) (abilities (start_hp 20) (run_top_speed 4))"
                                      " (vars ant_dodge ant_unseen ant_hidden)"
                                      " (states \"art/sim.spe\" (stopped \"body\") (running '(\"body\" \"body2\"))"
                                      " (run_jump \"body\") (hanging \"body\") (fall_start \"body\") (falling \"body\")"
                                      " (landing '(\"body\" \"body2\")) (weapon_fire \"body\") (pounce_wait \"body\")"
                                      " (fire_wait '(\"body\" \"body2\")) (jump_up \"body\") (top_walk '(\"body\" \"body2\"))"
                                      " (ceil_fire '(\"body\" \"body2\")))");
        zone = define_type("ZONE", "(funs (ai_fun sensor_ai)) (vars zone_latch)"
                                   " (states \"art/sim.spe\" (stopped \"shot\") (blocking \"shot\"))");
        compiled_init();
        dev = 0x45e & ~0x40;  // no light tables
    }

    void TearDown() override {
        compiled_uninit();
        ShellTest::TearDown();
        lisp_hooks = saved_hooks;
    }

    // Plays the game at a frame rate; the world's hash after each of
    // kTicks ticks.
    std::vector<uint64_t> play(int max_fps) {
        while (view *v = player_list) {
            player_list = v->next;
            delete_view_objects(v);
            delete v;
        }
        game->set_first_view(nullptr);
        std::vector<std::string> rows(20, "#............................#");
        rows[0] = rows[15] = std::string(30, '#');
        rows[14] = "#..........##................#";
        make_level(30, 20, rows);
        rand_on = 0;
        fake_ms = 100000;
        sim_game::run("(setq fired 0)");
        local_base.reset();

        view *v = add_player(body, 60, 238);
        v->cx1 = v->cy1 = 0;
        v->cx2 = 319;
        v->cy2 = 199;
        for (int x : {150, 230, 330}) add(ant, x, 48)->aistate = 15;
        game_object *z = add(zone, 250, 230);
        z->xvel = z->yvel = z->xacel = z->yacel = 20;
        game->set_state(run_state);
        // The pointer is input in world coordinates: the camera follows the
        // player at the frame rate, so one spot of the screen lies on
        // different world points at different rates.
        view_services.pointer_state = [](const view *, int32_t &x, int32_t &y, int32_t &buttons) {
            x = 420;
            y = 120;
            buttons = 0;
        };

        settings.gameplay.max_fps = max_fps;
        frames = 0;
        last_scheduled = UINT32_MAX;
        hashes.clear();
        LoopSteps steps = game_loop_steps();
        steps.music_check = [] {};
        steps.get_input = [] {
            const uint32_t t = current_level->tick_counter;
            if (t != last_scheduled) {
                last_scheduled = t;
                scripted_input(t);
            }
            the_game->get_input();
        };
        steps.update_screen = [](unsigned ms) {
            frames++;
            the_game->update_screen(ms);
        };
        steps.step = [] {
            the_game->Step();
            hashes.push_back(sim_test::world_hash(current_level));
        };
        steps.done = [] { return current_level->tick_counter >= kTicks; };
        run_main_loop(steps);
        return hashes;
    }

    // The player's keys by tick, and a hit that flashes the palette.
    static void scripted_input(uint32_t t) {
        const int right = get_key_binding("right", 0), up = get_key_binding("up", 0),
                  fire = get_key_binding("b2", 0);
        switch (t) {
        case 3: push(press(right)); break;
        case 20: push(press(fire)); break;
        case 30: push(press(up)); break;
        case 34: push(release(up)); break;
        case 60: push(release(right)); break;
        case 80: push(release(fire)); break;
        case 90: push(press(up)); break;
        case 92: push(release(up)); break;
        default: break;
        }
        if (t == 40 && player_list && player_list->focus) player_list->focus->lvars[behaviour::BODY_FLASH_RED] = 60;
    }

    LispHooks saved_hooks;
    int body = -1, ant = -1, zone = -1;
    static inline int frames = 0;
    static inline uint32_t last_scheduled = 0;
    static inline std::vector<uint64_t> hashes;
};

TEST_F(Determinism, TwoFrameRatesGiveTheSameWorld) {
    const std::vector<uint64_t> fast = play(300);
    const int fast_frames = frames;
    game_object *p = player_list->focus;
    std::map<int, int> ant_states;
    for (game_object *o = lev->first; o; o = o->next)
        if (o->otype == ant) ant_states[o->aistate]++;
    const int32_t fast_x = p->x;
    ASSERT_EQ(p->object_link_count, 1);
    const int32_t aim = p->object_links[0]->lvars[behaviour::TOP_ANGLE];

    const std::vector<uint64_t> slow = play(12);
    EXPECT_EQ(lev->tick_counter, kTicks);
    EXPECT_GT(fast_frames, 10 * frames) << "the two runs drew very differently";
    ASSERT_EQ(fast.size(), kTicks);
    ASSERT_EQ(slow.size(), kTicks);
    for (uint32_t t = 0; t < kTicks; t++) ASSERT_EQ(fast[t], slow[t]) << "the worlds part after tick " << t + 1;
    EXPECT_EQ(player_list->focus->x, fast_x);
    EXPECT_EQ(player_list->focus->object_links[0]->lvars[behaviour::TOP_ANGLE], aim);

    // The game did what the test is about: the player ran and fired, the
    // ants left their hanging, the flash faded.
    EXPECT_GT(fast_x, 120);
    EXPECT_GT(lnumber_value(LSymbol::Find("fired")->value), 5);
    EXPECT_EQ(ant_states.count(15), 0u) << "every ant dropped";
    EXPECT_EQ(player_list->focus->lvars[behaviour::BODY_FLASH_RED], 0);
}

}  // namespace
