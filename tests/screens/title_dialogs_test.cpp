// The settings dialogs opened from the title menu of the game's own data
// set: the whole program started in this process (its start-up script, its
// texts, its menu), the menu's General, Gamma and Volume messages posted
// while the menu waits, each dialog looked at while it waits in turn and
// closed with Escape, then a quit.  The shell's clock is the test's: every
// idle wait of a modal loop drives the next step.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bindings/language.h"
#include "bindings/services.h"
#include "gui/window.h"
#include "platform/event.h"
#include "screens/menu.h"
#include "screens/scene_wiring.h"
#include "screens/wiring.h"
#include "shell/clock.h"
#include "shell/entry.h"
#include "shell/game.h"

namespace fs = std::filesystem;
using namespace ferox;

namespace {

uint64_t now_ms = 0;

struct Opened {
    std::string title;   // the dialog window's title
    std::string wanted;  // the data set's text for it
};

// The steps, one per idle wait: post a menu message once the menu waits
// with no window open, look at the window that then waits, close it.
struct Driver {
    std::vector<int> messages{kMenuGeneral, kMenuGamma, kMenuVolume};
    std::vector<const char *> titles{"ic_general", "ic_gamma", "ic_volume"};
    size_t next = 0;
    bool in_dialog = false;
    int idles = 0;
    int menu_windows = -1;  // the windows open while the menu waits
    bool gave_up = false;
    std::vector<Opened> opened;
} driver;

int windows() {
    int n = 0;
    for (Qwindow *w = wm ? wm->first_window() : nullptr; w; w = w->next) n++;
    return n;
}

Qwindow *top_window() {
    Qwindow *top = wm ? wm->first_window() : nullptr;
    while (top && top->next) top = top->next;
    return top;
}

void push(const Event &e) { wm->event_source()->Push(e); }

void quit() {
    Event q;
    q.type = EVENT_QUIT;
    push(q);
}

void drive(uint32_t ms) {
    now_ms += ms;
    if (ms != 10 || !wm || !the_game) return;
    Driver &d = driver;
    if (++d.idles > 3000) {  // a fake half minute without progress
        d.gave_up = true;
        d.idles = 0;
        quit();
        return;
    }
    if (!d.in_dialog) {
        if (the_game->state() != menu_state) return;
        if (d.menu_windows < 0) d.menu_windows = windows();
        if (windows() != d.menu_windows) return;
        if (d.next == d.messages.size()) {
            d.next++;
            quit();
            return;
        }
        if (d.next > d.messages.size()) return;
        push(Event(d.messages[d.next], nullptr));
        d.in_dialog = true;
        d.idles = 0;
        return;
    }
    Qwindow *w = top_window();
    if (!w || windows() <= d.menu_windows) return;
    d.opened.push_back({w->name() ? w->name() : "", symbol_str(d.titles[d.next])});
    Event esc;
    esc.type = EVENT_KEY_DOWN;
    esc.key = 27;
    esc.mouse_pos = w->m_pos + vx::Vec2<int>(4, 4);
    push(esc);
    d.next++;
    d.in_dialog = false;
    d.idles = 0;
}

TEST(TitleMenuOnTheDataSet, GeneralGammaAndVolumeOpenTheirDialogs) {
    const char *data = std::getenv("FEROX_DATA_DIR");
    ASSERT_NE(data, nullptr);
    const fs::path work = fs::temp_directory_path() / ("ferox_title_dialogs_" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work / "save");
    fs::create_directories(work / "home");
    // The data set has no title sequence and no replays for the menu.
    std::ofstream(work / "save" / "settings.toml") << "[gameplay]\nskip_intro = true\nmenu_demos = false\n";
    setenv("FEROX_SAVE_PATH", (work / "save").c_str(), 1);
    setenv("HOME", (work / "home").c_str(), 1);

    Clock c;
    c.ticks = []() -> uint64_t { return now_ms; };
    c.ticks_ns = []() -> uint64_t { return now_ms * 1000000ull; };
    c.delay_precise_ns = [](uint64_t ns) { now_ms += ns / 1000000ull + 1; };
    c.delay_ms = drive;
    game_clock = c;
    install_screen_services();
    install_scene_services();

    std::string prog = "ferox", opt = "-datadir", dir = data, narrow = "-no-widescreen";
    char *argv[] = {prog.data(), opt.data(), dir.data(), narrow.data(), nullptr};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = ferox_main(4, argv);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    game_clock = sdl_clock();

    EXPECT_EQ(status, 0) << out << err;
    EXPECT_FALSE(driver.gave_up) << "a dialog or the menu did not come";
    ASSERT_EQ(driver.opened.size(), 3u) << out << err;
    for (const Opened &o : driver.opened) {
        SCOPED_TRACE(o.wanted);
        EXPECT_EQ(o.title, o.wanted);
        EXPECT_EQ(o.title.find("issing"), std::string::npos);
    }
    // The dialogs' own complaints (a language, a save, a SoundFont).
    for (const char *complaint : {"Unable to load", "Unable to save", "Unable to apply", "Failed to"})
        EXPECT_EQ(err.find(complaint), std::string::npos) << err;
    EXPECT_EQ(out.find("issing"), std::string::npos) << out;
    fs::remove_all(work);
}

}  // namespace
