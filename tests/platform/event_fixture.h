// An event handler over a real (dummy-driver) window, with SDL events
// injected by the tests and the shell's services recorded.
#pragma once

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media/file.h"
#include "media/image.h"
#include "media/palette.h"
#include "platform/event.h"
#include "platform/gamepad.h"
#include "platform/settings.h"
#include "platform/setup.h"
#include "platform/video.h"
#include "temp_dir.h"

// What the installed services were asked to do.
struct ServiceLog {
    // The flags menu, level and save_result are answers the services hand back, set by a test
    // before it injects input. The vectors are the record, in call order.
    bool menu = false;
    bool level = true;
    bool save_result = true;
    std::vector<std::string> help, saves, loads;
    struct Sound {
        int id;
        float volume, pitch;
        int pan;
    };
    std::vector<Sound> sounds;
};
inline ServiceLog service_log;

// The hooks capture nothing and go through the global service_log. Calling this again in the
// middle of a test therefore empties the record and puts the answers back: no menu, a level
// loaded, saves succeeding.
inline void install_logging_services() {
    service_log = ServiceLog();
    input_services.menu_state = [] { return service_log.menu; };
    input_services.show_help = [](const char *text) { service_log.help.push_back(text); };
    input_services.level_loaded = [] { return service_log.level; };
    input_services.save_game = [](const char *name) {
        service_log.saves.push_back(name);
        return service_log.save_result;
    };
    input_services.play_sound = [](int id, float volume, float pitch, int pan) {
        service_log.sounds.push_back({id, volume, pitch, pan});
    };
    input_services.request_level_load = [](const char *name) { service_log.loads.push_back(name); };
}

class InputTest : public testing::Test {
protected:
    // Window scale for the window the test opens.
    virtual int scale() const { return 2; }

    void SetUp() override {
        ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) << SDL_GetError();
        // The copy is taken before the first change below. TearDown writes it back, so neither
        // this setup nor a test's own changes reach the next test.
        saved_ = settings;
        settings.video.fullscreen = false;
        settings.video.window_scale = static_cast<int16_t>(scale());
        settings.video.widescreen_support = false;
        settings.general.grab_input = false;
        settings.input.gamepad.enabled = true;
        xres = 320;
        yres = 200;
        // The trailing slash matters because the prefix is joined to file names as plain text:
        // tests expect save_dir_ + "save0001.spe".
        save_dir_ = (dir_.path() / "save").string() + "/";
        std::filesystem::create_directories(save_dir_);
        set_save_filename_prefix(save_dir_.c_str());
        // What opening the window and loading the palette print is captured and dropped, which
        // keeps it out of the test log. The captures must end before a test starts its own.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        set_mode();
        // Red rises and green falls with the index, so no two entries share a colour. The palette
        // is loaded before the handler exists because the handler picks a system or a software
        // pointer by it.
        pal_ = std::make_unique<palette>(256);
        for (int i = 0; i < 256; i++)
            pal_->set(i, static_cast<unsigned char>(i), static_cast<unsigned char>(255 - i), static_cast<unsigned char>(i / 2));
        pal_->load();
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        install_logging_services();
        reset_input_sources();
        combined_input.active_gamepad = 0;
        // Opening the window and the gamepad subsystem may leave events behind. Pumping first
        // brings them into SDL's queue, so the flush removes them and drain() later returns what
        // the test injected.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
        handler_ = std::make_unique<EventHandler>(main_screen, pal_.get());
    }

    void TearDown() override {
        // The handler goes first, while the window is still open: its destruction stops text input
        // on that window and restores the default cursor.
        handler_.reset();
        shutdown_gamepads();
        reset_input_sources();
        combined_input.active_gamepad = 0;
        input_services = InputServices();
        close_graphics();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD);
        set_save_filename_prefix(nullptr);
        settings = saved_;
    }

    static void push(SDL_Event e) { ASSERT_TRUE(SDL_PushEvent(&e)) << SDL_GetError(); }

    // The modifiers travel in the event alone. Pushing an event does not change SDL's own keyboard
    // state, so a test must pass `mod` on each event that needs it.
    static void key(SDL_Keycode k, SDL_Scancode sc, bool down, SDL_Keymod mod = SDL_KMOD_NONE, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
        e.key.key = k;
        e.key.scancode = sc;
        e.key.mod = mod;
        e.key.down = down;
        e.key.repeat = repeat;
        push(e);
    }
    static void tap(SDL_Keycode k, SDL_Scancode sc) {
        key(k, sc, true);
        key(k, sc, false);
    }
    static void pad_axis(SDL_JoystickID which, SDL_GamepadAxis axis, int value) {
        SDL_Event e{};
        e.type = SDL_EVENT_GAMEPAD_AXIS_MOTION;
        e.gaxis.which = which;
        e.gaxis.axis = static_cast<Uint8>(axis);
        e.gaxis.value = static_cast<Sint16>(value);
        push(e);
    }
    static void pad_button(SDL_JoystickID which, int button, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_EVENT_GAMEPAD_BUTTON_DOWN : SDL_EVENT_GAMEPAD_BUTTON_UP;
        e.gbutton.which = which;
        e.gbutton.button = static_cast<Uint8>(button);
        e.gbutton.down = down;
        push(e);
    }

    // Every event Get returns until nothing is pending, empty ones left out.
    std::vector<Event> drain() {
        std::vector<Event> got;
        // The guard ends the loop after 1000 rounds, so a handler that stays pending makes a test
        // fail instead of hang.
        for (int guard = 0; guard < 1000 && handler_->IsPending(); guard++) {
            Event e;
            handler_->Get(e);
            if (e.type != EVENT_NONE)
                got.push_back(e);
        }
        return got;
    }

    // The key events of a drain as "d97" (down) and "u97" (up).
    std::vector<std::string> keys() {
        std::vector<std::string> out;
        // An event of another type becomes "t" and its type number. It then spoils the comparison
        // with the expected list instead of going unnoticed.
        for (const Event &e : drain()) {
            if (e.type == EVENT_KEY_DOWN)
                out.push_back("d" + std::to_string(e.key));
            else if (e.type == EVENT_KEY_UP)
                out.push_back("u" + std::to_string(e.key));
            else
                out.push_back("t" + std::to_string(e.type));
        }
        return out;
    }

    TempDir dir_;
    std::string save_dir_;
    Settings saved_;
    std::unique_ptr<palette> pal_;
    std::unique_ptr<EventHandler> handler_;
};

using Keys = std::vector<std::string>;
