#pragma once
// The front-end screens on the shell's test game (tests/shell): a real
// framebuffer and window manager on SDL's dummy driver, a Game made with
// its fields only, and in the scratch data directory the menu's and the
// save slots' pictures, the arrow pictures of the frame file and a
// language script with the texts the screens show.
//
// Modal loops are driven as a person drives them: each loop idles in
// 10 ms waits on the shell's clock while no event waits, and every such
// wait runs the next of the test's `idle` steps (look at the screen, post
// events).  When the steps run out and the loop still waits for long, the
// fixture posts a quit so that a wrong test fails instead of hanging.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "bindings/language.h"
#include "bindings/services.h"
#include "bindings/symbols.h"
#include "media/image.h"
#include "platform/event.h"
#include "screens/icons.h"
#include "screens/save_slots.h"
#include "screens/wiring.h"
#include "shell/shell_fixture.h"
#include "world/data_support.h"

namespace screens_test {

using namespace ferox;
using data_test::Entry;
using data_test::image_bytes;

// Picture sizes of the fixture's art.
constexpr int kIconW = 20, kIconH = 10;  // "newi%04d.pcx": colour n
constexpr int kCellW = 12, kCellH = 10;  // "nums%04d.pcx": colour 100 + n
inline int newi_colour(int n) { return n; }
inline int nums_colour(int n) { return 100 + n; }

// Idle waits without a step before the fixture gives up and posts a quit
// (a fake minute).
constexpr int kGiveUpIdles = 6000;

inline std::deque<std::function<void()>> idle_steps;
inline int idle_without_step = 0;
inline bool gave_up = false;

inline void driving_delay(uint32_t ms) {
    shell_test::fake_ms += ms;
    if (ms != 10) return;  // fades and other pauses are not the screens' idle waits
    if (!idle_steps.empty()) {
        std::function<void()> step = std::move(idle_steps.front());
        idle_steps.pop_front();
        idle_without_step = 0;
        step();
        return;
    }
    if (++idle_without_step == kGiveUpIdles && wm && wm->event_source()) {
        gave_up = true;
        Event quit;
        quit.type = EVENT_QUIT;
        wm->event_source()->Push(quit);
    }
}

class ScreensTest : public shell_test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        idle_steps.clear();
        idle_without_step = 0;
        gave_up = false;
        game_clock.delay_ms = driving_delay;
        settings.general.language = "english";
        language_reset();
        l_easy = LSymbol::FindOrCreate("easy");
        l_medium = LSymbol::FindOrCreate("medium");
        l_hard = LSymbol::FindOrCreate("hard");
        l_extreme = LSymbol::FindOrCreate("extreme");
        l_difficulty = LSymbol::FindOrCreate("difficulty");
        l_difficulty->SetValue(l_hard);
        saved_level_file_ = level_file;
        write_icons();
        write_frame_art();
        write_language();
        install_screen_services();
        capture_ = true;
        testing::internal::CaptureStdout();
        load_number_icons();
        testing::internal::GetCapturedStdout();
        capture_ = false;
    }

    void TearDown() override {
        help_toast.Hide();
        std::fill(std::begin(save_buts), std::end(save_buts), -1);
        shell_services.play_replay = nullptr;
        l_easy = l_medium = l_hard = l_extreme = l_difficulty = nullptr;
        std::snprintf(level_file, sizeof level_file, "%s", saved_level_file_.c_str());
        idle_steps.clear();
        ShellTest::TearDown();
    }

    // --- The data -----------------------------------------------------------------

    // "art/icons.spe": the 39 menu pictures and the 45 slot numbers, all
    // but the named one.
    void write_icons(const std::string &leave_out = "") {
        std::vector<Entry> e;
        for (int n = 1; n <= 39; n++) add_picture(e, "newi", n, kIconW, kIconH, newi_colour(n), leave_out);
        for (int n = 1; n <= 45; n++) add_picture(e, "nums", n, kCellW, kCellH, nums_colour(n), leave_out);
        data_test::write_archive(data / "art" / "icons.spe", e);
        sd_cache.clear();
    }
    static void add_picture(std::vector<Entry> &e, const char *prefix, int n, int w, int h, int colour,
                            const std::string &leave_out) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%04d.pcx", prefix, n);
        if (leave_out == name) return;
        e.push_back({SPEC_IMAGE, name, image_bytes(w, h, static_cast<uint8_t>(colour))});
    }

    // "art/frame.spe": four 3 x 5 arrows whose pixel (x, y) is 10 * (x + 1)
    // + y + base, so that a turned copy shows where each pixel went.
    void write_frame_art() {
        std::vector<Entry> e;
        const char *names[4] = {"d_ua", "d_da", "u_ua", "u_da"};
        for (int i = 0; i < 4; i++) {
            std::vector<uint8_t> px;
            for (int y = 0; y < 5; y++)
                for (int x = 0; x < 3; x++) px.push_back(static_cast<uint8_t>(10 * (x + 1) + y + 50 * i));
            e.push_back({SPEC_IMAGE, names[i], image_bytes(3, 5, px)});
        }
        data_test::write_archive(data / "art" / "frame.spe", e);
        sd_cache.clear();
    }

    void write_language() {
        const char *texts[][2] = {
            {"ic_general", "General"},   {"ic_gamma", "Gamma"},     {"ic_volume", "Volume"},
            {"ic_multiplayer", "Net"},   {"ic_editor", "Editor"},   {"ic_return", "Return"},
            {"ic_start", "Start"},       {"ic_load", "Load"},       {"ic_quit", "Quit"},
            {"ic_easy", "Easy"},         {"ic_medium", "Medium"},   {"ic_hard", "Hard"},
            {"ic_extreme", "Extreme"},   {"LOAD", "LOAD"},          {"SAVE", "SAVE"},
            {"no_saved", "EMPTY"},       {"campaign_prompt", "Which?"}, {"no_file", "no file"},
        };
        std::string text;
        for (auto &t : texts) text += std::string("(setq ") + t[0] + " \"" + t[1] + "\")\n";
        data_test::spit(data / "lisp" / "english.lsp", text);
    }

    // --- Driving ------------------------------------------------------------------

    // Runs at the loop's next idle wait.
    static void then(std::function<void()> step) { idle_steps.push_back(std::move(step)); }
    // Idle waits that do nothing (fake time passes, 10 ms each).
    static void then_wait(int idles) {
        for (int i = 0; i < idles; i++) then([] {});
    }

    static Event mouse(int type, vx::Vec2<int> pos, int buttons) {
        Event e;
        e.type = type;
        e.mouse_pos = pos;
        e.mouse_buttons = buttons;
        return e;
    }
    static void move_to(vx::Vec2<int> pos) {
        wm->event_source()->SetMousePos(pos);
        push(mouse(EVENT_POINTER_MOTION, pos, 0));
    }
    // A click as a person makes one: over there, press, let go.
    static void click(vx::Vec2<int> pos) {
        move_to(pos);
        push(mouse(EVENT_MOUSE_BUTTON, pos, MOUSE_LEFT));
        push(mouse(EVENT_MOUSE_BUTTON, pos, 0));
    }
    static void type_key(int code) {
        const vx::Vec2<int> at = wm->event_source()->GetMousePos();
        Event d = press(code), u = release(code);
        d.mouse_pos = u.mouse_pos = at;
        push(d);
        push(u);
    }
    static void post_quit() {
        Event q;
        q.type = EVENT_QUIT;
        push(q);
    }

    static int screen_pixel(vx::Vec2<int> p) { return main_screen->Pixel(p); }
    // The topmost window, or null.
    static Qwindow *top_window() {
        Qwindow *w = wm->first_window();
        while (w && w->next) w = w->next;
        return w;
    }

    bool capture_ = false;
    std::string saved_level_file_;
};

}  // namespace screens_test
