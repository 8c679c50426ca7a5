// The built-ins that read and change the current object, move it, link it
// and shape lights: each expression runs through the interpreter on a
// small level, and the object is checked afterwards.

#include <functional>
#include <string>

#include "bindings/handles.h"
#include "bindings/world_fixture.h"
#include "platform/settings.h"
#include "world/chars.h"
#include "world/light.h"
#include "world/view.h"

using namespace ferox;

namespace {

// Every test starts with a player of type hero at (160, 100), which is 60 pixels to the right of
// the objects that fresh() makes. The distances and directions expected further down rest on these
// two positions.
class BINDINGS_SUITE(ObjectBuiltins) : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        player = add_player(hero, 160, 100);
    }
    // A fresh current object of type GUY at (100, 100).
    game_object *fresh() {
        // The object becomes the current one because the built-ins act on current_object and take
        // no object argument for it. An earlier fresh object is not removed, so a test that calls
        // this twice has both in its level.
        game_object *o = add(guy, 100, 100);
        current_object = o;
        return o;
    }
    game_object *player = nullptr;
};

using Read = std::function<int64_t(game_object *)>;

// One row of the accessor table. The fields are filled by position, so a row that needs a
// preparation but no reader still has to write nullptr and a value in between.
struct Case {
    const char *expr;
    const char *printed;
    // When this is empty the loop leaves value unread and compares the printed answer alone.
    Read read;          // what to look at afterwards (may be empty)
    int64_t value = 0;  // what it must be
    // Runs on the fresh object before the expression, to set fields directly or to bring it into
    // another state.
    std::function<void(game_object *)> before = nullptr;
};

// Each row gets its own object, so a row cannot lean on what another row left in it. Where a row
// holds several expressions, the printed text is that of the last one, which is how a setter and
// its getter are checked together.
TEST_F(BINDINGS_SUITE(ObjectBuiltins), AccessorsGiveAndSetWhatTheyName) {
    auto X = [](game_object *o) -> int64_t { return o->x; };
    // Several rows feed values too wide for the field and expect the low bits back. For the 8-bit
    // fractions 258 gives 258 - 256 = 2, 300 gives 44 and -1 gives 255; the 16-bit hp turns 65537
    // into 1. Two rows pack a pair of fields into one number: 7000 is aistate 7 with a state time
    // of 0, and 302 is state 3 with frame 2.
    const Case cases[] = {
        {"(x)", "100", X, 100},
        {"(y)", "100", nullptr},
        {"(set_x 55)", "T", X, 55},
        {"(set_y -7)", "T", [](game_object *o) -> int64_t { return o->y; }, -7},
        {"(set_last_x 3)", "T", [](game_object *o) -> int64_t { return o->last_x; }, 3},
        {"(set_last_y 4)", "T", [](game_object *o) -> int64_t { return o->last_y; }, 4},
        {"(set_xvel 9) (xvel)", "9", [](game_object *o) -> int64_t { return o->xvel; }, 9},
        {"(set_yvel -2) (yvel)", "-2", [](game_object *o) -> int64_t { return o->yvel; }, -2},
        {"(set_xacel 3)", "T", [](game_object *o) -> int64_t { return o->xacel; }, 3},
        {"(set_xacel -3) (xacel)", "-3", nullptr},
        {"(set_yacel 5) (yacel)", "5", nullptr},
        {"(set_fx 258)", "nil", [](game_object *o) -> int64_t { return o->fx; }, 2},
        {"(set_fx 258) (fx)", "2", nullptr},
        {"(set_fy 511) (fy)", "255", nullptr},
        {"(set_fxvel 1)", "nil", [](game_object *o) -> int64_t { return o->fxvel; }, 1},
        {"(set_fxvel 1) (fxvel)", "1", nullptr},
        {"(set_fyvel 300) (fyvel)", "44", nullptr},
        {"(set_fxacel 7) (fxacel)", "7", nullptr},
        {"(set_fyacel -1) (fyacel)", "255", nullptr},
        {"(set_hp 65537)", "nil", [](game_object *o) -> int64_t { return o->hp; }, 1},
        {"(hp)", "30", nullptr},
        {"(set_aitype 4)", "T", [](game_object *o) -> int64_t { return o->aitype; }, 4},
        {"(set_aitype 4) (aitype)", "4", nullptr},
        // The state time goes back to 0 also when the state stays.
        {"(set_aistate 7)", "1", [](game_object *o) -> int64_t { return o->aistate * 1000 + o->aistate_time; }, 7000,
         [](game_object *o) { o->aistate_time = 5; }},
        {"(set_aistate 0)", "1", [](game_object *o) -> int64_t { return o->aistate_time; }, 0,
         [](game_object *o) { o->aistate_time = 5; }},
        {"(state_time)", "5", nullptr, 0, [](game_object *o) { o->aistate_time = 5; }},
        {"(aistate)", "3", nullptr, 0, [](game_object *o) { o->aistate = 3; }},
        {"(set_direction -1)", "0", [](game_object *o) -> int64_t { return o->direction; }, -1},
        {"(direction)", "1", nullptr},
        {"(set_direction -1) (facing)", "-1", nullptr},
        {"(set_direction 0) (facing)", "-1", nullptr},
        {"(facing)", "1", nullptr},
        {"(set_fade_dir 2)", "T", [](game_object *o) -> int64_t { return o->fade_dir; }, 2},
        {"(set_fade_dir -1) (fade_dir)", "-1", nullptr},
        {"(set_fade_count 9)", "T", [](game_object *o) -> int64_t { return o->fade_count; }, 9},
        {"(set_fade_count 9) (fade_count)", "9", nullptr},
        {"(gravity)", "T", nullptr},
        {"(set_gravity 0)", "T", [](game_object *o) -> int64_t { return o->gravity_on; }, 0},
        {"(set_gravity 0) (gravity)", "nil", nullptr},
        {"(targetable)", "T", nullptr},
        {"(set_targetable nil)", "nil", [](game_object *o) -> int64_t { return o->targetable; }, 0},
        {"(set_targetable nil) (set_targetable 5) (targetable)", "T",
         [](game_object *o) -> int64_t { return o->targetable; }, 1},
        {"(state)", "2", nullptr},
        {"(set_state running)", "T", [](game_object *o) -> int64_t { return o->state; }, 10},
        // A state the type lacks leaves it stopped.
        {"(set_state flinch_down)", "nil", [](game_object *o) -> int64_t { return o->state; }, 2,
         [](game_object *o) { o->set_state(running); }},
        {"(set_state running) (set_current_frame 2)", "0", [](game_object *o) -> int64_t { return o->cur_frame; }, 2},
        {"(set_state running) (set_current_frame 2) (current_frame)", "2", nullptr},
        {"(jump_state start_run_jump)", "nil",
         [](game_object *o) -> int64_t { return o->state * 100 + o->cur_frame; }, 302,
         [](game_object *o) {
             // The order matters: the frame is set after the state, so that frame 2 is what the
             // jump finds. The expected 302 shows that jump_state changes the state but keeps the
             // frame.
             o->set_state(running);
             o->cur_frame = 2;
         }},
        {"(otype)", "0", nullptr},
        {"(set_otype HERO)", "nil", [](game_object *o) -> int64_t { return o->otype; }, 1},
        {"(total_frames)", "1", nullptr},
        {"(set_state running) (total_frames)", "3", nullptr},
        {"(sequence_length start_run_jump)", "5", nullptr},
        {"(picture_width)", "10", nullptr},
        {"(picture_height)", "20", nullptr},
        {"(isa_player)", "nil", nullptr},
        {"(with_object (first_focus) (isa_player))", "T", nullptr},
        {"(morphing)", "nil", nullptr},
        // Nothing to show (no morph images): no morph is left over for a
        // draw to end, so the answer cannot depend on what was drawn.
        {"(morph_into HERO -1 4) (morphing)", "nil", nullptr},
        {"(next_picture)", "nil", nullptr},
        {"(set_state running) (next_picture)", "T", [](game_object *o) -> int64_t { return o->cur_frame; }, 1},
        {"(add_hp 5)", "0", [](game_object *o) -> int64_t { return o->hp; }, 35},
        {"(get_ability run_top_speed)", "7", nullptr},
        {"(get_ability start_hp)", "30", nullptr},
        {"(get_ability jump_yvel)", "-16", nullptr},  // the default
        // The front of the level's list is drawn last, on top of the rest.
        {"(raise)", "0", [](game_object *o) -> int64_t { return o->next == nullptr; }, 1},
        {"(lower) (raise)", "0", [](game_object *o) -> int64_t { return o->next == nullptr; }, 1},
        {"(lower)", "0", [](game_object *o) -> int64_t { return current_level->first == o; }, 1},
        {"(raise) (lower)", "0", [](game_object *o) -> int64_t { return current_level->first == o; }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expr);
        game_object *o = fresh();
        // An empty std::function throws when it is called, hence the test here and the one on read
        // below.
        if (c.before) c.before(o);
        EXPECT_EQ(print(c.expr), c.printed);
        if (c.read) {
            EXPECT_EQ(c.read(o), c.value);
        }
        // The global is cleared before the object goes, so it does not point at a deleted object.
        // Deleting the object also keeps the level's list the same for every row, which matters to
        // the raise and lower rows that look at its two ends.
        current_object = nullptr;
        lev->delete_object(o);
    }
}

// The flag rows fit one bit for each side: 1 left, 2 right, 4 up and 8 down. A mixed value counts
// as blocked when it holds the bit asked for, so 3 blocks the right, while 11 = 8 + 2 + 1 has no 4
// and does not block upwards.
TEST_F(BINDINGS_SUITE(ObjectBuiltins), BlockedFlagsAndTryMove) {
    const struct {
        const char *expr, *printed;
    } flags[] = {
        {"(blocked_left 1)", "T"}, {"(blocked_left 2)", "nil"}, {"(blocked_right 3)", "T"},
        {"(blocked_up 4)", "T"},   {"(blocked_up 11)", "nil"},  {"(blocked_down 8)", "T"},
        {"(blocked_down 7)", "nil"},
    };
    fresh();
    for (const auto &f : flags) EXPECT_EQ(print(f.expr), f.printed) << f.expr;

    // The moves start from a new object at (100, 100), so the positions below can be given as
    // plain numbers.
    game_object *o = fresh();
    EXPECT_EQ(print("(try_move 5 0)"), "T");
    EXPECT_EQ(o->x, 105);
    // The top border stops it: the amount is shortened.
    EXPECT_EQ(print("(try_move 0 -1000)"), "nil");
    // The two bounds tell a shortened move from the other outcomes: a refused move would leave y
    // at 100, and an unchecked one would put it at -900.
    EXPECT_GT(o->y, 15);
    EXPECT_LT(o->y, 100);
    const int32_t stopped_at = o->y;
    // The second try has to start from the same height as the first, otherwise equal end positions
    // would prove nothing about the third argument.
    o->y = 100;
    EXPECT_EQ(print("(try_move 0 -1000 T)"), "nil");
    EXPECT_EQ(o->y, stopped_at) << "a third argument of T is the same as none";

    // The first line runs level through open space; the second ends at y = -50, above the top of
    // the level, and is reported as blocked.
    EXPECT_EQ(print("(can_see 100 100 120 100 nil)"), "T");
    EXPECT_EQ(print("(can_see 100 100 100 -50 nil)"), "nil");
}

// With the object at x = 100 and the player at 160, the distance is 60 and toward is 1, meaning to
// the right. The distance carries no sign; the side shows only in toward and away, which are each
// other's negative.
TEST_F(BINDINGS_SUITE(ObjectBuiltins), TheAttacker) {
    game_object *o = fresh();
    const struct {
        const char *expr, *printed;
    } cases[] = {
        {"(distx)", "60"}, {"(disty)", "0"}, {"(toward)", "1"},      {"(away)", "-1"},
        {"(bg_x)", "160"}, {"(bg_y)", "100"}, {"(bg_state)", "2"},   {"(touching_bg)", "nil"},
    };
    for (const auto &c : cases) EXPECT_EQ(print(c.expr), c.printed) << c.expr;
    // Now the player is on the left: 200 - 160 gives 40, and both directions change sign.
    o->x = 200;
    EXPECT_EQ(print("(toward)"), "-1");
    EXPECT_EQ(print("(away)"), "1");
    EXPECT_EQ(print("(distx)"), "40");
    // Five pixels from the player the pictures overlap, since the object's own is 10 wide.
    o->x = 165;
    EXPECT_EQ(print("(touching_bg)"), "T");

    // A level without a player object gives neutral answers.
    views[0]->focus = nullptr;
    // The player object itself stays in the level at (160, 100). The zeros below therefore show
    // that it is found through its view and not by its type or place.
    player->controller = nullptr;
    const struct {
        const char *expr, *printed;
    } neutral[] = {
        {"(distx)", "0"}, {"(disty)", "0"}, {"(toward)", "0"}, {"(away)", "0"},
        {"(bg_x)", "0"},  {"(bg_state)", "0"}, {"(touching_bg)", "nil"}, {"(bg)", "nil"},
    };
    for (const auto &c : neutral) EXPECT_EQ(print(c.expr), c.printed) << c.expr;
}

// Reaching the object of type 61 as the player of type 56 allows the quick
// save, outside network games.
TEST_F(BINDINGS_SUITE(ObjectBuiltins), TouchingTheSavePointAllowsTheQuickSave) {
    // Type numbers are handed out in order, so the gap up to 61 is filled with simple types named
    // after their numbers. With two types already defined, the loop makes T2 to T61.
    for (int n = total_objects; n < 62; n++) def_char("T" + std::to_string(n), "(states \"art/sim.spe\" (stopped \"body\"))");
    game_object *saver = add_player(56, 300, 100);
    views[0]->focus = nullptr;  // only the new player counts
    // With the view's focus and this link both cleared, the fixture's player no longer competes
    // with the new one in the lookup.
    player->controller = nullptr;
    current_object = add(61, 302, 100);
    // The hook is shared by the whole program, so it is kept here and put back at the end. The
    // checks in between are EXPECT and not ASSERT, so a failing one still lets the test reach that
    // line.
    auto saved_net = view_services.net_game_active;

    view_services.net_game_active = [] { return true; };
    // Cleared before each step, so that a true value afterwards can only come from the built-in
    // just run.
    settings.quick_save_allowed = false;
    // The touch is still reported during a network game; only its effect on the quick save is held
    // back.
    EXPECT_EQ(print("(touching_bg)"), "T");
    EXPECT_FALSE(settings.quick_save_allowed);

    // Without a hook the game counts as not networked, and the same touch now sets the flag.
    view_services.net_game_active = nullptr;
    EXPECT_EQ(print("(touching_bg)"), "T");
    EXPECT_TRUE(settings.quick_save_allowed);

    settings.quick_save_allowed = false;
    saver->x = 400;  // apart
    EXPECT_EQ(print("(touching_bg)"), "nil");
    EXPECT_FALSE(settings.quick_save_allowed);
    view_services.net_game_active = saved_net;
}

TEST_F(BINDINGS_SUITE(ObjectBuiltins), AnglesAndCourses) {
    game_object *o = fresh();
    // From the middle of one picture to the middle of the other: both are
    // 20 high, so the half heights cancel out only when both are counted.
    player->x = 100;
    player->y = 40;
    // Since y grows downwards, the first argument is the object's height minus the target's: 100 -
    // 40 = 60, a target straight above.
    EXPECT_EQ(print("(site_angle (first_focus))"), std::to_string(lisp_atan2(60, 0)));
    player->x = 40;
    player->y = 100;
    EXPECT_EQ(print("(site_angle (first_focus))"), std::to_string(lisp_atan2(0, -60)));
    // A picture 30 high: its middle lies 15 above its foot.
    int tall = def_char("TALL", "(states \"art/sim.spe\" (stopped \"tall\"))");
    // The global symbol gives the expression a name for the object. The tall picture's middle is
    // at 75 - 15 = 60 and the current object's at 100 - 10 = 90, so the rise is 30, as is the run
    // of 130 - 100. Using the feet alone would give a rise of 25.
    LSymbol::FindOrCreate("tall")->SetValue(object_value(add(tall, 130, 75)));
    EXPECT_EQ(print("(site_angle tall)"), std::to_string(lisp_atan2(30, 30)));

    // Speed 2 at 45 degrees: cos and sin are 46341/65536 in 16.16.
    EXPECT_EQ(print("(set_course 45 2)"), "nil");
    // Twice 46341 is 92682, which is 362 whole 256ths. That splits into 1 * 256 + 106, the
    // velocity and its 8-bit fraction.
    EXPECT_EQ(o->xvel, 1);
    EXPECT_EQ(o->fxvel, 106);
    // Upwards is negative, and the fraction stays positive: -362 is -2 * 256 + 150. Reading yvel
    // alone would thus overstate the speed.
    EXPECT_EQ(o->yvel, -2);
    EXPECT_EQ(o->fyvel, 150);
    print("(set_course 90 3)");
    EXPECT_EQ(o->xvel, 0);
    EXPECT_EQ(o->yvel, -3);

    // Five frames from 300 round to 60: an angle of 0 becomes 18, frame 3.
    o->set_state(start_run_jump);
    EXPECT_EQ(print("(set_frame_angle 300 60 0)"), "T");
    // The range passes through 0, so the angle is measured from its start: 18 lies 78 degrees past
    // 300, and 78 * 5 / 120 rounds down to 3.
    EXPECT_EQ(o->cur_frame, 3);
    // Facing left mirrors the choice: among frames 0 to 4, frame 3 becomes frame 1.
    o->direction = -1;
    EXPECT_EQ(print("(set_frame_angle 300 60 0)"), "T");
    EXPECT_EQ(o->cur_frame, 1);
    // Facing right again, because the remaining angles are worked out for that direction.
    o->direction = 1;
    EXPECT_EQ(print("(set_frame_angle -60 60 -45)"), "T");  // 300 .. 60 again; 315 + 18 is 333
    EXPECT_EQ(o->cur_frame, 1);
    EXPECT_EQ(print("(set_frame_angle 0 99 45)"), "T");
    // This is 63 * 5 / 100, so frame 3.
    EXPECT_EQ(o->cur_frame, (45 + 18) * 5 / 100);
    // A frame that differs from the first one, so that a reset to 0 would show up as well as a
    // newly chosen frame.
    o->cur_frame = 4;
    EXPECT_EQ(print("(set_frame_angle 10 20 100)"), "nil");
    EXPECT_EQ(o->cur_frame, 4) << "outside the range nothing changes";
}

TEST_F(BINDINGS_SUITE(ObjectBuiltins), LinksTintsAndTeams) {
    game_object *o = fresh();
    game_object *other = add(guy, 50, 50);
    current_object = other;
    LObject *h = object_value(other);
    LSymbol::FindOrCreate("other")->SetValue(h);
    // The links, tint and team below belong to the current object, so it must be this one and not
    // the object being linked.
    current_object = o;
    EXPECT_EQ(print("(total_objects)"), "0");
    EXPECT_EQ(print("(link_object other)"), "T");
    EXPECT_EQ(print("(total_objects)"), "1");
    EXPECT_EQ(print("(has_object other)"), "T");
    EXPECT_EQ(print("(has_object (first_focus))"), "nil");
    // The colour goes to the object and on to what is linked to it, so both are checked here and
    // again for the team.
    EXPECT_EQ(print("(set_object_tint 3)"), "nil");
    EXPECT_EQ(o->tint, 3);
    EXPECT_EQ(other->tint, 3);
    EXPECT_EQ(print("(set_object_team 2) (get_object_team)"), "2");
    EXPECT_EQ(other->team, 2);
    EXPECT_EQ(print("(get_object_tint)"), "3");
    EXPECT_EQ(print("(remove_object other) (total_objects)"), "0");
    // With a view, the view's colours are set and read.
    EXPECT_EQ(print("(with_object (first_focus) (set_object_team 5) (get_object_team))"), "5");
    EXPECT_EQ(views[0]->team, 5);

    // A 256th link is refused instead of wrapping the 8-bit count.
    stdout_of([&] {
        // The list is empty again at this point, so 255 links fit and the last 45 are turned down.
        // A wrapped count would read 300 - 256 = 44. What the refusals print is captured and
        // dropped.
        for (int i = 0; i < 300; i++) o->add_object(add(guy, 10 + i, 50));
    });
    EXPECT_EQ(print("(total_objects)"), "255");
}

TEST_F(BINDINGS_SUITE(ObjectBuiltins), Lights) {
    fresh();
    // All rows below share this one light and run in order, so each starts from what the rows
    // before it left. The 5 and 50 are its two radii.
    run("(setq l (add_light 0 10 20 5 50 0 0))");
    // Bad values are treated in two ways. A bad radius leaves the old one: r1 refuses 0 and stays
    // 5, and r2 refuses 8 while r1 is 8 and stays 50. Colour and intensity are limited to their
    // range instead, so 12 becomes 8, 99 becomes 63 and negative values become 0.
    const struct {
        const char *expr, *printed;
    } cases[] = {
        {"(light_r1 l)", "5"},
        {"(set_light_r1 l 0) (light_r1 l)", "5"},
        {"(set_light_r1 l 8) (light_r1 l)", "8"},
        {"(set_light_r2 l 8) (light_r2 l)", "50"},
        {"(set_light_r2 l 60) (light_r2 l)", "60"},
        {"(set_light_color l 12) (light_color l)", "8"},
        {"(set_light_color l -3) (light_color l)", "0"},
        {"(set_light_intensity l 99) (light_intensity l)", "63"},
        {"(set_light_intensity l -1) (light_intensity l)", "0"},
        {"(set_light_x l 7) (light_x l)", "7"},
        {"(set_light_y l 8) (light_y l)", "8"},
        {"(set_light_xshift l 1) (light_xshift l)", "1"},
        {"(set_light_yshift l 2) (light_yshift l)", "2"},
        {"(set_light_line l 1 2 3 4)", "T"},
        {"(list (light_x l) (light_y l) (light_xshift l) (light_yshift l))", "(1 2 3 4)"},
        {"(set_light_detail 2)", "T"},
        {"(light_detail)", "2"},
        {"(ambient_ramp 5)", "nil"},
        {"(link_light l) (total_lights)", "1"},
        {"(remove_light l) (total_lights)", "0"},
    };
    for (const auto &c : cases) EXPECT_EQ(print(c.expr), c.printed) << c.expr;
    EXPECT_EQ(ambient_ramp, 5);
    // Both of these are globals that outlive the test, so they are put back to 0 for the tests
    // that follow.
    ambient_ramp = 0;
    light_detail = 0;

    // A refused radius still recomputes the lit box.
    light_source *l = arg_light(LSymbol::FindOrCreate("l")->GetValue(), "test");
    l->type = 0;
    // Writing x directly leaves the lit box at the old place until a setter recomputes it. The
    // rows above left r2 at 60 and xshift at 3, so the left edge must move to 500 - (60 >> 3) =
    // 493.
    l->x = 500;
    EXPECT_EQ(print("(set_light_r2 l 1)"), "T");
    EXPECT_EQ(l->x1, 500 - (l->r2 >> l->xshift));
    l->x = 600;
    // The same check for the inner radius, from a new x, since the box is already right for 500.
    EXPECT_EQ(print("(set_light_r1 l -4)"), "T");
    EXPECT_EQ(l->x1, 600 - (l->r2 >> l->xshift));

    EXPECT_EQ(print("(link_light l) (delete_light l)"), "nil");
    EXPECT_EQ(current_object->light_link_count, 0) << "the level unlinks a deleted light";
    // The symbol still holds its handle after the light is gone. Using it must end in a break with
    // this message and not in a read of the deleted light.
    EXPECT_EQ(break_of("(light_x l)"), "light_x : the light no longer exists\n");
}

TEST_F(BINDINGS_SUITE(ObjectBuiltins), AmbientLightNeedsAView) {
    fresh();
    EXPECT_EQ(print("(set_ambient_light (first_focus) 40) (ambient_light (first_focus))"), "40");
    // Values outside the range are ignored and 40 stays, unlike set_light_intensity, which limits
    // them to the nearest end.
    EXPECT_EQ(print("(set_ambient_light (first_focus) 64) (ambient_light (first_focus))"), "40");
    EXPECT_EQ(print("(set_ambient_light (first_focus) -1) (ambient_light (first_focus))"), "40");
    std::string printed;
    // The current object is no view's focus. The empty result means that no break happens: the
    // built-in only prints its message and the script goes on.
    EXPECT_EQ(break_of("(set_ambient_light (me) 4)", printed), "");
    EXPECT_EQ(printed, "set_ambient_light : object does not have a view\n");
    EXPECT_EQ(break_of("(ambient_light (me))", printed), "");
    EXPECT_EQ(printed, "ambient_light : object does not have a view\n");

}

TEST_F(BINDINGS_SUITE(ObjectBuiltins), DamageReachesTheTarget) {
    fresh();
    game_object *target = add(guy, 120, 100);
    LSymbol::FindOrCreate("target")->SetValue(object_value(target));
    EXPECT_EQ(print("(do_damage 5 target)"), "nil");
    EXPECT_EQ(target->hp, 25);
    EXPECT_EQ(print("(do_damage 5 target 4)"), "nil");  // a lone push reads no more
    EXPECT_EQ(target->hp, 20);
    // This one damages the current object itself: 30 - 3 = 27, the value the blasts below start
    // from.
    EXPECT_EQ(print("(damage_fun 3 nil 0 0 0 0)"), "nil");
    EXPECT_EQ(current_object->hp, 27);

    // A blast at the target of radius 50 and damage 10 takes its full
    // damage there, less farther out; the excluded object takes none.
    activate_all();
    EXPECT_EQ(print("(hurt_radius 120 100 50 10 (me) 0)"), "nil");
    // The target stands at the centre and loses the full 10 of its 20, while the current object is
    // the excluded one and keeps its 27.
    EXPECT_EQ(target->hp, 10);
    EXPECT_EQ(current_object->hp, 27);
    EXPECT_EQ(print("(hurt_radius 120 100 50 10 nil 0)"), "nil");
    // With nil nobody is excluded, so the target loses its last 10 and the current object is hit
    // too, by 1 to 6 points according to the two bounds below.
    EXPECT_EQ(target->hp, 0);
    EXPECT_GT(current_object->hp, 20) << "20 pixels from the blast";
    EXPECT_LT(current_object->hp, 27);
}

// Each row expects the exact text of the break. Frame 1 is already out of range because the
// stopped state of a fresh object has a single frame, numbered 0, and only the types guy and hero
// exist, hence the 2 in the type messages.
TEST_F(BINDINGS_SUITE(ObjectBuiltins), BadArgumentsBreak) {
    const struct {
        const char *expr, *message;
    } cases[] = {
        {"(set_current_frame 1)", "1 out of range for set_current_frame"},
        {"(set_current_frame -1)", "-1 out of range for set_current_frame"},
        {"(get_ability 10)", "bad ability number for get_ability, should be 0..10, not 10\n"},
        {"(get_ability -1)", "bad ability number for get_ability, should be 0..10, not -1\n"},
        {"(set_otype 99)", "set_otype : bad object type number 99 (2 types defined)\n"},
        {"(morph_into -1 1 1)", "morph_into : bad object type number -1 (2 types defined)\n"},
        {"(sequence_length 57)", "sequence_length : state 57 is not a state of the object's type\n"},
        {"(do_damage 5 nil)", "do_damage : expected an object, got nil\n"},
        {"(site_angle nil)", "site_angle : expected an object, got nil\n"},
        {"(link_object 5)", " : link_object expected an object\n"},
        {"(light_x (me))", " : light_x expected a light\n"},
        {"(light_x nil)", "light_x : expected a light, got nil\n"},
    };
    for (const auto &c : cases) {
        fresh();
        EXPECT_EQ(break_of(c.expr), c.message) << c.expr;
    }
    // With no current object an accessor has to break with a message before it reads through the
    // null pointer.
    current_object = nullptr;
    EXPECT_EQ(break_of("(x)"), "x : no object is running a script\n");
}

}  // namespace
