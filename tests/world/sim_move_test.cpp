// Movement: the physics step, the built-in walker, clipped moves, bullets,
// floating, and the animation of states and frames.
#include <string>

#include "interpreter/lisp.h"
#include "world/chars.h"
#include "world/collide.h"
#include "world/services.h"
#include "world/sim_support.h"

using namespace ferox;
using namespace sim_test;

namespace {

// Row 10 is the ground: '#' tiles (top surface at y 159, so feet rest at
// 158) for columns 1 to 15 and lower blocks (feet at 162, a step of 4 pixels) from column 16;
// a wall stands on column 30 from row 7 to 9.
const std::vector<std::string> kGround = {
    "", "", "", "", "", "", "",
    "                              #",
    "                              #",
    "                              #",
    "################ssssssssssssssssssssssss",
};

class Movement : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        make_level(40, 20, kGround);
        for (int r = 11; r < 19; r++)
            for (int c = 1; c < 39; c++) lev->put_fg(c, r, 0);
        lev->put_fg(0, 10, 1);
        walker = define_type("WALKER",
                             "(abilities (start_hp 10))"
                             "(states \"art/sim.spe\" (stopped \"body\") (running '(\"body\" \"body2\"))"
                             " (run_jump \"body\") (run_jump_fall \"body\") (end_run_jump \"body\"))");
        plain = define_type("PLAIN", "(abilities (start_hp 10)) (states \"art/sim.spe\" (stopped \"body\"))");
    }
    game_object *standing(int type, int32_t x, int32_t y) {
        game_object *o = add(type, x, y);
        o->gravity_on = 0;
        activate_all();
        return o;
    }
    int walker = 0, plain = 0;
};

}  // namespace

TEST_F(Movement, GravityFromRest) {
    game_object *o = add(plain, 100, 60);
    EXPECT_EQ(o->tick(), 0);
    EXPECT_EQ(o->yacel, 0);
    EXPECT_EQ(o->fyacel, 200);
    o->tick();
    EXPECT_EQ(o->yacel, 1);
    EXPECT_EQ(o->fyacel, 144);
}

TEST_F(Movement, AFallingObjectLands) {
    game_object *o = add(plain, 100, 100);
    int result = 0;
    for (int i = 0; i < 60 && result != BLOCKED_DOWN; i++) result = o->tick();
    EXPECT_EQ(result, BLOCKED_DOWN);
    EXPECT_EQ(o->y, 158);
    EXPECT_EQ(o->gravity_on, 0);
    EXPECT_EQ(o->yvel, 0);
    EXPECT_EQ(o->yacel, 0);
    EXPECT_EQ(o->state, stopped);
}

TEST_F(Movement, WalkingFollowsAStepDownAndFallsOffALedge) {
    game_object *o = standing(walker, 200, 158);
    bool followed = false;
    for (int i = 0; i < 30 && o->x < 300; i++) {
        int r = o->mover(1, 0, 0);
        if (o->y == 162 && (r & BLOCKED_DOWN)) followed = true;
        ASSERT_NE(o->gravity_on, 1) << "the step down must not be a fall, at " << o->x;
    }
    EXPECT_TRUE(followed);
    EXPECT_EQ(o->state, running);

    // Off the end of the ground (column 39 is the border: make a gap).
    for (int c = 33; c < 39; c++) lev->put_fg(c, 10, 0);
    for (int i = 0; i < 40 && !o->gravity_on; i++) o->mover(1, 0, 0);
    // The wall on column 30 is in the way first: it stops the walker.
    EXPECT_EQ(o->gravity_on, 0);
    EXPECT_LT(o->x, 480);
    EXPECT_EQ(o->state, stopped);
    EXPECT_EQ(o->mover(1, 0, 0), BLOCKED_RIGHT);
    EXPECT_EQ(o->state, stopped);

    // Put the walker past the wall, walking right, over the gap.
    o->x = 510;
    o->y = 162;
    for (int i = 0; i < 40 && !o->gravity_on; i++) o->mover(1, 0, 0);
    EXPECT_EQ(o->gravity_on, 1);
    EXPECT_EQ(o->state, run_jump_fall);
}

TEST_F(Movement, WalkingLeftClimbsAStepOfFourPixels) {
    game_object *o = standing(walker, 300, 162);
    for (int i = 0; i < 40 && o->x > 230; i++) o->mover(-1, 0, 0);
    EXPECT_LE(o->x, 230);
    EXPECT_EQ(o->y, 158);
    EXPECT_EQ(o->direction, -1);
}

// The lift before the diagonal probe is 5 pixels, so the walker rises by
// at most 4 pixels of standing height.  Tile outlines along a tile's top
// reach one pixel up, so a ledge drawn 5 pixels above ground whose top
// edge lies on a tile border is a rise of 4 and is climbed; one drawn 6
// pixels above is a rise of 5 and stops the walker.
TEST_F(Movement, ALedgeFivePixelsAboveTheGroundIsClimbedSixIsNot) {
    struct Case {
        char ledge;
        bool climbs;
    };
    for (const Case &c : {Case{'4', true}, Case{'5', false}}) {
        SCOPED_TRACE(c.ledge);
        std::string ledges(40, ' ');
        for (int col = 20; col < 39; col++) ledges[static_cast<size_t>(col)] = c.ledge;
        make_level(40, 20, {"", "", "", "", "", "", "", "", "", ledges, std::string(40, '#')});
        game_object *o = standing(walker, 200, 158);
        int last = 0;
        for (int i = 0; i < 40 && o->x < 360; i++) last = o->mover(1, 0, 0);
        if (c.climbs) {
            EXPECT_GE(o->x, 360);
            EXPECT_EQ(o->y, 9 * 16 + 11 - 1);  // one pixel above the ledge's top edge
            EXPECT_EQ(o->gravity_on, 0);
        } else {
            EXPECT_LT(o->x, 20 * 16 + 4);
            EXPECT_EQ(o->y, 158);
            EXPECT_EQ(last, BLOCKED_RIGHT);
            EXPECT_EQ(o->state, stopped);
        }
    }
}

TEST_F(Movement, JumpKeepsAStillObjectsSpeed) {
    game_object *o = standing(walker, 100, 158);
    o->mover(0, -1, 0);
    EXPECT_EQ(o->gravity_on, 1);
    EXPECT_EQ(o->state, run_jump);
    EXPECT_EQ(o->xvel, 0);
    EXPECT_LT(o->y, 158);

    game_object *r = standing(walker, 150, 158);
    for (int i = 0; i < 3; i++) r->mover(1, 0, 0);
    ASSERT_NE(r->xvel, 0);
    r->mover(1, -1, 0);
    EXPECT_EQ(r->gravity_on, 1);
    EXPECT_GT(r->xvel, 0);
    EXPECT_LE(r->xvel, 6);
}

TEST_F(Movement, TryMoveWithNothingToDoChangesNothing) {
    game_object *o = standing(plain, 100, 158);
    int32_t xv = 0, yv = 0;
    EXPECT_EQ(o->try_move(o->x, o->y, xv, yv, 3), nullptr);
    EXPECT_EQ(o->x, 100);
    xv = 0;
    yv = 30;
    o->try_move(o->x, o->y, xv, yv, 1);
    EXPECT_EQ(yv, 0) << "standing on the ground";
}

TEST_F(Movement, FramesWrapAndSequencesRestart) {
    game_object *o = standing(walker, 100, 158);
    o->set_state(running);
    EXPECT_EQ(o->cur_frame, 0);
    EXPECT_TRUE(o->next_picture());
    EXPECT_EQ(o->cur_frame, 1);
    EXPECT_FALSE(o->next_picture());
    EXPECT_EQ(o->cur_frame, 0);
    EXPECT_EQ(o->state, running);
    o->frame_dir = -1;
    EXPECT_FALSE(o->next_picture());
    EXPECT_EQ(o->cur_frame, 0) << "past the first frame the sequence starts again";
    // A state the type does not have falls back to stopped.
    o->set_state(flinch_up);
    EXPECT_EQ(o->state, stopped);
    // dieing ends in dead.
    int mortal = define_type("MORTAL", "(states \"art/sim.spe\" (stopped \"body\") (dieing \"body\") (dead \"body2\"))");
    game_object *m = standing(mortal, 200, 158);
    m->set_state(dieing);
    m->next_picture();
    EXPECT_EQ(m->state, dead);
}

TEST_F(Movement, FrameAdvanceMovesTheObject) {
    int stepper = define_type("STEPPER", "(states \"art/sim.spe\" (stopped \"step\"))");
    game_object *o = standing(stepper, 100, 158);
    int32_t x = o->x;
    o->direction = -1;
    o->frame_advance();
    EXPECT_EQ(o->x, x - 4);
}

TEST_F(Movement, BulletsHitHurtableObjectsButNotTheirOwner) {
    int shot = define_type("SHOT", "(states \"art/sim.spe\" (stopped \"shot\"))");
    int body = define_type("BODY", "(flags (hurtable T)) (states \"art/sim.spe\" (stopped \"body\"))");
    game_object *owner = add(body, 100, 158);
    game_object *victim = add(body, 160, 158);
    game_object *b = add(shot, 100, 150);
    activate_all();
    b->xvel = 8;
    int blocked = -1;
    game_object *hit = nullptr;
    for (int i = 0; i < 20 && !hit; i++) hit = b->bmove(blocked, owner);
    EXPECT_EQ(hit, victim);
    EXPECT_EQ(b->x, 154);

    // Into a wall: blocked, no object.
    b->x = 400;
    b->y = 120;
    b->xvel = 30;
    hit = nullptr;
    blocked = 0;
    for (int i = 0; i < 10 && !blocked; i++) hit = b->bmove(blocked, owner);
    EXPECT_EQ(hit, nullptr);
    EXPECT_EQ(blocked, 1);
    EXPECT_EQ(b->x, 478);
}

TEST_F(Movement, FloatingReportsWhatStoppedIt) {
    game_object *o = add(plain, 400, 120);
    o->gravity_on = 0;
    activate_all();
    o->xvel = 100;
    LObject *r = o->float_tick();
    PtrRef guard(r);
    ASSERT_NE(r, true_symbol);
    EXPECT_EQ(lnumber_value(lcar(r)), BLOCKED_RIGHT);
    EXPECT_EQ(lcar(lcdr(r)), LSymbol::Find("tile"));
    EXPECT_EQ(lnumber_value(nth(2, r)), 30);
    EXPECT_EQ(lnumber_value(nth(3, r)), 7);
    EXPECT_EQ(o->xvel, 0);
    o->xvel = -3;
    EXPECT_EQ(o->float_tick(), true_symbol);
    EXPECT_EQ(o->x, 478 - 3);
}

TEST_F(Movement, ScriptsDecideAndMove) {
    run("(defun think () (set_aistate 3) T)");
    run("(defun bad_mover (cx cy b) \"not a number\")");
    run("(defun good_mover (cx cy b) (+ cx (* 10 cy) (* 100 b)))");
    int thinker = define_type("THINKER", "(funs (ai_fun think)) (states \"art/sim.spe\" (stopped \"body\"))");
    int bad = define_type("BAD", "(funs (move_fun bad_mover)) (states \"art/sim.spe\" (stopped \"body\"))");
    int good = define_type("GOOD", "(funs (move_fun good_mover)) (states \"art/sim.spe\" (stopped \"body\"))");
    game_object *t = add(thinker, 100, 100);
    EXPECT_TRUE(t->decide());
    EXPECT_EQ(t->aistate_time, 0) << "the state changed";
    EXPECT_TRUE(t->decide());
    EXPECT_EQ(t->aistate_time, 1);
    EXPECT_EQ(current_object, t) << "left set after deciding";

    game_object *g = add(good, 100, 100);
    EXPECT_EQ(g->move(1, 2, 3), 321);
    game_object *b = add(bad, 100, 100);
    std::string message;
    testing::internal::CaptureStdout();
    message = data_test::break_of([&] { b->move(0, 0, 0); });
    testing::internal::GetCapturedStdout();
    EXPECT_NE(message.find("Object BAD did not return a number from its mover function!"),
              std::string::npos)
        << message;
}

TEST_F(Movement, FloatingObjectsWithoutHitPointsDie) {
    int mortal = define_type("FMORTAL", "(states \"art/sim.spe\" (stopped \"body\") (dieing \"body2\") (dead \"body\"))");
    int nodeath = define_type("NODEATH", "(states \"art/sim.spe\" (stopped \"body\"))");
    game_object *m = add(mortal, 100, 100);
    m->hp = 0;
    m->xvel = 5;
    m->float_tick();
    EXPECT_EQ(m->state, dieing);
    EXPECT_EQ(m->xvel, 0);
    game_object *n = add(nodeath, 100, 100);
    n->hp = 0;
    EXPECT_EQ(n->float_tick(), nullptr) << "no dieing and no dead state";
    EXPECT_EQ(n->xvel, 0);
}
