// The editor's menu bar, dialogs and edit windows driven by the widget
// messages their buttons post: each dialog as the messages and entries a
// person gives and the level afterwards, the light and AI values written
// back, the area tools' double click, the quit question's keys, and the
// windows forgetting what leaves the level.
#include "editor/menus.h"
#include "editor/tools_fixture.h"
#include "editor/tools_wiring.h"
#include "gui/menu.h"
#include "gui/widgets.h"
#include "media/keys.h"
#include "media/specs.h"
#include "platform/settings.h"
#include "shell/profiler.h"
#include "world/chars.h"
#include "world/level_file.h"
#include "world/level_file_support.h"
#include "world/light.h"

using namespace ferox;
using namespace tools_test;

namespace {

// Time in milliseconds as the editor sees it in these tests. A test adds to it by hand, so whether
// two clicks make a double click depends on the numbers in the test and not on how fast it runs.
uint64_t fake_clock = 0;

// Gives each test a known clock and scroll rates, and afterwards closes whatever windows the test
// left open. Dialogs, clock and rates are globals, so without that clean-up one test's leftovers
// would be the next one's starting state.
class Menus : public ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        saved_clock_ = editor_clock_ms;
        // A lambda without captures converts to the plain function pointer that editor_clock_ms
        // is. It can read fake_clock because that is a namespace variable and needs no capture.
        editor_clock_ms = [] { return fake_clock; };
        fake_clock = 100000;
        bg_xmul = bg_xdiv = bg_ymul = bg_ydiv = 1;
    }
    // Runs after a failed test too, so each step copes with a window that is open or already gone.
    // The editor's windows go first, while dc and wm from the base fixture still exist.
    void TearDown() override {
        close_object_edit(*dc);
        close_light_edit(*dc);
        close_ai_window(*dc);
        close_area_win(*dc, 0);
        // The toggle would open a window that is closed, hence the test before it.
        if (dc->lightw) toggle_light_window(*dc);
        if (dc->ambw && wm) wm->close_window(dc->ambw);
        dc->ambw = nullptr;
        // 3350 is the Cancel button's message and closes a dialog that a test broke off with.
        Event cancel(3350, nullptr);
        editor_message(*dc, cancel);
        if (warn_win && wm) wm->close_window(warn_win);
        warn_win = nullptr;
        delete_menu();
        editor_clock_ms = saved_clock_;
        ToolsTest::TearDown();
    }

    // Sends a widget message to the editor, then every message it posted.
    void message(int id) {
        // The event carries just the id a button would post and no data pointer, so a test presses
        // buttons without finding them on the screen.
        Event e(id, nullptr);
        editor_message(*dc, e);
        drain_messages();
    }
    // The queue size is read again on each pass, so messages that a handler posts while this runs
    // are handled as well. Events of other types are taken off the queue and dropped.
    void drain_messages() {
        while (wm->event_source()->QueueSize() > 0) {
            Event e;
            wm->event_source()->Get(e);
            if (e.type == EVENT_WIDGET_MESSAGE) editor_message(*dc, e);
        }
    }
    // Types into an entry of a window, replacing what it held.
    static void enter(Qwindow *w, int id, const std::string &text) {
        // A failed ASSERT returns from this helper alone, and the calling test carries on. Tests
        // that go on to use the window assert it themselves or see the missing value later.
        ASSERT_NE(w, nullptr);
        // The cast is unchecked: the id must belong to a text_field. The null test below catches
        // an id the window lacks, not one of another widget type.
        auto *f = static_cast<text_field *>(w->inm->get(id));
        ASSERT_NE(f, nullptr) << id;
        f->change_data(text.c_str(), 0, 0, w->m_surf);
    }

    uint64_t (*saved_clock_)() = nullptr;
};

TEST_F(Menus, BarHoldsTheThreeMenusWithTheirSwitches) {
    make_menu(180);
    ASSERT_NE(dev_menu, nullptr);
    int bar_items = 0;
    for (pmenu_item *p = dev_menu->top; p; p = p->next) bar_items++;
    EXPECT_EQ(bar_items, 3);
    pmenu_item *alight = dev_menu->top->next->sub->find_id(3353);
    ASSERT_NE(alight, nullptr);
    EXPECT_EQ(alight->hotkey, 'A');
    // Compares addresses, not text: the menu item must point at the very switch variable, so that
    // its mark follows the variable without being told.
    EXPECT_EQ(alight->on_off, reinterpret_cast<const char *>(&disable_autolight));
    EXPECT_EQ(dev_menu->top->next->next->sub->find_id(3341)->on_off, &forew_on);
    // File menu: nine items and four separators, in order.
    std::vector<int> ids;
    // Separators are in the same linked list as the items and carry id 0, so one list of ids
    // checks both the items and where the lines fall.
    for (pmenu_item *p = dev_menu->top->sub->item; p; p = p->next) ids.push_back(p->id);
    EXPECT_EQ(ids, (std::vector<int>{3311, 3390, 0, 3313, 3314, 3318, 3316, 0, 3323, 0, 3322, 0, 3301}));
    delete_menu();
    EXPECT_EQ(dev_menu, nullptr);
}

TEST_F(Menus, DialogsChangeTheLevelAsEntered) {
    // One row is one visit to a dialog: the message that opens it, what is typed into which entry,
    // and the button that ends it. A bad side refuses the whole request: 0 by 50 leaves the level
    // at 40 by 30, not at 40 by 50.
    struct Case {
        const char *what;
        int open, ok;
        std::vector<std::pair<int, std::string>> entries;
        int w, h;  // the level's size afterwards
    } cases[] = {
        {"resize", 3316, 3317, {{3307, "60"}, {3308, "50"}}, 60, 50},
        {"resize to nothing", 3316, 3317, {{3307, "0"}, {3308, "50"}}, 40, 30},
        {"resize negative", 3316, 3317, {{3307, "-1"}, {3308, "-1"}}, 40, 30},
        {"resize past what a level holds", 3316, 3317, {{3307, "9999"}, {3308, "9999"}}, 40, 30},
        {"cancelled", 3316, 3350, {{3307, "60"}, {3308, "50"}}, 40, 30},
        {"new level", 3318, 3319, {}, 100, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh 40 by 30 level, so a size set by the row before cannot
        // pass for a refused change.
        make_level(40, 30);
        message(c.open);
        ASSERT_NE(mess_win, nullptr);
        for (const auto &[id, text] : c.entries) enter(mess_win, id, text);
        message(c.ok);
        // The dialog closes whether the values were taken, refused or cancelled.
        EXPECT_EQ(mess_win, nullptr);
        ASSERT_NE(current_level, nullptr);
        EXPECT_EQ(current_level->fg_width, c.w);
        EXPECT_EQ(current_level->fg_height, c.h);
        if (c.open == 3318) {
            EXPECT_STREQ(current_level->name, "untitled.spe");
        }
        // The dialog may have put another level in place of the fixture's, so lev is brought back
        // in step before the next round or the teardown uses it.
        lev = current_level;
    }
}

// Compares the window's address after each opener, so a dialog that was closed and replaced by
// another would normally show up as well as a second one on top.
TEST_F(Menus, OneDialogAtATime) {
    message(3316);
    Qwindow *first = mess_win;
    for (int opener : {3311, 3314, 3318, 3324, 3327, 3390}) {
        message(opener);
        EXPECT_EQ(mess_win, first) << opener;
    }
    message(3350);
    EXPECT_EQ(mess_win, nullptr);
}

TEST_F(Menus, ResizeAndSaveAsWithoutALevelAreRefused) {
    // Just the global is cleared. The level itself stays reachable through lev, which puts it back
    // at the end of the test.
    current_level = nullptr;
    message(3316);
    message(3317);
    EXPECT_EQ(help(), "Create a level first!");
    // Save As is turned down before its dialog opens, whereas the resize refusal above is read
    // after its OK message.
    message(3314);
    EXPECT_EQ(mess_win, nullptr);
    EXPECT_EQ(help(), "no current level, cannot save");
    message(3313);
    EXPECT_EQ(help(), "no current level, cannot save");
    current_level = lev;
}

TEST_F(Menus, SaveAsWritesALevelThatReadsBack) {
    // One marked tile, so that the file read back is shown to hold this level's map and not merely
    // a level of the right size.
    lev->put_fg(3, 4, 2);
    message(3314);
    ASSERT_NE(mess_win, nullptr);
    enter(mess_win, 3307, "levels/mine.spe");
    message(3315);
    EXPECT_EQ(mess_win, nullptr);
    EXPECT_STREQ(lev->name, "levels/mine.spe");
    ASSERT_TRUE(std::filesystem::exists(save / "levels" / "mine.spe"));
    // A second level object read from the file, owned here and separate from lev, so the checks
    // below cannot be met by what is still in memory.
    std::unique_ptr<level> back(level_file_test::load_level("levels/mine.spe"));
    ASSERT_NE(back, nullptr);
    ASSERT_FALSE(back->load_failed());
    EXPECT_EQ(back->fg_width, 40);
    // The mask keeps the low 14 bits, the tile number, and leaves out flag bits such as 0x4000.
    EXPECT_EQ(back->get_fg(3, 4) & 0x3fff, 2);
}

// The question depends on the ratio of multiplier to divisor against the present 1/1. 1/2 is
// smaller and asks first, 2/1 is larger and is applied at once, and 3/0 becomes 3/1, which is
// larger too.
TEST_F(Menus, SmallerScrollRatesAskFirst) {
    const struct {
        const char *what;
        int xm, xd;
        bool warned;
        int answer;  // 3325 apply, 3339 keep
        int want_xm, want_xd;
    } cases[] = {
        {"smaller, applied", 1, 2, true, 3325, 1, 2},
        {"smaller, kept", 1, 2, true, 3339, 1, 1},
        {"larger, no question", 2, 1, false, 0, 2, 1},
        {"divisor of 0 taken as 1", 3, 0, false, 0, 3, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The rates are globals that the row before has changed, and both the question and the
        // "kept" result are measured against 1/1.
        bg_xmul = bg_xdiv = bg_ymul = bg_ydiv = 1;
        message(3324);
        enter(mess_win, 3307, std::to_string(c.xm));
        enter(mess_win, 3308, std::to_string(c.xd));
        Event ok(3340, nullptr);
        // Sent without draining the queue, unlike message(), so that the warning can be looked at
        // before any posted messages are handled.
        editor_message(*dc, ok);
        EXPECT_EQ(warn_win != nullptr, c.warned);
        if (c.warned) {
            ASSERT_STREQ(warn_win->name(), "WARNING");
            message(c.answer);
            EXPECT_EQ(warn_win, nullptr);
        } else {
            // With no question asked, what the OK button posted is still waiting in the queue. The
            // dialog is expected to be gone once that has been handled.
            drain_messages();
        }
        EXPECT_EQ(mess_win, nullptr);
        EXPECT_EQ(bg_xmul, c.want_xm);
        EXPECT_EQ(bg_xdiv, c.want_xd);
    }
}

TEST_F(Menus, AddPaletteTakesAnyNameSafely) {
    message(3327);
    enter(mess_win, 3309, "a\"b\\");
    enter(mess_win, 3307, "3");
    enter(mess_win, 3308, "0");
    message(3328);
    EXPECT_EQ(mess_win, nullptr);
    ASSERT_EQ(dc->pal_wins.size(), 1u);
    EXPECT_EQ(dc->pal_wins[0]->name, "ab\\");
    EXPECT_EQ(dc->pal_wins[0]->w, 3);
    EXPECT_EQ(dc->pal_wins[0]->h, 1);
}

TEST_F(Menus, SavingPalettesSaysSavedOnlyWhenItWas) {
    // Appends known texts for the two messages to the script of language strings. The
    // language_reset that follows makes the change count, so the test can compare with "saved"
    // exactly.
    files_test::spit(data / "lisp" / "english.lsp",
                     files_test::slurp(data / "lisp" / "english.lsp") + "(setq edit_saved \"saved\") (setq esave \"saving\")\n");
    language_reset();
    message(3322);
    EXPECT_EQ(help(), "saved");
    EXPECT_TRUE(std::filesystem::exists(save / "edit.lsp"));
    // Removes the good file first, then puts a directory where the temporary file would go. A file
    // cannot be opened for writing under a directory's name, and having something inside keeps a
    // simple remove from clearing it.
    std::filesystem::remove(save / "edit.lsp");
    std::filesystem::create_directories(save / "edit.lsp.tmp" / "x");
    message(3322);
    EXPECT_EQ(help(), "cannot write edit.lsp");
}

TEST_F(Menus, SwitchMessagesFlipAndKeepTheirPreferences) {
    const struct {
        int id;
        bool *flag;
        const char *key;
    } cases[] = {{3332, &mouse_scrolling, "mouse_scrolling"},
                 {3333, &palettes_locked, "palettes_locked"},
                 {3379, &raise_all, "raise_all"},
                 {3389, &view_shift_disabled, "view_shift_disabled"},
                 {3338, &show_names, "show_names"}};
    for (const auto &c : cases) {
        // Takes the switch as it finds it instead of assuming a default. The second message turns
        // it back, so the next test meets the value this one found.
        const bool before = *c.flag;
        message(c.id);
        EXPECT_EQ(*c.flag, !before) << c.id;
        // The fallback of -1 is neither 0 nor 1, so a preference that was never written fails the
        // check.
        EXPECT_EQ(prop->get(c.key, -1), before ? 0 : 1) << c.id;
        message(c.id);
        EXPECT_EQ(*c.flag, before) << c.id;
    }
    dev = 0x45e;
    for (int id : {3269, 3270, 3271, 3272, 3273, 3380, 3329, 3330}) {
        // These switches are parts of the one number dev. Sending an id twice must give the same
        // number back, so each id in the list starts from 0x45e.
        const int32_t before = dev;
        message(id);
        EXPECT_NE(dev, before) << id;
        message(id);
        EXPECT_EQ(dev, before) << id;
    }
    message(3360);
    EXPECT_EQ(edit_mode, 3360);
}

TEST_F(Menus, BothSearchButtonsSearchForward) {
    const int t = define_type("THING", "(states \"art/sim.spe\" (stopped \"body\"))");
    add(t, 50, 50);
    add(t, 60, 50);
    // The name to look for comes from the preferences here instead of being typed into the window.
    prop->set("search name", "THING");
    toggle_search_window(*dc);
    message(3336);
    // The two buttons are pressed one after the other and the count goes from 1 to 2, so they
    // share one position in the search.
    EXPECT_EQ(help(), "THING : 1 of 2");
    message(3335);
    EXPECT_EQ(help(), "THING : 2 of 2");
    toggle_search_window(*dc);
}

TEST_F(Menus, LightValuesKeepTheRadiiInOrder) {
    // The inner radius ends up at least 1 and below the outer one: 5 and 5 give 4 and 5, while 3
    // and 1 give 1 and 2. Negative shifts become 0, or 1 for type 9, and the tint is held between
    // 0 and 8, so 12 gives 8.
    const struct {
        int type, w, h, r1, r2, tint;
        int want_xs, want_ys, want_r1, want_r2, want_tint;
    } cases[] = {
        {0, 0, 0, 5, 5, 0, 0, 0, 4, 5, 0},
        {0, 0, 0, 3, 1, 0, 0, 0, 1, 2, 0},
        {0, 2, 3, 10, 50, 12, 2, 3, 10, 50, 8},
        {0, -4, -1, -3, -2, -1, 0, 0, 1, 2, 0},
        {9, 0, -2, 1, 20, 4, 1, 1, 1, 20, 4},
    };
    for (const auto &c : cases) {
        light_source *l = add_light_source(static_cast<int8_t>(c.type), 100, 100, 1, 50, 0, 0);
        apply_light_values(l, c.w, c.h, c.r1, c.r2, c.tint);
        EXPECT_EQ(l->xshift, c.want_xs);
        EXPECT_EQ(l->yshift, c.want_ys);
        EXPECT_EQ(l->r1, c.want_r1);
        EXPECT_EQ(l->r2, c.want_r2);
        EXPECT_EQ(l->color, c.want_tint);
    }
}

TEST_F(Menus, LightEditWindowAppliesAndLinksOnce) {
    const int t = define_type("THING", "(states \"art/sim.spe\" (stopped \"body\"))");
    game_object *o = add(t, 50, 50);
    light_source *l = add_light_source(0, 100, 100, 1, 50, 0, 0);
    // Opening the window on a light while an object is being edited links the two, so the object
    // has to be set first.
    dc->edit_object = o;
    open_light_edit(*dc, l);
    // The second call repeats the first on purpose: the link count must stay at 1 and not list the
    // light twice.
    open_light_edit(*dc, l);
    EXPECT_EQ(o->light_link_count, 1);
    EXPECT_EQ(l->linked, 1);
    ASSERT_NE(dc->ledit, nullptr);
    // Equal radii go through the same rule as apply_light_values: 5 and 5 come out as 4 and 5.
    enter(dc->ledit, 3221, "5");
    enter(dc->ledit, 3222, "5");
    // Closing the window stores where it stood, so the move to x 30 is what the preference must
    // hold afterwards.
    wm->move_window(dc->ledit, 30, 40);
    message(3215);
    EXPECT_EQ(dc->ledit, nullptr);
    EXPECT_EQ(dc->edit_light, nullptr);
    EXPECT_EQ(l->r1, 4);
    EXPECT_EQ(l->r2, 5);
    EXPECT_EQ(prop->get("ledit x", 0), 30);
    dc->edit_object = nullptr;
}

TEST_F(Menus, TheProfilerMarkFollowsTheWindowHoweverItWasSwitched) {
    make_menu(yres - 12);
    // Pointer motion at a harmless spot, used just to give the menu an event. profile_on is read
    // after that event, so the mark may lag behind the toggle until the menu next handles
    // something.
    Event motion;
    motion.type = EVENT_POINTER_MOTION;
    motion.mouse_pos = {300, 10};
    profile_toggle();  // as the shell's 'P' does
    menu_handle_event(motion);
    EXPECT_EQ(profile_on, 1);
    profile_toggle();
    menu_handle_event(motion);
    EXPECT_EQ(profile_on, 0);
}

TEST_F(Menus, ClicksInTheLightEditWindowReachItsOwnFields) {
    // A light picked on the play field, its window open: typing a value and
    // pressing OK there, as the window manager hands the clicks on, applies
    // what was typed.
    const editor_tools saved = dev_tools;
    install_editor_tools();  // the core reaches the windows through its table
    dev |= 1;
    light_source *l = add_light_source(0, 100, 100, 1, 50, 0, 0);
    dc->selected_light = l;
    open_light_edit(*dc, l);
    ASSERT_NE(dc->ledit, nullptr);
    enter(dc->ledit, 3219, "7");
    // A point two pixels into the client area, which falls on the window's OK button.
    const vx::Vec2<int> ok = inside(dc->ledit, 2, 2);
    // A click is a press followed by a release, the release being the same event with no buttons
    // down. The int{} around the constant gives the list a single element type.
    for (int buttons : {int{MOUSE_LEFT}, 0}) {
        Event e = click_at(ok, buttons);
        dc->handle_event(e);
    }
    // The button posts its message to the queue and does not act itself, so the value reaches the
    // light when the queue is drained.
    drain_messages();
    EXPECT_EQ(dc->ledit, nullptr);
    EXPECT_EQ(l->xshift, 7);
    dev &= ~1;
    // The table of tool functions is global, so the one found at the start goes back.
    dev_tools = saved;
}

TEST_F(Menus, ObjectEditButtons) {
    const int t = define_type("THING", "(states \"art/sim.spe\" (stopped \"body\"))");
    game_object *o = add(t, 50, 50);
    open_object_edit(*dc, o);
    ASSERT_NE(dc->oedit, nullptr);
    EXPECT_STREQ(dc->oedit->name(), "THING");
    message(3210);
    EXPECT_EQ(o->direction, -1);
    message(3211);
    EXPECT_EQ(o->direction, 1);

    // Clone: a copy follows the pointer; the window goes.
    const int before = lev->object_count;
    // The clone is a new object in the level, and it becomes the edited object in the moving
    // state, so the next pointer moves carry the copy and not o.
    message(3213);
    EXPECT_EQ(dc->oedit, nullptr);
    EXPECT_EQ(lev->object_count, before + 1);
    ASSERT_NE(dc->edit_object, nullptr);
    EXPECT_NE(dc->edit_object, o);
    EXPECT_EQ(dc->state, DEV_MOVING);

    // A player's object is not cloned.
    dc->state = DEV_SELECT;
    // The player's view brings its own focus object. The count was before + 1 after the clone and
    // is before + 2 now, and the refused clone must leave it there.
    view *v = add_player(t, 80, 80);
    open_object_edit(*dc, v->focus);
    message(3213);
    EXPECT_EQ(lev->object_count, before + 2);  // the player's own object only
}

TEST_F(Menus, AiWindowWritesBackWhatChanged) {
    const int t = define_type("THING", "(states \"art/sim.spe\" (stopped \"body\"))");
    game_object *o = add(t, 50, 50);
    // A starting value that differs from the 77 typed below, so the write is visible.
    o->hp = 30;
    make_ai_window(*dc, o);
    ASSERT_NE(dc->aiw, nullptr);
    enter(dc->aiw, 3256, "77");  // health
    enter(dc->aiw, 3250, "-3");  // x velocity
    message(3249);
    EXPECT_EQ(dc->aiw, nullptr);
    EXPECT_EQ(o->hp, 77);
    EXPECT_EQ(o->xvel, -3);

    // The object leaving the level closes the window without writing.
    make_ai_window(*dc, o);
    // This is the way out for an object that is going away. The window must close and ai_object be
    // cleared, or a later OK would write through a dead pointer.
    menus_forget_object(*dc, o);
    EXPECT_EQ(dc->aiw, nullptr);
    EXPECT_EQ(ai_object, nullptr);
}

TEST_F(Menus, DoubleClickOnAnAreaCornerOpensItsWindow) {
    // The area starts at (32, 32) and is 64 by 48, so its bottom-right corner is at (96, 80). The
    // level's list holds it from here on.
    lev->area_list = new area_controller(32, 32, 64, 48, nullptr);
    area_controller *a = lev->area_list;
    auto click = [&](vx::Vec2<int> at) {
        Event e;
        e.type = EVENT_MOUSE_BUTTON;
        e.mouse_buttons = MOUSE_LEFT;
        e.mouse_pos = at;
        pick_handle_input(*dc, e);
    };
    click({32, 32});
    EXPECT_EQ(dc->current_area, a);
    EXPECT_EQ(dc->state, DEV_DRAG_AREA_TOP);
    EXPECT_EQ(a->active, 1);
    // 600 ms later and on the other corner, the click starts a new drag and opens nothing. The
    // next one comes 400 ms after it on that same corner and does open the window, although the
    // two points differ by a pixel.
    fake_clock += 600;
    click({97, 80});  // the bottom-right corner, one pixel off
    EXPECT_EQ(dc->area_win, nullptr);
    EXPECT_EQ(dc->state, DEV_DRAG_AREA_BOTTOM);
    fake_clock += 400;
    click({96, 80});
    ASSERT_NE(dc->area_win, nullptr);
    enter(dc->area_win, 3363, "20");
    message(3361);
    EXPECT_EQ(dc->area_win, nullptr);
    EXPECT_EQ(a->ambient, 20);

    // A click away from every corner lets the area go.
    fake_clock += 5000;
    // The long wait before this click keeps it from pairing with the one before.
    click({200, 150});
    EXPECT_EQ(dc->current_area, nullptr);
    EXPECT_EQ(a->active, 0);

    // The delete button takes it out of the level.
    fake_clock += 5000;
    click({32, 32});
    fake_clock += 100;
    click({32, 32});
    ASSERT_NE(dc->area_win, nullptr);
    message(3362);
    EXPECT_EQ(lev->area_list, nullptr);
    // Checked along with the list, because a current_area left pointing at the removed area would
    // be used by the next pick.
    EXPECT_EQ(dc->current_area, nullptr);
}

TEST_F(Menus, WindowsOpenOverAReplacedLevelTouchNothingOfIt) {
    const int t = define_type("THING", "(states \"art/sim.spe\" (stopped \"body\"))");
    // Makes an area, moves the clock on so that older clicks cannot pair, then clicks its corner
    // twice within 100 ms. It runs once for each level, so it reads lev afresh each time.
    auto open_area = [&] {
        lev->area_list = new area_controller(32, 32, 64, 48, nullptr);
        dc->current_area = lev->area_list;
        fake_clock += 5000;
        Event e;
        e.type = EVENT_MOUSE_BUTTON;
        e.mouse_buttons = MOUSE_LEFT;
        e.mouse_pos = {32, 32};
        pick_handle_input(*dc, e);
        fake_clock += 100;
        pick_handle_input(*dc, e);
        ASSERT_NE(dc->area_win, nullptr);
    };
    // Another level comes in while the AI and area windows are open: their
    // buttons then leave the old level's (freed) object and area alone.
    make_ai_window(*dc, add(t, 50, 50));
    open_area();
    // The editor has to let go of its pointers before make_level replaces the level. The windows
    // may stay open, and their buttons must then find nothing to write to.
    dc->forget_level();
    make_level(40, 30);
    message(3249);
    message(3362);
    EXPECT_EQ(dc->aiw, nullptr);
    EXPECT_EQ(dc->area_win, nullptr);

    // A second round, since the delete button closed the area window in the first. This one ends
    // with the window's OK.
    open_area();
    dc->forget_level();
    make_level(40, 30);
    message(3361);
    EXPECT_EQ(dc->area_win, nullptr);
}

TEST_F(Menus, AreaToolMakesATileSizedAreaAtThePointer) {
    edit_mode = ID_AREA_SELECT;
    Event e;
    e.type = EVENT_MOUSE_BUTTON;
    e.mouse_buttons = MOUSE_LEFT;
    e.mouse_pos = {40, 24};
    area_handle_input(*dc, e);
    ASSERT_NE(lev->area_list, nullptr);
    // 40 and 24 are not multiples of the tile size of 16, so the area starts exactly at the
    // pointer and is not moved to the tile grid.
    EXPECT_EQ(lev->area_list->x, 40);
    EXPECT_EQ(lev->area_list->y, 24);
    EXPECT_EQ(lev->area_list->w, 16);
    EXPECT_EQ(dc->current_area, lev->area_list);
    // The new area goes straight into dragging its bottom corner, so the press that made it can
    // also size it.
    EXPECT_EQ(dc->state, DEV_DRAG_AREA_BOTTOM);
}

TEST_F(Menus, QuitQuestionAnswers) {
    files_test::spit(data / "lisp" / "english.lsp",
                     files_test::slurp(data / "lisp" / "english.lsp") + "(setq YES \"Yes\") (setq NO \"No\")\n");
    language_reset();
    const struct {
        const char *what;
        Event e;
        bool leave;
    } cases[] = {
        {"y", key(EVENT_KEY_DOWN, 'y'), true},
        {"Y", key(EVENT_KEY_DOWN, 'Y'), true},
        {"n", key(EVENT_KEY_DOWN, 'n'), false},
        {"Escape", key(EVENT_KEY_DOWN, 27), false},
        {"OK button", Event(3302, nullptr), true},
        {"Cancel button", Event(3350, nullptr), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Stands for the key that brought up the question. It must read as released afterwards, or
        // a "no" would leave q held down in the game.
        game->set_key('q', true);
        // The events are queued beforehand because confirm_quit reads them itself until it gets an
        // answer. The x in front shows that another key does not end the wait.
        push(key(EVENT_KEY_DOWN, 'x'));  // no answer
        push(c.e);
        EXPECT_EQ(confirm_quit(), c.leave);
        EXPECT_FALSE(game->key_down('q'));
        // The question takes over the input while it is up and must give it back for either
        // answer.
        EXPECT_EQ(wm->grab_window(), nullptr);
    }
}

TEST_F(Menus, QuitQuestionMovesThePointerWithBothPairsOfSideKeys) {
    const Settings saved = settings;
    settings.left = 'a';
    settings.right = 'd';
    settings.left2 = JK_LEFT;
    settings.right2 = JK_RIGHT;
    wm->event_source()->SetMousePos({100, 50});
    // 32 pixels a press, never left of the screen.
    for (int k : {int{JK_LEFT}, int{'a'}, int{'a'}, int{JK_LEFT}, int{JK_RIGHT}, int{'d'}}) push(key(EVENT_KEY_DOWN, k));
    // Escape ends the question; without an answer in the queue it would go on waiting.
    push(key(EVENT_KEY_DOWN, 27));
    EXPECT_FALSE(confirm_quit());
    // From 100 the four left presses give 68, 36, 4 and then 0, since 4 - 32 stops at the edge.
    // The two right presses give 32 and 64. Without the stop the end would be 36.
    EXPECT_EQ(wm->event_source()->GetMousePos().x, 64);
    settings = saved;
}

TEST_F(Menus, PickingAfterTheLevelWasReplacedLeavesItsAreasAlone) {
    // An area picked on one level, then another level comes in without the
    // editor being told: the next picks must not reach the old area.
    lev->area_list = new area_controller(32, 32, 64, 48, nullptr);
    Event e;
    e.type = EVENT_MOUSE_BUTTON;
    e.mouse_buttons = MOUSE_LEFT;
    e.mouse_pos = {32, 32};
    pick_handle_input(*dc, e);
    ASSERT_NE(dc->current_area, nullptr);
    make_level(40, 30);
    // An area in the same place as the old one, so the next click hits a corner at the same spot
    // and only the change of level tells the two clicks apart.
    lev->area_list = new area_controller(32, 32, 64, 48, nullptr);
    fake_clock += 100;
    pick_handle_input(*dc, e);  // a double click in time, on the new level's corner
    EXPECT_EQ(dc->area_win, nullptr);
    EXPECT_EQ(dc->current_area, lev->area_list);
    fake_clock += 5000;
    e.mouse_pos = {200, 150};  // away from every corner
    pick_handle_input(*dc, e);
    EXPECT_EQ(dc->current_area, nullptr);
}

TEST_F(Menus, DeletedObjectsAndLightsCloseTheirWindows) {
    const int t = define_type("THING", "(states \"art/sim.spe\" (stopped \"body\"))");
    game_object *o = add(t, 50, 50);
    open_object_edit(*dc, o);
    // Moved first, so that the stored position shows the window was closed in the normal way, with
    // its place kept.
    wm->move_window(dc->oedit, 12, 14);
    menus_forget_object(*dc, o);
    EXPECT_EQ(dc->oedit, nullptr);
    EXPECT_EQ(oedit_object, nullptr);
    EXPECT_EQ(dc->state, DEV_SELECT);
    EXPECT_EQ(prop->get("oedit x", 0), 12);

    light_source *l = add_light_source(0, 100, 100, 1, 50, 0, 0);
    open_light_edit(*dc, l);
    menus_forget_light(*dc, l);
    EXPECT_EQ(dc->ledit, nullptr);
}

TEST_F(Menus, LightTypeWindowKeepsItsFieldsAndMakesLights) {
    toggle_light_window(*dc);
    ASSERT_NE(dc->lightw, nullptr);
    enter(dc->lightw, 3239, "7");
    enter(dc->lightw, 3240, "70");
    // The new light is made for the pointer to carry, so the pointer is put at a known place on
    // the play field.
    wm->event_source()->SetMousePos({64, 48});
    message(3227);
    ASSERT_NE(dc->edit_light, nullptr);
    EXPECT_EQ(dc->edit_light->type, 1);
    EXPECT_EQ(dc->edit_light->r1, 7);
    EXPECT_EQ(dc->edit_light->r2, 70);
    EXPECT_EQ(dc->state, DEV_MOVE_LIGHT);
    // Closing writes the typed radii to the preferences, and opening again fills the entries from
    // there, so 70 survives although the window itself was destroyed.
    toggle_light_window(*dc);
    EXPECT_EQ(prop->get("light create r1", 0), 7);
    EXPECT_EQ(prop->get("light create r2", 0), 70);
    toggle_light_window(*dc);
    EXPECT_STREQ(static_cast<const char *>(dc->lightw->read(3240)), "70");
}

}  // namespace
