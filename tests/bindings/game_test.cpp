// The built-ins of players and their views, weapons and scores, the random
// counter, game flow, story scenes and network play, run through the
// interpreter on a small level with two players, with the layers above
// answered by fakes that record what they were asked.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bindings/services.h"
#include "bindings/symbols.h"
#include "bindings/world_fixture.h"
#include "media/file.h"
#include "media/image.h"
#include "media/lockstep_random.h"
#include "media/palette.h"
#include "media/specs.h"
#include "platform/event.h"
#include "platform/settings.h"
#include "platform/video.h"
#include "world/chars.h"
#include "world/game_palette.h"
#include "world/handles.h"
#include "world/level.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/view.h"

using namespace ferox;
using namespace data_test;

namespace {

// What the fakes of the layers above were asked, in order.
std::vector<std::string> calls;
// The fakes in the tests capture nothing, so they reach this log, and the static variables that
// steer them, without an object at hand. SetUp empties it, and tests empty it again between cases.
void record(const std::string &what) { calls.push_back(what); }

// Gives each test a level with two players, an object without a view and two weapon types. The
// service tables are global, so SetUp copies four of them whole and TearDown puts the copies back;
// a test can replace a hook in these four and need not undo it. Built-ins that take no object
// argument act on current_object, which starts as p1, so a test chooses who is asked by changing
// it.
class BINDINGS_SUITE(Players) : public WorldTest {
protected:
    // WorldTest::SetUp goes first, so the copies taken after it hold the tables as it left them.
    void SetUp() override {
        WorldTest::SetUp();
        saved_shell = shell_services;
        saved_screen = screen_services;
        saved_views = view_services;
        saved_net = net_services;
        saved_settings = settings;
        calls.clear();
        settings.general.language = "english";
        // The file's name matches the language set just above. Its two strings come back later:
        // SAVE as the title handed to the save slot picker, coop_save_failed as the message shown
        // when the host's checkpoint fails.
        spit(data / "lisp/english.lsp", "(setq SAVE \"Save the game\")\n(setq coop_save_failed \"No checkpoint\")\n");
        // Two weapon types before the players, whose views hold a slot for
        // each.
        blaster = def_char("BLASTER", "(flags (is_weapon T)) (states \"art/sim.spe\" (stopped \"shot\"))");
        // Defined second, so scripts know it as weapon 1 and the blaster as weapon 0. The two
        // variables hold object type numbers, which is a different numbering; (weapon_to_type 1)
        // leads from one to the other.
        rocket = def_char("ROCKET", "(flags (is_weapon T)) (states \"art/sim.spe\" (stopped \"shot\"))");
        // The order decides who is who: p1 becomes player 0 and the local player, p2 becomes
        // player 1 and is not local.
        p1 = add_player(guy, 100, 100);
        p2 = add_player(guy, 200, 100);
        // The same type as the players but added without a view, so its controller is null. Tests
        // make it the current object, or pass it as THING, to ask a built-in about something that
        // is not a player.
        thing = add(guy, 300, 100);
        current_object = p1;
    }
    // The tables go back before WorldTest::TearDown, which therefore does not run into a test's
    // fakes. The start type is a global that create_players sets, so it is cleared here too.
    void TearDown() override {
        settings = saved_settings;
        shell_services = saved_shell;
        screen_services = saved_screen;
        view_services = saved_views;
        net_services = saved_net;
        current_start_type = 0;
        WorldTest::TearDown();
    }

    // Deletes every player and the player's objects.
    void remove_players() {
        // Cleared first because it may point at an object that is about to go.
        current_object = nullptr;
        for (view *v : views) delete_view_objects(v);
        // A second pass, because delete_view_objects is given the view itself: the views have to
        // outlive the loop above. Afterwards p1 and p2 must not be used.
        for (view *v : views) delete v;
        views.clear();
        player_list = nullptr;
    }
    // Binds P1, P2 and THING to the three objects, in the permanent space.
    void bind_objects() {
        // perm_space changes LSpace::Current, so the old space is kept and put back; otherwise
        // whatever the test runs next would go on in the permanent space.
        LSpace *saved = LSpace::Current;
        perm_space();
        LSymbol::FindOrCreate("P1")->SetValue(object_value(p1));
        LSymbol::FindOrCreate("P2")->SetValue(object_value(p2));
        LSymbol::FindOrCreate("THING")->SetValue(object_value(thing));
        LSpace::Current = saved;
    }
    static int32_t number(const char *text) { return lnumber_value(run(text)); }
    // Knows nil, T and numbers. Anything else is read as a number, so a list or a string has to be
    // compared through print instead.
    static std::string form(LObject *v) {
        return !v ? "nil" : v == true_symbol ? "T" : std::to_string(lnumber_value(v));
    }
    // Runs the text; what it printed, and the form of its value in `value`.
    static std::string output_of(const std::string &text, std::string &value) {
        // The value leaves the captured call through the reference and is put into words after the
        // capture has ended, so the returned text holds just what the script itself printed.
        LObject *v = nullptr;
        std::string out = stdout_of([&] { v = run(text.c_str()); });
        value = form(v);
        return out;
    }

    // Besides serving TearDown, this copy lets a test take its fakes away halfway and see how the
    // built-ins behave without them.
    ShellServices saved_shell;
    ScreenServices saved_screen;
    ViewServices saved_views;
    NetServices saved_net;
    Settings saved_settings;
    int blaster = -1, rocket = -1;
    game_object *p1 = nullptr, *p2 = nullptr, *thing = nullptr;
};

TEST_F(BINDINGS_SUITE(Players), RandomTakesOneTableEntryPerCall) {
    // The table is indexed with the counter's low 10 bits: 1023 takes the last entry, 1024 the
    // first again, and 65535 the last once more while the counter itself goes back to 0. The
    // negative range and the zero range are there for the remainder.
    const struct {
        uint16_t start;
        int32_t range;
    } cases[] = {{0, 10}, {5, 1000}, {1023, 7}, {1024, 7}, {65535, 100}, {40, -6}, {41, 1}, {42, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.range);
        rand_on = c.start;
        const int32_t entry = rtable[c.start & 1023];
        // A remainder by zero is undefined in C++, so range 0 is expected to give 0. It still uses
        // up a table entry, as the next check shows; otherwise a script's range would change how
        // far the counter moves.
        const int32_t want = c.range == 0 ? 0 : entry % c.range;
        EXPECT_EQ(number(("(random " + std::to_string(c.range) + ")").c_str()), want);
        EXPECT_EQ(rand_on, static_cast<uint16_t>(c.start + 1)) << "the counter wraps at 65536";
        // A C++ remainder takes the sign of the dividend, so a table entry % -6 lies in 0 to 5 and
        // not below zero.
        if (c.range < 0) {
            EXPECT_GE(want, 0);
            EXPECT_LT(want, 6);
        }
    }
    // Two machines at the same place draw the same numbers.
    rand_on = 900;
    LObject *a = run("(list (random 50) (random 50) (random 50) (random 50))");
    // Kept as text before the second run, so the comparison does not depend on the first list
    // staying in memory.
    std::string first = stdout_of([&] { lprint(a); });
    rand_on = 900;
    LObject *b = run("(list (random 50) (random 50) (random 50) (random 50))");
    EXPECT_EQ(stdout_of([&] { lprint(b); }), first);

    // The steps build on one another, in 16 bits. 70000 - 65536 leaves 4464; adding 65535 is the
    // same as taking 1 off, which gives 4463; adding -4464 gives -1, which reads as 65535.
    EXPECT_EQ(print("(set_rand_on 70000)"), "0");
    EXPECT_EQ(rand_on, 70000 - 65536);
    EXPECT_EQ(print("(rand_on)"), "4464");
    EXPECT_EQ(print("(shift_rand_table 65535)"), "T");
    EXPECT_EQ(rand_on, 4463);
    // With several forms in the text print gives the value of the last one, here the counter and
    // not the T of the shift.
    EXPECT_EQ(print("(shift_rand_table -4464) (rand_on)"), "65535");
}

TEST_F(BINDINGS_SUITE(Players), CreatePlayersMakesOneLocalPlayerOfTheType) {
    remove_players();
    EXPECT_EQ(print("(total_players)"), "0");
    // The argument is an object type number, not a weapon number, and a weapon's type will do as a
    // player.
    EXPECT_EQ(print(("(create_players " + std::to_string(blaster) + ")").c_str()), "nil");
    EXPECT_EQ(current_start_type, blaster);
    ASSERT_NE(player_list, nullptr);
    EXPECT_EQ(player_list->next, nullptr);
    ASSERT_NE(player_list->focus, nullptr);
    EXPECT_EQ(player_list->focus->otype, blaster);
    // The script made this view, so the fixture's list does not have it yet, and that list is what
    // players are deleted from.
    views.push_back(player_list);
    EXPECT_EQ(print("(total_players)"), "1");
    EXPECT_EQ(print("(local_players)"), "1");
    // As many local players as there are already, or none, makes no more.
    EXPECT_EQ(print("(set_local_players 1)"), "T");
    EXPECT_EQ(print("(set_local_players 0) (local_players)"), "1");
    // With four types defined the valid numbers are 0 to 3. A number outside them breaks before
    // anything is stored, so the start type below is still the blaster.
    EXPECT_EQ(break_of("(create_players 99)"), "create_players : bad object type number 99 (4 types defined)\n");
    EXPECT_EQ(break_of("(create_players -1)"), "create_players : bad object type number -1 (4 types defined)\n");
    EXPECT_EQ(current_start_type, blaster);
}

TEST_F(BINDINGS_SUITE(Players), TheFirstLevelGoesToTheGameUpToItsSize) {
    // The hook has not been set yet: a built-in that needs it breaks with its own name instead of
    // calling nothing.
    EXPECT_EQ(break_of("(set_first_level \"levels/a.spe\")"), "set_first_level: not available yet\n");
    shell_services.set_first_level = [](const char *name) { record(name); };
    EXPECT_EQ(print("(set_first_level \"levels/a.spe\")"), "nil");
    // One name on each side of the limit: 99 characters still go through, 100 are refused.
    const std::string longest(99, 'x'), too_long(100, 'y');
    run(("(set_first_level \"" + longest + "\")").c_str());
    EXPECT_EQ(calls, (std::vector<std::string>{"levels/a.spe", longest}));
    std::string value;
    EXPECT_EQ(output_of("(set_first_level \"" + too_long + "\")", value),
              "set_first_level : the level name \"" + too_long +
                  "\" is longer than 99 characters; the first level stays as it was\n");
    EXPECT_EQ(value, "nil");
    // Still the two names from before, so the refused one never reached the game.
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(BINDINGS_SUITE(Players), WithoutAViewEachBuiltInDoesWhatScriptsExpect) {
    // From here on the current object is the one without a view.
    current_object = thing;
    // The rows also fix which test a built-in makes first. Weapon numbers 0 and 1 exist, so
    // (give_weapon 2) breaks on its range although there is no view either, while (give_weapon 1)
    // passes the range and quietly gives nil. For (add_ammo 9 5) it is the other way round: the
    // missing view is reported and the bad number is never mentioned.
    const struct {
        const char *text;
        const char *broke;    // the break's message, or null when it gives a value
        // Some built-ins print their arguments ahead of the complaint, already evaluated: nil for
        // a call without any, "(3)" for (set_secrets (+ 1 2)).
        const char *printed;  // what it prints (before the break, or before giving the value)
        // Null in the rows that break, where there is no value to compare.
        const char *value;
    } cases[] = {
        {"(key_pressed 1)", "object is not a player, cannot determine keypresses", "", nullptr},
        {"(view_x1)", "object has no view : view_x1", "", nullptr},
        {"(view_y2)", "object has no view : view_x1", "", nullptr},
        {"(view_push_down 3)", "object has no view : view_push_down", "", nullptr},
        {"(freeze_player 3)", "set_freeze_time : object is not a focus\n", "", nullptr},
        {"(local_player)", "object has no view : local_player", "", nullptr},
        {"(player_number)", "object has no view : local_player", "", nullptr},
        {"(has_weapon 0)", "object has no view : local_player", "", nullptr},
        {"(set_player_name \"x\")", "get_player_name : object has no view!\n", "", nullptr},
        {"(current_weapon_type)", "current_weapon_type : object cannot hold weapons\n", "", nullptr},
        {"(shift_down THING)", "", "shift_down : object does not have a view\n", nullptr},
        {"(shift_right THING)", "", "shift_right : object does not have a view\n", nullptr},
        {"(set_no_scroll_range THING 1 2 3 4)", "", "set_no_scroll_range : object does not have a view\n", nullptr},
        {"(give_weapon 2)", "weapon out of range (2)\n", "", nullptr},
        {"(give_weapon -1)", "weapon out of range (-1)\n", "", nullptr},
        {"(player_x_suggest)", nullptr, "nil\nget_player_inputs : object has no view!\n", "0"},
        {"(player_b3_suggest)", nullptr, "nil\nget_player_inputs : object has no view!\n", "0"},
        {"(player_pointer_y)", nullptr, "nil\nget_player_inputs : object has no view!\n", "0"},
        {"(tkills)", nullptr, "nil\nget_player_inputs : object has no view!\n", "0"},
        {"(set_secrets (+ 1 2))", nullptr, "(3)\nget_player_inputs : object has no view!\n", "nil"},
        {"(set_shift_down THING 5)", nullptr, "set shift: object is not a focus\n", "T"},
        {"(set_shift_right THING 5)", nullptr, "set shift: object is not a focus\n", "T"},
        {"(make_view_solid 3)", nullptr, "make_view_solid : object has no view\n", "nil"},
        {"(reset_player)", nullptr, "Can't use reset_player on non-players\n", "nil"},
        {"(add_ammo 9 5)", nullptr, "Can't add weapons for non-players\n", "nil"},
        {"(give_weapon 1)", nullptr, "", "nil"},
        {"(ammo_total 1)", nullptr, "", "0"},
        {"(current_weapon)", nullptr, "", "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Bound anew for each row, so no row depends on what the one before it left in the
        // interpreter.
        bind_objects();
        if (c.broke) {
            std::string printed;
            // This form of break_of also hands back what was printed before the break, so a
            // message that comes as output is not mistaken for the break's own.
            EXPECT_EQ(break_of(c.text, printed), c.broke);
            EXPECT_EQ(printed, c.printed);
        } else {
            std::string value;
            EXPECT_EQ(output_of(c.text, value), c.printed);
            EXPECT_EQ(value, c.value);
        }
    }
    // None of the calls, give_weapon among them, made a view for the object on the way.
    EXPECT_EQ(thing->controller, nullptr);
}

TEST_F(BINDINGS_SUITE(Players), AViewGivesItsInputCameraAndIdentity) {
    view *v1 = p1->controller, *v2 = p2->controller;
    // Held keys are kept one bit per code, eight to a byte: 97 is byte 12, bit 1.
    v1->keys_down[97 / 8] |= 1 << (97 % 8);
    // Codes from 256 up have an array of their own, counted from 256: 300 is 44 there, which is
    // byte 5, bit 4.
    v1->keys_down_high[(300 - 256) / 8] |= 1 << ((300 - 256) % 8);
    const struct {
        // 44 is what remains of 300 in 8 bits, so it must read as not held even though 300 is. 511
        // is the last code the two arrays cover; 512 and -1 lie outside and give nil instead of a
        // read past the ends.
        int code;
        const char *want;
    } keys[] = {{97, "T"}, {98, "nil"}, {300, "T"}, {44, "nil"}, {511, "nil"}, {512, "nil"}, {-1, "nil"}};
    for (const auto &k : keys)
        EXPECT_EQ(print(("(key_pressed " + std::to_string(k.code) + ")").c_str()), k.want) << k.code;
    // This machine's own keys, for any object.
    current_object = thing;
    EXPECT_EQ(print("(local_key_pressed 5)"), "nil") << "no game: nothing is held";
    // Unlike key_pressed, which reads the view of the current object, this question goes to the
    // game, so it works for an object that has no view.
    shell_services.local_key_down = [](int code) { return code == 5; };
    EXPECT_EQ(print("(local_key_pressed 5)"), "T");
    EXPECT_EQ(print("(local_key_pressed 6)"), "nil");
    EXPECT_EQ(print("(local_key_pressed 512)"), "nil");

    current_object = p1;
    v1->x_suggestion = -1;
    v1->y_suggestion = 1;
    v1->b1_suggestion = 1;
    v1->b2_suggestion = 0;
    v1->b3_suggestion = 1;
    v1->pointer_x = 1234;
    v1->pointer_y = -56;
    EXPECT_EQ(print("(list (player_x_suggest) (player_y_suggest) (player_b1_suggest) (player_b2_suggest)"
                    " (player_b3_suggest) (player_pointer_x) (player_pointer_y))"),
              "(-1 1 1 0 1 1234 -56)");
    // Four different numbers, so that two edges exchanged would show in the list.
    v1->cx1 = 5;
    v1->cy1 = 6;
    v1->cx2 = 305;
    v1->cy2 = 196;
    EXPECT_EQ(print("(list (view_x1) (view_y1) (view_x2) (view_y2))"), "(5 6 305 196)");
    v1->last_y = 100;
    // Pushing down lowers the remembered position: 100 - 30 = 70. The new position is not
    // returned; the value is 0.
    EXPECT_EQ(print("(view_push_down 30)"), "0");
    EXPECT_EQ(v1->last_y, 70);

    bind_objects();
    // These take the object as an argument. The current object is still p1, so the values landing
    // on P2 show that the argument counts.
    EXPECT_EQ(print("(set_shift_down P2 -4)"), "T");
    EXPECT_EQ(print("(set_shift_right P2 9)"), "T");
    EXPECT_EQ(print("(list (shift_down P2) (shift_right P2))"), "(-4 9)");
    EXPECT_EQ(print("(set_no_scroll_range P2 1 2 3 4)"), "nil");
    // The arguments come as left, top, right, bottom, and not as two pairs by axis.
    EXPECT_EQ(v2->no_xleft, 1);
    EXPECT_EQ(v2->no_ytop, 2);
    EXPECT_EQ(v2->no_xright, 3);
    EXPECT_EQ(v2->no_ybottom, 4);
    // No object argument here, so this one and the next act on the view of the current object, p1.
    EXPECT_EQ(print("(freeze_player 9)"), "T");
    EXPECT_EQ(v1->freeze_time, 9);
    EXPECT_EQ(print("(make_view_solid 33)"), "nil");
    EXPECT_EQ(v1->draw_solid, 33);

    EXPECT_EQ(print("(list (local_player) (player_number))"), "(T 0)");
    current_object = p2;
    EXPECT_EQ(print("(list (local_player) (player_number))"), "(nil 1)");
    EXPECT_EQ(print("(set_player_name \"A name longer than eighteen\")"), "nil");
    // The view keeps 18 characters of a name, and "A name longer than" has exactly that many; the
    // last word is cut off.
    EXPECT_STREQ(v2->name, "A name longer than");
}

TEST_F(BINDINGS_SUITE(Players), WeaponsAreNumberedByTheWeaponTypes) {
    // The numbers 0 and 1 below mean nothing unless exactly these two weapons exist, so the test
    // stops here otherwise.
    ASSERT_EQ(total_weapons, 2);
    EXPECT_EQ(number("(weapon_to_type 1)"), rocket);
    EXPECT_EQ(number("(weapon_to_type 0)"), blaster);
    // Weapon 0 is always held; the others come with give_weapon.
    EXPECT_EQ(print("(list (has_weapon 0) (has_weapon 1) (has_weapon 2) (has_weapon -1))"), "(T nil nil nil)");
    EXPECT_EQ(print("(give_weapon 1)"), "nil");
    EXPECT_EQ(print("(has_weapon 1)"), "T");
    EXPECT_EQ(print("(add_ammo 1 30)"), "nil");
    std::string value;
    // For a number that is out of range this query prints a line and gives 0, where give_weapon,
    // add_ammo and weapon_to_type break.
    EXPECT_EQ(output_of("(ammo_total 7)", value), "weapon out of range\n");
    EXPECT_EQ(value, "0");
    EXPECT_EQ(print("(list (ammo_total 1) (ammo_total 0))"), "(30 0)");
    // Set on the view directly, because the script's set_current_weapon does not change it, as the
    // lines below show.
    p1->controller->current_weapon = 1;
    EXPECT_EQ(print("(list (current_weapon) (current_weapon_type))"), "(1 1)");
    EXPECT_EQ(print("(list (set_current_weapon 0) (set_stat_bar 1 2))"), "(nil nil)");
    EXPECT_EQ(p1->controller->current_weapon, 1);
    // Just the first 17 characters are compared, which are the same for all three whatever number
    // and ending follow.
    for (const char *bad : {"(weapon_to_type 2)", "(add_ammo 2 1)", "(give_weapon 5)"})
        EXPECT_EQ(break_of(bad).substr(0, 17), "weapon out of ran") << bad;
    EXPECT_EQ(break_of("(weapon_to_type -3)"), "weapon out of range (-3)\n");
}

TEST_F(BINDINGS_SUITE(Players), ResettingKillsRestartsEveryPlayer) {
    view *v1 = p1->controller, *v2 = p2->controller;
    // These set the counts of the current player, p1; the kills of p2 are given directly below.
    EXPECT_EQ(print("(set_kills 3) (set_tkills 10) (set_secrets 2) (set_tsecrets 7)"), "nil");
    EXPECT_EQ(print("(list (kills) (tkills) (secrets) (tsecrets))"), "(3 10 2 7)");
    v2->kills = 1;
    // The first variable of the players' type is the one scripts call v1. Different values tell
    // the two players apart in the script's list.
    p1->lvars[0] = 11;
    p2->lvars[0] = 22;
    // Both states start away from 0, so the restart is visible when they come back as 0.
    p1->aistate = 5;
    p2->aistate = 6;
    // The script sees each player's own object while it runs.
    run("(setq seen nil) (defun restart_player () (setq seen (cons v1 seen)))");
    // Neither player is the current object, so the call has to switch to each in turn and put this
    // one back at the end.
    current_object = thing;
    EXPECT_EQ(print("(reset_kills)"), "nil");
    // cons adds at the front, so (22 11) means that p1 with 11 was restarted first and p2 with 22
    // after it.
    EXPECT_EQ(print("seen"), "(22 11)");
    EXPECT_EQ(v1->kills, 0);
    // The kills are added to the total before they are cleared: 10 + 3 = 13 for p1, and 0 + 1 = 1
    // for p2 below.
    EXPECT_EQ(v1->tkills, 13);
    EXPECT_EQ(v2->kills, 0);
    EXPECT_EQ(v2->tkills, 1);
    EXPECT_EQ(p1->aistate, 0);
    EXPECT_EQ(p2->aistate, 0);
    EXPECT_EQ(current_object, thing);
    // Without a script function, and without players, it still runs.
    restart();
    EXPECT_EQ(print("(reset_kills)"), "nil");
    remove_players();
    EXPECT_EQ(print("(reset_kills)"), "nil");
}

TEST_F(BINDINGS_SUITE(Players), AllPlayersAliveNeedsAPlayerObject) {
    view *v2 = p2->controller;
    EXPECT_EQ(print("(all_players_alive)"), "T");
    p2->state = dead;
    EXPECT_EQ(print("(all_players_alive)"), "nil");
    // Either sign of death is enough alone: before, the state was dead with health left; now the
    // state is normal and the health is 0.
    p2->state = stopped;
    p2->hp = 0;
    EXPECT_EQ(print("(all_players_alive)"), "nil");
    // A view without an object is passed over.
    v2->focus = nullptr;
    EXPECT_EQ(print("(all_players_alive)"), "T");
    game_object *o1 = p1->controller->focus;
    p1->controller->focus = nullptr;
    // With no object in either view the answer is nil, so having nobody dead is not enough; a
    // living player must exist.
    EXPECT_EQ(print("(all_players_alive)"), "nil");
    p1->controller->focus = o1;
    v2->focus = p2;
}

TEST_F(BINDINGS_SUITE(Players), TheGameIsAskedForStatesLevelsMessagesAndScreens) {
    // Each fake writes the name of the request and its arguments as one line, so a wrong hook and
    // a wrong argument both show up in the comparison.
    shell_services.set_game_state = [](int32_t s) { record("state " + std::to_string(s)); };
    shell_services.request_end = [] { record("end"); };
    shell_services.show_message = [](const char *t, unsigned ms) {
        record(std::string("message ") + t + " " + std::to_string(ms));
    };
    shell_services.show_help = [](const char *t) { record(std::string("help ") + t); };
    screen_services.show_stats = [](int32_t n) { record("stats " + std::to_string(n)); };
    shell_services.set_zoom = [](int z) { record("zoom " + std::to_string(z)); };
    shell_services.draw = [] { record("drawn"); };
    shell_services.set_no_delay = [](bool on) { record(on ? "no delay" : "delay"); };
    screen_services.enable_chatting = [] { record("chatting"); };
    // show_help goes two ways: with a text alone it asks for the help display, with a time as well
    // it becomes a message, and a negative time becomes 0. show_stats without an argument passes
    // -1. set_zoom has the picture drawn again after the change. set_delay_on is turned round on
    // its way: nil asks for no delay.
    const struct {
        const char *text, *value, *call;
    } cases[] = {
        {"(set_game_state menu_state)", "nil", "state 6"},
        {"(request_end_game)", "nil", "end"},
        {"(show_help \"hi\")", "0", "help hi"},
        {"(show_help \"hi\" 500)", "0", "message hi 500"},
        {"(show_help \"hi\" -5)", "0", "message hi 0"},
        {"(show_stats)", "nil", "stats -1"},
        {"(show_stats 3)", "nil", "stats 3"},
        {"(set_zoom 4)", "nil", "zoom 4|drawn"},
        {"(set_delay_on nil)", "nil", "no delay"},
        {"(set_delay_on T)", "nil", "delay"},
        {"(enable_chatting)", "nil", "chatting"},
    };
    for (const auto &c : cases) {
        calls.clear();
        EXPECT_EQ(print(c.text), c.value) << c.text;
        // Joined with a bar in the order they came, so an extra call or a changed order fails as
        // well as a missing one.
        std::string seen;
        for (const std::string &call : calls) seen += (seen.empty() ? "" : "|") + call;
        EXPECT_EQ(seen, c.call) << c.text;
    }
    // Without the layers above they are not available.
    shell_services = saved_shell;
    // With the saved table back the hooks are unset again, which is what the breaks below rely on.
    screen_services = saved_screen;
    for (const char *name : {"set_game_state", "request_end_game", "show_stats", "set_zoom", "set_delay_on",
                             "enable_chatting", "show_help"}) {
        // The built-ins that need an argument get one, so what breaks them is the absent hook and
        // not the call.
        std::string text = std::string("(") + name + (std::string(name) == "set_game_state" ? " 1)"
                                                      : std::string(name) == "set_zoom"       ? " 1)"
                                                      : std::string(name) == "set_delay_on"   ? " 1)"
                                                      : std::string(name) == "show_help"      ? " \"x\")"
                                                                                              : ")");
        EXPECT_EQ(break_of(text.c_str()), std::string(name) + ": not available yet\n");
    }
}

TEST_F(BINDINGS_SUITE(Players), SmallQueries) {
    lev->tick_counter = 77;
    EXPECT_EQ(print("(game_tick)"), "77");
    EXPECT_EQ(print("(frame_panic)"), "nil");
    EXPECT_EQ(print("(set_morph_detail 3)"), "T");
    EXPECT_EQ(print("(morph_detail)"), "3");
    run("(set_morph_detail 1)");
    EXPECT_EQ(print("(list (major_version) (minor_version))"), "(1 20)");
    EXPECT_EQ(print("(get_key_code \"a\")"), "97");
    EXPECT_EQ(stdout_of([] { run("(trap) (mem_report)"); }), "trap\nmem_report is deprecated\n");
    shell_services.argc = [] { return 3; };
    // Returns 1 for one option and 2 for another, and both must come out as T. The name is
    // compared exactly, so "-F" is not "-f".
    shell_services.get_option = [](const char *name) {
        return std::string(name) == "-edit" ? 1 : std::string(name) == "-f" ? 2 : 0;
    };
    EXPECT_EQ(print("(argc)"), "3");
    EXPECT_EQ(print("(list (get_option \"-f\") (get_option \"-edit\") (get_option \"ferox\") (get_option \"-F\"))"),
              "(T T nil nil)");
    shell_services.argc = nullptr;
    EXPECT_EQ(break_of("(argc)"), "argc: not available yet\n");
    // With no level there is no tick to read, and the answer is 0 and not a break. The level is
    // put back straight after.
    current_level = nullptr;
    EXPECT_EQ(print("(game_tick)"), "0");
    current_level = lev;
}

TEST_F(BINDINGS_SUITE(Players), StoryScenesGoToTheDirector) {
    shell_services.scene_text_region = [](int32_t a, int32_t b, int32_t c, int32_t d) {
        record("region " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
               std::to_string(d));
    };
    shell_services.scene_frame_speed = [](int32_t s) { record("frame " + std::to_string(s)); };
    shell_services.scene_scroll_speed = [](int32_t s) { record("scroll " + std::to_string(s)); };
    shell_services.scene_pan_speed = [](int32_t s) { record("pan speed " + std::to_string(s)); };
    shell_services.scene_scroll_text = [](const char *t) { record(std::string("text ") + t); };
    shell_services.scene_pan = [](int32_t x, int32_t y, int32_t t) {
        record("pan " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(t));
    };
    // The hook receives the Lisp object itself, and the cast holds because the script passes a
    // quoted symbol.
    shell_services.scene_wait = [](LObject *what) {
        record(std::string("wait ") + static_cast<LSymbol *>(what)->GetName()->GetString());
    };
    // The arguments of list are evaluated from left to right, so one expression also fixes the
    // order in which the requests arrive.
    EXPECT_EQ(print("(list (scene:set_text_region 1 2 3 4) (scene:set_frame_speed 5) (scene:set_scroll_speed 6)"
                    " (scene:set_pan_speed 7) (scene:scroll_text \"Once\") (scene:pan 8 9 10) (scene:wait 'pan))"),
              "(nil nil nil nil nil nil nil)");
    EXPECT_EQ(calls, (std::vector<std::string>{"region 1 2 3 4", "frame 5", "scroll 6", "pan speed 7", "text Once",
                                               "pan 8 9 10", "wait pan"}));
    shell_services.scene_wait = nullptr;
    EXPECT_EQ(break_of("(scene:wait 'text)"), "scene:wait: not available yet\n");
}

TEST_F(BINDINGS_SUITE(Players), LevelLoadsAreRequestedByNameUnderTheSaveDirectory) {
    shell_services.request_level_load = [](const char *name) { record(std::string("load ") + name); };
    // Static, because the fakes capture nothing and still have to follow what the test sets.
    static bool playing = false, restored = true;
    view_services.replay_playback = [] { return playing; };
    shell_services.load_playback_checkpoint = [] {
        record("checkpoint");
        return restored;
    };
    const std::string prefix = get_save_filename_prefix();
    // A save slot's name gets the save directory put in front; a level's path is passed on as it
    // is. While a replay plays, a save slot's name is not loaded at all: the replay's checkpoint
    // is restored and the quick load path keeps its old value. Ordinary levels load the same in
    // both modes.
    const struct {
        bool playback;
        const char *name;
        std::string call, quick_load;
    } cases[] = {
        {false, "save0003.spe", "load " + prefix + "save0003.spe", prefix + "save0003.spe"},
        {false, "levels/level01.spe", "load levels/level01.spe", "levels/level01.spe"},
        {true, "save0003.spe", "checkpoint", "before"},
        {true, "levels/level01.spe", "load levels/level01.spe", "levels/level01.spe"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        playing = c.playback;
        // A marker: if it is still there after the call, the path was not touched.
        settings.quick_load_path = "before";
        EXPECT_EQ(print(("(request_level_load \"" + std::string(c.name) + "\")").c_str()), "nil");
        EXPECT_EQ(calls, std::vector<std::string>{c.call});
        EXPECT_EQ(settings.quick_load_path, c.quick_load);
    }
    // A long save directory is no limit on the name.
    playing = false;
    calls.clear();
    // The directory is never opened, because the fake just notes the name it was given.
    const std::string deep = (save / std::string(120, 'd')).string() + "/";
    set_save_filename_prefix(deep.c_str());
    run("(request_level_load \"save0001.spe\")");
    EXPECT_EQ(calls, std::vector<std::string>{"load " + deep + "save0001.spe"});
    calls.clear();
    testing::internal::CaptureStderr();
    playing = true;
    restored = false;
    run("(request_level_load \"save0001.spe\")");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to load the replay checkpoint\n");
    // Playback is switched off and the log emptied, so that the refused names below would reach
    // the ordinary load request if they got through.
    playing = false;
    calls.clear();
    for (const char *bad : {"/etc/passwd", "../x.spe", "C:level.spe", "levels/../../x.spe"}) {
        std::string value;
        EXPECT_NE(output_of("(request_level_load \"" + std::string(bad) + "\")", value).find("refused"),
                  std::string::npos)
            << bad;
    }
    // Refusal comes before the request: not one of the names reached the game.
    EXPECT_TRUE(calls.empty());
}

TEST_F(BINDINGS_SUITE(Players), SavingWritesASaveGameOrTheCheckpointOfTheMoment) {
    EXPECT_EQ(print("(save_game \"mysave.spe\")"), "T");
    {
        // The block closes the file before the test goes on. It is opened by the same bare name
        // that the script used, through the file layer.
        std::unique_ptr<bFILE> fp(open_file("mysave.spe", "rb"));
        ASSERT_FALSE(fp->open_failure());
        spec_directory sd(fp.get());
        // This entry is what tells a save game from a plain level here.
        EXPECT_NE(sd.find("player_info"), nullptr) << "not a save game";
    }
    EXPECT_TRUE(std::filesystem::exists(save / "mysave.spe"));
    EXPECT_EQ(settings.quick_load_path, std::string(get_save_filename_prefix()) + "mysave.spe");
    // Refused names say why, in the file layer's words.
    const struct {
        const char *name, *why;
    } bad_names[] = {
        {"/tmp/x.spe", "it is a full path"},
        {"../x.spe", "it has a \"..\" part"},
        {"a/../../x.spe", "it has a \"..\" part"},
        {"C:x.spe", "it names a drive"},
        // A level written over a file the program keeps for itself would
        // destroy it: only a save slot's name is a save game's.
        {"settings.toml", "the program keeps that file for itself"},
        {"EDIT.LSP", "the program keeps that file for itself"},
        {"replays/r.spe", "the program keeps that file for itself"},
        {"coop-save.spe", "the program keeps that file for itself"},
    };
    // Something to lose: if the refusal came after the file was opened for writing, this line
    // would be gone.
    spit(save / "settings.toml", "kept = 1\n");
    for (const auto &bad : bad_names) {
        std::string value;
        EXPECT_EQ(output_of("(save_game \"" + std::string(bad.name) + "\")", value),
                  "save_game : file name \"" + std::string(bad.name) + "\" refused: " + bad.why + "\n");
        EXPECT_EQ(value, "nil");
    }
    EXPECT_EQ(slurp(save / "settings.toml"), "kept = 1\n");
    // Refused before any directory was made for it.
    EXPECT_FALSE(std::filesystem::exists(save / "replays"));
    // Letter case matters to neither rule: EDIT.LSP was refused above, and a slot name with a
    // capital is accepted here.
    EXPECT_EQ(print("(save_game \"Save0007.spe\")"), "T") << "the slots are the save games' own names";
    EXPECT_TRUE(std::filesystem::exists(save / "Save0007.spe"));
    std::string shot;
    // The name is judged before the screen: a bad one is refused although there is nothing to
    // write, and a good one then meets the missing screen.
    EXPECT_NE(output_of("(screen_shot \"../shot.pcx\")", shot).find("refused"), std::string::npos);
    EXPECT_EQ(output_of("(screen_shot \"shot.pcx\")", shot), "screen_shot : there is no screen to write yet\n");
    EXPECT_FALSE(std::filesystem::exists(save / "shot.pcx"));
    current_level = nullptr;
    // Nothing to save gives nil without a break, and no file is left behind.
    EXPECT_EQ(print("(save_game \"nolevel.spe\")"), "nil");
    current_level = lev;
    EXPECT_FALSE(std::filesystem::exists(save / "nolevel.spe"));

    // A replay keeps its own checkpoint instead.
    static bool playing = true, saved = true;
    view_services.replay_playback = [] { return playing; };
    shell_services.save_playback_checkpoint = [] {
        record("replay checkpoint");
        return saved;
    };
    // The value is the hook's own result: T while it succeeds, nil with a line on stderr when it
    // fails. In neither case is the named file written.
    EXPECT_EQ(print("(save_game \"save0002.spe\")"), "T");
    saved = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(print("(save_game \"save0002.spe\")"), "nil");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to update the replay checkpoint\n");
    EXPECT_FALSE(std::filesystem::exists(save / "save0002.spe"));
    // Off again, so the following saves are not taken for a replay's.
    playing = false;

    // In a co-op network game: only with every player alive, into the
    // co-op checkpoint; a failure on the host says so.
    view_services.net_game_active = [] { return true; };
    world_services.coop_game = [] { return true; };
    static bool coop_saved = true;
    shell_services.save_coop_checkpoint = [] {
        record("coop checkpoint");
        return coop_saved;
    };
    shell_services.show_message = [](const char *t, unsigned ms) {
        record(std::string("message ") + t + " " + std::to_string(ms));
    };
    calls.clear();
    EXPECT_EQ(print("(save_game \"save0003.spe\")"), "T");
    // One dead player is enough: the call gives nil and does not even ask for a checkpoint.
    p2->state = dead;
    EXPECT_EQ(print("(save_game \"save0003.spe\")"), "nil");
    p2->state = stopped;
    coop_saved = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(print("(save_game \"save0003.spe\")"), "nil");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to update the co-op checkpoint\n");
    // Of the three calls just two reached the hook, the first and the last; the one with a dead
    // player left no trace. The message with its 4000 comes from the failed one, in the words of
    // the language file.
    EXPECT_EQ(calls, (std::vector<std::string>{"coop checkpoint", "coop checkpoint", "message No checkpoint 4000"}));
    EXPECT_FALSE(std::filesystem::exists(save / "save0003.spe"));

    // A client never writes what the host's scripts ask for.
    static NetConfigState client;
    client.state = 2;
    // The co-op fakes are still in place, yet the log stays empty: being a client is decided
    // before any kind of save is tried.
    net_services.config = [] { return &client; };
    calls.clear();
    std::string value;
    EXPECT_EQ(output_of("(save_game \"save0004.spe\")", value), "save_game : refused on a network client\n");
    EXPECT_EQ(value, "nil");
    EXPECT_EQ(output_of("(screen_shot \"shot.pcx\")", value), "screen_shot : refused on a network client\n");
    EXPECT_TRUE(calls.empty());
}

// A picture of the screen goes where scripts may write: into the save
// directory, never over a file the program keeps there for itself, never
// through a link that leads out of it.
TEST_F(BINDINGS_SUITE(Players), ScreenShotsAreWrittenWhereScriptsMayWrite) {
    namespace fs = std::filesystem;
    image screen({4, 3});
    screen.clear(5);
    palette colours(256);
    // Takes the two globals when it is made and puts them back when it goes, also when an ASSERT
    // leaves the test early. Declared after the picture and the palette, it is destroyed before
    // them, so the globals never point at dead locals.
    struct Restore {
        image *screen = main_screen;
        palette *colours = pal;
        ~Restore() {
            main_screen = screen;
            pal = colours;
        }
    } restore;
    main_screen = &screen;
    pal = &colours;
    std::string value;
    // Nothing here has made the shots directory, so the built-in has to make it on the way.
    EXPECT_EQ(output_of("(screen_shot \"shots/one.pcx\")", value), "");
    EXPECT_EQ(value, "nil");
    const std::string picture = slurp(save / "shots/one.pcx");
    // A row of four equal pixels packs into one run of two bytes, so the size is 128 + 6 + 769 =
    // 903. An ASSERT, because the reads below need the bytes to be there.
    ASSERT_EQ(picture.size(), 128u + 3 * 2 + 769u) << "header, three rows of one run, palette";
    EXPECT_EQ(picture[0], 10);
    // In a PCX run the top two bits mark a count: C4 is C0 + 4, four pixels, and the byte after it
    // is their colour, 5.
    EXPECT_EQ(picture.substr(128, 2), "\xC4\x05");

    spit(save / "settings.toml", "kept = 1\n");
    EXPECT_EQ(output_of("(screen_shot \"settings.toml\")", value),
              "screen_shot : file name \"settings.toml\" refused: the program keeps that file for itself\n");
    EXPECT_EQ(slurp(save / "settings.toml"), "kept = 1\n");

    spit(work / "outside.pcx", "outside");
    // The name itself is harmless and lies in the save directory; what counts is where the link
    // ends.
    fs::create_symlink(work / "outside.pcx", save / "link.pcx");
    EXPECT_EQ(output_of("(screen_shot \"link.pcx\")", value),
              "screen_shot : file name \"link.pcx\" refused: it leads out of the game's directories\n");
    EXPECT_EQ(slurp(work / "outside.pcx"), "outside");
}

TEST_F(BINDINGS_SUITE(Players), TheSaveSlotIsPickedOutsideNetworkGames) {
    static bool net = false, playing = false;
    view_services.net_game_active = [] { return net; };
    view_services.replay_playback = [] { return playing; };
    shell_services.forget_held_keys = [] { record("keys forgotten"); };
    screen_services.pick_save_slot = [](const char *title) {
        record(std::string("picker ") + title);
        return 4;
    };
    EXPECT_EQ(print("(get_save_slot)"), "4");
    // The keys are forgotten before the picker opens, not after it.
    EXPECT_EQ(calls, (std::vector<std::string>{"keys forgotten", "picker Save the game"}));
    calls.clear();
    playing = true;
    // A replay is not asked: the picker stays closed and the slot is 1, but the held keys are
    // still forgotten.
    EXPECT_EQ(print("(get_save_slot)"), "1");
    EXPECT_EQ(calls, std::vector<std::string>{"keys forgotten"});
    calls.clear();
    // Playback is still on, so this also shows that the network game is looked at first: the
    // answer is 0 and not 1, and the keys are left alone.
    net = true;
    EXPECT_EQ(print("(get_save_slot)"), "0");
    EXPECT_TRUE(calls.empty());
}

TEST_F(BINDINGS_SUITE(Players), ChatLinesGoToTheChatAndTheMessageLine) {
    EXPECT_EQ(print("(chat_print \"hello\")"), "nil") << "no chat and no game: nothing to show it on";
    static bool chat = false;
    view_services.chat_exists = [] { return chat; };
    view_services.chat_put_all = [](const char *t) { record(std::string("chat ") + t); };
    shell_services.show_message = [](const char *t, unsigned ms) {
        record(std::string("message ") + t + " " + std::to_string(ms));
    };
    run("(chat_print \"hello\")");
    // The hook for the chat is set, but no chat exists yet, so the line goes to the message alone,
    // for 3000.
    EXPECT_EQ(calls, std::vector<std::string>{"message hello 3000"});
    calls.clear();
    chat = true;
    run("(chat_print \"again\")");
    EXPECT_EQ(calls, (std::vector<std::string>{"chat again", "message again 3000"}));
}

TEST_F(BINDINGS_SUITE(Players), NetworkGameQueriesFollowTheConfiguration) {
    // Without a configuration: single play.
    EXPECT_EQ(print("(list (am_a_client) (cooperative) (time_for_next_level) (start_server)"
                    " (set_net_min_players 5))"),
              "(nil nil nil nil nil)");
    static NetConfigState config;
    // A static keeps its contents if the test is run again in the same process, so it starts from
    // a fresh value.
    config = NetConfigState();
    net_services.config = [] { return &config; };
    // Fixed one below the limit of 25 that a new configuration has, so p1's kills decide the rows
    // with states 1 and 2.
    p2->controller->kills = 24;
    const struct {
        // The rows around the limit are {1, 0, 24} and {1, 0, 25}: the 25th kill ends the level.
        // States 0 and 4 never end it, even with 99 kills, while state 2 does with 30. The co-op
        // answer follows its own field whatever the state.
        int32_t state, coop, kills;
        const char *want;  // am_a_client, cooperative, time_for_next_level
    } cases[] = {
        {0, 0, 25, "(nil nil nil)"}, {1, 0, 24, "(nil nil nil)"}, {1, 0, 25, "(nil nil T)"},
        {2, 1, 30, "(T T T)"},       {2, 0, 3, "(T nil nil)"},    {4, 1, 99, "(nil T nil)"},
    };
    for (const auto &c : cases) {
        config.state = c.state;
        config.coop = c.coop;
        p1->controller->kills = c.kills;
        EXPECT_EQ(print("(list (am_a_client) (cooperative) (time_for_next_level))"), c.want)
            << c.state << " " << c.coop << " " << c.kills;
    }
    config.kills_to_win = 3;
    config.state = 1;
    EXPECT_EQ(print("(time_for_next_level)"), "T");
    EXPECT_EQ(print("(set_net_min_players 261)"), "nil");
    // 261 is 256 + 5, and just the low 8 bits are kept.
    EXPECT_EQ(config.min_players, 5) << "8 bits";

    // Hosting under the game's name, which holds 49 characters.
    static std::string name = "Ferox Game";
    // The pointer belongs to the static string and is good until the name is next set.
    net_services.game_name = [] { return name.c_str(); };
    net_services.set_game_name = [](const char *n) { name = n; };
    static bool hosted = true;
    net_services.become_server = [](const char *n) {
        record(std::string("host ") + n);
        return hosted;
    };
    // Back to no network game; the last row left state 4 here.
    config.state = 0;
    EXPECT_EQ(print(("(set_game_name \"" + std::string(60, 'g') + "\")").c_str()), "nil");
    // Sixty letters went in and 49 came through: the built-in cuts the name before the hook sees
    // it.
    EXPECT_EQ(name, std::string(49, 'g'));
    run("(set_game_name \"Our game\")");
    EXPECT_EQ(print("(start_server)"), "T");
    hosted = false;
    EXPECT_EQ(print("(start_server)"), "nil");
    // Both attempts asked to host under the same name; just the hook's answer made one T and the
    // other nil.
    EXPECT_EQ(calls, (std::vector<std::string>{"host Our game", "host Our game"}));
    // A client does not open a server because the host's script says so.
    calls.clear();
    config.state = 2;
    std::string value;
    EXPECT_EQ(output_of("(start_server)", value), "start_server : refused on a network client\n");
    EXPECT_EQ(value, "nil");
    EXPECT_TRUE(calls.empty());
}

}  // namespace
