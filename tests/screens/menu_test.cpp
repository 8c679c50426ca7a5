// The title menu, driven as a player drives it: clicks and keys posted to
// the window manager's queue while the menu waits, the screen looked at
// between them.  Also the help pages, the credits and the difficulty.
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "gui/widgets.h"
#include "media/pcx.h"
#include "screens/menu.h"
#include "screens/modal.h"
#include "screens_fixture.h"
#include "shell/loop.h"
#include "world/cache.h"
#include "world/level.h"
#include "world/loader.h"

namespace screens_test {
namespace {

// The fixture's menu buttons are 20 x 10: the left column at x 1, the right
// one at 299, both from y 75.
vx::Vec2<int> button(int column, int row) { return {column ? 299 : 1, 75 + row * kIconH}; }
// Half a button in from its corner, so a click lands well inside: place (1, 2) gives (299 + 10, 75
// + 20 + 5) = (309, 100).
vx::Vec2<int> centre(int column, int row) { return button(column, row) + vx::Vec2<int>(kIconW / 2, kIconH / 2); }

// The buttons by place, and the icon numbers they show.
const vx::Vec2<int> kGeneral(0, 0), kGamma(0, 1), kVolume(0, 2), kMultiplayer(0, 3), kEditor(0, 4);
// These are places in the grid, column first and then row, not pixels. They have to go through
// button() or centre() before they are used on the screen.
const vx::Vec2<int> kReturn(1, 0), kDifficulty(1, 1), kStart(1, 2), kLoad(1, 3), kQuit(1, 4);

// The colour of icon n's enabled released and disabled looks.
int enabled_look(int icon) { return newi_colour(3 * icon + 3); }
// Each icon has three pictures in a row, numbered from 3 * icon + 1. Icon 12 shows picture 38 when
// disabled and 39 when enabled.
int disabled_look(int icon) { return newi_colour(3 * icon + 2); }

// One corner pixel tells the looks apart because each picture is a single flat colour. It reads
// the live screen, so it means something only inside a step, while the menu is drawn.
int look(vx::Vec2<int> place) { return main_screen->Pixel(button(place.x, place.y)); }

// Main_menu() does not return until the menu is left, so a test queues its steps with then() first
// and calls run_menu() last. Checks on the open menu belong in the steps, checks on the outcome
// after the call.
class MenuTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        // Any start level but levels/level00.spe loads straight away. That one opens the campaign
        // prompt, which has its own test.
        std::snprintf(level_file, sizeof level_file, "%s", "levels/test.spe");
        settings.gameplay.difficulty = "hard";
    }

    static void click_at(vx::Vec2<int> place) { click(centre(place.x, place.y)); }

    // Runs the menu from the menu state, as the game's tick does; the
    // standard output it printed.
    void run_menu() {
        // Set on every run, since an earlier run in the same test may have left the game in
        // run_state.
        game->set_state(menu_state);
        // Googletest allows one capture of standard output at a time, so a step run by the menu
        // must not start its own.
        testing::internal::CaptureStdout();
        main_menu();
        const std::string out = testing::internal::GetCapturedStdout();
        // Failures inside the menu's steps are reported on standard output.
        if (HasFailure()) std::fputs(out.c_str(), stderr);
    }

    // Leaves a real save file in the slot but no level loaded. A test that wants both must call
    // make_level() after this, or Return stays disabled.
    void save_game_in(int slot, int colour) {
        make_level(10, 10);
        // The saved thumbnail is taken from the screen, so a flat colour for each slot makes its
        // picture recognisable.
        main_screen->clear(static_cast<short>(colour));
        testing::internal::CaptureStdout();
        ASSERT_TRUE(lev->save(save_slot_path(slot).c_str(), 1));
        testing::internal::GetCapturedStdout();
        current_level = nullptr;
    }
    // Slots count from 1 and run down the columns, five to each. Slot 7 gives i = 6, so column 1,
    // row 1. The window has to be open already, as its position is read here.
    static vx::Vec2<int> slot_centre(int slot) {
        Qwindow *w = top_window();
        const int i = slot - 1;
        return w->m_pos + w->m_deco + vx::Vec2<int>(kCellW * (i / 5) + kCellW / 2, kCellH * (i % 5) + kCellH / 2);
    }
    // Reads the script's own value, which is kept apart from settings.gameplay.difficulty. A
    // missing value or one that is not a symbol gives "?", which matches no expected name.
    static std::string difficulty() {
        LObject *v = l_difficulty->GetValue();
        return v && v->tag == LType::Symbol ? static_cast<LSymbol *>(v)->GetName()->GetString() : "?";
    }
};

// Each case starts from the same clean state, plays its steps in one run of the menu and then
// compares the game, the loaded level and both copies of the difficulty.
TEST_F(MenuTest, EventSequencesAndWhereTheyLead) {
    struct Case {
        const char *name;
        bool level_loaded;
        std::vector<int> saves;  // slots holding a save game
        std::vector<std::function<void()>> steps;
        int state;          // the game's state afterwards
        bool done;          // the game ends
        std::string level;  // the level loaded afterwards ("" none)
        std::string difficulty;
    };
    const std::string slot7 = save_slot_path(7);
    auto quit = [] { post_quit(); };
    auto press_key = [](int key) { return [key] { type_key(key); }; };
    auto on = [](vx::Vec2<int> place) { return [place] { click_at(place); }; };
    // The position is worked out when the step runs, not when the table is built, because the slot
    // window does not exist until Load has been clicked.
    auto in_slot = [](int slot) { return [slot] { click(slot_centre(slot)); }; };
    // From hard, clicks on Difficulty go to extreme, easy and then medium, so three clicks reach
    // medium. Where a step is expected to leave the menu open, such as a click on a disabled
    // button, a quit follows to end the run.
    const std::vector<Case> cases = {
        {"start at hard", false, {}, {on(kStart)}, run_state, false, "levels/test.spe", "hard"},
        {"start at extreme", false, {}, {on(kDifficulty), on(kStart)}, run_state, false, "levels/test.spe",
         "extreme"},
        {"start at easy", false, {}, {on(kDifficulty), on(kDifficulty), on(kStart)}, run_state, false,
         "levels/test.spe", "easy"},
        {"start at medium", false, {}, {on(kDifficulty), on(kDifficulty), on(kDifficulty), on(kStart)}, run_state,
         false, "levels/test.spe", "medium"},
        {"load from a slot", false, {2, 7}, {on(kLoad), in_slot(7)}, run_state, false, slot7, "hard"},
        {"load cancelled in the window", false, {2, 7}, {on(kLoad), press_key(27), quit}, menu_state, true, "",
         "hard"},
        {"load without saves is disabled", false, {}, {on(kLoad), quit}, menu_state, true, "", "hard"},
        {"quit in the slot window ends the game", false, {7}, {on(kLoad), quit}, menu_state, true, "", "hard"},
        {"quit button", false, {}, {on(kQuit)}, menu_state, true, "", "hard"},
        {"quit event", false, {}, {quit}, menu_state, true, "", "hard"},
        {"escape without a level does nothing", false, {}, {press_key(27), quit}, menu_state, true, "", "hard"},
        {"escape with a level returns", true, {}, {press_key(27)}, run_state, false, "levels/level05.spe", "hard"},
        {"return with a level", true, {}, {on(kReturn)}, run_state, false, "levels/level05.spe", "hard"},
        {"return without a level is disabled", false, {}, {on(kReturn), quit}, menu_state, true, "", "hard"},
        {"editor without an editor stays", false, {}, {on(kEditor), quit}, menu_state, true, "", "hard"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All 15 slots are emptied, since a save left by the case before would enable Load.
        for (int s = 1; s <= 15; s++) std::filesystem::remove(save_slot_path(s));
        for (int s : c.saves) save_game_in(s, 30 + s);
        // After the saves, because save_game_in() sets current_level back to null.
        if (c.level_loaded) make_level(10, 10);
        // The script's value and the setting are separate, and both may have been changed by the
        // case before.
        l_difficulty->SetValue(l_hard);
        settings.gameplay.difficulty = "hard";
        game->set_done(false);
        for (const auto &s : c.steps) then(s);
        run_menu();
        EXPECT_FALSE(gave_up);
        // A menu that returned too early would leave steps in the list, and the checks below could
        // then pass without the sequence having been played.
        EXPECT_TRUE(idle_steps.empty());
        EXPECT_EQ(game->state(), c.state);
        EXPECT_EQ(game->done(), c.done);
        EXPECT_EQ(current_level ? std::string(current_level->name) : "", c.level);
        EXPECT_EQ(difficulty(), c.difficulty);
        EXPECT_EQ(settings.gameplay.difficulty, c.difficulty);
        EXPECT_EQ(wm->first_window(), nullptr);
        // The quick load path is checked only when the menu itself loaded a level. Going back to
        // one that was already there is not a load.
        if (c.state == run_state && !c.level_loaded) {
            EXPECT_EQ(settings.quick_load_path, c.level);
        }
        // A level the menu loaded is deleted here, while the fixture's own, lev, is left alone.
        // With no level loaded the delete does nothing.
        if (current_level != lev) delete current_level;
        current_level = nullptr;
        // The pointer goes to the corner, off the buttons, and the queue is drained, so that no
        // focus or unread event carries over into the next case.
        wm->event_source()->SetMousePos({0, 0});
        while (wm->event_source()->QueueSize() > 0) {
            Event e;
            wm->event_source()->Get(e);
        }
    }
}

// Two runs of the menu, one with nothing available and one with everything. The looks are read in
// a step, while the buttons are on the screen, and each run ends by a quit from that same step.
TEST_F(MenuTest, ButtonsShowWhatCanBeChosen) {
    // Nothing loaded, no saves, no network layer.
    then([] {
        EXPECT_EQ(look(kGeneral), enabled_look(12));
        EXPECT_EQ(look(kGamma), enabled_look(4));
        EXPECT_EQ(look(kVolume), enabled_look(5));
        EXPECT_EQ(look(kMultiplayer), disabled_look(11));
        EXPECT_EQ(look(kEditor), enabled_look(2));
        EXPECT_EQ(look(kReturn), disabled_look(7));
        EXPECT_EQ(look(kDifficulty), enabled_look(9));  // hard
        EXPECT_EQ(look(kStart), enabled_look(0));
        EXPECT_EQ(look(kLoad), disabled_look(1));
        EXPECT_EQ(look(kQuit), enabled_look(6));
        post_quit();
    });
    run_menu();

    // A level, a save, a transport: Return, Load and Multiplayer come alive.
    save_game_in(3, 40);
    // Has to follow save_game_in(), which leaves no current level. Return would otherwise still be
    // disabled.
    make_level(10, 10);
    net_services.transport_chosen = [] { return true; };
    l_difficulty->SetValue(l_easy);
    // The first run ended with a quit, which marks the game as done.
    game->set_done(false);
    then([] {
        EXPECT_EQ(look(kMultiplayer), enabled_look(11));
        EXPECT_EQ(look(kReturn), enabled_look(7));
        EXPECT_EQ(look(kLoad), enabled_look(1));
        EXPECT_EQ(look(kDifficulty), enabled_look(3));  // easy
        post_quit();
    });
    run_menu();
    EXPECT_FALSE(gave_up);
}

TEST_F(MenuTest, HiresTakesItsOwnPicturesAndAWiderMargin) {
    // The hires pictures beside the others, colour 150 + n.
    std::vector<Entry> e;
    // Thirteen icons of three pictures each make 39. The archive is written anew, so the ordinary
    // pictures go in again beside the hires ones.
    for (int n = 1; n <= 39; n++) {
        char name[32];
        std::snprintf(name, sizeof name, "newi%04d.pcx", n);
        e.push_back({SPEC_IMAGE, name, image_bytes(kIconW, kIconH, static_cast<uint8_t>(newi_colour(n)))});
        e.push_back({SPEC_IMAGE, std::string(name) + "_hires", image_bytes(kIconW, kIconH, static_cast<uint8_t>(150 + n))});
    }
    data_test::write_archive(data / "art" / "icons.spe", e);
    // The archive has just been replaced, so what was cached from the old one is dropped before
    // the menu looks for its pictures.
    sd_cache.clear();
    settings.video.hires = 1;
    then([] {
        // Taken from the screen itself, so the test does not depend on which colour the menu
        // clears to.
        const int background = main_screen->Pixel({0, 0});
        // General (icon 12) two pixels in from the left, Quit (icon 6) two in
        // from the right.
        EXPECT_EQ(main_screen->Pixel({1, 75}), background);
        // Colour 150 + 39 = 189 can only come from a hires picture. On the right, 320 - 2 - 20 =
        // 298 is the first column of the button and 317 the last, so 318 shows the background
        // again.
        EXPECT_EQ(main_screen->Pixel({2, 75}), 150 + 3 * 12 + 3);
        EXPECT_EQ(main_screen->Pixel({298, 75 + 4 * kIconH}), 150 + 3 * 6 + 3);
        EXPECT_EQ(main_screen->Pixel({318, 75 + 4 * kIconH}), background);
        post_quit();
    });
    run_menu();
    EXPECT_FALSE(gave_up);
}

TEST_F(MenuTest, FocusShowsTheButtonsHelpText) {
    // The move and the check are separate steps, because the menu must handle the pointer event in
    // between before the help text can appear.
    then([] { move_to(centre(kStart.x, kStart.y)); });
    then([] {
        EXPECT_TRUE(help_toast.shown());
        // "Start" in the banner at the top centre.
        EXPECT_EQ(screen_pixel({(320 - (5 * shell_test::CW + 8)) / 2 + 4, 5}), shell_test::BRIGHT);
        // Focus brings up the text but leaves the button's picture as it was.
        EXPECT_EQ(look(kStart), enabled_look(0));
        post_quit();
    });
    run_menu();
    EXPECT_FALSE(help_toast.shown());  // the buttons went with the menu
}

// Up at the top and down at the bottom stay put, and a sideways move keeps the row: 'a' on Quit
// (1, 4) lands on Editor (0, 4). In the table 256 acts like 'w', 257 like 's' and 259 goes right.
TEST_F(MenuTest, KeysMoveThePointerFromButtonToButton) {
    // The cursor starts on Return; the moves and the button it is on then.
    const struct {
        int key;
        vx::Vec2<int> place;
    } moves[] = {{'w', kReturn}, {'s', kDifficulty}, {257, kStart}, {'s', kLoad}, {'s', kQuit},
                 {'s', kQuit},   {'a', kEditor},     {'w', kMultiplayer}, {256, kVolume}, {259, kStart}};
    for (const auto &m : moves) {
        // Two steps for each key: one types it, and the next looks at the pointer once the menu
        // has handled it.
        then([m] { type_key(m.key); });
        then([m] { EXPECT_EQ(wm->event_source()->GetMousePos(), centre(m.place.x, m.place.y)) << m.key; });
    }
    // The pointer is on Start now; Enter chooses the button under it.
    then([] { type_key(13); });
    run_menu();
    EXPECT_FALSE(gave_up);
    EXPECT_EQ(game->state(), run_state);
    ASSERT_NE(current_level, nullptr);
    EXPECT_STREQ(current_level->name, "levels/test.spe");
    // The menu loaded this level, so the test deletes it and clears the pointer before the fixture
    // is torn down.
    delete current_level;
    current_level = nullptr;
}

// Starting from levels/level00.spe opens a prompt first. The case's steps are played in that
// prompt. Cancelling only goes back to the menu, so those cases need a quit as well.
TEST_F(MenuTest, CampaignPromptChoosesTheStartLevel) {
    const struct {
        const char *name;
        std::vector<std::function<void()>> steps;
        const char *level;  // the level played, null when cancelled
    } cases[] = {
        {"first button", {[] { type_key(13); }}, "levels/level00.spe"},
        {"arrow, then the second", {[] { type_key('d'); }, [] { type_key(13); }}, "levels/grivo00.spe"},
        {"clicked", {[] {
             // Looks at the real window, so the click follows the button wherever the layout puts
             // it. In this namespace plain "button" is the helper function above, hence the
             // leading :: for the widget class.
             Qwindow *w = top_window();
             ASSERT_NE(w, nullptr);
             EXPECT_STREQ(w->name(), "Start");
             // The second button: 5 cells and 15 pixels right of the first.
             ::button *grivo = static_cast<::button *>(w->inm->get(kMenuCampaignGrivo));
             ASSERT_NE(grivo, nullptr);
             int x1, y1, x2, y2;
             // The area is relative to the window, so the window's position is added for the
             // click, which lands two pixels inside the corner.
             grivo->area(x1, y1, x2, y2);
             click(w->m_pos + vx::Vec2<int>(x1 + 2, y1 + 2));
         }},
         "levels/grivo00.spe"},
        {"escape", {[] { type_key(27); }, [] { post_quit(); }}, nullptr},
        {"closed", {[] { click(top_window()->m_pos + vx::Vec2<int>(2, 2)); }, [] { post_quit(); }}, nullptr},
        {"quit", {[] { post_quit(); }}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Put back for every case, because the choice made in the prompt is written into
        // level_file.
        std::snprintf(level_file, sizeof level_file, "%s", "levels/level00.spe");
        game->set_done(false);
        then([] { click_at(kStart); });
        for (const auto &s : c.steps) then(s);
        run_menu();
        EXPECT_FALSE(gave_up);
        EXPECT_EQ(wm->first_window(), nullptr);
        if (c.level) {
            EXPECT_EQ(game->state(), run_state);
            ASSERT_NE(current_level, nullptr);
            EXPECT_STREQ(current_level->name, c.level);
            EXPECT_STREQ(level_file, c.level);
        } else {
            EXPECT_TRUE(game->done());
            EXPECT_EQ(current_level, nullptr);
        }
        delete current_level;
        current_level = nullptr;
    }
}

// With no input the menu returns by itself once a demo has been played, so the first runs need no
// steps at all.
TEST_F(MenuTest, IdleMenuPlaysTheDemosInTurn) {
    // Static because the callback captures nothing and can reach only static data. It is cleared
    // by hand, since it keeps its contents when the test is repeated in one process.
    static std::vector<std::string> played;
    played.clear();
    shell_services.play_replay = [](const char *file) {
        played.push_back(file);
        return true;
    };
    settings.gameplay.menu_demos = true;
    run("(setq demos '(\"a.dat\" \"b.dat\"))");
    // Three runs over a list of two show that the place in the list outlives a run and wraps
    // round: a, b, then a again.
    for (int i = 0; i < 3; i++) {
        const uint64_t start = shell_test::fake_ms;
        run_menu();
        // The time is the fixture's fake clock, so the ten idle seconds are not really waited for.
        EXPECT_GE(shell_test::fake_ms - start, 10000u);
        EXPECT_FALSE(game->done());
    }
    EXPECT_EQ(played, std::vector<std::string>({"a.dat", "b.dat", "a.dat"}));

    // Activity puts the demo off; without a list the menu just stays.
    played.clear();
    // The pointer move between the two waits starts the idle time afresh, so no demo has played
    // after the second. The menu is then left idle and one demo ends the run.
    then_wait(900);
    then([] { move_to({100, 20}); });
    then_wait(900);
    then([] { EXPECT_TRUE(played.empty()); });
    run_menu();
    EXPECT_EQ(played.size(), 1u);

    run("(setq demos nil)");
    then_wait(1200);
    then([] { post_quit(); });
    run_menu();
    // Still the one demo from the run before: with an empty list the wait passes and only the quit
    // ends the menu.
    EXPECT_EQ(played.size(), 1u);
    EXPECT_TRUE(game->done());
    EXPECT_FALSE(gave_up);
}

// State 2 is a machine that has joined a game. Its difficulty button is disabled but still has to
// show the host's choice, which reaches it while the menu is open.
TEST_F(MenuTest, NetworkClientFollowsTheHostsDifficulty) {
    static NetConfigState cfg;
    cfg = NetConfigState();
    cfg.state = 2;
    net_services.config = [] { return &cfg; };
    net_services.net_game_active = [] { return true; };
    net_services.client_number = [] { return 1; };
    static int steps_run = 0;
    steps_run = 0;
    // The host's choice arrives with the lobby's traffic.
    net_services.service_net_request = [] {
        // Changes the value once, on the third lobby step, so the menu has already been drawn with
        // the old difficulty by then.
        if (++steps_run == 3) l_difficulty->SetValue(l_easy);
    };
    net_services.net_input_ready = [] { return false; };
    make_level(10, 10);
    then([] {
        EXPECT_EQ(look(kDifficulty), disabled_look(9));
        EXPECT_EQ(look(kStart), disabled_look(0));  // the lobby runs
        EXPECT_EQ(look(kLoad), disabled_look(1));   // only a co-op host loads
        EXPECT_EQ(look(kEditor), disabled_look(2));
        // The button is disabled, so this click must neither change the value nor ask the host for
        // a change. The last checks of the test rely on it.
        click_at(kDifficulty);
    });
    // Gives the lobby time for its third step before the button is looked at again.
    then_wait(50);
    then([] {
        EXPECT_GE(steps_run, 3);
        // Still disabled, but now with the icon for easy, 3, in place of the one for hard, 9.
        EXPECT_EQ(look(kDifficulty), disabled_look(3));
        post_quit();
    });
    run_menu();
    EXPECT_FALSE(gave_up);
    EXPECT_EQ(game->pending_difficulty(), -1);  // a client asks for nothing
    current_level = nullptr;
}

// Calls the lobby update far more often than it may run and records the fake time of every step
// that gets through.
TEST_F(MenuTest, LobbyStepsComeOncePerPhysicsTick) {
    static NetConfigState cfg;
    cfg = NetConfigState();
    cfg.state = 1;
    net_services.config = [] { return &cfg; };
    net_services.net_game_active = [] { return true; };
    static std::vector<uint64_t> at;
    static bool nested_ran = false;
    nested_ran = false;
    // A step that itself asks for one (a dialog inside the lobby's traffic)
    // gets none.
    net_services.service_net_request = [] {
        at.push_back(shell_test::fake_ms);
        // Called from within a step, this must return false. If it were let through, the step
        // would call itself again.
        nested_ran = nested_ran || update_multiplayer_menu();
    };
    net_services.net_input_ready = [] { return false; };
    make_level(10, 10);
    game->set_state(menu_state);
    // One step is taken and forgotten first, so that the count below begins just after a step.
    update_multiplayer_menu();
    at.clear();
    const uint64_t start = shell_test::fake_ms;
    int steps = 0;
    while (shell_test::fake_ms - start < 1000) {
        if (update_multiplayer_menu()) steps++;
        idle_wait(1);
    }
    // The function returns true exactly when it has run the service callback.
    EXPECT_EQ(steps, static_cast<int>(at.size()));
    // A tick is 65 ms and 1000 / 65 is 15 in whole numbers, so 15 or 16 steps fit in the second,
    // depending on where the first one falls.
    EXPECT_GE(steps, 1000 / 65);
    EXPECT_LE(steps, 1000 / 65 + 1);
    for (size_t i = 1; i < at.size(); i++) EXPECT_GE(at[i] - at[i - 1], 65u) << i;
    EXPECT_FALSE(nested_ran);
    current_level = nullptr;
}

TEST_F(MenuTest, MenuButtonsOpenTheirDialogs) {
    static std::vector<std::string> opened;
    opened.clear();
    screen_services.general_settings = [] { opened.push_back("general"); };
    screen_services.video_settings = [] { opened.push_back("video"); };
    screen_services.audio_settings = [] { opened.push_back("audio"); };
    screen_services.configure_multiplayer = [] {
        opened.push_back("multiplayer");
        return false;
    };
    // Without a transport the Multiplayer button is disabled and its click would open nothing.
    net_services.transport_chosen = [] { return true; };
    // One click to a step, so each dialog's callback has returned before the next button is
    // clicked. The order in the list is the order checked below.
    for (auto place : {kGeneral, kGamma, kVolume, kMultiplayer}) then([place] { click_at(place); });
    then([] { post_quit(); });
    run_menu();
    EXPECT_EQ(opened, std::vector<std::string>({"general", "video", "audio", "multiplayer"}));
}

// Change_difficulty() has two paths. With no net game it sets the script's value and writes the
// settings file at once. In a net game it only leaves a numeric request, 0 for easy up to 3 for
// extreme.
TEST_F(MenuTest, DifficultyChangeAtHomeAndOnTheHost) {
    const struct {
        LSymbol **level;
        const char *setting;
        int code;
    } cases[] = {{&l_easy, "easy", 0}, {&l_medium, "medium", 1}, {&l_hard, "hard", 2}, {&l_extreme, "extreme", 3}};
    for (const auto &c : cases) {
        l_difficulty->SetValue(l_hard);
        change_difficulty(*c.level);
        EXPECT_EQ(l_difficulty->GetValue(), *c.level);
        EXPECT_EQ(settings.gameplay.difficulty, c.setting);
        const std::string file = data_test::slurp(save / "settings.toml");
        EXPECT_NE(file.find(std::string("difficulty = \"") + c.setting + "\""), std::string::npos) << file;
    }

    // The host asks every machine; the script's value waits for the packet.
    net_services.net_game_active = [] { return true; };
    for (const auto &c : cases) {
        l_difficulty->SetValue(l_hard);
        change_difficulty(*c.level);
        // Reading the request also takes it away, so each round sees its own code and not the one
        // before.
        EXPECT_EQ(game->consume_difficulty_change(), c.code);
        EXPECT_EQ(l_difficulty->GetValue(), l_hard);
    }
    net_services.net_game_active = nullptr;

    // A settings file that cannot be written keeps the new difficulty.
    std::filesystem::remove(save / "settings.toml");
    // A folder that is not empty stands under the file's name, so it can be neither opened for
    // writing nor replaced by a file.
    std::filesystem::create_directories(save / "settings.toml" / "in the way");
    testing::internal::CaptureStderr();
    change_difficulty(l_easy);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unable to save difficulty setting\n"), std::string::npos) << err;
    // The failed write is only reported. The value was changed all the same and is not rolled
    // back.
    EXPECT_EQ(l_difficulty->GetValue(), l_easy);
}

// The pattern of the screen saved in slot 7: constant on 2 x 2 blocks, so
// that the half-size thumbnail shows f(x, y) at (x, y) however it samples.
int pattern(int x, int y) { return (x / 2 * 3 + y / 2 * 5) % 200 + 20; }

// Saving in a slot through the script's slot picker, then loading it back
// through the menu's Load, with the pictures on the way kept for an outside
// reader when FEROX_SCREENS_OUT names a folder (round_trip_pillow.py).
TEST_F(MenuTest, SaveInASlotThenLoadItFromTheMenu) {
    const char *out = std::getenv("FEROX_SCREENS_OUT");
    save_game_in(2, 33);
    make_level(10, 10);
    // Colours run from 20 to 219. Point (20, 40) gets 10 * 3 + 20 * 5 + 20 = 150, the value looked
    // for in the preview below.
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) main_screen->PutPixel({x, y}, static_cast<uint8_t>(pattern(x, y)));
    // Queued before the picker is called, since the picker waits for the player and returns only
    // when a slot has been chosen.
    then([] {
        Qwindow *w = top_window();
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->name(), "SAVE");
        click(slot_centre(7));
    });
    // What the save built-in does with the slot the player picked.
    const int slot = screen_services.pick_save_slot("SAVE");
    ASSERT_EQ(slot, 7);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(lev->save(save_slot_path(slot).c_str(), 1));
    testing::internal::GetCapturedStdout();
    // With the level dropped and the screen blank, the thumbnail and the level seen later can only
    // come from the save file.
    current_level = nullptr;
    main_screen->clear(0);

    static vx::Vec2<int> preview{0, 0};
    // Moves the difficulty from hard to extreme, which also writes settings.toml, one of the files
    // copied out at the end.
    then([] { click_at(kDifficulty); });
    then([] { click_at(kLoad); });
    // Pointing at the slot brings up its preview. The picture is checked in the next step, after
    // the window has handled the move.
    then([] { move_to(slot_centre(7)); });
    then([] {
        Qwindow *w = top_window();
        ASSERT_NE(w, nullptr);
        // The preview box sits beside the grid, the thumbnail filling it.
        preview = w->m_deco + vx::Vec2<int>(3 * kCellW + 5 + 1, 1);
        // The thumbnail is half size, so its point (10, 20) stands for (20, 40) on the saved
        // screen.
        EXPECT_EQ(w->m_surf->Pixel(preview + vx::Vec2<int>(10, 20)), pattern(20, 40));
        EXPECT_TRUE(write_PCX(w->m_surf, pal, "slot_window.pcx"));
        click(slot_centre(7));
    });
    run_menu();
    EXPECT_FALSE(gave_up);
    EXPECT_EQ(game->state(), run_state);
    ASSERT_NE(current_level, nullptr);
    EXPECT_EQ(std::string(current_level->name), save_slot_path(7));
    EXPECT_EQ(settings.quick_load_path, save_slot_path(7));
    EXPECT_EQ(settings.gameplay.difficulty, "extreme");

    // Runs only when the variable is set. The named folder must exist already, because copying a
    // file does not create it.
    if (out) {
        for (int s : {2, 7}) {
            std::unique_ptr<image> t(read_slot_thumbnail(s, 1000, 1000));
            ASSERT_NE(t, nullptr);
            const std::string name = "thumb" + std::to_string(s) + ".pcx";
            ASSERT_TRUE(write_PCX(t.get(), pal, name.c_str()));
        }
        namespace fs = std::filesystem;
        for (const char *f : {"thumb2.pcx", "thumb7.pcx", "slot_window.pcx", "settings.toml"})
            fs::copy_file(save / f, fs::path(out) / f, fs::copy_options::overwrite_existing);
        // One line for the outside reader: where the thumbnail begins in the window picture, then
        // the path of the loaded save.
        data_test::spit(fs::path(out) / "preview.txt",
                        std::to_string(preview.x) + " " + std::to_string(preview.y) + " " + current_level->name + "\n");
    }
    delete current_level;
    current_level = nullptr;
}

// Three small flat pictures stand in for the help pages. The list and its page count are separate
// globals, which lets a test set a count that does not match the list.
class HelpTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        for (int n : {1, 2, 3}) {
            char name[32];
            std::snprintf(name, sizeof name, "newi%04d.pcx", n);
            help_screens.push_back(cache.reg("art/icons.spe", name, SPEC_IMAGE, 1));
        }
        total_help_screens = 3;
        game->set_state(run_state);
    }
    // Both globals outlive the test, so they are emptied before the base fixture is taken down.
    void TearDown() override {
        help_screens.clear();
        total_help_screens = 0;
        ScreensTest::TearDown();
    }
    // Hands the event straight to the help code without going through the queue. A window given
    // here marks the event as belonging to that window.
    static void key(int code, Qwindow *window = nullptr) {
        Event e = press(code);
        e.window = window;
        help_handle_event(e);
    }
};

// State 0 is play and 2 is help. In the first case 271 opens page 0, two keys turn to pages 1 and
// 2, and a third goes back to play with the page number left at 2. Opening help again starts from
// page 0.
TEST_F(HelpTest, PagesTurnToTheLastAndBackToPlay) {
    const struct {
        const char *name;
        int pages;
        int net_state;  // -1: no network configuration
        std::vector<int> keys;
        std::vector<int> states;  // after each key
        std::vector<int> pages_shown;
    } cases[] = {
        {"forward to the end", 3, -1, {271, 'x', 'x', 'x'}, {2, 2, 2, 0}, {0, 1, 2, 2}},
        {"escape leaves at once", 3, -1, {271, 27}, {2, 0}, {0, 0}},
        {"F1 again opens at the first page", 3, -1, {271, 'x', 27, 271}, {2, 2, 0, 2}, {0, 1, 1, 0}},
        {"one page", 1, -1, {271, 'x'}, {2, 0}, {0, 0}},
        {"no pages", 0, -1, {271}, {0}, {0}},
        {"other keys in play", 3, -1, {'x', 272}, {0, 0}, {0, 0}},
        {"single play configured", 3, 0, {271}, {2}, {0}},
        {"hosting", 3, 1, {271}, {0}, {0}},
        {"joined", 3, 2, {271}, {0}, {0}},
    };
    static NetConfigState cfg;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        total_help_screens = c.pages;
        cfg.state = c.net_state;
        // The plus turns the lambda into a plain function pointer, which gives the two branches of
        // the choice a common type.
        net_services.config = c.net_state < 0 ? nullptr : +[] { return &cfg; };
        game->set_state(run_state);
        for (size_t i = 0; i < c.keys.size(); i++) {
            key(c.keys[i]);
            EXPECT_EQ(game->state(), c.states[i]) << i;
            EXPECT_EQ(help_page(), c.pages_shown[i]) << i;
        }
    }
}

TEST_F(HelpTest, WindowEventsAndTheShellsInputPass) {
    Qwindow some("chat");
    // A key that belongs to a window, such as text typed into a chat, must not open the help.
    key(271, &some);
    EXPECT_EQ(game->state(), run_state);

    // The game's input pass hands every event to the help pages.
    push(press(271));
    game->get_input();
    EXPECT_EQ(game->state(), help_state);
    push(press('x'));
    game->get_input();
    EXPECT_EQ(help_page(), 1);
}

// The picture is centred on 320 x 200: (320 - 20) / 2 = 150 and (200 - 10) / 2 = 95, so its last
// pixel is (169, 104).
TEST_F(HelpTest, PageDrawnCentredWithBlackMargins) {
    key(271);
    key('x');
    // A colour that neither the page nor the margins use, so black around the picture proves that
    // draw_help() painted it.
    main_screen->clear(9);
    draw_help();
    // Page 2 is picture 2 (20 x 10 of colour 2) at (150, 95).
    EXPECT_EQ(screen_pixel({150, 95}), 2);
    EXPECT_EQ(screen_pixel({169, 104}), 2);
    for (vx::Vec2<int> p : {vx::Vec2<int>(149, 100), vx::Vec2<int>(160, 94), vx::Vec2<int>(170, 100),
                            vx::Vec2<int>(160, 105), vx::Vec2<int>(0, 0), vx::Vec2<int>(319, 199)})
        EXPECT_EQ(screen_pixel(p), 0) << p.x << "," << p.y;

    // A page count the list does not hold draws nothing.
    total_help_screens = 5;
    game->set_state(help_state);
    // From page 1 two keys lead to page 3. The count of 5 allows it, but the list ends at page 2.
    key('x');
    key('x');
    main_screen->clear(9);
    draw_help();
    // Not even the margins are painted when the page has no picture.
    EXPECT_EQ(screen_pixel({160, 100}), 9);
}

// Two pages of different flat colours, so the pixel in the middle of the screen tells which one is
// showing.
class CreditsTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        data_test::write_archive(data / "art" / "fore" / "endgame.spe",
                                 {{SPEC_IMAGE, "credit", image_bytes(30, 20, 200)},
                                  {SPEC_IMAGE, "credit2", image_bytes(30, 20, 201)}});
    }
};

TEST_F(CreditsTest, EachPageWaitsForAKey) {
    run("(setq sell_screens '((\"art/fore/endgame.spe\" . \"credit\") (\"art/fore/endgame.spe\" . \"credit2\")))");
    static std::vector<int> seen;
    seen.clear();
    then([] {
        seen.push_back(screen_pixel({160, 100}));
        type_key('x');
    });
    then([] {
        seen.push_back(screen_pixel({160, 100}));
        type_key('y');
    });
    // Returns after the last page's key. Each step notes the page on the screen and then types the
    // key that ends it.
    show_sell(1);
    EXPECT_EQ(seen, std::vector<int>({200, 201}));
    EXPECT_FALSE(gave_up);

    // Escape ends them when they may be cut short.
    seen.clear();
    then([] {
        seen.push_back(screen_pixel({160, 100}));
        type_key(27);
    });
    show_sell(1);
    EXPECT_EQ(seen.size(), 1u);
    // The one step was used up and the second page never waited for a key.
    EXPECT_TRUE(idle_steps.empty());

    // A quit ends them at once and stays for the loop outside.
    then([] { post_quit(); });
    show_sell(0);
    // The credits must leave the quit event in the queue, or the loop that called them would never
    // learn of it.
    ASSERT_GT(wm->event_source()->QueueSize(), 0u);
    Event e;
    wm->event_source()->Get(e);
    EXPECT_EQ(e.type, EVENT_QUIT);
}

TEST_F(CreditsTest, DefaultPageAndTheMenusCreditsMessage) {
    // Without a list the one page is "credit" of the end-game pictures.
    static int seen = -1;
    // Posted before the menu starts, so it is already waiting when the menu first reads its queue.
    push(Event(kMenuCredits, nullptr));
    then([] {
        seen = screen_pixel({160, 100});
        type_key('x');
    });
    // Reached only if the menu carries on after the credits close.
    then([] {
        // Back at the menu: its buttons are drawn again.
        EXPECT_EQ(look(kQuit), enabled_look(6));
        post_quit();
    });
    game->set_state(menu_state);
    main_menu();
    EXPECT_EQ(seen, 200);
    EXPECT_FALSE(gave_up);
}

}  // namespace
}  // namespace screens_test
