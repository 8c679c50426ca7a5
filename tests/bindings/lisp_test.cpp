// The Lisp-function built-ins: binding the current object, finding objects
// on the level, making objects, lights and types, and the information
// built-ins.

#include <filesystem>
#include <string>

#include "bindings/builtins.h"
#include "bindings/handles.h"
#include "bindings/services.h"
#include "bindings/world_fixture.h"
#include "world/chars.h"
#include "world/light.h"
#include "world/view.h"

using namespace ferox;

namespace {

// Every test starts from the same scene: a HERO player at x 160 and a GUY at x 100, both at y 100,
// with the GUY as the current object. The expected distances, areas and angles below are worked
// out from these positions, so moving either one changes results in several tests.
class BINDINGS_SUITE(LispBuiltins) : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // The service tables are globals that outlast a test. They are copied here, before a test
        // can put fakes in them, and TearDown writes the copies back so that the next test doesn't
        // call this one's lambdas.
        saved_shell = shell_services;
        saved_screens = screen_services;
        player = add_player(hero, 160, 100);
        me = add(guy, 100, 100);
        current_object = me;
        // Gives scripts a name for this object that still works inside with_object, where the
        // current object is a different one.
        bind("boss", me);
    }
    void TearDown() override {
        shell_services = saved_shell;
        screen_services = saved_screens;
        WorldTest::TearDown();
    }
    // Binds a script symbol to an object.
    static void bind(const char *name, game_object *o) { LSymbol::FindOrCreate(name)->SetValue(object_value(o)); }
    // Runs the script and turns the handle it returns back into a pointer, so results can be
    // compared with C++ objects. A nil result comes back as nullptr.
    static game_object *object_of(const char *text) {
        LObject *v = run(text);
        return arg_object_or_null(v, "test");
    }
    game_object *player = nullptr, *me = nullptr;
    ShellServices saved_shell;
    ScreenServices saved_screens;
};

TEST_F(BINDINGS_SUITE(LispBuiltins), MeAndWithObject) {
    EXPECT_EQ(object_of("(me)"), me);
    EXPECT_EQ(print("(with_object (first_focus) (x))"), "160");
    // set_x acts on the player, while the inner form reads x from boss, so the result is 100 and
    // not 7. The value of the innermost last form is passed out through both levels.
    EXPECT_EQ(print("(with_object (first_focus) (set_x 7) (with_object boss (x)))"), "100");
    EXPECT_EQ(player->x, 7);
    EXPECT_EQ(current_object, me) << "the current object comes back";
    EXPECT_EQ(break_of("(with_object nil (x))"), "with_object : expected an object, got nil\n");
    EXPECT_EQ(break_of("(with_object 3 (x))"), " : with_object expected an object\n");
}

TEST_F(BINDINGS_SUITE(LispBuiltins), WithObjectsWalksTheLinksAsTheyWere) {
    // Without links the form is not evaluated.
    EXPECT_EQ(print("(with_objects (setq touched 1))"), "nil");
    // A symbol that was never set prints as :UNDEFINED, which shows that the setq in the body did
    // not run.
    EXPECT_EQ(print("touched"), ":UNDEFINED");

    game_object *a = add(guy, 1, 0), *b = add(guy, 2, 0), *c = add(guy, 3, 0);
    me->add_object(a);
    me->add_object(b);
    me->add_object(c);
    // The body runs once for each link, in the order they were added, and the value of the last
    // run is returned: x is 1, 2, then 3.
    EXPECT_EQ(print("(with_objects (x))"), "3");
    // Each visit unlinks the first link of the boss: the walk still visits
    // all three, the links shrink under it.
    EXPECT_EQ(print("(setq seen nil) (with_objects (progn (setq seen (cons (x) seen))"
                    " (with_object boss (remove_object (get_object 0))))) seen"),
              "(3 2 1)");
    // cons puts each x in front of the list, so visits in the order 1, 2, 3 read back as (3 2 1).
    EXPECT_EQ(me->object_link_count, 0);
    EXPECT_EQ(current_object, me);
}

TEST_F(BINDINGS_SUITE(LispBuiltins), WithObj0AndActivated) {
    // Without a link the object counts as activated. Once there is a link, the answer follows the
    // aistate of link 0: nil at zero, T at 1.
    EXPECT_EQ(print("(activated)"), "T");
    EXPECT_EQ(break_of("(with_obj0 (x))"), "bad x for object\n");
    game_object *a = add(guy, 42, 0);
    me->add_object(a);
    EXPECT_EQ(print("(with_obj0 (x))"), "42");
    EXPECT_EQ(print("(activated)"), "nil");
    a->aistate = 1;
    EXPECT_EQ(print("(activated)"), "T");
}

TEST_F(BINDINGS_SUITE(LispBuiltins), GetObjectAndGetLightBounds) {
    game_object *a = add(guy, 1, 0), *b = add(guy, 2, 0);
    me->add_object(a);
    me->add_object(b);
    // Links are numbered from 0 in the order they were added, so with two links 1 is the last
    // valid index, and both 2 and -1 break.
    EXPECT_EQ(object_of("(get_object 1)"), b);
    EXPECT_EQ(break_of("(get_object 2)"), "bad x for object\n");
    EXPECT_EQ(break_of("(get_object -1)"), "bad x for object\n");
    light_source *l = add_light_source(0, 1, 2, 3, 30, 0, 0);
    me->add_light(l);
    EXPECT_EQ(print("(light_r2 (get_light 0))"), "30");
    EXPECT_EQ(break_of("(get_light 1)"), "bad x for light\n");
    EXPECT_EQ(break_of("(get_light -1)"), "bad x for light\n");
}

TEST_F(BINDINGS_SUITE(LispBuiltins), GoStateAndUserFun) {
    // guy_ai returns the state and its timer, so the value of go_state shows what the ai function
    // saw when it was called.
    run("(defun guy_ai () (list (aistate) (state_time))) (defun guy_user (a b) (+ a b))");
    int scripted = def_char("SCRIPTED", "(funs (ai_fun guy_ai) (user_fun guy_user)) (states \"art/sim.spe\" (stopped \"body\"))");
    current_object = add(scripted, 0, 0);
    // A timer that isn't zero beforehand makes the 0 in the result below meaningful: go_state sets
    // the new state and clears the timer before it runs the ai function.
    current_object->aistate_time = 9;
    EXPECT_EQ(print("(go_state 4)"), "(4 0)");
    EXPECT_EQ(print("(user_fun 1 (+ 1 1))"), "3");
    current_object = me;  // GUY has neither
    EXPECT_EQ(print("(user_fun 1 2)"), "nil");
    // A missing ai function breaks the script, while a missing user function just gives nil.
    EXPECT_EQ(break_of("(go_state 1)"),
              "hrump... call to go_state, and no ai function defined?\nAre you calling from move function (not mover)?\n");
}

TEST_F(BINDINGS_SUITE(LispBuiltins), FocusAndBg) {
    EXPECT_EQ(object_of("(first_focus)"), player);
    EXPECT_EQ(object_of("(bg)"), player);  // one player: that player
    // This player is 10 away from the current object and the first one is 60 away, so (bg) changes
    // its answer. The single-player check has to come before this line.
    game_object *second = add_player(hero, 90, 100);
    EXPECT_EQ(object_of("(next_focus (first_focus))"), second);
    // The walk over the players ends with nil after the last one; it does not start again at the
    // first.
    EXPECT_EQ(object_of("(next_focus (next_focus (first_focus)))"), nullptr);
    EXPECT_EQ(object_of("(next_focus (me))"), nullptr) << "not a player";
    EXPECT_EQ(object_of("(bg)"), second) << "several players: the nearest";
}

TEST_F(BINDINGS_SUITE(LispBuiltins), Finders) {
    // The player is a HERO too, so three candidates lie at distances 10, 60 and 200 from the
    // current object.
    game_object *near = add(hero, 110, 100), *far = add(hero, 300, 100);
    (void)far;
    activate_all();
    EXPECT_EQ(object_of("(find_closest HERO)"), near);
    EXPECT_EQ(object_of("(find_xclosest HERO)"), near);
    EXPECT_EQ(object_of("(find_closest GUY)"), nullptr) << "the current object is left out";
    // near is 10 away in x, so a range of 5 misses it and a range of 20 reaches it.
    EXPECT_EQ(object_of("(find_xrange HERO 5)"), nullptr);
    EXPECT_EQ(object_of("(find_xrange HERO 20)"), near);
    EXPECT_EQ(object_of("(find_object_in_area 105 80 115 100 (list HERO))"), near);
    // near stands inside this area, but the type list leaves it out.
    EXPECT_EQ(object_of("(find_object_in_area 105 80 115 100 (list GUY))"), nullptr);
    // Only the player is hostile to the current object: the nearer thing
    // is passed over.
    EXPECT_EQ(object_of("(find_object_in_area 105 80 170 100 (list HERO))"), near);
    // Widening the area to x 170 takes in both near at 110 and the player at 160, so the two
    // finders can give different answers for the same area.
    EXPECT_EQ(object_of("(find_hostile_object_in_area 105 80 170 100 (list HERO))"), player);
    game_object *above = add(hero, 100, 40);
    activate_all();
    // Angles as the level measures them, y growing downwards.
    EXPECT_EQ(object_of("(find_object_in_angle 200 300 (list HERO))"), above);
    EXPECT_EQ(object_of("(find_object_in_angle 300 20 (list HERO))"), near) << "the range wraps past 0";
    EXPECT_EQ(object_of("(find_object_in_angle 45 135 (list HERO))"), nullptr);
    // find_enemy finds nothing and does not even evaluate its argument.
    EXPECT_EQ(print("(find_enemy (setq evaluated 1))"), "nil");
    EXPECT_EQ(print("evaluated"), ":UNDEFINED");
}

TEST_F(BINDINGS_SUITE(LispBuiltins), ActionPlayer) {
    views[0]->y_suggestion = 1;
    EXPECT_EQ(object_of("(action_player 0 0)"), nullptr) << "nobody is nearer than 0";
    // The player is exactly 60 away in x and the limit itself is excluded: 61 finds the player, 60
    // does not.
    EXPECT_EQ(object_of("(action_player 61 10)"), player);
    EXPECT_EQ(object_of("(action_player 60 10)"), nullptr);
    views[0]->y_suggestion = 0;
    EXPECT_EQ(object_of("(action_player 61 10)"), nullptr) << "the player does not ask for action";
    views[0]->y_suggestion = 1;
    // Negative ranges: the pictures must overlap.
    EXPECT_EQ(object_of("(action_player -1 0)"), nullptr);
    // At x 105 the player's picture overlaps that of the object at x 100; at 160 it did not.
    player->x = 105;
    EXPECT_EQ(object_of("(action_player -1 0)"), player);
    player->hp = 0;
    EXPECT_EQ(object_of("(action_player -1 0)"), nullptr) << "the dead do not act";
}

TEST_F(BINDINGS_SUITE(LispBuiltins), MakingObjectsAndLights) {
    game_object *made = object_of("(add_object GUY 50 60)");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->x, 50);
    EXPECT_EQ(made->y, 60);
    EXPECT_EQ(made->aitype, 0);
    bool in_level = false;
    for (game_object *o = lev->first; o; o = o->next) in_level |= o == made;
    EXPECT_TRUE(in_level);
    // The optional fourth argument becomes the aitype; without it the aitype is 0, as checked
    // above.
    EXPECT_EQ(object_of("(add_object GUY 1 2 3)")->aitype, 3);
    game_object *after = object_of("(add_object_after HERO 5 5)");
    // The new object is linked directly behind the current object in the level's list.
    EXPECT_EQ(me->next, after);
    // Type numbers start at 0, so with two types defined only 0 and 1 are accepted.
    EXPECT_EQ(break_of("(add_object 9 0 0)"), "add_object : bad object type number 9 (2 types defined)\n");
    EXPECT_EQ(break_of("(add_object -1 0 0)"), "add_object : bad object type number -1 (2 types defined)\n");

    EXPECT_EQ(print("(setq l (add_light 3 10 20 5 50 1 2)) (list (light_x l) (light_y l) (light_r1 l) (light_r2 l)"
                    " (light_xshift l) (light_yshift l) (light_color l))"),
              "(10 20 5 50 1 2 0)");
    // The script's list has no light type in it, so the type is read from the C++ side. A new
    // light goes to the head of the list, which is why first_light_source is the one just made.
    EXPECT_EQ(first_light_source->type, 3);
    EXPECT_EQ(print("(setq l (add_light 0 1 2 3 40 0 0 4)) (light_color l)"), "4");
    // The fourth argument, 40, comes back as light_yshift: for a line light that field holds the y
    // of the end point.
    EXPECT_EQ(print("(setq l (add_line_light 1 2 30 40 5 60)) (list (light_x l) (light_yshift l))"), "(1 40)");
    EXPECT_EQ(first_light_source->type, 10);
}

TEST_F(BINDINGS_SUITE(LispBuiltins), DefChar) {
    // A new type takes the next free number, which is the count before the call. The same number
    // is returned and stored in the symbol BLOB.
    const int before = total_objects;
    EXPECT_EQ(print("(def_char BLOB (states \"art/sim.spe\" (stopped \"shot\")))"), std::to_string(before));
    EXPECT_EQ(total_objects, before + 1);
    EXPECT_EQ(print("BLOB"), std::to_string(before));
    EXPECT_EQ(object_names.back(), "BLOB");
    EXPECT_EQ(print("(with_object (add_object BLOB 0 0) (picture_width))"), "4");
    EXPECT_EQ(break_of("(def_char \"BLOB\" (states \"art/sim.spe\" (stopped \"shot\")))"),
              "expecting first arg to def-character to be a symbol!\n");
}

TEST_F(BINDINGS_SUITE(LispBuiltins), BmoveSeeDistAndNames) {
    me->xvel = 4;
    EXPECT_EQ(print("(bmove)"), "T");
    me->x = 20;  // next to the left wall
    me->xvel = -20;
    EXPECT_EQ(print("(bmove)"), "nil");
    // From x 100 a step of 50 would end at 150, beyond this object at 140. bmove then returns the
    // object in the way, where it gave nil for the level wall and T for a free move.
    game_object *wall = add(hero, 140, 100);
    me->x = 100;
    me->xvel = 50;
    activate_all();
    EXPECT_EQ(object_of("(bmove)"), wall);

    // With nothing in the way, see_dist returns the target point itself.
    EXPECT_EQ(print("(see_dist 100 100 120 100)"), "(120 100)");
    LObject *seen = run("(see_dist 100 100 100 -100)");
    EXPECT_EQ(lnumber_value(lcar(seen)), 100);
    EXPECT_GT(lnumber_value(lcar(lcdr(seen))), 0) << "the border stops the line";

    EXPECT_EQ(print("(name)"), "\"GUY\"");
    EXPECT_EQ(print("(level_name)"), "\"levels/fixture.spe\"");
    EXPECT_EQ(print("(platform)"), "WIN32");
}

TEST_F(BINDINGS_SUITE(LispBuiltins), TimeKeepsTheCallersTemporaries) {
    EXPECT_EQ(print("(setq n 0) (time 3 (setq n (+ n 1))) n"), "3");
    // Temporaries made before the call and used after it survive.
    EXPECT_EQ(print("(let ((a (list 1 2))) (time 2 (list 3 4)) (list a (list 5 6)))"), "((1 2) (5 6))");
    LObject *t = run("(time 1 nil)");
    ASSERT_NE(t, nullptr);
    // The measured time differs from run to run, so only the kind of the value can be checked.
    EXPECT_EQ(t->tag, LType::FixedPoint);
}

TEST_F(BINDINGS_SUITE(LispBuiltins), TextBuiltins) {
    // seq includes both ends, counts down when the first number is the larger, and pads to four
    // digits. The four backslashes in the source reach convert_slashes as a single one, after C++
    // and then Lisp have each halved them.
    const struct {
        const char *expr, *printed;
    } cases[] = {
        {"(seq \"shot\" 3 1)", "(\"shot0003.pcx\" \"shot0002.pcx\" \"shot0001.pcx\")"},
        {"(seq \"shot\" 1 1)", "(\"shot0001.pcx\")"},
        {"(seq \"a/b\" 9 10)", "(\"a/b0009.pcx\" \"a/b0010.pcx\")"},
        {"(convert_slashes \"a/b\\\\c/d\" \".\")", "\"a.b.c.d\""},
        {"(convert_slashes \"a/b\" \"\")", "\"a/b\""},
    };
    for (const auto &c : cases) EXPECT_EQ(print(c.expr), c.printed) << c.expr;
}

TEST_F(BINDINGS_SUITE(LispBuiltins), MkptrGivesOnlyLiveThings) {
    char text[64];
    std::snprintf(text, sizeof text, "(mkptr \"%llx\")", static_cast<unsigned long long>(object_handle(player)));
    EXPECT_EQ(object_of(text), player);
    light_source *l = add_light_source(0, 1, 2, 3, 30, 0, 0);
    std::snprintf(text, sizeof text, "(light_r2 (mkptr \"%llx\"))", static_cast<unsigned long long>(light_handle(l)));
    EXPECT_EQ(print(text), "30");
    std::snprintf(text, sizeof text, "(mkptr \"%llx\")", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(me)));
    EXPECT_EQ(print(text), "nil") << "an address is not a handle";
    EXPECT_EQ(print("(mkptr \"12345678\")"), "nil");
    EXPECT_EQ(print("(mkptr \"zz\")"), "nil");
    game_object *gone = add(guy, 0, 0);
    // The handle is written out while the object still exists; the same text must give nil after
    // the deletion.
    std::snprintf(text, sizeof text, "(mkptr \"%llx\")", static_cast<unsigned long long>(object_handle(gone)));
    lev->delete_object(gone);
    EXPECT_EQ(print(text), "nil");
}

TEST_F(BINDINGS_SUITE(LispBuiltins), SystemRunsNothing) {
    // The command would create this file if it ran, so its absence shows that nothing was
    // executed.
    const std::filesystem::path marker = work / "ran";
    std::string text = "(system \"touch " + marker.string() + "\")";
    std::string out = stdout_of([&] { EXPECT_EQ(run(text.c_str()), nullptr); });
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_NE(out.find("was not run"), std::string::npos) << out;
}

TEST_F(BINDINGS_SUITE(LispBuiltins), FilesAndDirectories) {
    // get_cwd returns at most 99 characters, so the expected path is cut to the same length.
    EXPECT_EQ(print("(get_cwd)"), "\"" + work.string().substr(0, 99) + "\"");
    data_test::spit(work / "listing/a.txt", "a");
    data_test::spit(work / "listing/b.txt", "b");
    std::filesystem::create_directories(work / "listing/sub");
    std::string listing = print("(get_directory \"listing\")");
    EXPECT_NE(listing.find("\"a.txt\""), std::string::npos) << listing;
    EXPECT_NE(listing.find("\"b.txt\""), std::string::npos) << listing;
    EXPECT_NE(listing.find("\"sub\")"), std::string::npos) << listing;
    // The two elements are a list of files and a list of directories, so the length stays 2
    // however many entries there are.
    EXPECT_EQ(print("(length (get_directory \"listing\"))"), "2");
}

TEST_F(BINDINGS_SUITE(LispBuiltins), PlayerName) {
    std::snprintf(views[0]->name, sizeof views[0]->name, "%s", "Ann");
    EXPECT_EQ(print("(with_object (first_focus) (player_name))"), "\"Ann\"");
    EXPECT_EQ(break_of("(player_name)"), "object is not a player, cannot return name");
}

// What the layers above answer: with the entry empty the built-in says it
// is not available; with a fake, what the fake gives.
TEST_F(BINDINGS_SUITE(LispBuiltins), BuiltinsAnsweredAbove) {
    const char *calls[] = {"(argv 0)", "(mouse_stat)", "(mouse_to_game 1 2)", "(game_to_mouse 1 2)",
                           "(show_kills)", "(last_savegame_name)", "(next_savegame_name)"};
    for (const char *call : calls) {
        // Takes the built-in's name out of the call: for "(argv 0)" it skips the parenthesis and
        // stops at the space, which leaves "argv".
        std::string name = std::string(call + 1, std::strcspn(call + 1, " )"));
        EXPECT_EQ(break_of(call), name + ": not available yet\n") << call;
    }

    shell_services.argc = [] { return 2; };
    shell_services.argv = [](int i) -> const char * { return i == 0 ? "ferox" : i == 1 ? "-lisp" : nullptr; };
    EXPECT_EQ(print("(argv 1)"), "\"-lisp\"");
    EXPECT_EQ(break_of("(argv 2)"), "argv : 2 is not an argument number (there are 2)\n");
    EXPECT_EQ(break_of("(argv -1)"), "argv : -1 is not an argument number (there are 2)\n");

    shell_services.replay_pointer = [](int32_t &x, int32_t &y, int32_t &b) {
        x = 10;
        y = 20;
        b = 5;
    };
    // The buttons value 5 is binary 101, and its three bits are returned as separate numbers: 1 0
    // 1.
    EXPECT_EQ(print("(mouse_stat)"), "(10 20 1 0 1)");
    shell_services.mouse_to_game = [](int x, int y, int &wx, int &wy) {
        wx = x + 100;
        wy = y + 200;
    };
    EXPECT_EQ(print("(mouse_to_game 1 2)"), "(101 202)");
    // The fakes capture nothing, so whatever they record has to go into static variables.
    static view *seen_view;
    shell_services.game_to_mouse = [](int x, int y, view *v, int &sx, int &sy) {
        seen_view = v;
        sx = x - 1;
        sy = y - 2;
    };
    // game_to_mouse takes no view from the script; it passes on current_view, so that must be set
    // before the call.
    current_view = views[0];
    EXPECT_EQ(print("(game_to_mouse 5 5)"), "(4 3)");
    EXPECT_EQ(seen_view, views[0]);

    static std::string title;
    static int forgotten;
    // The picker's title comes from the script symbol LOAD, so it has to have a value before
    // next_savegame_name runs.
    run("(setq LOAD \"Load a game\")");
    screen_services.pick_save_slot = [](const char *t) {
        title = t;
        return 7;
    };
    shell_services.forget_held_keys = [] { forgotten++; };
    // The slot number the picker returns, 7, is padded to four digits to form the file name.
    EXPECT_EQ(print("(next_savegame_name)"), "\"save0007.pcx\"");
    EXPECT_EQ(title, "Load a game");
    EXPECT_EQ(forgotten, 1);
    screen_services.last_savegame_name = [] { return "save0003.spe"; };
    EXPECT_EQ(print("(last_savegame_name)"), "\"save0003.spe\"");
    static int shown;
    shell_services.show_kills = [] { shown++; };
    EXPECT_EQ(print("(show_kills)"), "nil");
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(print("(get_main_font)"), "nil") << "no window manager";
}

}  // namespace
