#pragma once
// A game to test the shell on: the world's stand-in game (tests/world's
// simulation fixture: interpreter, art, object types, levels), a real
// framebuffer on SDL's dummy driver with a window manager over it, a Game
// made with its fields only (no start-up script), the shell's services
// installed, and a fake clock.  Everything is put back afterwards.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bindings/services.h"
#include "gui/window.h"
#include "media/font.h"
#include "media/image.h"
#include "media/palette.h"
#include "media/lockstep_random.h"
#include "platform/event.h"
#include "platform/settings.h"
#include "platform/setup.h"
#include "platform/video.h"
#include "shell/clock.h"
#include "shell/demo.h"
#include "shell/game.h"
#include "shell/packet.h"
#include "shell/status_bar.h"
#include "shell/wiring.h"
#include "world/cache.h"
#include "world/game_palette.h"
#include "world/level.h"
#include "world/level_file.h"
#include "world/packet.h"
#include "world/services.h"
#include "world/sim_support.h"
#include "world/view.h"

namespace shell_test {

using namespace ferox;

// Interface colours the fixture gives the game and the window manager.
constexpr int BRIGHT = 250, MEDIUM = 128, DARK = 60;
constexpr int GLYPH = 77;  // the test font's glyph pixels
constexpr int CW = 6, CH = 8;

inline uint64_t fake_ms = 0;
inline uint64_t fake_ns_extra = 0;

class ShellTest : public sim_test::SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        saved_settings_ = settings;
        saved_view_services_ = view_services;
        saved_level_file_services_ = level_file_services;
        saved_input_services_ = input_services;
        settings.video.fullscreen = false;
        settings.video.window_scale = 1;
        settings.video.widescreen_support = false;
        settings.general.grab_input = false;
        settings.gameplay.physics_tick_ms = 65;

        fake_ms = 100000;
        Clock c;
        c.ticks = []() -> uint64_t { return fake_ms; };
        c.ticks_ns = []() -> uint64_t { return fake_ms * 1000000ull; };
        c.delay_precise_ns = [](uint64_t ns) { fake_ms += ns / 1000000ull; };
        c.delay_ms = [](uint32_t ms) { fake_ms += ms; };
        game_clock = c;

        ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
        xres = 320;
        yres = 200;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        set_mode();
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        ASSERT_NE(main_screen, nullptr);
        for (int i = 1; i < 256; i++) pal->set(i, static_cast<unsigned char>(i), static_cast<unsigned char>(i), 0);
        pal->set(0, 0, 0, 0);
        pal->load();

        ferox::install_shell_services();
        game = new ferox::Game();
        int colours[6] = {BRIGHT, MEDIUM, DARK, BRIGHT, MEDIUM, DARK};
        game->set_colors(colours);
        game->set_fonts(make_font(), make_font(), make_font(), nullptr);
        ferox::console_font = make_font();
        wm = nullptr;
        new WindowManager(main_screen, pal, BRIGHT, MEDIUM, DARK, game->window_font());
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
        ferox::dev = 0x45e;
        ferox::local_base.reset();
        ferox::last_demo_mpos = {0, 0};
        ferox::last_demo_mbut = 0;
        get_key_bindings_for_test();
    }

    void TearDown() override {
        // The game frees a drawing list of its own (a menu's view); the
        // players' views go here, with their objects, while the level is
        // there.
        if (game->first_view() == player_list) game->set_first_view(nullptr);
        while (view *v = player_list) {
            player_list = v->next;
            delete_view_objects(v);
            delete v;
        }
        current_level = nullptr;  // the simulation fixture deletes its level
        cache.empty();
        delete small_render;
        small_render = nullptr;
        delete game;
        game = nullptr;
        close_graphics();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        screen_services = ScreenServices{};
        editor_services = EditorServices{};
        net_services = NetServices{};
        view_services = saved_view_services_;
        level_file_services = saved_level_file_services_;
        input_services = saved_input_services_;
        game_clock = sdl_clock();
        settings = saved_settings_;
        dev = 0;
        req_name.clear();
        req_end = 0;
        sbar = status_bar();
        local_base.reset();
        map_xoff = map_yoff = 0;
        config_cleanup();
        SimTest::TearDown();
    }

    static KTFont *make_font() {
        auto *pict = new image({CW * 32, CH * 8});
        pict->clear(0);
        for (int c = 33; c < 127; c++) pict->PutPixel({(c % 32) * CW, (c / 32) * CH}, GLYPH);
        auto *f = new KTFont(pict);
        delete pict;
        return f;
    }
    static void get_key_bindings_for_test() { ferox::get_key_bindings(); }

    // A local view for player 0 (or `number`) with an object of `type` at
    // (x, y), appended to player_list.
    ferox::view *add_player(int type, int32_t x, int32_t y, int number = 0) {
        using namespace ferox;
        game_object *o = type >= 0 ? add(type, x, y) : nullptr;
        auto *v = new view(o, nullptr, number);
        if (o) o->controller = v;
        view **tail = &player_list;
        while (*tail) tail = &(*tail)->next;
        *tail = v;
        game->set_first_view(player_list);
        return v;
    }

    // Events through the window manager's event source.
    static void push(const Event &e) { wm->event_source()->Push(e); }
    static Event key(int type, int code) {
        Event e;
        e.type = type;
        e.key = code;
        return e;
    }
    static Event press(int code) { return key(EVENT_KEY_DOWN, code); }
    static Event release(int code) { return key(EVENT_KEY_UP, code); }
    static Event text(const std::string &t) {
        Event e;
        e.type = EVENT_TEXT;
        e.text = t;
        return e;
    }

    // Empties the queue of input events (through a packet that is then
    // thrown away).
    void drain() {
        game->flush_pending_input();
        ferox::local_base.reset();
    }

    // The queued input events as "kind:code" words.
    std::string queued() const {
        std::string s;
        for (const auto &p : game->pending_input()) {
            if (!s.empty()) s += ' ';
            s += std::to_string(p.kind) + ":" + std::to_string(p.code);
        }
        return s;
    }

    ferox::Game *game = nullptr;
    Settings saved_settings_;
    ferox::ViewServices saved_view_services_;
    ferox::LevelFileServices saved_level_file_services_;
    InputServices saved_input_services_;
};

// The shell's game with a player type of 20 variables (co-op keeps its
// checkpoint in variables 17-19) and a start position type, made the
// level's player and start types.
class PlayerTypesTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        std::string vars = "(vars";
        for (int i = 0; i < 20; i++) vars += " v" + std::to_string(i);
        vars += ")";
        hero = define_type("HERO", (vars + " (states \"art/sim.spe\" (stopped \"body\"))").c_str());
        start = define_type("START", "(states \"art/sim.spe\" (stopped \"body\"))");
        current_start_type = static_cast<uint16_t>(hero);
        start_position_type = static_cast<uint16_t>(start);
    }

    int hero = 0, start = 0;
};

}  // namespace shell_test
