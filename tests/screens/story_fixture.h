#pragma once
// The consoles, the chat, the story scenes and the presentation screens on
// the shell's test game (tests/shell): a real framebuffer and window
// manager on SDL's dummy driver, a Game made with its fields only, and the
// shell's fake clock.
//
// The screens' loops wait on the shell's clock; every wait advances the
// fake time and then runs the test's steps that have fallen due (post a
// key, look at the screen).  A loop still running after a fake hour gets a
// quit, so that a wrong test fails instead of hanging.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bindings/language.h"
#include "bindings/services.h"
#include "media/image.h"
#include "platform/event.h"
#include "screens/chat.h"
#include "screens/end_screens.h"
#include "screens/story.h"
#include "shell/shell_fixture.h"
#include "world/data_support.h"

namespace story_test {

using namespace ferox;
using data_test::Entry;
using data_test::image_bytes;
using shell_test::BRIGHT;
using shell_test::CH;
using shell_test::DARK;
using shell_test::MEDIUM;
using shell_test::CW;
using shell_test::GLYPH;

constexpr uint64_t kGiveUpMs = 3600 * 1000;

struct timed_step {
    uint64_t at;
    std::function<void()> run;
};
inline std::vector<timed_step> steps;
inline uint64_t started_ms = 0;
inline bool gave_up = false;
inline uint64_t waits = 0;

inline void run_due_steps() {
    for (;;) {
        auto due = steps.end();
        for (auto it = steps.begin(); it != steps.end(); ++it)
            if (it->at <= shell_test::fake_ms && (due == steps.end() || it->at < due->at)) due = it;
        if (due == steps.end()) return;
        std::function<void()> run = std::move(due->run);
        steps.erase(due);
        run();
    }
}

inline void stepping_delay(uint32_t ms) {
    shell_test::fake_ms += ms;
    waits++;
    run_due_steps();
    if (!gave_up && shell_test::fake_ms - started_ms > kGiveUpMs && wm && wm->event_source()) {
        gave_up = true;
        Event quit;
        quit.type = EVENT_QUIT;
        wm->event_source()->Push(quit);
    }
}

class StoryTest : public shell_test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        saved_shell_services_ = shell_services;
        steps.clear();
        gave_up = false;
        waits = 0;
        started_ms = shell_test::fake_ms;
        game_clock.delay_ms = stepping_delay;
        settings.general.language = "english";
        language_reset();
        write_language();
        install_chat_services();
        install_story_services();
        install_end_screen_services();
    }

    void TearDown() override {
        steps.clear();
        delete chat;
        chat = nullptr;
        chatting_enabled = false;
        scene_director = director();
        shell_services = saved_shell_services_;
        EXPECT_FALSE(gave_up) << "a screen's loop did not end by itself";
        ShellTest::TearDown();
    }

    // Runs at `ms` fake milliseconds from now.
    static void at(uint64_t ms, std::function<void()> run) { steps.push_back({shell_test::fake_ms + ms, std::move(run)}); }
    static uint64_t elapsed() { return shell_test::fake_ms - started_ms; }

    static void post_quit() {
        Event q;
        q.type = EVENT_QUIT;
        push(q);
    }
    static void type_key(int code) {
        push(press(code));
        push(release(code));
    }
    static Event button(int buttons) {
        Event e;
        e.type = EVENT_MOUSE_BUTTON;
        e.mouse_buttons = buttons;
        return e;
    }
    // The queued events' types, in order.
    static std::vector<int> queued_types() {
        std::vector<int> types;
        EventHandler *eh = wm->event_source();
        std::vector<Event> all;
        while (eh->QueueSize() > 0) {
            Event e;
            eh->Get(e);
            types.push_back(e.type);
            all.push_back(e);
        }
        for (const Event &e : all) eh->Push(e);
        return types;
    }
    // Empties the event queue, as the game's loop would.
    static void drain_queue() {
        Event e;
        while (wm->event_source()->QueueSize() > 0) wm->event_source()->Get(e);
    }
    static bool quit_queued() {
        for (int t : queued_types())
            if (t == EVENT_QUIT) return true;
        return false;
    }

    // The language script with the texts the screens show.
    void write_language() {
        const char *texts[][2] = {
            {"CHAT", "Chat"},
            {"plot_start", "Once upon a time"},
            {"original_plot_start", "Long ago"},
            {"plot_end", "The end"},
            {"original_plot_end", "It is over"},
            {"plot_middle", "To be went on"},
            {"original_plot_middle", "Halfway"},
            {"to_be_continued", "TBC"},
            {"lev_complete", "Done"},
            {"lev_next", "Next"},
            {"score_header", "Who Kills Total"},
        };
        std::string text;
        for (auto &t : texts) text += std::string("(setq ") + t[0] + " \"" + t[1] + "\")\n";
        data_test::spit(data / "lisp" / "english.lsp", text);
    }

    // Language texts, as the language script would set them.
    static void set_text(const char *symbol, const char *text) {
        LSpace *previous = LSpace::Current;
        LSpace::Current = &LSpace::Perm;
        LSymbol::FindOrCreate(symbol)->SetValue(LString::Create(text));
        LSpace::Current = previous;
    }

    ShellServices saved_shell_services_;
};

}  // namespace story_test
