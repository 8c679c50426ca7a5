// The multiplayer set-up screens on the shell's test game: confirming a
// form as a table of (form, configuration afterwards or the error), the
// level list of a scratch directory, the level set's bytes, and the main
// screen and its forms driven by events against a scripted network layer
// (found hosts, a host that stops answering), each as (events,
// configuration afterwards).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bindings/language.h"
#include "bindings/symbols.h"
#include "interpreter/lisp.h"
#include "platform/settings.h"
#include "screens/multiplayer.h"
#include "screens_fixture.h"
#include "shell/game.h"
#include "world/loader.h"

namespace screens_test {
namespace {

using ferox::MultiplayerChoice;
using ferox::MultiplayerForm;
using ferox::NetConfigState;

// A host form that passes confirm_form() as it stands: both names are filled in and hold no double
// quote, and the minimum of 2 is not above the maximum of 4. The table changes one thing at a time
// from here, so a row's error comes from its own change. Fields not set here keep the defaults of
// MultiplayerForm, and the passing "deathmatch" row relies on those too.
MultiplayerForm host_form() {
    MultiplayerForm f;
    f.host = true;
    f.name = "Ann";
    f.game_name = "Ann's cave";
    f.min_players = 2;
    f.max_players = 4;
    return f;
}

// Runs confirm_form() over a table of forms, then follows a few passing ones to see what they
// write. A refused form must leave both outputs as they were, since the caller goes on using them
// while the player corrects the form.
TEST(ConfirmForm, FirstFailingCheckWinsAndNothingIsWritten) {
    // Index 0 is the empty entry that stands for continuing the co-op save, and index 1 is a real
    // file. So level = 0 asks for the save and level = 1 picks arena.spe.
    const std::vector<std::string> levels = {"", "arena.spe"};
    // One form to confirm. A null error means that the form must pass, and coop_save tells
    // confirm_form() whether there is a save to continue.
    struct row {
        const char *what;
        MultiplayerForm form;
        bool coop_save;
        const char *error;
    };
    std::vector<row> rows;
    // Each row starts from a fresh host_form(), so no change carries over to the next. The change
    // parameter is auto because every lambda has its own type, and coop_save comes last with a
    // default because a single row needs it.
    auto add = [&](const char *what, auto change, const char *error, bool coop_save = false) {
        MultiplayerForm f = host_form();
        change(f);
        rows.push_back({what, f, coop_save, error});
    };
    add("deathmatch", [](MultiplayerForm &) {}, nullptr);
    // Text after the number is ignored here: "25abc" counts as 25, which the written configuration
    // confirms further down. The ant multiplier is stricter and refuses "5x".
    add("kills by their leading number", [](MultiplayerForm &f) { f.kills = "25abc"; }, nullptr);
    // 0 and 100 lie just outside the accepted kills, and "x" has no leading number at all. All
    // three give the same error.
    add("kills 0", [](MultiplayerForm &f) { f.kills = "0"; }, "kill_error");
    add("kills 100", [](MultiplayerForm &f) { f.kills = "100"; }, "kill_error");
    add("kills none", [](MultiplayerForm &f) { f.kills = "x"; }, "kill_error");
    add("ants 0", [](MultiplayerForm &f) { f.coop = true; f.ant_multiplier = "0"; }, "ant_multiplier_error");
    add("ants 100", [](MultiplayerForm &f) { f.coop = true; f.ant_multiplier = "100"; }, "ant_multiplier_error");
    add("ants 5x", [](MultiplayerForm &f) { f.coop = true; f.ant_multiplier = "5x"; }, "ant_multiplier_error");
    // Both the multiplier and the name are wrong here. The multiplier's error has to come back,
    // which fixes the order of the two checks.
    add("ants first", [](MultiplayerForm &f) { f.coop = true; f.ant_multiplier = "0"; f.name = ""; }, "ant_multiplier_error");
    add("empty name", [](MultiplayerForm &f) { f.name = ""; }, "name_error");
    add("quote in name", [](MultiplayerForm &f) { f.name = "A\"nn"; }, "name_error");
    // The limit is inclusive: 5 above 4 fails, while 4 with 4 in the next row passes.
    add("min above max", [](MultiplayerForm &f) { f.min_players = 5; f.max_players = 4; }, "max_error");
    add("min equal max", [](MultiplayerForm &f) { f.min_players = 4; f.max_players = 4; }, nullptr);
    // -408 is below the minimum of 2, so this ends in the same error as a minimum above the
    // maximum.
    add("no max pressed", [](MultiplayerForm &f) { f.max_players = -408; }, "max_error");
    add("empty game name", [](MultiplayerForm &f) { f.game_name = ""; }, "game_error");
    add("quote in game", [](MultiplayerForm &f) { f.game_name = "a\"b"; }, "game_error");
    // Level 0 is the empty entry, so this form asks for the co-op save. It differs from the next
    // row only in coop_save, which decides between the error and a pass.
    add("continue without save", [](MultiplayerForm &f) { f.coop = true; f.level = 0; }, "coop_load_failed");
    add("continue with save", [](MultiplayerForm &f) { f.coop = true; f.level = 0; }, nullptr, true);
    // Join forms start from a default form, not from host_form(), and need only a name and a code.
    // Small letters are accepted, and the code itself serves as the row's label.
    for (const char *code : {"abc234", "ZZZZZZ", "234567"}) {
        MultiplayerForm f;
        f.name = "Bo";
        f.online = true;
        f.room_code = code;
        rows.push_back({code, f, false, nullptr});
    }
    // Refused codes: one of five and one of seven characters, then codes of six characters with a
    // 0 and a 1, an i, an O, a U, a V or a space in them.
    for (const char *code : {"abc23", "abc2345", "abc201", "abci34", "ABCO34", "ABCU34", "ABCV34", "ABC 34"}) {
        MultiplayerForm f;
        f.name = "Bo";
        f.online = true;
        f.room_code = code;
        rows.push_back({code, f, false, "room_code_error"});
    }
    for (const row &r : rows) {
        NetConfigState cfg;
        // The outputs start with values that no form in the table would write, so that a stray
        // write shows up. The name needs no such value: a fresh configuration has it empty, and
        // every refused form but the one with an empty name would put text there.
        cfg.kills_to_win = 7;
        cfg.state = 0;
        std::snprintf(cfg.server_host, sizeof cfg.server_host, "old");
        // Copied after the values above are set, so it holds what confirm_form() was given.
        const NetConfigState before = cfg;
        MultiplayerChoice choice;
        choice.game_name = "untouched";
        const char *error = ferox::confirm_form(r.form, levels, r.coop_save, cfg, choice);
        if (r.error) {
            // Compares the characters, not the pointers. A null error fails here too, so a form
            // that wrongly passes is caught.
            EXPECT_STREQ(error, r.error) << r.what;
            // Nothing of the form reached the configuration.
            EXPECT_EQ(cfg.kills_to_win, before.kills_to_win) << r.what;
            EXPECT_STREQ(cfg.name, "") << r.what;
            EXPECT_STREQ(cfg.server_host, "old") << r.what;
            EXPECT_EQ(choice.game_name, "untouched") << r.what;
        } else {
            // The message is built only when the check fails, and then error is not null, so no
            // null pointer reaches the stream.
            EXPECT_EQ(error, nullptr) << r.what << ": " << error;
        }
    }

    // What a passing host form writes.
    NetConfigState cfg;
    // This pair is reused for the forms below. Each later check therefore also shows that
    // confirm_form() replaces what the call before left behind.
    MultiplayerChoice choice;
    MultiplayerForm f = host_form();
    f.kills = "25abc";
    f.level = 1;
    ASSERT_EQ(ferox::confirm_form(f, levels, false, cfg, choice), nullptr);
    EXPECT_EQ(cfg.kills_to_win, 25);
    EXPECT_STREQ(cfg.name, "Ann");
    EXPECT_EQ(cfg.min_players, 2);
    EXPECT_EQ(cfg.max_players, 4);
    EXPECT_EQ(choice.game_name, "Ann's cave");
    EXPECT_TRUE(choice.set_lsf);
    // Index 1 of the list is arena.spe, and a deathmatch level is looked up in netlevel/. The
    // result is a complete line of Lisp, newline included.
    EXPECT_EQ(choice.levelset, "(setq net_levels '(\"netlevel/arena.spe\"))\n");
    // No level chosen: the old level set stays.
    f.level = -1;
    ASSERT_EQ(ferox::confirm_form(f, levels, false, cfg, choice), nullptr);
    // The call before left a script for arena.spe in choice, so an empty string here proves that
    // it was cleared and not merely left alone.
    EXPECT_EQ(choice.levelset, "");
    // Continuing the co-op save.
    f.coop = true;
    f.level = 0;
    ASSERT_EQ(ferox::confirm_form(f, levels, true, cfg, choice), nullptr);
    EXPECT_TRUE(cfg.continue_coop_save);
    // The form never sets a multiplier, so 2 is what the default text of MultiplayerForm gives.
    EXPECT_EQ(cfg.ant_multiplier, 2);
    // The empty list entry becomes levels/level00.spe. Without that special case the script would
    // name the bare directory.
    EXPECT_EQ(choice.levelset, "(setq net_levels '(\"levels/level00.spe\"))\n");

    // An online join: the code in capitals, as the room and the host.
    MultiplayerForm j;
    j.name = "Bo";
    j.online = true;
    j.room_code = "abc234";
    // Both flags are raised as if an earlier join had failed, so the check at the end shows that
    // confirming a new join lowers them.
    cfg.join_error = cfg.server_full = true;
    // The level list is empty because a join picks no level. The form must still pass.
    ASSERT_EQ(ferox::confirm_form(j, {}, false, cfg, choice), nullptr);
    EXPECT_STREQ(cfg.room_code, "ABC234");
    EXPECT_STREQ(cfg.server_host, "ABC234");
    EXPECT_TRUE(cfg.online);
    EXPECT_FALSE(cfg.join_error || cfg.server_full);
}

// Inside the Lisp string a double quote gets a backslash in front and a backslash is doubled, so
// a"b\c.spe is written as a\"b\\c.spe. Without this a file name could end the string early. The
// first argument picks the directory: true gives levels/, false gives netlevel/.
TEST(LevelSet, NamesAreEscapedByTheReadersRules) {
    EXPECT_EQ(ferox::levelset_script(false, "a\"b\\c.spe"), "(setq net_levels '(\"netlevel/a\\\"b\\\\c.spe\"))\n");
    EXPECT_EQ(ferox::levelset_script(true, "x.spe"), "(setq net_levels '(\"levels/x.spe\"))\n");
}

TEST(LevelList, RegularLevelFilesSortedWithTheirPickerTexts) {
    // The process id keeps test runs at the same time out of each other's directory. Clearing it
    // first removes what an aborted run with the same id may have left.
    const auto dir = std::filesystem::temp_directory_path() / ("ferox_levels_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "x.spe");  // a directory, not a level
    // Besides four good names there is one with the wrong extension and one with a control
    // character, and neither may appear in the list.
    for (const char *n : {"ab.spe", "b.spe", "averyverylongname.spe", "notes.txt", "Z.spe", "ctl\x01.spe"})
        std::ofstream(dir / n) << "x";
    const auto plain = ferox::list_net_levels(dir.string(), false);
    // The order goes by character code, so the capital Z comes before the small letters. The
    // directory x.spe, notes.txt and the name with the control character are left out.
    EXPECT_EQ(plain, (std::vector<std::string>{"Z.spe", "ab.spe", "averyverylongname.spe", "b.spe"}));
    const auto with_save = ferox::list_net_levels(dir.string(), true);
    // The four levels and the empty entry for the save. This has to hold before the first element
    // is read.
    ASSERT_EQ(with_save.size(), 5u);
    EXPECT_EQ(with_save[0], "");
    // The picker text is twelve characters wide: the extension goes, then the name is padded with
    // spaces or cut. "ab" gets ten spaces, while "averyverylongname" is cut to "averyverylon". The
    // empty entry shows the text passed in, padded the same way.
    EXPECT_EQ(ferox::net_level_display("ab.spe", "go on"), "ab          ");
    EXPECT_EQ(ferox::net_level_display("averyverylongname.spe", "go on"), "averyverylon");
    EXPECT_EQ(ferox::net_level_display("", "go on"), "go on       ");
    EXPECT_EQ(ferox::net_level_display("ab", "go on"), "ab          ");
    std::filesystem::remove_all(dir);
}

// The scripted network layer.
struct fake_net {
    // The hosts a search will find, in this order. Tests change the list while the screens run to
    // make a host appear or vanish.
    static inline std::vector<std::pair<std::string, std::string>> answering;  // description, address
    // Index of the next host to hand out. A host is given once, then not again until
    // reset_lan_search sets this back to 0.
    static inline size_t given = 0;
    static inline int searches = 0, resets = 0, adopted = 0, discarded = 0, disconnects = 0;
    static inline std::vector<std::string> game_names_set;
    // The configuration handed out last. The fake keeps ownership: adopting and discarding are
    // merely counted, so tests can still read it after configure_multiplayer() has returned.
    static inline NetConfigState *made = nullptr;
    // Answers net_game_active. install() does not touch it, so a test that sets it has to set it
    // back.
    static inline bool hosting_game = false;

    // Starts each test with a clean script and points the network services at it. The state is
    // static and outlives a test, so without the reset counters and hosts would leak into the next
    // one.
    static void install() {
        answering.clear();
        given = 0;
        searches = resets = adopted = discarded = disconnects = 0;
        game_names_set.clear();
        made = nullptr;
        ferox::net_services.new_config = [] {
            // On the first call made is null and the delete does nothing. On a second run in the
            // same test it frees the configuration of the first, so pointers taken from that run
            // are dead.
            delete made;  // a test may run the screens twice
            made = new NetConfigState;
            std::snprintf(made->name, sizeof made->name, "Tess");
            return made;
        };
        ferox::net_services.adopt_config = [](NetConfigState *) { adopted++; };
        ferox::net_services.discard_config = [](NetConfigState *) { discarded++; };
        ferox::net_services.find_lan_host = [](int port, char *description, char *address, int size) {
            searches++;
            if (given >= answering.size()) return false;
            std::snprintf(description, 256, "%s", answering[given].first.c_str());
            std::snprintf(address, static_cast<size_t>(size), "%s:%d", answering[given].second.c_str(), port);
            given++;
            return true;
        };
        // Rewinds the script, so hosts that were already given can be found again. A check that a
        // listed host still answers depends on this.
        ferox::net_services.reset_lan_search = [] {
            resets++;
            given = 0;
        };
        ferox::net_services.disconnect_net_game = [] { disconnects++; };
        ferox::net_services.net_game_active = [] { return hosting_game; };
        ferox::net_services.game_name = [] { return "Tess game"; };
        ferox::net_services.set_game_name = [](const char *name) { game_names_set.push_back(name); };
    }
};

class MultiplayerScreens : public ScreensTest {
protected:
    // The base goes first, because the frame file is written below its data directory. The
    // services are replaced before any test can open a screen.
    void SetUp() override {
        ScreensTest::SetUp();
        fake_net::install();
        write_multiplayer_art();
    }
    // Frees the configuration of the last run, which the fake services never do themselves, before
    // the base takes the rest down.
    void TearDown() override {
        delete fake_net::made;
        fake_net::made = nullptr;
        ScreensTest::TearDown();
    }
    // The frame file with the screen's picture and the form's two buttons.
    void write_multiplayer_art() {
        std::vector<Entry> e;
        e.push_back({SPEC_IMAGE, "net_screen", image_bytes(200, 150, 40)});
        e.push_back({SPEC_IMAGE, "dev_ok", image_bytes(10, 8, 41)});
        e.push_back({SPEC_IMAGE, "cancel", image_bytes(10, 8, 42)});
        data_test::write_archive(data / "art" / "frame.spe", e);
        // Drops what is cached about the old frame file. Otherwise the pictures could be looked up
        // at places that belonged to the earlier contents.
        sd_cache.clear();
    }
    // Queues the event that a widget with this id sends when it is used. Tests can so work a form
    // without knowing where its widgets lie.
    static void message(int id) {
        Event e(id, nullptr);
        push(e);
    }
    static void escape() { type_key(27); }
};

TEST_F(MultiplayerScreens, EscapeOrAQuitChangesNothing) {
    // Steps are queued before the call because configure_multiplayer() runs its own event loop and
    // returns only when the screen is done.
    then([] { escape(); });
    EXPECT_FALSE(ferox::configure_multiplayer());
    EXPECT_EQ(fake_net::discarded, 1);
    EXPECT_EQ(fake_net::adopted, 0);
    // The exact number of resets is left open; at least one must have happened, so that a later
    // search starts afresh.
    EXPECT_GE(fake_net::resets, 1);

    then([] { post_quit(); });
    EXPECT_FALSE(ferox::configure_multiplayer());
    // The counters run on through both halves of the test, so the second discard makes two.
    EXPECT_EQ(fake_net::discarded, 2);
    // The quit stays for the loop outside.
    ASSERT_TRUE(wm->event_source()->IsPending());
    Event ev;
    wm->get_event(ev);
    EXPECT_EQ(ev.type, EVENT_QUIT);
}

TEST_F(MultiplayerScreens, HostingFillsTheConfigurationAndAsksForARestart) {
    then([] { message(9); });          // the host button
    // The switch to co-op replaces the widgets, so the confirmation below goes to the rebuilt form
    // and must still find the player's entries there.
    then([] { message(417); });        // co-op: the form is built again
    then([] { message(1); });          // confirm
    ASSERT_TRUE(ferox::configure_multiplayer());
    NetConfigState *cfg = fake_net::made;
    EXPECT_EQ(fake_net::adopted, 1);
    // The state tells how the screen ended. In these tests 3 follows a confirmed host form, 4 a
    // join, 5 single play, and 0 means that nothing was chosen.
    EXPECT_EQ(cfg->state, 3);
    EXPECT_EQ(cfg->coop, 1);
    EXPECT_EQ(cfg->ant_multiplier, 2);
    EXPECT_STREQ(cfg->name, "Tess");
    EXPECT_STREQ(ferox::lsf, "addon/deathmat/dat/deathmat.lsp");
    // The name came with the new configuration and was never typed. Confirming stores it in the
    // settings together with a valid player id.
    EXPECT_EQ(::settings.multiplayer.player_name, "Tess");
    EXPECT_TRUE(::is_valid_player_id(::settings.multiplayer.player_id));
}

TEST_F(MultiplayerScreens, TabFromNothingActiveWalksTheScreensByKeyboard) {
    // The main screen's first Tab reaches the host button; in the host form
    // the chain starts at cancel, so the second Tab reaches OK.
    then([] { type_key(9); });
    // 9 is Tab and 13 is Return. Return presses the button that Tab has reached, which here opens
    // the host form.
    then([] { type_key(13); });
    then([] { type_key(9); });
    then([] { type_key(9); });
    then([] { type_key(13); });
    ASSERT_TRUE(ferox::configure_multiplayer());
    EXPECT_EQ(fake_net::made->state, 3);

    // One Tab and Return in the form: cancel.
    then([] { type_key(9); });
    then([] { type_key(13); });
    then([] { type_key(9); });
    then([] { type_key(13); });
    EXPECT_FALSE(ferox::configure_multiplayer());
    // The second run got a new configuration, so this 0 is its own result and not a leftover of
    // the 3 above.
    EXPECT_EQ(fake_net::made->state, 0);
}

TEST_F(MultiplayerScreens, TheGameNameChangesOnlyWhenTheHostFormIsConfirmed) {
    // A mode switch rebuilds the form with the name kept; cancelling then
    // leaves the hosted game's name alone.
    then([] { message(9); });
    then([] { message(417); });
    then([] { message(416); });
    // Cancelling the form ends configure_multiplayer() as well, which is why no Escape follows for
    // the main screen.
    then([] { message(2); });
    EXPECT_FALSE(ferox::configure_multiplayer());
    EXPECT_TRUE(fake_net::game_names_set.empty());

    then([] { message(9); });
    then([] { message(417); });
    then([] { message(1); });
    ASSERT_TRUE(ferox::configure_multiplayer());
    // The name is the one game_name returned, carried through the rebuild. Comparing the whole
    // list also shows that it was set exactly once.
    EXPECT_EQ(fake_net::game_names_set, std::vector<std::string>{"Tess game"});
}

TEST_F(MultiplayerScreens, HostButtonDoesNothingWhileAGameRuns) {
    fake_net::hosting_game = true;
    then([] { message(9); });
    // The host message must open no form, so Escape closes the main screen itself.
    then([] { escape(); });
    EXPECT_FALSE(ferox::configure_multiplayer());
    // Cleared only after the run, because the screens ask for it while the queued steps are
    // handled.
    fake_net::hosting_game = false;
    EXPECT_EQ(fake_net::made->state, 0);
}

TEST_F(MultiplayerScreens, JoiningAFoundHostShowsWhereItIsAndChecksItStillAnswers) {
    fake_net::answering = {{"Cave (10.9.8.7)", "10.9.8.7"}, {"Other (10.9.8.6)", "10.9.8.6"}};
    then_wait(120);  // two search steps: both hosts listed
    // The buttons of found hosts count up from 400, so 401 is the second host in the list.
    then([] { message(401); });
    then([] { message(1); });
    ASSERT_TRUE(ferox::configure_multiplayer());
    NetConfigState *cfg = fake_net::made;
    EXPECT_EQ(cfg->state, 4);
    // By now both hosts have been handed out, so the check finds this one again only after a
    // reset, and then as the second answer after "Cave". The port in the address was added by the
    // fake search.
    EXPECT_STREQ(cfg->server_host, "10.9.8.6:20202");
    EXPECT_FALSE(cfg->online);
}

TEST_F(MultiplayerScreens, AHostThatStopsAnsweringIsNotJoinedAndTheCheckIsPaced) {
    fake_net::answering = {{"Gone", "10.0.0.9"}};
    then_wait(60);
    // One step does everything: both messages are already queued when the host disappears, so the
    // host is still listed when it is chosen but gone when the check begins. Zeroing the counter
    // here leaves out most of the searches that filled the list.
    then([] {
        message(400);
        message(1);  // confirm the join form at once
        // From here on the host answers no more.
        fake_net::answering.clear();
        fake_net::searches = 0;
    });
    // The notice says so; Escape dismisses it.
    for (int i = 0; i < 40; i++) then([] {});
    // The empty steps before this one give the check time to run out, so that Escape meets the
    // notice and not the check.
    then([] { escape(); });
    EXPECT_FALSE(ferox::configure_multiplayer());
    EXPECT_EQ(fake_net::made->state, 0);
    // Three seconds of checking at a tenth of a second each, not a flood.
    EXPECT_LE(fake_net::searches, 40);
    // Three seconds at ten searches a second make about 30, and the limits of 10 and 40 leave room
    // for a slow or uneven run. The lower one shows that the check kept trying and did not give up
    // at the first silence.
    EXPECT_GE(fake_net::searches, 10);
}

TEST_F(MultiplayerScreens, TheErrorWindowIsCentredAndEndsOnItsButtonEscapeItsCloseBoxOrAQuit) {
    // One way to end the window. A null title asks for the default one, and quit_left says whether
    // a quit event must still be queued afterwards.
    struct Case {
        const char *how;
        const char *title;
        std::function<void(Qwindow *)> end;
        bool quit_left;
    };
    const Case cases[] = {
        {"its OK button", nullptr,
         [](Qwindow *w) {
             // OK is the second field in the window's chain. The id is checked before the click,
             // so a changed order fails here and not with a click on the wrong field.
             ifield *ok = w->inm->first->next;
             ASSERT_NE(ok, nullptr);
             ASSERT_EQ(ok->m_id, 8);
             int x1, y1, x2, y2;
             ok->area(x1, y1, x2, y2);
             // The field's area is relative to the window, so the window's position is added to
             // get a point on the screen.
             click(w->m_pos + vx::Vec2<int>{(x1 + x2) / 2, (y1 + y2) / 2});
         },
         false},
        {"Escape", "Lost", [](Qwindow *) { escape(); }, false},
        {"its close box", nullptr, [](Qwindow *w) { click(w->m_pos + vx::Vec2<int>{3, 3}); }, false},
        {"a quit", nullptr, [](Qwindow *) { post_quit(); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        std::string title;
        // The step fills these in while the window is open, since it is gone once
        // show_multiplayer_error() returns. The start values cannot match a centred window, so a
        // step that never ran is noticed.
        vx::Vec2<int> pos{-1, -1}, size{0, 0};
        then([&] {
            Qwindow *w = top_window();
            ASSERT_NE(w, nullptr);
            // The name may be null, which std::string does not accept.
            title = w->name() ? w->name() : "";
            pos = w->m_pos;
            size = w->m_size;
            c.end(w);
        });
        ferox::show_multiplayer_error("The host has gone", c.title);
        EXPECT_EQ(title, c.title ? c.title : ferox::symbol_str("input_error"));
        EXPECT_EQ(pos.x, (xres - size.x) / 2);
        EXPECT_EQ(pos.y, (yres - size.y) / 2);
        EXPECT_EQ(top_window(), nullptr) << "the window is closed";
        // The queue is emptied completely. An event left over would reach the next case's window
        // and could end it the wrong way.
        bool quit_left = false;
        while (wm->event_source()->IsPending()) {
            Event ev;
            wm->get_event(ev);
            quit_left |= ev.type == EVENT_QUIT;
        }
        EXPECT_EQ(quit_left, c.quit_left) << "a quit stays for the loop outside";
    }
}

TEST_F(MultiplayerScreens, SinglePlayLeavesTheNetworkGame) {
    auto *running = new NetConfigState;
    running->state = 1;
    static NetConfigState *current = running;
    ferox::net_services.config = [] { return current; };
    // Button 10 exists only while a network game is running; otherwise the main screen has button
    // 11 in its place.
    then([] { message(10); });
    ASSERT_TRUE(ferox::configure_multiplayer());
    EXPECT_EQ(fake_net::disconnects, 1);
    EXPECT_EQ(fake_net::made->state, 5);
    EXPECT_TRUE(fake_net::made->skip_title);
    // Single play also goes back to the base game's start-up script, so nothing of the network
    // add-on is loaded after the restart.
    EXPECT_FALSE(ferox::start_running);
    EXPECT_STREQ(ferox::lsf, "ferox.lsp");
    delete running;
}

// The option forms at the picture sizes a player meets: the data set's
// metrics (a 6 x 10 window font, a 300 x 170 background, 32 x 16 OK and
// cancel pictures, its English texts) at the default 320 x 200.
class MultiplayerFormLayout : public MultiplayerScreens {
protected:
    void SetUp() override {
        MultiplayerScreens::SetUp();
        // The font picture holds 32 by 8 cells of 6 x 10 pixels. Each printable character gets a
        // single pixel in the corner of its cell: 'A' is 65, so column 1 and row 2, at (6, 20).
        // The layout needs only the cell size, not readable letters.
        auto *pict = new image({6 * 32, 10 * 8});
        pict->clear(0);
        for (int c = 33; c < 127; c++) pict->PutPixel({(c % 32) * 6, (c / 32) * 10}, shell_test::GLYPH);
        tall_font_ = new KTFont(pict);
        delete pict;
        // The window manager takes its font when it is built, so changing the font means replacing
        // it. The new one makes itself available as wm, which is why the result is not stored.
        delete wm;
        new WindowManager(main_screen, pal, shell_test::BRIGHT, shell_test::MEDIUM, shell_test::DARK, tall_font_);
        const char *texts[][2] = {
            {"connection_type", "Connection"}, {"local_game", "Local network"}, {"online_game", "Online"},
            {"streamer_mode", "Hide the room code"}, {"game_mode", "Game"}, {"your_name", "Your name"},
            {"server_name", "Game name"}, {"min_play", "Fewest players"}, {"max_play", "Most players"},
            {"kills_to_win", "Kills to win"}, {"ant_multiplier", "Ants per ant"}, {"select_level", "Level"},
            {"room_code", "Room code"}, {"YES", "Yes"}, {"NO", "No"}, {"multiplayer", "Network game"},
            {"server", "Host a game"}, {"join_online", "Join online"}, {"searching_local_games", "Looking for games"},
            {"coop_continue", "Go on from the co-op save"},
        };
        // Builds one line per text, such as (setq YES "Yes"). The lines are written as the English
        // language file, so the same texts come back if the language is loaded again.
        std::string text;
        for (auto &t : texts) text += std::string("(setq ") + t[0] + " \"" + t[1] + "\")\n";
        data_test::spit(data / "lisp" / "english.lsp", text);
        language_reset();
        // Also set at once: a test may change them.
        data_test::run_lisp(text.c_str());
        // Replaces the smaller pictures that the base fixture wrote, since the form's layout
        // depends on their sizes.
        art(300, 170, 32, 16);
        write_levels();
    }
    void TearDown() override {
        // Some tests enlarge the screen size and leave it so. It goes back to the default here,
        // before the window manager is built again.
        xres = 320;
        yres = 200;
        // The font may be deleted only once no window manager uses it. So the manager is first
        // replaced by one with the game's own font, which the base fixture then finds in place.
        delete wm;
        new WindowManager(main_screen, pal, shell_test::BRIGHT, shell_test::MEDIUM, shell_test::DARK,
                          game->window_font());
        delete tall_font_;
        MultiplayerScreens::TearDown();
    }
    // Writes the frame file again with a background and buttons of the given sizes. Areas computed
    // earlier no longer hold after this call.
    void art(int bg_w, int bg_h, int button_w, int button_h) {
        std::vector<Entry> e;
        e.push_back({SPEC_IMAGE, "net_screen", image_bytes(bg_w, bg_h, 40)});
        e.push_back({SPEC_IMAGE, "dev_ok", image_bytes(button_w, button_h, 41)});
        e.push_back({SPEC_IMAGE, "cancel", image_bytes(button_w, button_h, 42)});
        data_test::write_archive(data / "art" / "frame.spe", e);
        sd_cache.clear();
    }

    // One form to lay out. The co-op, online and level flags vary only for host forms, and joining
    // is the address of a found host or null.
    struct Variant {
        const char *what;
        bool host, online_form, coop, online, with_levels;
        const char *joining;
    };
    // Every combination of the three host flags, which makes eight, and the three join forms:
    // eleven in all.
    static std::vector<Variant> variants() {
        std::vector<Variant> v;
        for (bool coop : {false, true})
            for (bool online : {false, true})
                for (bool levels : {false, true})
                    v.push_back({"host", true, false, coop, online, levels, nullptr});
        v.push_back({"online join", false, true, false, false, false, nullptr});
        v.push_back({"local join", false, false, false, false, false, nullptr});
        v.push_back({"local join of a found host", false, false, false, false, false, "192.168.100.200:20202"});
        return v;
    }
    // Puts levels in both directories: netlevel/ serves deathmatch and levels/ serves co-op. With
    // both filled, either mode has a list to show.
    void write_levels() {
        std::filesystem::create_directories(data / "netlevel");
        std::filesystem::create_directories(data / "levels");
        for (const char *n : {"arena.spe", "pit.spe"}) std::ofstream(data / "netlevel" / n) << "x";
        std::ofstream(data / "levels" / "level01.spe") << "x";
    }
    // Lays out a form and returns the area of each widget in chain order, with no event loop
    // involved. Both level directories are removed first, since SetUp() and earlier variants leave
    // files there.
    std::vector<ferox::FormArea> areas_of(const Variant &v) {
        std::filesystem::remove_all(data / "netlevel");
        std::filesystem::remove_all(data / "levels");
        if (v.with_levels) write_levels();
        NetConfigState cfg;
        cfg.coop = v.coop ? 1 : 0;
        cfg.online = v.online;
        return ferox::option_form_areas(cfg, v.host, v.online_form, v.joining);
    }
    static std::string describe(const Variant &v) {
        return std::string(v.what) + (v.host ? std::string(v.coop ? " co-op" : " deathmatch") +
                                                   (v.online ? " online" : " local") +
                                                   (v.with_levels ? " with levels" : " without levels")
                                             : "");
    }
    // Returns the first widget with this id. Labels share the id 0, so this is of use only for ids
    // that occur once. A missing id is recorded as a failure and an empty area returned, so the
    // test goes on to its other checks.
    static ferox::FormArea by_id(const std::vector<ferox::FormArea> &a, int id) {
        for (const auto &f : a)
            if (f.id == id) return f;
        ADD_FAILURE() << "no widget " << id;
        return {};
    }

    // Owned by the fixture and used by the window manager for as long as the test runs.
    KTFont *tall_font_ = nullptr;
};

TEST_F(MultiplayerFormLayout, AtTheDefaultPictureNothingOverlapsAndEverythingStaysOnTheBackground) {
    ASSERT_EQ(wm->font()->Height(), 10);
    // The top left corner of the background: 300 x 170 centred on 320 x 200 starts at (10, 15).
    const int x0 = 160 - 150, y0 = 100 - 85;
    // The data set's other languages name the fields at more length.
    const std::pair<const char *, const char *> languages[] = {
        {"English", ""},
        {"German",
         "(setq your_name \"Dein Name\") (setq server_name \"Name des Spiels\") (setq game_mode \"Spiel\")"
         "(setq connection_type \"Verbindung\") (setq local_game \"Lokales Netz\")"},
        {"French",
         "(setq your_name \"Votre nom\") (setq server_name \"Nom de la partie\") (setq game_mode \"Partie\")"
         "(setq connection_type \"Connexion\") (setq local_game \"R\xc3\xa9seau local\")"
         "(setq online_game \"En ligne\") (setq select_level \"Niveau\") (setq YES \"Oui\") (setq NO \"Non\")"},
    };
    for (const auto &[language, texts] : languages)
    for (const Variant &v : variants()) {
        SCOPED_TRACE(language);
        // The texts are set on top of those already there. German changes five, and French sets
        // the same five and four more, so no German text is left by then. Names that a language
        // does not list stay English.
        data_test::run_lisp(texts);
        SCOPED_TRACE(describe(v));
        const auto a = areas_of(v);
        // The chain, and so the Tab order, is the game's own.
        std::vector<int> ids;
        for (const auto &f : a) ids.push_back(f.id);
        std::vector<int> want;
        if (v.host) {
            // The widgets of the host form in chain order; 0 marks a label without an id. Fields
            // 17 and 15 follow the connection box in an online game and come last in a local one.
            // Local deathmatch without levels thus gives 2, 1, 0, 13, 0, 12, 4, 3, 0, 6, 0, 5, 7,
            // 17, 15. Co-op has 18 for the ants in place of 7 for the kills.
            want = {2, 1, 0, 13};
            if (v.online) want.insert(want.end(), {17, 15});
            want.insert(want.end(), {0, 12, 4, 3, 0, 6, 0, 5, v.coop ? 18 : 7});
            if (v.with_levels) want.insert(want.end(), {0, 422});
            if (!v.online) want.insert(want.end(), {17, 15});
        } else if (v.online_form) {
            want = {2, 1, 4, 14, 0, 15};
        } else {
            want = {2, 1};
            // Joining a found host adds one label without an id, in front of the name field.
            if (v.joining) want.push_back(0);
            want.push_back(4);
        }
        EXPECT_EQ(ids, want);
        for (size_t i = 0; i < a.size(); i++) {
            const auto &f = a[i];
            // x2 and y2 are the last pixels inside the area, hence the strict comparison on the
            // right and at the bottom.
            EXPECT_TRUE(f.x1 >= x0 && f.y1 >= y0 && f.x2 < x0 + 300 && f.y2 < y0 + 170)
                << "widget " << i << " (" << f.id << ") at " << f.x1 << "," << f.y1 << " - " << f.x2 << "," << f.y2;
            for (size_t j = i + 1; j < a.size(); j++) {
                const auto &g = a[j];
                // Areas that share even one row and column of pixels meet: one ending at x = 49
                // and one starting at 50 do not, but two that both hold 49 do.
                EXPECT_FALSE(f.x1 <= g.x2 && g.x1 <= f.x2 && f.y1 <= g.y2 && g.y1 <= f.y2)
                    << "widgets " << i << " (" << f.id << ") and " << j << " (" << g.id << ") meet";
            }
        }
    }
}

TEST_F(MultiplayerFormLayout, WhereTheGamesOwnPlacesFitTheyAreKept) {
    // A larger picture and background, and OK and cancel narrow enough
    // for the gap between them.
    xres = 640;
    yres = 480;
    const int W = 480, H = 360, ch = 10;
    art(W, H, 10, 8);
    // With these sizes the background starts at (80, 60) and its middle is at x = 320. The left
    // column is then at 120, the right one at 80 + 320 - 9 = 391, and both begin at y = 90.
    const int x0 = (xres + 1) / 2 - W / 2, y0 = (yres + 1) / 2 - H / 2, mid = x0 + W / 2;
    const int xl = x0 + 40, xr = x0 + (W / 3) * 2 - 9, yt = y0 + 30;
    for (const Variant &v : variants()) {
        SCOPED_TRACE(describe(v));
        const auto a = areas_of(v);
        ASSERT_GE(a.size(), 3u);
        auto at = [](const ferox::FormArea &f) { return std::pair<int, int>{f.x1, f.y1}; };
        auto pos = [](int x, int y) { return std::pair<int, int>{x, y}; };
        // Cancel goes to x = 177 and OK to 143, both at y = 390. With a picture 10 pixels wide OK
        // ends at 159, so the two keep clear of each other.
        EXPECT_EQ(at(a[0]), pos(x0 + 97, y0 + H - 20 - ch)) << "cancel";
        EXPECT_EQ(at(a[1]), pos(x0 + 63, y0 + H - 20 - ch)) << "OK";
        if (!v.host) {
            // Centred on the background at the game's heights.
            std::vector<int> heights;
            // Distances from the top of the background, one for each widget after cancel and OK.
            if (v.online_form) heights = {65, 95, 117, 129};
            else heights = v.joining ? std::vector<int>{50, 80} : std::vector<int>{80};
            ASSERT_EQ(a.size(), heights.size() + 2);
            for (size_t i = 0; i < heights.size(); i++) {
                const auto &f = a[i + 2];
                EXPECT_EQ(f.y1, y0 + heights[i]) << i;
                // The last pixel belongs to the widget, so its width is x2 - x1 + 1.
                EXPECT_EQ(f.x1, mid - (f.x2 - f.x1 + 1) / 2) << i;
            }
            continue;
        }
        // The host form, named in chain order.
        std::vector<std::string> names = {"cancel", "ok", "connection", "box13"};
        if (v.online) names.insert(names.end(), {"label17", "box15"});
        names.insert(names.end(), {"mode", "box12", "name", "game", "min", "box6", "max", "box5", "last"});
        if (v.with_levels) names.insert(names.end(), {"select", "levels"});
        if (!v.online) names.insert(names.end(), {"label17", "box15"});
        ASSERT_EQ(a.size(), names.size());
        // Finds an area by its name. The name must be in the list for this variant, so the level
        // fields are asked for only where there are levels.
        auto A = [&](const char *n) {
            const auto i = std::find(names.begin(), names.end(), n) - names.begin();
            return a[static_cast<size_t>(i)];
        };
        EXPECT_EQ(at(A("connection")), pos(xr, yt));
        // Places follow from the widget above: a box starts 1 pixel below its label, and the next
        // group 7 pixels below the box.
        EXPECT_EQ(at(A("box13")), pos(xr, A("connection").y2 + 1));
        EXPECT_EQ(at(A("label17")), pos(xr, A("box13").y2 + 7));
        EXPECT_EQ(at(A("box15")), pos(xr, A("label17").y2 + 1));
        EXPECT_EQ(at(A("mode")), pos(xl, yt));
        EXPECT_EQ(at(A("box12")), pos(xl, A("mode").y2 + 1));
        EXPECT_EQ(at(A("name")), pos(xl, A("box12").y2 + 7));
        // Measured from the mode box and not from the name field: the name starts 7 below the box
        // and the game name ch + 14 = 24 below it, which puts them 17 apart.
        EXPECT_EQ(at(A("game")), pos(xl, A("box12").y2 + ch + 14));
        EXPECT_EQ(at(A("min")), pos(xl, A("game").y1 + ch + 5));
        EXPECT_EQ(at(A("box6")), pos(xl, A("min").y2 + 1));
        EXPECT_EQ(at(A("max")), pos(xl, A("box6").y2 + 7));
        EXPECT_EQ(at(A("box5")), pos(xl, A("max").y2 + 1));
        EXPECT_EQ(at(A("last")), pos(xl, A("box5").y2 + 7));
        // The box is 17 pixels high, room for one line of text and its frame. With its buttons in
        // two rows it would be higher.
        EXPECT_EQ(A("box13").y2 - A("box13").y1, ch + 6) << "the connection box in one row";
        if (v.with_levels) {
            EXPECT_EQ(at(A("select")), pos(xr, A("box15").y2 + 7));
            // The list's area reaches one pixel above and left of its place.
            EXPECT_EQ(at(A("levels")), pos(xr - 1, A("box15").y2 + ch + 11 - 1));
            // Seven rows of 11 pixels and 5 more: the last pixel lies 82 below the first.
            EXPECT_EQ(A("levels").y2 - A("levels").y1, 7 * (ch + 1) + 5) << "seven rows";
        }
    }
}

// The data set's own texts in each of its languages, with levels for both
// modes, for neither, and (as the data set has them) for co-op only: no
// widget leaves the picture or meets another, and a click on a game-mode
// button still finds that button where it was once the form is built
// again in the other mode.
TEST_F(MultiplayerFormLayout, InEveryLanguageOfTheDataSetTheHostFormFitsAndItsModeButtonsStayPut) {
    // The language files come from the source tree named by this variable. Without it the test
    // fails instead of passing with nothing checked.
    const char *source = std::getenv("FEROX_DATA_SOURCE");
    ASSERT_NE(source, nullptr);
    const char *languages[] = {"english", "german", "french"};
    for (const char *lang : languages)
        std::filesystem::copy_file(std::filesystem::path(source) / "scripts" / "lisp" / (std::string(lang) + ".lsp"),
                                   data / "lisp" / (std::string(lang) + ".lsp"),
                                   std::filesystem::copy_options::overwrite_existing);
    // The texts the host form may show. They are cleared before each language, so a text missing
    // from one file cannot be covered by the language before.
    const char *names[] = {"connection_type", "local_game", "online_game", "streamer_mode", "game_mode",
                           "your_name",       "server_name", "min_play",  "max_play",      "kills_to_win",
                           "ant_multiplier",  "select_level", "room_code", "YES",          "NO",
                           "coop_continue"};
    // With co-op levels only, switching the mode also adds or removes the level list. That is
    // where the mode buttons are most likely to move.
    enum Levels { none, both, coop_only };
    const std::string before = settings.general.language;
    for (const char *lang : languages) {
        SCOPED_TRACE(lang);
        for (const char *n : names) LSymbol::FindOrCreate(n)->SetValue(nullptr);
        settings.general.language = lang;
        // The reset comes after the new setting, so that the texts are next taken from this
        // language's file.
        ferox::language_reset();
        for (bool online : {false, true})
            for (Levels levels : {none, both, coop_only}) {
                SCOPED_TRACE(std::string(online ? "online" : "local") +
                             (levels == none ? " without levels" : levels == both ? " with levels" : " co-op levels only"));
                std::filesystem::remove_all(data / "netlevel");
                std::filesystem::remove_all(data / "levels");
                if (levels != none) write_levels();
                // write_levels() fills both directories, so removing netlevel/ again leaves levels
                // for co-op alone.
                if (levels == coop_only) std::filesystem::remove_all(data / "netlevel");
                // The area of the mode box in each mode, with the co-op flag as index: 0 for
                // deathmatch and 1 for co-op.
                ferox::FormArea mode[2];
                for (bool coop : {false, true}) {
                    SCOPED_TRACE(coop ? "co-op" : "deathmatch");
                    NetConfigState cfg;
                    cfg.coop = coop ? 1 : 0;
                    cfg.online = online;
                    const auto a = ferox::option_form_areas(cfg, true, false);
                    mode[coop] = by_id(a, 12);
                    for (size_t i = 0; i < a.size(); i++) {
                        const auto &f = a[i];
                        // The limit here is the whole 320 x 200 picture, not the background: with
                        // the longer texts of some languages, widgets may reach past the
                        // background's edge.
                        EXPECT_TRUE(f.x1 >= 0 && f.y1 >= 0 && f.x2 < 320 && f.y2 < 200)
                            << "widget " << i << " (" << f.id << ") at " << f.x1 << "," << f.y1 << " - " << f.x2
                            << "," << f.y2;
                        for (size_t j = i + 1; j < a.size(); j++) {
                            const auto &g = a[j];
                            EXPECT_FALSE(f.x1 <= g.x2 && g.x1 <= f.x2 && f.y1 <= g.y2 && g.y1 <= f.y2)
                                << "widgets " << i << " (" << f.id << ") and " << j << " (" << g.id << ") meet";
                        }
                    }
                }
                EXPECT_EQ(std::make_pair(mode[0].x1, mode[0].y1), std::make_pair(mode[1].x1, mode[1].y1))
                    << "the game-mode buttons moved";
            }
    }
    // Texts and setting are global, so both are put back for the tests that follow.
    for (const char *n : names) LSymbol::FindOrCreate(n)->SetValue(nullptr);
    settings.general.language = before;
    ferox::language_reset();
}

// OK's area is its picture and 7 pixels more: up to 27 pixels wide it
// ends left of cancel's place, which cancel keeps; from 28 on cancel must
// make way.
class CancelPlace : public MultiplayerFormLayout, public ::testing::WithParamInterface<int> {};

TEST_P(CancelPlace, CancelKeepsItsOwnPlaceUnlessOkWouldMeetIt) {
    xres = 640;
    yres = 480;
    const int W = 480, H = 360, w = GetParam();
    const int x0 = (xres + 1) / 2 - W / 2;
    art(W, H, w, 8);
    // Cancel and OK are placed in the join form and in the host form, so the rule is checked in
    // both.
    for (bool host : {false, true}) {
        NetConfigState cfg;
        const auto a = ferox::option_form_areas(cfg, host, false);
        const ferox::FormArea cancel = by_id(a, 2), ok = by_id(a, 1);
        // OK starts at x0 + 63 and covers w + 7 pixels. At w = 27 it ends at x0 + 96, just left of
        // cancel's place at x0 + 97; at 28 it ends on that very pixel.
        ASSERT_EQ(ok.x2, x0 + 63 + w + 6);
        if (ok.x2 < x0 + 97) EXPECT_EQ(cancel.x1, x0 + 97);
        else EXPECT_GT(cancel.x1, ok.x2);
    }
}

// 26, 27 and 28 lie around the limit, 10 is well below it, and 32 is the width of the data set's
// picture.
INSTANTIATE_TEST_SUITE_P(OkWidths, CancelPlace, ::testing::Values(10, 26, 27, 28, 32));

TEST_F(MultiplayerFormLayout, AClickOnOkConfirmsTheHostFormAtTheDefaultPicture) {
    for (bool coop : {false, true}) {
        SCOPED_TRACE(coop ? "co-op" : "deathmatch");
        NetConfigState probe;
        probe.coop = coop ? 1 : 0;
        // The areas are worked out beforehand from a configuration in the same mode, so the click
        // goes where the real form will have its OK button.
        const auto a = ferox::option_form_areas(probe, true, false);
        const ferox::FormArea ok = by_id(a, 1);
        const vx::Vec2<int> centre{(ok.x1 + ok.x2) / 2, (ok.y1 + ok.y2) / 2};
        then([] { message(9); });
        // In co-op the click has to work on the form as it stands after the rebuild.
        if (coop) then([] { message(417); });
        // A click that missed OK leaves the form open until the fixture
        // gives up.
        then([centre] { click(centre); });
        ASSERT_TRUE(ferox::configure_multiplayer());
        EXPECT_EQ(fake_net::made->state, 3);
        EXPECT_EQ(fake_net::made->coop, coop ? 1 : 0);
        // 8 is the value the configuration starts with. A click that hit a player count instead
        // would have changed it.
        EXPECT_EQ(fake_net::made->max_players, 8) << "no player count was pressed on the way";
    }
}

// Hosts as the search names them; at the data set's font the sixth row
// reaches the host button's height.
std::vector<std::string> found_hosts(int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; i++) v.push_back("Cave (10.9.8." + std::to_string(i + 1) + ")");
    return v;
}

// True when the areas share at least one pixel; the end coordinates belong to the area.
bool meet(const ferox::FormArea &a, const ferox::FormArea &b) {
    return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
}

TEST_F(MultiplayerFormLayout, TheMainScreensButtonsDoNotMeetAtTheDefaultPicture) {
    // This text is not among those the fixture sets, yet the button shown during a network game
    // needs it for its width.
    data_test::run_lisp("(setq single_play \"Single play\")");
    const int x0 = 10, y0 = 15;
    for (bool in_network : {false, true})
        for (int hosts : {0, 6}) {
            SCOPED_TRACE(std::string(in_network ? "in a network game" : "alone") + ", hosts " + std::to_string(hosts));
            const auto a = ferox::main_screen_areas(in_network, found_hosts(hosts));
            // Two buttons and one widget per host. With no host a single widget takes the list's
            // place, so 0 hosts give three widgets and 6 give eight.
            ASSERT_EQ(a.size(), 2u + static_cast<size_t>(hosts > 0 ? hosts : 1));
            EXPECT_EQ(a[0].id, 9);
            EXPECT_EQ(a[1].id, in_network ? 10 : 11);
            for (size_t i = 0; i < a.size(); i++) {
                const auto &f = a[i];
                EXPECT_TRUE(f.x1 >= x0 && f.y1 >= y0 && f.x2 < x0 + 300 && f.y2 < y0 + 170)
                    << "widget " << f.id << " at " << f.x1 << "," << f.y1 << " - " << f.x2 << "," << f.y2;
                for (size_t j = i + 1; j < a.size(); j++)
                    EXPECT_FALSE(meet(f, a[j])) << "widgets " << f.id << " and " << a[j].id << " meet";
            }
        }
}

TEST_F(MultiplayerFormLayout, AClickOnTheHostButtonsLowestRowOpensTheHostForm) {
    const auto a = ferox::main_screen_areas(false);
    const ferox::FormArea host = by_id(a, 9);
    // y2 is the button's last row of pixels, the one that a button below would cover first if the
    // two met.
    const vx::Vec2<int> lowest{(host.x1 + host.x2) / 2, host.y2};
    then([lowest] { click(lowest); });
    // Confirmed only in the host form: the online join form refuses an
    // empty room code.
    then([] { message(1); });
    ASSERT_TRUE(ferox::configure_multiplayer());
    EXPECT_EQ(fake_net::made->state, 3);
}

TEST_F(MultiplayerFormLayout, WhereTheMainScreensOwnPlacesFitTheyAreKept) {
    // A font short enough for the 14 rows between the two buttons.
    auto *pict = new image({6 * 32, 7 * 8});
    pict->clear(0);
    for (int c = 33; c < 127; c++) pict->PutPixel({(c % 32) * 6, (c / 32) * 7}, shell_test::GLYPH);
    auto *short_font = new KTFont(pict);
    delete pict;
    delete wm;
    new WindowManager(main_screen, pal, shell_test::BRIGHT, shell_test::MEDIUM, shell_test::DARK, short_font);
    // With these numbers the host button is at y = 155 and the second button at 169. The hosts
    // start at 40 and follow 17 pixels apart, the sixth at 125.
    const int ch = 7, H = 170, x0 = 10, y0 = 15, cx = 160;
    const auto a = ferox::main_screen_areas(false, found_hosts(6));
    ASSERT_EQ(a.size(), 8u);
    EXPECT_EQ(std::make_pair(a[0].x1, a[0].y1), std::make_pair(x0 + 40, y0 + H - ch - 23));
    EXPECT_EQ(std::make_pair(a[1].x1, a[1].y1), std::make_pair(x0 + 40, y0 + H - ch - 9));
    for (size_t i = 2; i < a.size(); i++) {
        EXPECT_EQ(a[i].y1, y0 + 25 + static_cast<int>(i - 2) * (ch + 10)) << i;
        EXPECT_EQ(a[i].x1, cx - (a[i].x2 - a[i].x1 + 1) / 2) << i;
    }
    // The window manager goes before the font it uses, and a new one with the fixture's font takes
    // over, since TearDown() expects a live manager.
    delete wm;
    new WindowManager(main_screen, pal, shell_test::BRIGHT, shell_test::MEDIUM, shell_test::DARK, tall_font_);
    delete short_font;
}

TEST_F(MultiplayerFormLayout, TheFormsClearThePictureBeforeTheirBackground) {
    // Whatever the screen before showed around the background is gone,
    // also when the host form is built again for the other game mode.
    const int x0 = 10, y0 = 15;
    // Looks at every pixel outside the background and accepts only colour 0.
    auto margin_clear = [] {
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) {
                const bool on_background = x >= x0 && x < x0 + 300 && y >= y0 && y < y0 + 170;
                if (!on_background && screen_pixel({x, y}) != 0) return false;
            }
        return true;
    };
    // Set inside the steps and checked at the end. They start false, so a step that never ran
    // fails the test.
    bool first = false, rebuilt = false;
    // Filling the picture with colour 99 first makes anything the form fails to clear visible.
    then([] {
        main_screen->clear(99);
        message(9);
    });
    // By this step the host form has been drawn. The picture is filled again before the mode
    // switch, so the rebuilt form has to clear it once more by itself.
    then([&] {
        first = margin_clear();
        main_screen->clear(99);
        message(417);
    });
    then([&] {
        rebuilt = margin_clear();
        message(2);
    });
    EXPECT_FALSE(ferox::configure_multiplayer());
    EXPECT_TRUE(first);
    EXPECT_TRUE(rebuilt);
}

}  // namespace
}  // namespace screens_test
