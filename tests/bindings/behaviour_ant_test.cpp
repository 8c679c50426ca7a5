// The ant enemy state by state, with the draws each path takes from the
// random table, its co-op copies and who counts as an ant; the trigger
// zone's boxes.

#include <functional>
#include <string>
#include <vector>

#include "bindings/behaviour_fixture.h"
#include "media/lockstep_random.h"
#include "world/chars.h"

using namespace ferox;
using namespace ferox::behaviour;

namespace {

// Drives ant_ai from prepared positions and checks the next aistate, the animation state and how
// far the random table advanced. rand_on is set to this index and chosen values are written from
// there on, so a case picks its path through the table, and the distance rand_on has moved is the
// number of draws taken. Tables of single ticks go through run_cases; tests that need several
// ticks, script variables or the level's object list loop by hand. The sensor tests at the end
// share the base fixture but set up their own target.
constexpr uint16_t kDrawsAt = 500;

// Adds a target body to the base fixture. The level, the target and the difficulty are shared by
// all cases within one test, so walls and settings made for one case still hold for the next.
class BINDINGS_SUITE(AntBehaviour) : public BehaviourTest {
protected:
    void SetUp() override {
        BehaviourTest::SetUp();
        player = add_body(300, kFloor);
    }

    // One row of a table: the ant's start, the target's position, the draws to feed in, and the
    // results expected after a single tick.
    struct Case {
        const char *what;
        int aistate;
        int32_t x, y;
        int direction;
        int32_t tx, ty;                   // the target (the player)
        std::vector<uint16_t> draws;      // what the random table gives from here
        // Runs after the ant and the target are placed and before the tick, so it can override
        // either of them.
        std::function<void(game_object *)> setup;
        int aistate_after;
        int32_t state_after;  // -1: not looked at
        int draws_used;
        // Runs after the common comparisons while the ant still exists, so it may tick the ant
        // further or delete helper objects.
        std::function<void(game_object *)> check;
    };

    // Runs one tick of each case's ant on its own and compares.
    void run_cases(const std::vector<Case> &cases) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            game_object *a = add(ant, c.x, c.y);
            a->aistate = static_cast<uint16_t>(c.aistate);
            a->direction = static_cast<int8_t>(c.direction);
            player->x = c.tx;
            player->y = c.ty;
            if (c.setup) c.setup(a);
            rand_on = kDrawsAt;
            // Entries past the end of the list keep whatever they held before. A path that draws
            // more than its row supplies is caught by the draws_used comparison.
            for (size_t i = 0; i < c.draws.size(); i++) rtable[kDrawsAt + i] = c.draws[i];
            sounds.clear();
            EXPECT_TRUE(behaviour::ant_ai(a));
            EXPECT_EQ(a->aistate, c.aistate_after);
            if (c.state_after >= 0) {
                EXPECT_EQ(a->state, c.state_after);
            }
            EXPECT_EQ(rand_on - kDrawsAt, c.draws_used) << "draws from the random table";
            if (c.check) c.check(a);
            // Cleared before the ant is deleted, so the global does not keep pointing at it.
            current_object = nullptr;
            lev->delete_object(a);
        }
    }

    // A solid column of tiles at `col` over rows [from, to].
    void wall(int col, int from, int to) {
        // Tiles are 16 by 16 pixels, so column 12, row 10 covers x 192 to 207 and y 160 to 175.
        for (int row = from; row <= to; row++) lev->put_fg(col, row, 1);
    }

    game_object *player = nullptr;
};

// Covers aistate 0, which starts the ant, and aistate 15, in which it hangs. Reach is measured
// sideways: with the ant at x 200, a target at 329 is 129 away and sets it falling, while 330 is
// 130 away and does not. A linked object overrides this test in both directions, off holding the
// ant back and on dropping it. Each hanging tick costs one draw.
TEST_F(BINDINGS_SUITE(AntBehaviour), StartingAndHanging) {
    // Any object with an aistate can act as the switch; the cases that link it set that value
    // themselves.
    game_object *sw = add(ladder, 0, 0);
    run_cases({
        {"start", 0, 200, 35, 1, 200, kFloor, {}, nullptr, 15, S_hanging, 0, nullptr},
        {"start hidden", 0, 200, 35, 1, 200, kFloor, {}, [](game_object *a) { a->lvars[2] = 1; }, 16, S_hanging, 0,
         nullptr},
        {"the target comes within reach below", 15, 200, 35, 1, 329, kFloor, {1}, nullptr, 1, S_fall_start, 1,
         [](game_object *a) { EXPECT_EQ(a->targetable, 1); }},
        {"one pixel too far", 15, 200, 35, 1, 330, kFloor, {1}, nullptr, 15, S_hanging, 1,
         [](game_object *a) { EXPECT_EQ(a->targetable, 0); }},
        {"the target is above", 15, 200, 35, 1, 210, 20, {1}, nullptr, 15, S_hanging, 1, nullptr},
        {"told to hide", 15, 200, 35, 1, 200, kFloor, {1}, [](game_object *a) { a->lvars[2] = 1; }, 16, -1, 1,
         nullptr},
        {"a switch that is off", 15, 200, 35, 1, 200, kFloor, {1},
         [sw](game_object *a) {
             sw->aistate = 0;
             a->add_object(sw);
         },
         15, S_hanging, 1, nullptr},
        {"a switch that is on, whatever the target", 15, 200, 35, 1, 450, 20, {1},
         [sw](game_object *a) {
             sw->aistate = 1;
             a->add_object(sw);
         },
         1, S_fall_start, 1, nullptr},
    });
}

// The sound plays when the low seven bits of the draw are zero: 128 and 256 qualify, while 129
// leaves 1 and 64 leaves 64. The pitch varies too, yet rand_on moves by just one, so it must come
// from somewhere other than the table.
TEST_F(BINDINGS_SUITE(AntBehaviour), TheScareSoundIsOneDrawAndItsPitchIsNotTheTables) {
    for (uint16_t draw : {128, 256, 129, 64}) {
        SCOPED_TRACE(draw);
        game_object *a = add(ant, 200, 35);
        a->aistate = 15;
        // 250 pixels from the ant, beyond its reach of 130, so it goes on hanging.
        player->x = 450;
        rand_on = kDrawsAt;
        rtable[kDrawsAt] = draw;
        sounds.clear();
        behaviour::ant_ai(a);
        EXPECT_EQ(rand_on, kDrawsAt + 1);
        const bool scared = (draw & 127) == 0;
        ASSERT_EQ(played(scare_snd), scared ? 1 : 0);
        if (scared) {
            EXPECT_GE(sounds[0].pitch, 0.2f);
            EXPECT_LE(sounds[0].pitch, 1.0f);
            EXPECT_EQ(sounds[0].volume, 1.0f);
        }
    }
}

TEST_F(BINDINGS_SUITE(AntBehaviour), AHiddenAntTakesTheHiddenTypeAndDropsAsARoofAnt) {
    game_object *a = add(ant, 200, 35);
    a->aistate = 16;
    player->x = 450;
    rand_on = kDrawsAt;
    // A draw of 1 keeps the scare sound out of both ticks.
    rtable[kDrawsAt] = rtable[kDrawsAt + 1] = 1;
    EXPECT_TRUE(behaviour::ant_ai(a));
    EXPECT_EQ(a->otype, hidden_ant);
    EXPECT_EQ(a->state, stopped);
    EXPECT_EQ(a->aistate, 16);
    EXPECT_EQ(a->targetable, 0);
    // Now 50 pixels away and within reach, so the second tick restores the ant type and lets it
    // fall. It goes directly to S_falling, where a visible hanging ant goes through S_fall_start.
    player->x = 250;
    EXPECT_TRUE(behaviour::ant_ai(a));
    EXPECT_EQ(a->otype, ant);
    EXPECT_EQ(a->state, S_falling);
    EXPECT_EQ(a->aistate, 1);
    EXPECT_EQ(a->targetable, 1);
    EXPECT_EQ(rand_on, kDrawsAt + 2);
}

// Covers aistate 1, falling, and aistate 9, settling after the landing. Settling ends once the
// landing animation is on its last frame: with ground below the ant starts running in aistate 2,
// and without it gravity is switched on again and it falls.
TEST_F(BINDINGS_SUITE(AntBehaviour), FallingLandingAndSettling) {
    run_cases({
        {"in the air", 1, 200, 100, 1, 450, kFloor, {}, nullptr, 1, S_falling, 0,
         [](game_object *a) {
             // These ticks come on top of the one run_cases has already made and compared.
             for (int i = 0; i < 3; i++) behaviour::ant_ai(a);
             EXPECT_GT(a->y, 100) << "it keeps falling";
             EXPECT_EQ(a->aistate, 1);
         }},
        {"on the floor", 1, 200, kFloor, 1, 450, kFloor, {}, nullptr, 9, S_landing, 0,
         [this](game_object *) { EXPECT_EQ(played(aland_snd), 1); }},
        {"settling, frames left", 9, 200, kFloor, 1, 450, kFloor, {}, [](game_object *a) { a->set_state(S_landing); },
         9, S_landing, 0, nullptr},
        {"settled on the ground", 9, 200, kFloor, 1, 450, kFloor, {},
         [](game_object *a) {
             a->set_state(S_landing);
             // Frame 1 is the last of the landing animation, so this tick finishes it.
             a->cur_frame = 1;
         },
         2, stopped, 0, nullptr},
        {"settled on nothing", 9, 200, 100, 1, 450, kFloor, {},
         [](game_object *a) {
             a->set_state(S_landing);
             a->cur_frame = 1;
             // Switched off beforehand, so that the check proves the ant turned it on itself.
             a->gravity_on = 0;
         },
         1, -1, 0, [](game_object *a) { EXPECT_EQ(a->gravity_on, 1); }},
    });
}

// lvars[1] counts the ticks since the target was last seen. On sight the ant screams if the count
// is 0, meaning never seen, or above 20, and the count returns to 1; so 20 stays silent and 21
// screams. While the target is hidden the count just rises, here from 3 to 4.
TEST_F(BINDINGS_SUITE(AntBehaviour), TheScreamComesWhenTheTargetIsSeenAgain) {
    // Covers x 240 to 255 and y 16 to 111, which blocks the view up to y 30 but leaves the line to
    // a target on the floor open.
    wall(15, 1, 6);  // between (200, 120) and a target up at (300, 30)
    const struct {
        int32_t ty;
        int32_t unseen, unseen_after;
        bool scream;
    } cases[] = {{kFloor, 0, 1, true}, {kFloor, 5, 1, false}, {kFloor, 20, 1, false},
                 {kFloor, 21, 1, true}, {30, 3, 4, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.ty << " " << c.unseen);
        game_object *a = add(ant, 200, 120);
        a->aistate = 1;
        a->lvars[1] = c.unseen;
        player->y = c.ty;
        sounds.clear();
        behaviour::ant_ai(a);
        EXPECT_EQ(a->lvars[1], c.unseen_after);
        ASSERT_EQ(played(ascream_snd), c.scream ? 1 : 0);
        if (c.scream) {
            EXPECT_GE(sounds[0].pitch, 0.7f);
            EXPECT_LE(sounds[0].pitch, 1.0f);
        }
        current_object = nullptr;
        lev->delete_object(a);
    }
}

// The draws come in a fixed order: whether to dodge, whether to fire, whether to pounce. A 16 in
// the first place raises a dodge, and the next draw then settles it, odd dropping it and even
// making the ant jump. Turning to face the target ends the tick after the first draw. A target 181
// pixels away is too far to fire at, and an ant without company then jumps.
TEST_F(BINDINGS_SUITE(AntBehaviour), Running) {
    // Declared outside the table because a setup creates the object and the matching check deletes
    // it.
    game_object *buddy = nullptr;
    run_cases({
        {"a dodge dropped on an odd draw", 2, 200, kFloor, 1, 300, kFloor, {16, 1}, nullptr, 2, -1, 2,
         [](game_object *a) {
             EXPECT_EQ(a->x, 200);
             // The dodge request is used up even though no jump followed.
             EXPECT_EQ(a->lvars[0], 0);
         }},
        {"a dodge jumps away", 2, 200, kFloor, 1, 300, kFloor, {16, 2}, nullptr, 6, stopped, 2,
         [](game_object *a) {
             EXPECT_EQ(a->yvel, -12);
             EXPECT_EQ(a->xvel, 22);
         }},
        {"a dodge under a ceiling jumps up at once", 2, 200, 60, 1, 300, 60, {16, 2}, nullptr, 13, S_top_walk, 2,
         [](game_object *a) {
             EXPECT_EQ(a->yvel, 0);
             // The jump and the contact with the ceiling happen in the same tick, so the ant has
             // already moved up and stopped.
             EXPECT_LT(a->y, 60);
         }},
        {"turns to face the target", 2, 200, kFloor, -1, 300, kFloor, {1}, nullptr, 9, -1, 1,
         [](game_object *a) { EXPECT_EQ(a->direction, 1); }},
        {"the target straight above", 2, 200, kFloor, 1, 200, 100, {1}, nullptr, 9, -1, 1,
         [](game_object *a) { EXPECT_EQ(a->direction, 1); }},
        {"the target behind", 2, 200, kFloor, 1, 100, kFloor, {1}, nullptr, 9, -1, 1,
         [](game_object *a) { EXPECT_EQ(a->direction, -1); }},
        {"fires", 2, 200, kFloor, 1, 300, kFloor, {1, 4}, nullptr, 8, S_weapon_fire, 2, nullptr},
        {"too far to fire, and alone", 2, 200, kFloor, 1, 381, kFloor, {1, 4}, nullptr, 6, -1, 2, nullptr},
        {"pounces", 2, 200, kFloor, 1, 250, kFloor, {1, 1, 4}, nullptr, 4, -1, 3, nullptr},
        {"runs", 2, 200, kFloor, 1, 250, kFloor, {1, 1, 1}, nullptr, 2, running, 3,
         [](game_object *a) { EXPECT_EQ(a->x, 205); }},
        {"runs on far away with another ant of its kind near", 2, 200, kFloor, 1, 420, kFloor, {1, 1},
         [&](game_object *) {
             // Company 29 pixels to the side and 19 up still counts, so the ant keeps running
             // where a lone one would jump.
             buddy = add(ant, 229, kFloor - 19);
             // Objects added during the setup have to be made active before the ant's tick.
             activate_all();
         },
         2, running, 2,
         [&](game_object *a) {
             EXPECT_EQ(a->x, 205);
             lev->delete_object(buddy);
         }},
        {"an ant of another kind is no company", 2, 200, kFloor, 1, 420, kFloor, {1, 1},
         [&](game_object *) {
             // Placed nearer than the companion above, so distance cannot be the reason it is
             // ignored.
             buddy = add(ant_kin, 210, kFloor);
             activate_all();
         },
         6, -1, 2, [&](game_object *) { lev->delete_object(buddy); }},
        {"runs off a ledge into the air", 2, 200, 100, 1, 250, 100, {1, 1, 1}, nullptr, 1, running, 3,
         [](game_object *a) { EXPECT_EQ(a->x, 205); }},
    });
}

TEST_F(BINDINGS_SUITE(AntBehaviour), AWallTurnsARunningAntBack) {
    // The wall begins at x 448. A running step of 5 from 444 would reach 449, so the ant stays
    // put, turns round and jumps.
    wall(28, 12, 14);
    run_cases({{"a wall ahead", 2, 444, kFloor, 1, 446, kFloor, {1, 1, 1}, nullptr, 6, -1, 3,
                [](game_object *a) {
                    EXPECT_EQ(a->direction, -1);
                    EXPECT_EQ(a->x, 444);
                }}});
}

// A pounce needs aistate_time to be greater than the wait, so each difficulty is tried at the wait
// itself and one above it. On hard a time of 2 still waits and 3 pounces. A difficulty with an
// unfamiliar name behaves like extreme.
TEST_F(BINDINGS_SUITE(AntBehaviour), ThePounceWaitsLongerOnEasierDifficulties) {
    const struct {
        const char *difficulty;
        int wait;
    } cases[] = {{"easy", 6}, {"medium", 4}, {"hard", 2}, {"extreme", 1}, {"other", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.difficulty);
        run(("(setq difficulty '" + std::string(c.difficulty) + ")").c_str());
        for (int time : {c.wait, c.wait + 1}) {
            game_object *a = add(ant, 200, kFloor);
            a->aistate = 4;
            // Set by hand because ant_ai is called directly here; the part below lets decide()
            // advance the time.
            a->aistate_time = static_cast<uint16_t>(time);
            sounds.clear();
            behaviour::ant_ai(a);
            const bool pounced = time > c.wait;
            EXPECT_EQ(a->aistate, pounced ? 6 : 4) << time;
            EXPECT_EQ(a->state, pounced ? stopped : S_pounce_wait) << time;
            EXPECT_EQ(played(aslash_snd), pounced ? 1 : 0) << time;
            lev->delete_object(a);
        }
    }
    // Through the tick: at hard, the pounce comes on the tick whose state
    // time has reached 3.
    run("(setq difficulty 'hard)");
    game_object *a = add(ant, 200, kFloor);
    a->aistate = 4;
    int ticks = 0;
    // The limit of 10 keeps the loop finite should the pounce never come.
    while (a->aistate == 4 && ticks < 10) {
        // Read before decide(), since the change of state affects the time afterwards.
        const uint16_t time = a->aistate_time;
        a->decide();
        ticks++;
        if (a->aistate != 4) {
            EXPECT_EQ(time, 3);
        }
    }
    // Ticks with state times 0, 1, 2 and 3.
    EXPECT_EQ(ticks, 4);

    // The dodge is already requested in lvars[0], so a single draw is taken; being odd, it drops
    // the dodge and the ant goes on waiting to pounce.
    run_cases({{"a dodge first", 4, 200, kFloor, 1, 300, kFloor, {1}, [](game_object *o) { o->lvars[0] = 1; }, 4,
                -1, 1, nullptr}});
}

TEST_F(BINDINGS_SUITE(AntBehaviour), JumpingUntilItLands) {
    run_cases({
        {"in the air", 6, 200, 100, 1, 300, kFloor, {}, [](game_object *a) { a->lvars[0] = 1; }, 6, -1, 0,
         [](game_object *a) { EXPECT_EQ(a->lvars[0], 0); }},
        {"landing", 6, 200, kFloor - 3, 1, 300, kFloor,
         {},
         [](game_object *a) {
             a->gravity_on = 1;
             // Starting 3 pixels above the floor, a speed of 6 carries the ant into it within this
             // one tick.
             a->yvel = 6;
         },
         2, -1, 0, nullptr},
    });
}

TEST_F(BINDINGS_SUITE(AntBehaviour), FiringLeadsTheTargetAfterTheWait) {
    // The muzzle is 15 ahead and 15 up; the aim leads by 8 ticks of x
    // velocity and 2 of y.
    const struct {
        const char *what;
        const char *difficulty;
        int32_t txvel, tyvel;
        int ticks_to_fire;
        int32_t angle;
    } cases[] = {
        {"straight", "hard", 0, 0, 2, 360},
        {"leading a rising target", "hard", 3, -10, 2, 13},
        {"at once on extreme", "extreme", 0, 0, 1, 360},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        run(("(setq difficulty '" + std::string(c.difficulty) + ")").c_str());
        set_number("shots", 0);
        game_object *a = add(ant, 200, kFloor);
        a->aistate = 8;
        a->aitype = 4;
        a->set_state(S_weapon_fire);
        // Places the target so that its led position is x 300 in every row: with a speed of 3 it
        // stands at 276 and leads by 24. From the muzzle at 215 that is 85 across. A vertical
        // speed of -10 adds 2 times 10 of rise, and 20 over 85 gives 13 degrees. A level shot is
        // reported as 360, not 0.
        player->x = 300 - 8 * c.txvel;
        player->y = kFloor;
        player->xvel = c.txvel;
        player->yvel = c.tyvel;
        for (int t = 1; t <= c.ticks_to_fire; t++) {
            // Checked before each tick, so a shot that comes too early fails as well as one that
            // comes too late.
            EXPECT_EQ(number("shots"), 0);
            behaviour::ant_ai(a);
        }
        EXPECT_EQ(number("shots"), 1);
        EXPECT_EQ(number("shot_weapon"), 4) << "the ant's aitype";
        EXPECT_EQ(number("shot_x"), 215);
        EXPECT_EQ(number("shot_y"), kFloor - 15);
        EXPECT_EQ(number("shot_angle"), c.angle);
        EXPECT_EQ(number("shot_target"), 1);
        EXPECT_EQ(a->state, stopped);
        EXPECT_EQ(a->aistate, 2);
        lev->delete_object(a);
    }
    // The player is shared with the cases below, which expect a target at rest.
    player->xvel = player->yvel = 0;

    // A wall in the way: no shot, but the firing is over.
    run("(setq difficulty 'extreme)");
    // Covers x 224 to 239, between the muzzle at 215 and the target at 300.
    wall(14, 12, 14);
    set_number("shots", 0);
    run_cases({{"a wall between", 8, 200, kFloor, 1, 300, kFloor, {}, nullptr, 2, stopped, 0,
                [](game_object *) { EXPECT_EQ(number("shots"), 0); }}});
}

// Covers aistate 12, the jump up. The speed of -17 is applied unchanged, taking the ant from y 100
// to 83. When something stops it on the way up it switches to walking on the ceiling, and when it
// is stopped coming down it goes back to running.
TEST_F(BINDINGS_SUITE(AntBehaviour), JumpingToTheCeiling) {
    wall(12, 10, 10);  // a block at y 160 to 175 above x 192 to 207
    run_cases({
        {"on the way up", 12, 200, 100, 1, 300, kFloor, {}, [](game_object *a) { a->yvel = -17; }, 12, S_jump_up, 0,
         [](game_object *a) {
             EXPECT_EQ(a->y, 83);
             EXPECT_EQ(a->yvel, -17);
         }},
        {"meets the ceiling", 12, 300, 60, 1, 400, kFloor, {}, [](game_object *a) { a->yvel = -17; }, 13, S_top_walk,
         0,
         [](game_object *a) {
             EXPECT_EQ(a->yvel, 0);
             // An unhindered step from 60 would end at 43, so a position strictly between the two
             // shows the ant was stopped partway.
             EXPECT_GT(a->y, 43);
             EXPECT_LT(a->y, 60);
         }},
        {"comes down on something", 12, 200, 190, 1, 300, kFloor, {}, [](game_object *a) { a->yvel = 5; }, 2,
         stopped, 0, [](game_object *a) { EXPECT_EQ(a->yvel, 0); }},
    });
}

// Covers aistate 13, walking on the ceiling, and 14, firing from it. A draw of 8 drops the ant on
// a target less than 10 pixels to the side: 9 drops, 10 does not. The second draw, for firing, is
// taken only with the target closer than 120, which is why 319 uses two draws and 320 one.
TEST_F(BINDINGS_SUITE(AntBehaviour), WalkingOnTheCeiling) {
    // At y 48 the ant's head (31 up) is just under the top border's outline.
    run_cases({
        {"asked to drop", 13, 200, 48, 1, 300, kFloor, {1}, [](game_object *a) { a->lvars[0] = 1; }, 6, -1, 1,
         [](game_object *a) {
             // The walking state leaves the request alone; it is the jump state that clears it, so
             // a zero shows both ran in one tick.
             EXPECT_EQ(a->lvars[0], 0) << "the jump ran at once";
             EXPECT_EQ(a->gravity_on, 1);
         }},
        {"drops on a target below", 13, 200, 48, 1, 209, kFloor, {8}, nullptr, 6, -1, 1, nullptr},
        {"does not drop on one 10 away", 13, 200, 48, 1, 210, kFloor, {8, 1}, nullptr, 13, -1, 2,
         [](game_object *a) { EXPECT_EQ(a->x, 205); }},
        {"turns toward the target", 13, 200, 48, 1, 100, kFloor, {1}, nullptr, 13, -1, 1,
         [](game_object *a) {
             EXPECT_EQ(a->direction, -1);
             EXPECT_EQ(a->x, 200);
         }},
        {"fires from the ceiling at once", 13, 200, 48, 1, 319, kFloor, {1, 4}, nullptr, 14, S_ceil_fire, 2,
         [](game_object *a) { EXPECT_EQ(a->cur_frame, 1); }},
        {"walks", 13, 200, 48, 1, 320, kFloor, {1}, nullptr, 13, -1, 1,
         [](game_object *a) { EXPECT_EQ(a->x, 205); }},
        {"no ceiling to walk on", 13, 200, 100, 1, 320, kFloor, {1}, nullptr, 1, -1, 1,
         [](game_object *a) { EXPECT_EQ(a->x, 200); }},
        {"fires when the animation ends", 14, 200, 48, 1, 320, kFloor, {},
         [](game_object *a) {
             a->set_state(S_ceil_fire);
             // The last frame of the firing animation, so the shot and the return to walking
             // happen on this tick.
             a->cur_frame = 1;
         },
         13, S_top_walk, 0, nullptr},
        {"waits for the animation", 14, 200, 48, 1, 320, kFloor, {}, [](game_object *a) { a->set_state(S_ceil_fire); },
         14, S_ceil_fire, 0, nullptr},
    });
}

TEST_F(BINDINGS_SUITE(AntBehaviour), FlinchingDyingAndNoTarget) {
    run_cases({
        {"flinching only animates", 2, 200, kFloor, 1, 300, kFloor, {}, [](game_object *a) { a->set_state(flinch_up); },
         2, flinch_up, 0, [](game_object *a) { EXPECT_EQ(a->cur_frame, 1); }},
    });

    // Dead: one tick in the dead state, then the level lets it go.
    game_object *a = add(ant, 200, kFloor);
    a->aistate = 2;
    a->hp = 0;
    // Repeated before each level tick, so that the ant is active when the level runs its objects.
    activate_all();
    lev->tick();
    EXPECT_EQ(a->state, dead);
    activate_all();
    lev->tick();
    // Searches the level's list by type instead of looking at a, which may no longer exist after
    // the second tick.
    for (game_object *o = lev->first; o; o = o->next) EXPECT_NE(o->otype, ant) << "removed";

    // Without a player object the ant waits where it is.
    game_object *b = add(ant, 200, kFloor);
    b->aistate = 2;
    // The tie between view and body is cut on both sides, so the ant cannot find the target
    // through either.
    views[0]->focus = nullptr;
    player->controller = nullptr;
    const uint16_t r = rand_on;
    EXPECT_TRUE(behaviour::ant_ai(b));
    EXPECT_EQ(b->aistate, 2);
    EXPECT_EQ(b->x, 200);
    // Waiting without a target must take no draws, or the table index would move.
    EXPECT_EQ(rand_on, r);
}

// A multiplier of n makes n - 1 copies: 2 gives one, 0 and 1 give none, and 100 is held at 7. Flag
// 0x10 marks an ant whose copying is done and is set in co-op even when no copy was made; copies
// also carry 0x20, which the first ant lacks.
TEST_F(BINDINGS_SUITE(AntBehaviour), CoopGamesCopyEachAntOnce) {
    const struct {
        bool coop;
        int32_t multiplier;
        int copies;
    } cases[] = {{false, 2, 0}, {true, 2, 1}, {true, 1, 0}, {true, 0, 0}, {true, 3, 2}, {true, 100, 7}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.coop << " " << c.multiplier);
        coop_on = c.coop;
        net_config.ant_multiplier = c.multiplier;
        game_object *a = add(ant, 200, 35);
        a->aistate = 15;
        player->x = 450;
        // The second tick shows that neither the ant nor its copies multiply again.
        for (int tick = 0; tick < 2; tick++) behaviour::ant_ai(a);
        int made = 0;
        // Copies are linked directly behind their source, so counting stops at the first object of
        // another type.
        for (game_object *o = a->next; o && o->otype == ant; o = o->next) {
            made++;
            EXPECT_EQ(o->flags & 0x30, 0x30);
            EXPECT_EQ(o->fade_count, 0);
            EXPECT_EQ(o->active, 0);
            EXPECT_EQ(o->x, 200);
        }
        EXPECT_EQ(made, c.copies);
        EXPECT_EQ((a->flags & 0x10) != 0, c.coop);
        EXPECT_EQ(a->flags & 0x20, 0);
        while (lev->first) lev->delete_object(lev->first);
        // The loop above emptied the level, the player included, so the next row needs a new one.
        player = add_body(300, kFloor);
    }
}

// Ants are recognised by the constructor of their type, so a different type with the roof ant's
// constructor counts as well. The hidden type counts by itself, and an object controlled by a
// player never does.
TEST_F(BINDINGS_SUITE(AntBehaviour), WhoCountsAsAnAnt) {
    game_object *roof = add(ant, 10, 10), *kin = add(ant_kin, 10, 10), *hidden = add(hidden_ant, 10, 10);
    game_object *other = add(target_type, 10, 10);
    EXPECT_TRUE(is_ant_enemy(roof));
    EXPECT_TRUE(is_ant_enemy(kin)) << "the same constructor";
    EXPECT_TRUE(is_ant_enemy(hidden));
    EXPECT_FALSE(is_ant_enemy(other));
    EXPECT_FALSE(is_ant_enemy(nullptr));
    EXPECT_TRUE(roof->is_enemy()) << "the world asks the bindings";
    game_object *playing_ant = add_player(hidden_ant, 10, 10);
    EXPECT_FALSE(is_ant_enemy(playing_ant)) << "a player is no ant, whatever its type";

    // Without the roof ant's type only the hidden ant counts.
    S_ANT_ROOF = -1;
    EXPECT_FALSE(is_ant_enemy(roof));
    EXPECT_TRUE(is_ant_enemy(hidden));
}

class BINDINGS_SUITE(SensorBehaviour) : public BehaviourTest {};

// xvel and yvel hold the half size of the trigger box, xacel and yacel that of the release box.
// Triggering needs both distances below 10, while release needs one of them above 10, so a target
// at exactly 10 neither starts nor ends it. An hp of 0 holds until the target leaves; otherwise hp
// becomes the starting count in aistate and falls by one each tick. A nonzero lvars[0] prevents
// the release.
TEST_F(BINDINGS_SUITE(SensorBehaviour), TheTriggerAndReleaseBoxes) {
    game_object *target = add_body(0, 0);
    const struct {
        const char *what;
        int aistate, hp, latch;
        int32_t dx, dy;
        int aistate_after;
        int32_t state_after;
    } cases[] = {
        {"exactly 10 away does not trigger", 0, 0, 0, 10, 0, 0, stopped},
        {"9 away triggers until it leaves", 0, 0, 0, 9, -9, 1, S_blocking},
        {"10 away vertically does not", 0, 0, 0, 0, 10, 0, stopped},
        {"a timed trigger", 0, 5, 0, -9, 9, 5, S_blocking},
        {"10 away stays inside the release box", 1, 0, 0, 10, 10, 1, S_blocking},
        {"11 away has left it", 1, 0, 0, 11, 0, 0, S_blocking},
        {"11 away vertically too", 1, 0, 0, 0, -11, 0, S_blocking},
        {"a timed trigger counts down wherever the target is", 3, 5, 0, 0, 0, 2, S_blocking},
        {"and ends", 1, 5, 0, 0, 0, 0, S_blocking},
        {"a latch holds", 1, 0, 1, 100, 100, 1, S_blocking},
        {"idle goes back to stopped", 0, 0, 0, 100, 0, 0, stopped},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        game_object *s = add(sensor, 200, 200);
        s->xvel = s->yvel = s->xacel = s->yacel = 10;
        s->aistate = static_cast<uint16_t>(c.aistate);
        s->hp = static_cast<uint16_t>(c.hp);
        s->lvars[0] = c.latch;
        // An idle sensor starts in the opposite of the state it should end in, so the comparison
        // proves a change took place. Active sensors start in S_blocking and keep it on the tick
        // that ends them; the return to stopped comes with the next idle tick.
        s->set_state(c.aistate ? S_blocking : c.state_after == stopped ? S_blocking : stopped);
        target->x = 200 + c.dx;
        target->y = 200 + c.dy;
        // The script call takes no argument and works on current_object, so that must be set
        // first.
        current_object = s;
        EXPECT_EQ(print("(sensor_ai)"), "T");
        current_object = nullptr;
        EXPECT_EQ(s->aistate, c.aistate_after);
        EXPECT_EQ(s->state, c.state_after);
        lev->delete_object(s);
    }

    // Nobody to see: nothing triggers, and what waits for the target to
    // leave lets go.
    views[0]->focus = nullptr;
    target->controller = nullptr;
    game_object *s = add(sensor, 200, 200);
    // A box this wide would include the body 200 pixels away, so the sensor stays idle because
    // nobody is found and not because of distance.
    s->xvel = s->yvel = 1000;
    sensor_ai(s);
    EXPECT_EQ(s->aistate, 0);
    // Waiting for the target to leave, the sensor treats a missing target as one that has left.
    s->aistate = 1;
    sensor_ai(s);
    EXPECT_EQ(s->aistate, 0);
}

}  // namespace
