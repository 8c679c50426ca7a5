// The input pass: which events enter the next packet, the key-down bitmap,
// the keys that change the game's state, and chat typing.
#include "shell/shell_fixture.h"

using namespace ferox;
using namespace shell_test;

namespace {

class InputPass : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        make_level(20, 20);
        game->set_state(run_state);
    }
    // Runs one input pass over the events.
    void pass(const std::vector<Event> &events) {
        for (const Event &e : events) push(e);
        game->get_input();
    }
};

TEST_F(InputPass, WhatEntersThePacketAsATableOfEventSequences) {
    struct Row {
        const char *what;
        int state;
        int dev_flags;
        bool network;
        std::vector<Event> events;
        const char *queued;
    };
    const Row rows[] = {
        {"press and release", run_state, 0, false, {press('a'), release('a')}, "6:97 7:97"},
        {"key repeat dropped", run_state, 0, false, {press('a'), press('a'), release('a')}, "6:97 7:97"},
        {"escape never queued", run_state, 0, false, {press(27), release(27)}, ""},
        {"high keys carry code less 256", run_state, 0, false, {press(258), release(300)}, "8:2 9:44"},
        {"paused play still queues", pause_state, 0, false, {press('d')}, "6:100"},
        {"nothing in the menu", menu_state, 0, false, {press('a'), release('a')}, ""},
        {"nothing in edit mode", run_state, 1, false, {press('a'), release('a')}, ""},
        {"tab queued in single play", run_state, 0, false, {press(9), release(9)}, "6:9 7:9"},
        {"tab not queued in a network game", run_state, 0, true, {press(9), release(9)}, ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        game->set_state(r.state);
        dev = 0x45e | r.dev_flags;
        static bool network;
        network = r.network;
        net_services.net_game_active = [] { return network; };
        game->get_input();  // nothing waiting
        drain();
        pass(r.events);
        EXPECT_EQ(queued(), r.queued);
        game->clear_keys();
        game->set_state(run_state);
    }
}

TEST_F(InputPass, TheBitmapFollowsTheKeysAndARepeatOnAWindowPasses) {
    pass({press('w'), press(300)});
    EXPECT_TRUE(game->key_down('w'));
    EXPECT_TRUE(game->key_down(300));
    pass({release('w')});
    EXPECT_FALSE(game->key_down('w'));

    // A held key pressed again over a window is not a repeat to drop.
    Qwindow *w = wm->CreateWindow({10, 10}, {60, 40}, nullptr, "w");
    Event e = press('w');
    e.mouse_pos = {20, 20};
    pass({e, e});
    EXPECT_EQ(queued(), "6:119 8:44 7:119 6:119 6:119");
    wm->close_window(w);
}

TEST_F(InputPass, KeysThatChangeTheGame) {
    // 'p' pauses single play; in the pause Space returns.
    pass({press('p')});
    EXPECT_EQ(game->state(), pause_state);
    pass({press(' ')});
    EXPECT_EQ(game->state(), run_state);

    // '9' switches its flag; 'm' in single play outside the editor does not
    // turn map mode on, with two local players it does.
    const int before = dev;
    pass({press('9'), release('9')});
    EXPECT_EQ(dev, before ^ 0x20);
    pass({press('m'), release('m')});
    EXPECT_FALSE(dev & 0x200);
    add_player(-1, 0, 0, 0);
    add_player(-1, 0, 0, 0);
    pass({press('m'), release('m')});
    EXPECT_TRUE(dev & 0x200);

    // A quit ends the pass at once; what follows stays queued.
    Event quit;
    quit.type = EVENT_QUIT;
    pass({press('z'), quit, press('q')});
    EXPECT_TRUE(game->done());
    EXPECT_FALSE(game->key_down('z'));
    EXPECT_EQ(wm->event_source()->QueueSize(), 1u);
}

TEST_F(InputPass, WidgetMessagesAskForTheMenu) {
    pass({Event(3261, nullptr)});
    EXPECT_EQ(game->state(), menu_state);
}

// A chat window as the screens would offer it.
bool chat_open = false;
int chat_toggles = 0;

TEST_F(InputPass, ChatTyping) {
    chat_open = false;
    chat_toggles = 0;
    view_services.chat_exists = [] { return true; };
    view_services.chat_shown = [] { return chat_open; };
    view_services.chat_hide = [] { chat_open = false; };
    screen_services.chatting_enabled = [] { return true; };
    screen_services.chat_toggle = [] {
        chat_toggles++;
        chat_open = !chat_open;
    };

    // Enter opens the chat in play; the Enter itself goes no further.
    pass({press(13)});
    EXPECT_EQ(chat_toggles, 1);
    EXPECT_EQ(queued(), "");

    // Text becomes chat characters; control characters and 127 never do.
    pass({text("hi\x7f\x01!"), press(8), press(13), release(13)});
    EXPECT_EQ(queued(), "10:104 10:105 10:33 10:8 10:13");
    EXPECT_FALSE(game->key_down(13));

    // A line stops at 40 characters (the queue counts toward the line).
    drain();
    pass({text(std::string(38, 'x')), text("abcd")});
    EXPECT_EQ(game->pending_input().size(), 40u);
    EXPECT_EQ(game->pending_input().back().code, 'b');

    // Escape closes it; keys are the game's again.
    pass({press(27)});
    EXPECT_FALSE(chat_open);
    drain();
    pass({press('a')});
    EXPECT_EQ(queued(), "6:97");

    // No chat in the pause or while chatting is off.
    game->set_state(pause_state);
    pass({press(13)});
    EXPECT_EQ(chat_toggles, 1);
}

TEST_F(InputPass, TheMenuOfANetworkGameLetsTheOtherPlayersSeeKeysGo) {
    net_services.net_game_active = [] { return true; };
    game->set_key('a', true);
    game->set_key(27, true);
    game->set_key(9, true);
    game->set_key(290, true);
    game->set_state(menu_state);
    EXPECT_EQ(queued(), "7:97 9:34");
    EXPECT_FALSE(game->key_down('a'));

    // Single play clears them without telling anyone.
    net_services.net_game_active = nullptr;
    drain();
    game->set_state(run_state);
    game->set_key('a', true);
    game->set_state(menu_state);
    EXPECT_EQ(queued(), "");
}

}  // namespace
