// The lobby and player-status windows on the shell's test game (a real
// framebuffer and window manager on SDL's dummy driver, a fake clock): the
// checked formatting of language texts, the score order, the level and row
// texts, the host's lobby driven by clicks and a quit, and the overlay's
// refresh and rebuild.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bindings/language.h"
#include "bindings/symbols.h"
#include "gui/widgets.h"
#include "net/gclient.h"
#include "net/gserver.h"
#include "net/innet.h"
#include "net/lobby.h"
#include "shell/shell_fixture.h"
#include "window_events.h"
#include "world/data_support.h"

namespace ferox::test {
namespace {

// Fixture for code that runs its own event loop. A test queues steps, and the fake clock runs one
// of them each time the code under test waits, so checks and clicks happen inside a blocking call
// such as run_host_lobby.
class Lobby : public shell_test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        settings.general.language = "english";
        language_reset();
        l_easy = LSymbol::FindOrCreate("easy");
        l_medium = LSymbol::FindOrCreate("medium");
        l_hard = LSymbol::FindOrCreate("hard");
        l_extreme = LSymbol::FindOrCreate("extreme");
        l_difficulty = LSymbol::FindOrCreate("difficulty");
        l_difficulty->SetValue(l_medium);
        write_language({});
        main_net_cfg = new net_configuration;
        game_delay_steps.clear();
        // The lambda captures nothing and reaches its state through static members. Each wait
        // moves the fake time on by the requested milliseconds before a step runs, so a step sees
        // the time as it is after the wait.
        game_clock.delay_ms = [](uint32_t ms) {
            shell_test::fake_ms += ms;
            if (!game_delay_steps.empty()) {
                // The step is moved out and erased before it is called, so a step may itself
                // change the queue without destroying the function that is running.
                auto step = std::move(game_delay_steps.front());
                game_delay_steps.erase(game_delay_steps.begin());
                step();
            } else if (++idle_without_step > 200000 && wm) {
                // After more than 200000 waits with no step queued, a quit is pushed, so a lobby
                // whose expected click never came ends and the test fails on its checks instead of
                // hanging.
                Event q;
                q.type = EVENT_QUIT;
                wm->event_source()->Push(q);
            }
        };
        // The counter is static and would carry over from the test before. It counts only waits
        // without a step, over the whole test, and running a step does not set it back.
        idle_without_step = 0;
    }
    void TearDown() override {
        // The overlay is closed first, while the game object and the window manager it was built
        // with still exist.
        close_player_status_overlay();
        // A test may have deleted its game already. It then leaves null, which delete accepts, or
        // a new object, which is freed here.
        delete game_face;
        game_face = nullptr;
        delete_net_config();
        l_easy = l_medium = l_hard = l_extreme = l_difficulty = nullptr;
        ShellTest::TearDown();
    }

    // The language script: the lobby's texts, with `over` replacing some.
    void write_language(const std::vector<std::pair<std::string, std::string>> &over) {
        std::vector<std::pair<std::string, std::string>> texts = {
            {"lobby_players", "Players here: %d"},
            {"client_lobby_players", "Waiting, %d players"},
            {"online_lobby_players", "Code %s, %d in"},
            {"online_lobby_players_streamer", "%d in"},
            {"coop_lobby_instructions", "Work together"},
            {"deathmatch_lobby_instructions", "Frag %d to win"},
            {"coop_lobby_title", "Co-op"},
            {"deathmatch_lobby_title", "Deathmatch"},
            {"start_game_button", "Start"},
            {"copy_room_code", "Copy"},
            {"current_level_label", "Level:"},
            {"kick_player", "Kick"},
            {"game_status", "Status"},
            {"player_status_columns", "Name Kills Ping"},
            {"coop_status_columns", "Name Dmg Total Ping"},
            {"room_code", "Room"},
            {"ic_easy", "Easy"}, {"ic_medium", "Medium"}, {"ic_hard", "Hard"}, {"ic_extreme", "Extreme"},
        };
        // An override replaces the text of a key that is in the table. A key that is not there is
        // ignored, not added.
        for (auto &o : over)
            for (auto &t : texts)
                if (t.first == o.first) t.second = o.second;
        std::string script;
        // One line per text, such as (setq kick_player "Kick"). Nothing is escaped, so a text must
        // not hold a double quote.
        for (auto &t : texts) script += "(setq " + t.first + " \"" + t.second + "\")\n";
        data_test::spit(data / "lisp" / "english.lsp", script);
        // The reset follows the write, so a test that calls this again after SetUp works with its
        // own texts and not with those of the first script.
        language_reset();
    }

    // Steps usually capture a test's locals by reference. SetUp empties the queue because a step
    // left over from another test would refer to locals that are gone.
    static inline std::vector<std::function<void()>> game_delay_steps;
    static inline int idle_without_step = 0;
};

TEST(FormatChecked, OnlyTheExpectedConversionsReachTheFormatter) {
    // The second field lists the conversions the caller has arguments for, in order: d for an int,
    // s for a text. A width, a flag or %% is accepted: "%5d%% full" with 7 gives four spaces, then
    // "7% full". Any other mismatch gives the fallback, formatted with the same arguments.
    const struct {
        const char *text;
        const char *expected;
        std::string result;
    } rows[] = {
        {"Players: %d", "d", "Players: 7"},
        {"%5d%% full", "d", "    7% full"},
        {"%-3i|", "d", "7  |"},
        {"no number", "d", "fallback 7"},
        {"%s", "d", "fallback 7"},          // would read an int as a text
        {"%d %d", "d", "fallback 7"},
        {"%n", "d", "fallback 7"},
        {"%ld", "d", "fallback 7"},
        {"%*d", "d", "fallback 7"},
        {"%1$d", "d", "fallback 7"},
        {"%99999d", "d", "fallback 7"},
        {"%", "d", "fallback 7"},
        {"%f", "d", "fallback 7"},
        {nullptr, "d", "fallback 7"},
    };
    for (const auto &r : rows) EXPECT_EQ(format_checked(r.text, r.expected, "fallback %d", 7), r.result) << (r.text ? r.text : "null");
    EXPECT_EQ(format_checked("Code %s, %d in", "sd", "%s/%d", "ABC234", 3), "Code ABC234, 3 in");
    // Both conversions are present but in the wrong order, and the text would be read as an int.
    // Order counts as well as number, so the fallback "%s/%d" is used.
    EXPECT_EQ(format_checked("%d then %s", "sd", "%s/%d", "ABC234", 3), "ABC234/3");
}

TEST_F(Lobby, ScoreOrderAndRowTexts) {
    struct player {
        int number, kills, damage, total;
    };
    // By kills, 1 and 3 tie at 7 and 0 and 2 tie at 5, which gives 1302. By damage, 2 leads with
    // 30; the others tie at 10, where a total of 60 puts 1 and 3 before 0 with 50, which gives
    // 2130.
    const player players[] = {{0, 5, 10, 50}, {1, 7, 10, 60}, {2, 5, 30, 10}, {3, 7, 10, 60}};
    for (const player &p : players) {
        view *v = add_player(-1, 0, 0, p.number);
        std::snprintf(v->name, sizeof v->name, "p%d", p.number);
        v->kills = p.kills;
        v->damage = p.damage;
        v->total_damage = p.total;
    }
    // Joins the player numbers into one string, which is unambiguous only while every number has a
    // single digit.
    auto order = [] {
        std::string s;
        for (view *v : sorted_score_players()) s += std::to_string(v->player_number);
        return s;
    };
    main_net_cfg->coop = 0;
    EXPECT_EQ(order(), "1302");  // kills, ties by the lower number
    main_net_cfg->coop = 1;
    EXPECT_EQ(order(), "2130");  // level damage, then total damage, then number

    view *host = player_list;  // player 0 is the local one
    // Relies on the list holding the players in the order they were added, so that the one after
    // player 0 is player 1.
    view *remote = host->next;
    game_face = new game_server;
    auto *server = static_cast<game_server *>(game_face);
    main_net_cfg->coop = 0;
    // The gaps include one space between columns. After "p0" come 16 spaces to fill the name's 18,
    // one separator and 4 to right-align "5" in 5 columns: 21 together.
    auto sp = [](int n) { return std::string(static_cast<size_t>(n), ' '); };
    // Name in 18 columns, kills in 5, latency in 10 ("-" without a client).
    EXPECT_EQ(tab_player_status_text(*host, server, nullptr), "p0" + sp(21) + "5" + sp(7) + "0 ms");
    // The dash is right-aligned in the same 10 columns as "0 ms", so this row and the host's are
    // both 35 characters long.
    EXPECT_EQ(tab_player_status_text(*remote, server, nullptr), "p1" + sp(21) + "7" + sp(10) + "-");
    main_net_cfg->coop = 1;
    // Co-op shows level damage and total damage in place of the kills, right-aligned so that they
    // end at columns 29 and 43 of a 54-character row.
    EXPECT_EQ(tab_player_status_text(*host, server, nullptr), "p0" + sp(25) + "10" + sp(12) + "50" + sp(7) + "0 ms");

    EXPECT_EQ(player_status_text("al", 12), "al" + sp(10) + "12 ms");
    // A latency too long for its ten digits is cut to ten nines, not wrapped or allowed to widen
    // the row: this text and the one for 12 ms are both 17 characters.
    EXPECT_EQ(player_status_text("al", 123456789012345ull), "al  9999999999 ms");
}

TEST_F(Lobby, LevelLineByGameMode) {
    main_net_cfg->coop = 0;
    EXPECT_EQ(current_level_text(), "-");
    main_net_cfg->coop = 1;
    EXPECT_EQ(current_level_text(), "Level: -");
    main_net_cfg->coop = 0;
    // The directory goes first, with either kind of slash, then the last extension only. So the
    // dot in "net.d" is not taken for an extension, and "arena.big.spe" keeps "arena.big".
    const struct {
        const char *name;
        const char *deathmatch;
    } rows[] = {
        {"levels/level00.spe", "Level: level00"},
        {"./levels/x", "Level: x"},
        {"net.d\\arena.big.spe", "Level: arena.big"},
        {"plain", "Level: plain"},
    };
    for (const auto &r : rows) {
        level l(10, 10, r.name);
        current_level = &l;
        EXPECT_EQ(current_level_text(), r.deathmatch) << r.name;
        // The level is a local of this pass, so the global pointer is cleared before it goes out
        // of scope. The check above is an EXPECT, which lets a failing row still get here.
        current_level = nullptr;
    }
}

TEST_F(Lobby, HostLobbyShowsTheCountAndStartsOnTheButton) {
    game_face = new game_server;
    auto *server = static_cast<game_server *>(game_face);
    main_net_cfg->coop = 0;
    main_net_cfg->kills_to_win = 12;
    Qwindow *seen = nullptr;
    std::string title;
    std::vector<std::string> texts;
    // run_host_lobby returns only when the lobby is over and its window gone. What the test
    // compares afterwards is therefore copied out here, during the lobby's first wait.
    game_delay_steps.push_back([&] {
        seen = top();
        texts = texts_of(seen);
        // An ASSERT inside a step leaves only the step, not the test. The lobby would then go on
        // waiting until the idle quit from SetUp ends it.
        ASSERT_NE(seen, nullptr);
        // Centred on the 320 x 200 screen, and drawn there.
        EXPECT_EQ(seen->m_pos.x, (320 - seen->m_size.x) / 2);
        EXPECT_EQ(seen->m_pos.y, (200 - seen->m_size.y) / 2);
        // Drawn into the window's image: the text's glyphs over the
        // background, and the start button below the text.
        ifield *info = seen->inm->first;
        int x1, y1, x2, y2;
        info->area(x1, y1, x2, y2);
        // The test font marks each printable character: the 24 of the two
        // lines.
        int marks = 0;
        // Both corners of the area belong to it, hence the inclusive bounds.
        for (int y = y1; y <= y2; y++)
            for (int x = x1; x <= x2; x++) marks += seen->m_surf->Pixel({x, y}) != seen->m_backg;
        // Without spaces, "Players here: 1" has 13 characters and "Frag 12 to win" has 11. Each
        // marks at least one pixel, so 24 is a lower bound, not an exact count.
        EXPECT_GE(marks, 24);
        title = seen->name() ? seen->name() : "";
        ifield *start = seen->inm->first->next;
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(start->m_id, kLobbyStartId);
        click_at(on_screen(seen, start));
    });
    run_host_lobby(*server);
    ASSERT_EQ(texts.size(), 1u);
    // The host counts itself, so a lobby nobody has joined shows 1. A blank line separates the
    // count from the instructions.
    EXPECT_EQ(texts[0], "Players here: 1\n\nFrag 12 to win");
    EXPECT_EQ(title, "Deathmatch");
    EXPECT_EQ(top(), nullptr);  // the window went with the lobby
    // The idle quit would also close the window, so this check tells a start by the button from an
    // end by a quit.
    EXPECT_FALSE(application_quit_requested());
}

TEST_F(Lobby, OnlineHostLobbyShowsTheCodeUnlessStreamingAndItsButtonCopiesIt) {
    struct Case {
        bool streamer;
        const char *text;
    };
    for (const Case &c : {Case{false, "Code ABC234, 1 in\n\nFrag 25 to win"}, Case{true, "1 in\n\nFrag 25 to win"}}) {
        SCOPED_TRACE(c.streamer ? "streamer mode" : "code shown");
        game_face = new game_server;
        auto *server = static_cast<game_server *>(game_face);
        main_net_cfg->coop = 0;
        main_net_cfg->kills_to_win = 25;
        main_net_cfg->online = true;
        main_net_cfg->streamer_mode = c.streamer;
        std::snprintf(main_net_cfg->room_code, sizeof main_net_cfg->room_code, "ABC234");
        // Emptied in each pass, so the code copied in the first pass cannot satisfy the check in
        // the second.
        SDL_SetClipboardText("");
        std::vector<std::string> texts;
        // Found by the first step and used by the second. The pointers belong to the lobby's
        // window and hold only because it stays open between the two waits.
        ifield *start = nullptr, *copy = nullptr;
        std::string clipboard;
        game_delay_steps.push_back([&] {
            Qwindow *w = top();
            ASSERT_NE(w, nullptr);
            texts = texts_of(w);
            for (ifield *f = w->inm->first; f; f = f->next) {
                if (f->m_id == kLobbyStartId) start = f;
                if (f->m_id == kLobbyCopyCodeId) copy = f;
            }
            ASSERT_NE(start, nullptr);
            ASSERT_NE(copy, nullptr);
            EXPECT_GT(copy->m_pos.x, start->m_pos.x) << "the copy button stands at the right";
            // Copying must not end the lobby: the second step still needs the window to click the
            // start button.
            click_at(on_screen(w, copy));
        });
        // Runs at the next wait, by which time the lobby has to have handled the click on the copy
        // button.
        game_delay_steps.push_back([&] {
            char *clip = SDL_GetClipboardText();
            clipboard = clip ? clip : "";
            // SDL hands the caller its own copy of the clipboard text, to be released with
            // SDL_free.
            SDL_free(clip);
            click_at(on_screen(top(), start));
        });
        run_host_lobby(*server);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], c.text);
        EXPECT_EQ(clipboard, "ABC234") << "the real code, also in streamer mode";
        EXPECT_EQ(top(), nullptr);
        delete game_face;
        game_face = nullptr;
        // If the lobby ended before both steps ran, the one left would refer to this pass's
        // locals, so it must not reach the next pass.
        game_delay_steps.clear();
    }
}

TEST_F(Lobby, HostLobbyEndsOnAQuitAndLeavesItVisible) {
    // A hostile language text is not used as the format.
    write_language({{"lobby_players", "%s%s%n"}, {"coop_lobby_title", "Together"}});
    game_face = new game_server;
    main_net_cfg->coop = 1;
    std::vector<std::string> texts;
    game_delay_steps.push_back([&] {
        texts = texts_of(top());
        Event q;
        q.type = EVENT_QUIT;
        push(q);
    });
    run_host_lobby(*static_cast<game_server *>(game_face));
    ASSERT_EQ(texts.size(), 1u);
    // "%s%s%n" is not the single d that the count needs, so the built-in "Players: %d" is used.
    // The script's usual text would have read "Players here: 1".
    EXPECT_EQ(texts[0], "Players: 1\n\nWork together");
    EXPECT_EQ(top(), nullptr);
    // The loop outside sees the quit too.
    ASSERT_TRUE(wm->event_source()->IsPending());
    Event ev;
    wm->get_event(ev);
    EXPECT_EQ(ev.type, EVENT_QUIT);
}

TEST_F(Lobby, OverlayRefreshesAtMostEvery100MsAndRebuildsOnChange) {
    view *a = add_player(-1, 0, 0, 0);
    view *b = add_player(-1, 0, 0, 1);
    std::snprintf(a->name, sizeof a->name, "alpha");
    std::snprintf(b->name, sizeof b->name, "beta");
    a->kills = 3;
    b->kills = 1;
    game_face = new game_server;
    main_net_cfg->coop = 0;

    // The argument says whether the game asks for the overlay. A network game alone does not open
    // it.
    update_net_player_status(false);
    EXPECT_EQ(player_status_overlay_window(), nullptr);
    update_net_player_status(true);
    Qwindow *w = player_status_overlay_window();
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->name(), "Status");
    // Asks for the overlay's window on each call, because a rebuild may replace it and leave an
    // earlier pointer dangling. Each player row is cut to its name and the number after the 18
    // name columns, so "alpha", padding and "3" become "alpha:3".
    auto rows = [] {
        std::vector<std::string> out;
        for (const std::string &t : texts_of(player_status_overlay_window()))
            if (t.rfind("alpha", 0) == 0 || t.rfind("beta", 0) == 0 || t.rfind("gamma", 0) == 0)
                out.push_back(t.substr(0, t.find(' ')) + ":" + std::to_string(std::stoi(t.substr(18))));
        return out;
    };
    const std::vector<std::string> texts = texts_of(w);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "-");  // deathmatch without a level
    EXPECT_EQ(texts[1], "Medium");
    EXPECT_EQ(rows(), (std::vector<std::string>{"alpha:3", "beta:1"}));

    // A score that keeps the order: the rows are refreshed, not before
    // 100 ms have passed.
    a->kills = 4;
    shell_test::fake_ms += 50;
    update_net_player_status(true);
    EXPECT_EQ(rows(), (std::vector<std::string>{"alpha:3", "beta:1"}));
    // 50 and 60 make 110 ms since the last refresh. The refused update in between must not restart
    // the interval, or only 60 ms would have passed.
    shell_test::fake_ms += 60;
    update_net_player_status(true);
    EXPECT_EQ(rows(), (std::vector<std::string>{"alpha:4", "beta:1"}));

    // A new order, a new player: rebuilt.
    b->kills = 9;
    shell_test::fake_ms += 100;
    update_net_player_status(true);
    EXPECT_EQ(rows(), (std::vector<std::string>{"beta:9", "alpha:4"}));
    view *c = add_player(-1, 0, 0, 2);
    std::snprintf(c->name, sizeof c->name, "gamma");
    shell_test::fake_ms += 100;
    update_net_player_status(true);
    EXPECT_EQ(rows(), (std::vector<std::string>{"beta:9", "alpha:4", "gamma:0"}));

    // Its close box: closed, and it stays closed until the game stops
    // asking for it.
    Event close;
    close.type = EVENT_CLOSE_WINDOW;
    close.window = player_status_overlay_window();
    // True means that the overlay took the event, so the caller need not handle it any further.
    EXPECT_TRUE(handle_net_player_status_event(close, true));
    EXPECT_EQ(player_status_overlay_window(), nullptr);
    update_net_player_status(true);
    EXPECT_EQ(player_status_overlay_window(), nullptr);
    // The call with false forgets that the player closed the window, so the next call with true
    // opens it. No fake time passes in between: opening does not wait for the 100 ms interval.
    update_net_player_status(false);
    update_net_player_status(true);
    EXPECT_NE(player_status_overlay_window(), nullptr);

    // Outside a network game there is no overlay.
    delete game_face;
    // The overlay is still open from the step before, so the update has to close it although it is
    // asked to show it.
    game_face = new game_handler;
    update_net_player_status(true);
    EXPECT_EQ(player_status_overlay_window(), nullptr);
}

TEST_F(Lobby, OverlayHidesTheCodeInStreamerModeAndItsCopyButtonFiresOncePerPress) {
    view *a = add_player(-1, 0, 0, 0);
    std::snprintf(a->name, sizeof a->name, "alpha");
    game_face = new game_server;
    main_net_cfg->online = true;
    main_net_cfg->streamer_mode = true;
    std::snprintf(main_net_cfg->room_code, sizeof main_net_cfg->room_code, "ABC234");
    SDL_SetClipboardText("");
    update_net_player_status(true);
    Qwindow *w = player_status_overlay_window();
    ASSERT_NE(w, nullptr);
    const std::vector<std::string> texts = texts_of(w);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Room: ******"), texts.end());
    // Every text of the window is searched, not just the room line, so the code cannot show up in
    // another one.
    for (const std::string &t : texts) EXPECT_EQ(t.find("ABC234"), std::string::npos) << t;

    ifield *copy = nullptr;
    for (ifield *f = w->inm->first; f; f = f->next)
        if (f->m_id == kOverlayCopyCodeId) copy = f;
    ASSERT_NE(copy, nullptr);
    // Pressed, held (the press repeated), released: one message.
    const vx::Vec2<int> at = on_screen(w, copy);
    // The event source's own pointer position and the position in the events are kept the same,
    // both in screen coordinates over the button.
    wm->event_source()->SetMousePos(at);
    Event m;
    m.type = EVENT_POINTER_MOTION;
    m.mouse_pos = at;
    push(m);
    Event d = m;
    d.type = EVENT_MOUSE_BUTTON;
    d.mouse_buttons = MOUSE_LEFT;
    push(d);
    push(d);
    Event u = d;
    // A button event with no button set is the release.
    u.mouse_buttons = 0;
    push(u);
    int copies = 0;
    // Reading the events through the window manager is what turns the presses into widget
    // messages. Each copy message is passed on to the overlay as a game loop would do, and the
    // pending check ends the loop once the queue is empty.
    while (wm->event_source()->IsPending()) {
        Event ev;
        wm->get_event(ev);
        if (ev.type == EVENT_WIDGET_MESSAGE && ev.message_id == kOverlayCopyCodeId) {
            copies++;
            EXPECT_TRUE(handle_net_player_status_event(ev, true));
        }
    }
    EXPECT_EQ(copies, 1);
    char *clip = SDL_GetClipboardText();
    EXPECT_STREQ(clip, "ABC234") << "the real code is copied";
    SDL_free(clip);
}

TEST_F(Lobby, OnAClientTheOverlayLeavesKickMessagesAlone) {
    view *a = add_player(-1, 0, 0, 0);
    std::snprintf(a->name, sizeof a->name, "alpha");
    // No stream and no host address are needed here: the test only depends on the game being a
    // client.
    game_face = new game_client(nullptr, nullptr);
    update_net_player_status(true);
    ASSERT_NE(player_status_overlay_window(), nullptr);
    const Event kick(kKickIdBase + 1, nullptr);
    // False leaves the message to others, and the overlay stays open. Only the host can remove a
    // player.
    EXPECT_FALSE(handle_net_player_status_event(kick, true));
    EXPECT_NE(player_status_overlay_window(), nullptr);
}

// The data set's own language texts for the network windows: every one is
// there, and those used as formats hold exactly the conversions the
// checked formatter lets through, so none falls back to the built-in
// English.
TEST_F(Lobby, TheDataSetsTextsAreThereAndItsFormatsAreUsedAsWritten) {
    // The variable must name the data set's source directory. Without it the test fails instead of
    // being skipped.
    const char *source = std::getenv("FEROX_DATA_SOURCE");
    ASSERT_NE(source, nullptr);
    // SetUp has already written an english.lsp, and copy_file reports an error for an existing
    // target unless told to overwrite it.
    for (const char *lang : {"english", "german", "french"})
        std::filesystem::copy_file(std::filesystem::path(source) / "scripts" / "lisp" / (std::string(lang) + ".lsp"),
                                   data / "lisp" / (std::string(lang) + ".lsp"),
                                   std::filesystem::copy_options::overwrite_existing);
    const std::vector<const char *> plain = {
        "coop_lobby_instructions", "coop_lobby_title", "deathmatch_lobby_title", "start_game_button",
        "copy_room_code", "current_level_label", "game_status", "player_status_columns", "coop_status_columns",
        "kick_player", "room_code", "waiting", "resync", "Error", "hold!", "last_packet_age", "host_player",
        "server_not_reg"};
    const struct {
        const char *name;
        const char *conversions;
    } formats[] = {
        {"lobby_players", "d"},
        {"client_lobby_players", "d"},
        {"online_lobby_players", "sd"},
        {"online_lobby_players_streamer", "d"},
        {"deathmatch_lobby_instructions", "d"},
    };
    for (const char *lang : {"english", "german", "french"}) {
        SCOPED_TRACE(lang);
        // The texts are read again, in this language over English.
        for (const char *name : plain) LSymbol::FindOrCreate(name)->SetValue(nullptr);
        for (const auto &f : formats) LSymbol::FindOrCreate(f.name)->SetValue(nullptr);
        settings.general.language = lang;
        language_reset();
        // A symbol without a text yields the text of missing_sym, so a missing entry is found by
        // comparing with that.
        const std::string missing = symbol_str("missing_sym");
        for (const char *name : plain) EXPECT_NE(symbol_str(name), missing) << name;
        for (const auto &f : formats) {
            // The arguments have to match the conversions in number and type, so the two kinds of
            // format need separate calls.
            const std::string used = std::strcmp(f.conversions, "sd") == 0
                                         ? format_checked(symbol_str(f.name), "sd", "fallback", "ABC234", 7)
                                         : format_checked(symbol_str(f.name), "d", "fallback", 7);
            // The fallback holds no conversion and no digit, so a rejected format shows up here
            // and in the search for the 7 as well.
            EXPECT_NE(used, "fallback") << f.name;
            EXPECT_NE(used.find('7'), std::string::npos) << f.name;
        }
        // And the windows' texts built from them.
        main_net_cfg->coop = 0;
        main_net_cfg->kills_to_win = 12;
        EXPECT_NE(lobby_instructions().find("12"), std::string::npos);
        // Only an online game puts the room code into the host's lobby text. The setting stays on
        // for the languages that follow.
        main_net_cfg->online = true;
        std::snprintf(main_net_cfg->room_code, sizeof main_net_cfg->room_code, "ABC234");
        const std::string online = host_lobby_text(3);
        EXPECT_NE(online.find("ABC234"), std::string::npos);
        EXPECT_NE(online.find('3'), std::string::npos);
    }
    // The last language read stands over English.
    EXPECT_STREQ(symbol_str("kick_player"), "Exclure");
}

}  // namespace
}  // namespace ferox::test
