// The player's built-in behaviours on a small level: the body's move
// function state by state, the ladder-aware move, the gun top's aim and the
// weapon user functions, drawing that leaves the simulation alone, and the
// ladder, spray-gun shot, carrier and spawner.

#include <cstring>
#include <functional>
#include <string>

#include "bindings/behaviour_fixture.h"
#include "bindings/handles.h"
#include "media/image.h"
#include "media/lockstep_random.h"
#include "media/palette.h"
#include "world/chars.h"
#include "world/game_palette.h"
#include "world/light.h"
#include "world/sim_game.h"

using namespace ferox;
using namespace ferox::behaviour;

namespace {

// Most tests call a behaviour directly, without a level tick, so one call is one step and nothing
// else moves in between. Cases of a loop share the level: each adds its own body, and the bodies
// of earlier cases stay.
class BINDINGS_SUITE(PlayerBehaviour) : public BehaviourTest {
protected:
    // One bit per key, eight keys to a byte: space, 32, is bit 0 of byte 4 and enter, 13, is bit 5
    // of byte 1. The key stays down for later calls.
    static void hold_key(view *v, int code) { v->keys_down[code / 8] |= static_cast<uint8_t>(1u << (code % 8)); }
    // The objects of a type in the level.
    std::vector<game_object *> of_type(int type) const {
        // Found in the order of the level's list, which the flying test relies on when it takes
        // the last cloud as the newest.
        std::vector<game_object *> found;
        for (game_object *o = lev->first; o; o = o->next)
            if (o->otype == type) found.push_back(o);
        return found;
    }
    // Puts draws into the random table at the current position.
    static void next_draws(std::initializer_list<uint16_t> values) {
        // Overwrites table entries without moving rand_on: with rand_on at 40, {12} goes to entry
        // 40 and is the next number drawn. The mask wraps the index at the table's end, which
        // works for a size that is a power of two.
        int i = 0;
        for (uint16_t v : values) rtable[(rand_on + i++) & (RAND_TABLE_SIZE - 1)] = v;
    }
};

TEST_F(BINDINGS_SUITE(PlayerBehaviour), FreezeHoldsThePlayerUntilAButtonSpaceOrEnter) {
    // A key of -1 means none is held. Without a wanted key the freeze counts from 3 to 2; a
    // button, space or enter ends it at once, while another key such as 'a' does not.
    const struct {
        int buttons, key, freeze_after;
    } cases[] = {{0, -1, 2}, {1, -1, 0}, {4, -1, 0}, {0, 32, 0}, {0, 13, 0}, {0, 'a', 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "buttons " << c.buttons << " key " << c.key);
        game_object *b = add_body(200, 200);
        view *v = b->controller;
        v->freeze_time = 3;
        if (c.key >= 0) hold_key(v, c.key);
        // The call asks for a step to the right, so an x still at 200 shows that the freeze held
        // the input back.
        EXPECT_EQ(behaviour::cop_mover(b, 1, 0, c.buttons), 0);
        EXPECT_EQ(v->freeze_time, c.freeze_after);
        // Nothing else happens: the life cycle waits, no top is made.
        EXPECT_EQ(b->aistate, BODY_STARTING);
        EXPECT_EQ(b->object_link_count, 0);
        EXPECT_EQ(b->x, 200);
    }
}

TEST_F(BINDINGS_SUITE(PlayerBehaviour), TheBodyStartsLivesDiesAndWaitsForAKeyToRestart) {
    game_object *b = add_body(200, 200);
    view *v = b->controller;

    // The first move does two things: it takes the life cycle to BODY_ALIVE and makes the gun top
    // for the current weapon.
    EXPECT_EQ(behaviour::cop_mover(b, 0, 0, 0), 0);
    EXPECT_EQ(b->aistate, BODY_ALIVE);
    ASSERT_EQ(b->object_link_count, 1);
    game_object *top = b->object_links[0];
    EXPECT_EQ(top->otype, mgun_top);
    ASSERT_EQ(top->object_link_count, 1);
    // The links go both ways. The top finds its player through its first link, and without it
    // player_fire_weapon refuses to shoot.
    EXPECT_EQ(top->object_links[0], b);
    EXPECT_EQ(b->next, top) << "the top goes right after the body";

    // Dying takes one call per step: the first notices the empty hp and shows the dead state, the
    // second starts the wait. Help text appears from the third call on, while the body waits.
    b->hp = 0;
    behaviour::cop_mover(b, 0, 0, 0);
    EXPECT_EQ(b->aistate, BODY_JUST_DIED);
    EXPECT_EQ(b->state, dead);
    behaviour::cop_mover(b, 0, 0, 0);
    EXPECT_EQ(b->aistate, BODY_DEAD_WAITING);

    behaviour::cop_mover(b, 0, 0, 0);
    EXPECT_EQ(b->aistate, BODY_DEAD_WAITING);
    EXPECT_EQ(number("restarts"), 0);
    ASSERT_EQ(helps.size(), 1u);
    EXPECT_EQ(helps[0], "Press space");

    // Space stays held through the next two calls. The first restarts the player through the
    // script and resets body and hp, the second brings it to life as at the beginning.
    hold_key(v, 32);
    behaviour::cop_mover(b, 0, 0, 0);
    EXPECT_EQ(number("restarts"), 1);
    EXPECT_EQ(b->aistate, BODY_STARTING);
    EXPECT_EQ(b->state, stopped) << "the view reset the player";
    EXPECT_EQ(b->hp, 100);
    behaviour::cop_mover(b, 0, 0, 0);
    EXPECT_EQ(b->aistate, BODY_ALIVE);

    // Any other life-cycle value counts up.
    b->aistate = 9;
    behaviour::cop_mover(b, 0, 0, 0);
    EXPECT_EQ(b->aistate, 10);

    // A body without a view restarts at once, with nobody to tell.
    game_object *lone = add(body, 100, 100);
    lone->aistate = BODY_DEAD_WAITING;
    helps.clear();
    behaviour::cop_mover(lone, 0, 0, 0);
    EXPECT_EQ(lone->aistate, BODY_STARTING);
    // One restart from the player above and one from this body.
    EXPECT_EQ(number("restarts"), 2);
    EXPECT_TRUE(helps.empty());
}

TEST_F(BINDINGS_SUITE(PlayerBehaviour), AFallFasterThanTenIsSlowedByOnePerTick) {
    // The limit is exceeded only above 10: 14 goes to 13 and 11 to 10, both losing their
    // acceleration, while exactly 10 keeps its acceleration of 2. Upward speed is negative and has
    // no such limit, so -20 stays.
    const struct {
        int32_t yvel, yacel, yvel_after, yacel_after;
    } cases[] = {{14, 2, 13, 0}, {11, 2, 10, 0}, {10, 2, 10, 2}, {-20, 2, -20, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.yvel);
        game_object *b = add_body(200, 200);
        // Makes the top before the velocities are set, so the extra move cannot change them.
        top_of(b);
        b->aistate = BODY_JUST_DIED;  // a state that does not move the body
        b->yvel = c.yvel;
        b->yacel = c.yacel;
        behaviour::cop_mover(b, 0, 0, 0);
        EXPECT_EQ(b->yvel, c.yvel_after);
        EXPECT_EQ(b->yacel, c.yacel_after);
    }
}

TEST_F(BINDINGS_SUITE(PlayerBehaviour), LowHealthBeepsMoreOftenTheLowerItIs) {
    // The rows sit on both sides of each limit. Below 40 hp the beep comes on multiples of 16,
    // below 15 on multiples of 8 and below 7 on multiples of 4. So 14 hp beeps at tick 8 but 15
    // does not, and 7 hp is silent at tick 4 where 6 beeps. Tick 32 fits all three periods and
    // still gives a single beep.
    const struct {
        int hp;
        uint32_t tick;
        int beeps;
    } cases[] = {{39, 16, 1}, {39, 8, 0}, {40, 16, 0}, {14, 8, 1}, {14, 4, 0},
                 {15, 8, 0},  {6, 4, 1},  {6, 2, 0},   {7, 4, 0},  {1, 32, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "hp " << c.hp << " tick " << c.tick);
        game_object *b = add_body(200, kFloor);
        top_of(b);
        b->aistate = BODY_ALIVE;
        b->hp = static_cast<uint16_t>(c.hp);
        // Set by hand because no level tick runs here and the beep depends on the counter.
        lev->tick_counter = c.tick;
        sounds.clear();
        behaviour::cop_mover(b, 0, 0, 0);
        EXPECT_EQ(played(low_health_snd), c.beeps);
        for (const sound_call &s : sounds) {
            EXPECT_EQ(s.volume, 1.0f);
            EXPECT_EQ(s.pitch, 1.0f);
            EXPECT_EQ(s.x, b->x);
        }
    }
}

// A flying body ends its tick where a body without the power ends it when
// it starts from the velocity the power gives.
TEST_F(BINDINGS_SUITE(PlayerBehaviour), FlyingLiftsTheBodyAndLeavesACloud) {
    // The rows fit one rule: a falling speed is halved, rounded down, then 2 is taken off, or 3
    // with up held. So 7 becomes 3 and then 1, 6 with up becomes 3 and then 0, and 1 becomes 0 and
    // then -2. A rising speed is not halved: -3 becomes -5.
    const struct {
        int32_t yvel;
        int cy;
        int32_t lifted;  // the velocity the power gives
    } cases[] = {{6, 0, 1}, {7, 0, 1}, {0, 0, -2}, {-3, 0, -5}, {6, -1, 0}, {1, 1, -2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "yvel " << c.yvel << " cy " << c.cy);
        game_object *flyer = add_body(200, 150);
        game_object *twin = add_body(300, 150);
        for (game_object *b : {flyer, twin}) {
            top_of(b);
            b->aistate = BODY_ALIVE;
            b->direction = -1;
        }
        // Power 2 is flying, and button 1 in the call below switches it on. The twin has no power
        // and is given the lifted velocity directly, so the rest of the move has to treat both
        // alike.
        flyer->lvars[BODY_POWER] = 2;
        flyer->yvel = c.yvel;
        // Must leave no trace in the result, which is compared with a twin that is given no such
        // acceleration here.
        flyer->yacel = 3;
        twin->set_state(run_jump);
        twin->gravity_on = 1;
        twin->yvel = c.lifted;
        rand_on = 40;
        next_draws({12});
        sounds.clear();
        // Clouds of earlier cases are still in the level, so the test looks for one more than
        // before.
        const size_t clouds = of_type(cloud).size();

        behaviour::cop_mover(flyer, 0, c.cy, 1);
        // Checked before the twin moves, so the count belongs to the flyer alone.
        EXPECT_EQ(rand_on, 41) << "one draw, for the cloud";
        behaviour::cop_mover(twin, 0, c.cy, 0);
        EXPECT_EQ(flyer->yvel, twin->yvel);
        EXPECT_EQ(flyer->y, twin->y);
        EXPECT_EQ(flyer->state, twin->state);
        EXPECT_EQ(flyer->gravity_on, 1);

        std::vector<game_object *> made = of_type(cloud);
        ASSERT_EQ(made.size(), clouds + 1);
        EXPECT_EQ(made.back()->x, 210) << "behind the body, which faces left";
        EXPECT_EQ(made.back()->y, 152) << "12 mod 5 below it";
        EXPECT_EQ(played(fly_snd), 1);
        EXPECT_EQ(sounds.back().volume, 0.25f);
    }
}

// A twin without the power is moved twice for each move of the fast body. Comparing distances from
// the two starting points, 100 and 300, shows that the second move is a full one with the same
// input.
TEST_F(BINDINGS_SUITE(PlayerBehaviour), TheFastPowerMovesTheBodyTwicePerTick) {
    game_object *fast = add_body(100, kFloor);
    game_object *twin = add_body(300, kFloor);
    for (game_object *b : {fast, twin}) {
        top_of(b);
        b->aistate = BODY_ALIVE;
        b->lvars[BODY_LADDER] = 0;
    }
    fast->lvars[BODY_POWER] = 1;
    // The three ticks are 32, 33 and 34, and just the first is a multiple of 16, so the sound is
    // heard once.
    lev->tick_counter = 32;
    for (int tick = 0; tick < 3; tick++) {
        const int32_t x0 = fast->x, y0 = fast->y;
        behaviour::cop_mover(fast, 1, 0, 1);
        EXPECT_EQ(fast->lvars[BODY_POWER_LEVEL], 1);
        // X0 and Y0 hold the place before the tick and X1 the place between the two moves, so the
        // path of one tick can be followed afterwards.
        EXPECT_EQ(fast->lvars[BODY_FAST_X0], x0);
        EXPECT_EQ(fast->lvars[BODY_FAST_Y0], y0);
        behaviour::cop_mover(twin, 1, 0, 0);
        EXPECT_EQ(fast->lvars[BODY_FAST_X1] - 100, twin->x - 300) << "after its first move";
        behaviour::cop_mover(twin, 1, 0, 0);
        EXPECT_EQ(fast->x - 100, twin->x - 300) << "after both";
        lev->tick_counter++;
    }
    EXPECT_GT(fast->x, 100);
    EXPECT_EQ(played(speed_snd), 1) << "on ticks that are multiples of 16";
    EXPECT_EQ(sounds[0].volume, 0.79f);

    behaviour::cop_mover(fast, 0, 0, 0);
    EXPECT_EQ(fast->lvars[BODY_POWER_LEVEL], 0) << "the key let go";
}

TEST_F(BINDINGS_SUITE(PlayerBehaviour), TheSneakyPowerFadesInWhileHeldAndOutWhenLetGo) {
    // The level moves one step per call and stays within 0 to 15: held at 15 it remains 15, and
    // let go at 0 it remains 0.
    const struct {
        int32_t level;
        int buttons;
        int32_t after;
    } cases[] = {{0, 1, 1}, {14, 1, 15}, {15, 1, 15}, {15, 0, 14}, {1, 0, 0}, {0, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.buttons);
        game_object *b = add_body(200, kFloor);
        top_of(b);
        b->aistate = BODY_ALIVE;
        b->lvars[BODY_POWER] = 3;
        b->lvars[BODY_POWER_LEVEL] = c.level;
        behaviour::cop_mover(b, 0, 0, c.buttons);
        EXPECT_EQ(b->lvars[BODY_POWER_LEVEL], c.after);
    }
}

TEST_F(BINDINGS_SUITE(PlayerBehaviour), FiringGoesThroughTheTopsUserFunctionAndSpendsAmmunition) {
    game_object *b = add_body(200, kFloor);
    game_object *top = top_of(b);
    view *v = b->controller;
    b->aistate = BODY_ALIVE;
    v->ammo[0] = 10;
    v->current_weapon = 0;

    // Button 2 fires. The user function answers -1 for the shot, which takes the ammunition from
    // 10 to 9.
    behaviour::cop_mover(b, 0, 0, 2);
    EXPECT_EQ(number("shots"), 1);
    EXPECT_EQ(number("shot_weapon"), 10);
    EXPECT_EQ(v->ammo[0], 9);
    EXPECT_EQ(top->lvars[TOP_FIRE_DELAY], 3);
    EXPECT_EQ(top->x, b->x + 17) << "the muzzle of aim frame 0";

    // The delay holds the next shot; the fire lock and climbing hold every shot.
    behaviour::cop_mover(b, 0, 0, 2);
    EXPECT_EQ(number("shots"), 1);
    EXPECT_EQ(v->ammo[0], 9);
    // With the delay gone, the lock is the one thing left that can hold the shot.
    top->lvars[TOP_FIRE_DELAY] = 0;
    b->lvars[BODY_FIRE_LOCK] = 1;
    behaviour::cop_mover(b, 0, 0, 2);
    EXPECT_EQ(number("shots"), 1);
    b->lvars[BODY_FIRE_LOCK] = 0;
    b->set_state(S_climbing);
    // A move uses up the ladder height, and a climbing body with height 0 drops off. Without this
    // line the body would leave the climbing state during the call.
    b->lvars[BODY_LADDER] = 40;
    behaviour::cop_mover(b, 0, 0, 2);
    EXPECT_EQ(number("shots"), 1);

    // The laser fires without ammunition and spends none.
    b->set_state(stopped);
    v->ammo[0] = 0;
    // An empty laser shoots more slowly: the delay after this shot is 5 instead of 3.
    behaviour::cop_mover(b, 0, 0, 2);
    EXPECT_EQ(number("shots"), 2);
    EXPECT_EQ(v->ammo[0], 0);
    EXPECT_EQ(top->lvars[TOP_FIRE_DELAY], 5);
}

TEST_F(BINDINGS_SUITE(PlayerBehaviour), FlashesFadeInTheTickAndDrawingOnlyShowsThem) {
    image screen({320, 200});
    // The service lambda captures nothing, so it reaches the local screen through a static
    // pointer.
    static image *shown;
    shown = &screen;
    world_services.screen = [] { return shown; };
    // A plain palette with easy numbers: entry 100 has red 50, green 10 and blue 250, to which the
    // flash is added when the body is drawn.
    for (int i = 0; i < 256; i++) pal->set(i, static_cast<unsigned char>(i / 2), 10, 250);

    game_object *b = add_body(200, kFloor);
    game_object *top = top_of(b);
    b->aistate = BODY_JUST_DIED;
    b->lvars[BODY_FLASH_RED] = 20;
    b->lvars[BODY_FLASH_GREEN] = 5;
    b->lvars[BODY_FLASH_BLUE] = 10;
    b->lvars[BODY_FIRE_FLASH] = 1;
    top->lvars[TOP_FIRE_FLASH] = 1;

    testing::internal::CaptureStderr();  // no framebuffer to show the palette on
    // Several frames may be drawn per tick, so three draws must leave the counters alone. Entry
    // 100 shows 50 + 20 = 70 for red and 10 + 5 = 15 for green; blue would be 260.
    for (int frame = 0; frame < 3; frame++) b->draw();
    ASSERT_NE(lastl, nullptr);
    EXPECT_EQ(lastl->red(100), 70);
    EXPECT_EQ(lastl->green(100), 15);
    EXPECT_EQ(lastl->blue(100), 255) << "limited to 255";
    EXPECT_EQ(b->lvars[BODY_FLASH_RED], 20) << "drawing counts nothing down";
    EXPECT_EQ(b->lvars[BODY_FIRE_FLASH], 1);

    // A tick takes 7 from each colour and stops at 0: 20 becomes 13, 5 becomes 0 and 10 becomes 3.
    // The next drawing shows 50 + 13 = 63 and 250 + 3 = 253.
    behaviour::cop_mover(b, 0, 0, 0);
    EXPECT_EQ(b->lvars[BODY_FLASH_RED], 13);
    EXPECT_EQ(b->lvars[BODY_FLASH_GREEN], 0);
    EXPECT_EQ(b->lvars[BODY_FLASH_BLUE], 3);
    EXPECT_EQ(b->lvars[BODY_FIRE_FLASH], 0);
    EXPECT_EQ(top->lvars[TOP_FIRE_FLASH], 0);
    b->draw();
    EXPECT_EQ(lastl->red(100), 63);
    EXPECT_EQ(lastl->blue(100), 253);

    // Two more ticks take red from 13 to 6 and then to 0.
    behaviour::cop_mover(b, 0, 0, 0);
    behaviour::cop_mover(b, 0, 0, 0);
    EXPECT_EQ(b->lvars[BODY_FLASH_RED], 0);
    b->draw();
    EXPECT_EQ(lastl->red(100), 50) << "the plain palette once the flash is over";
    EXPECT_EQ(lastl->green(100), 10);
    EXPECT_EQ(lastl->blue(100), 250);
    // Ends the capture begun above; the text itself is not looked at.
    testing::internal::GetCapturedStderr();
}

TEST_F(BINDINGS_SUITE(PlayerBehaviour), ADeadCoopPlayerWaitsForTheHostOrWatches) {
    // Static so that the service lambdas, which capture nothing, can read them and a case can
    // switch them.
    static bool net_game, host;
    net_game = true;
    host = true;
    coop_on = true;
    view_services.net_game_active = [] { return net_game; };
    view_services.client_number = [] { return host ? 0 : 1; };
    game_object *dead_one = add_body(200, kFloor);
    game_object *other = add_body(300, kFloor);
    dead_one->hp = 0;
    // Set before top_of as well, because the move in there runs the life cycle from whatever value
    // it finds.
    dead_one->aistate = BODY_DEAD_WAITING;
    top_of(dead_one);
    dead_one->aistate = BODY_DEAD_WAITING;

    // With everybody dead the help shows until a button is pressed, and the press asks for a
    // restart when this machine is the host of a running net game. With another player alive the
    // help offers watching instead, and a button asks for no restart.
    const struct {
        bool other_alive, host, net_game;
        int buttons;
        const char *help;
        int restarts;
    } cases[] = {
        {false, true, true, 0, "Press space", 0},
        {false, true, true, 1, "", 1},
        {false, false, true, 1, "", 0},  // only the host restarts a co-op game
        {false, true, false, 1, "", 0},
        {true, true, true, 1, "Press space to watch", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.other_alive << c.host << c.net_game << c.buttons);
        // Both hp and state are set, so the other player counts as alive or dead whichever of them
        // is read.
        other->hp = c.other_alive ? 100 : 0;
        other->set_state(c.other_alive ? stopped : dead);
        host = c.host;
        net_game = c.net_game;
        // top_of and the earlier cases have moved this body too, so their help and restarts are
        // dropped first.
        helps.clear();
        coop_restarts = 0;
        behaviour::cop_mover(dead_one, 0, 0, c.buttons);
        EXPECT_EQ(helps.empty() ? "" : helps[0], std::string(c.help));
        EXPECT_EQ(coop_restarts, c.restarts);
        EXPECT_EQ(dead_one->aistate, BODY_DEAD_WAITING) << "co-op players never restart on their own";
        EXPECT_EQ(number("restarts"), 0);
    }
}

TEST_F(BINDINGS_SUITE(PlayerBehaviour), TheLadderAwareMoveByState) {
    constexpr int32_t kWalker = -1;  // the built-in walker moved the body: its state is its own
    // Heights decide the ladder moves. Going up at 32 climbs 3 pixels, while 31 begins the climb
    // off. From standing, down at 9 steps onto the ladder and at 10 grabs it; up at 9 grabs it and
    // at 8 does nothing. Frames run backwards going down, and below frame 0 comes frame 8,
    // although the climbing state has three frames here. In the rows where the body jumps 28
    // pixels, pan_y and last_y shift by 28 in opposite directions and still add up to 400.
    const struct {
        const char *what;
        int32_t state;
        int frame;
        int32_t ladder;
        int cx, cy;
        int32_t yvel;
        // After: state, y moved, the view's previous pan, pan and last y,
        // the frame (-1 not looked at), gravity (-1 not looked at).
        int32_t state_after, dy, last_pan_y, pan_y, view_last_y;
        int frame_after, gravity;
    } cases[] = {
        {"climbing off, frames left", S_climb_off, 0, 5, 0, 0, 0, S_climb_off, 0, 100, 96, 300, 1, -1},
        {"climbing off, ended", S_climb_off, 1, 5, 0, 0, 0, stopped, -28, 74, 128, 272, -1, -1},
        {"climbing on, frames left", S_climb_on, 0, 5, 0, 0, 0, S_climb_on, 0, 100, 104, 300, 1, -1},
        {"climbing on, ended", S_climb_on, 1, 5, 0, 0, 0, S_climbing, 0, 100, 100, 300, 0, -1},
        {"climbing down", S_climbing, 2, 40, 0, 1, 0, S_climbing, 3, 50, 100, 300, 1, 0},
        {"climbing down from frame 0", S_climbing, 0, 40, 0, 1, 0, S_climbing, 3, 50, 100, 300, 8, 0},
        {"climbing up", S_climbing, 0, 32, 0, -1, 0, S_climbing, -3, 50, 100, 300, 1, 0},
        {"climbing up near the top", S_climbing, 0, 31, 0, -1, 0, S_climb_off, 0, 50, 100, 300, 0, 0},
        {"stepping off sideways", S_climbing, 0, 40, 1, 0, 0, run_jump_fall, 0, 50, 100, 300, -1, 1},
        {"jumping off", S_climbing, 0, 40, -1, -1, 0, run_jump, -3, 50, 100, 300, -1, 1},
        {"onto a ladder from its top", stopped, 0, 9, 0, 1, 0, S_climb_on, 28, 22, 72, 328, 0, -1},
        {"grabbing it going down", stopped, 0, 10, 0, 1, 0, S_climbing, 0, 50, 100, 300, 0, 0},
        {"grabbing it going up", stopped, 0, 9, 0, -1, 0, S_climbing, 0, 50, 100, 300, 0, 0},
        {"too close to its top to grab", stopped, 0, 8, 0, -1, 0, kWalker, 0, 100, 100, 300, -1, -1},
        {"rising past it", run_jump_fall, 0, 20, 0, 1, -2, kWalker, 0, 100, 100, 300, -1, -1},
        {"off the ladder while climbing", S_climbing, 0, 0, 0, 0, 0, kWalker, 0, 50, 100, 300, -1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        game_object *b = add_body(200, 150);
        top_of(b);
        view *v = b->controller;
        v->pan_y = 100;
        v->last_pan_y = 50;
        v->last_y = 300;
        b->set_state(c.state);
        b->cur_frame = static_cast<int16_t>(c.frame);
        b->yvel = c.yvel;
        // A sideways speed for a grab to stop; without it the check for 0 below would prove
        // little.
        b->xvel = 3;
        // Gravity is off while climbing, so a row that leaves the ladder has to show it switched
        // on again.
        b->gravity_on = c.state == S_climbing ? 0 : 1;
        b->lvars[BODY_LADDER] = c.ladder;
        const int32_t y0 = b->y;
        const int result = player_move(b, c.cx, c.cy, 0);
        EXPECT_EQ(b->lvars[BODY_LADDER], 0) << "every move consumes the ladder height";
        EXPECT_EQ(v->last_pan_y, c.last_pan_y);
        EXPECT_EQ(v->pan_y, c.pan_y);
        EXPECT_EQ(v->last_y, c.view_last_y);
        if (c.gravity >= 0) {
            EXPECT_EQ(b->gravity_on, c.gravity);
        }
        // The walker picks the state from its own rules, so these rows check no more than that the
        // body is not climbing, besides the view and gravity above.
        if (c.state_after == kWalker) {
            EXPECT_NE(b->state, S_climbing);
            continue;
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(b->state, c.state_after);
        EXPECT_EQ(b->y - y0, c.dy);
        // last_y follows the 28 pixel jump, so the jump does not show as a difference between the
        // two positions.
        if (c.dy == 28 || c.dy == -28) {
            EXPECT_EQ(b->last_y, b->y);
        }
        if (c.frame_after >= 0) {
            EXPECT_EQ(b->cur_frame, c.frame_after);
        }
        // Picks the rows that grab the ladder. A body arriving from S_climb_on is left out because
        // it was on the ladder already.
        if (c.state_after == S_climbing && c.state != S_climbing && c.state != S_climb_on) {
            EXPECT_EQ(b->xvel, 0) << "a grab stops the body";
            EXPECT_EQ(b->yvel, 0);
        }
        if (c.state_after == run_jump) {
            EXPECT_EQ(b->yvel, -11) << "the type's jump speed";
        }
    }
}

// The same sideways input makes the body fall off the ladder in the table above. Here the body is
// at y 30, close under the solid top border, and has to keep climbing with gravity off.
TEST_F(BINDINGS_SUITE(PlayerBehaviour), ClimbingStaysOnTheLadderUnderALowCeiling) {
    game_object *b = add_body(200, 30);
    top_of(b);
    b->set_state(S_climbing);
    b->gravity_on = 0;
    b->lvars[BODY_LADDER] = 40;
    player_move(b, 1, 0, 0);
    EXPECT_EQ(b->state, S_climbing);
    EXPECT_EQ(b->gravity_on, 0);
}

TEST_F(BINDINGS_SUITE(PlayerBehaviour), TheTopAimsAtThePointerFromTheNearestFrame) {
    // With the small table the pivot is 3 left of and 20 above the body's
    // position (which a body facing left has 4 further right).
    const struct {
        const char *what;
        int direction;
        int32_t px, py;  // the pointer, relative to the body
        int frame;
        int32_t angle;
    } cases[] = {
        // (Straight up is 89: the interpreter's angle of the upward axis.)
        {"right", 1, 500, -20, 0, 360},   {"up", 1, -3, -520, 6, 89},   {"left", 1, -500, -20, 12, 180},
        {"down", 1, -3, 480, 18, 270},
        {"close to the muzzle", 1, 19, -19, 0, 360},  // inside 10 pixels: the frame's own angle
        {"just beyond", 1, 27, -19, 0, 354},
        {"just beyond, facing left", -1, 31, -19, 0, 354},  // 355 if the 4 pixels were missed
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        game_object *b = add_body(200, 200);
        game_object *top = top_of(b);
        b->direction = static_cast<int8_t>(c.direction);
        // Set to the wrong side on purpose: top_aim has to turn the top to 1 whichever way the
        // body faces.
        top->direction = -1;
        view *v = b->controller;
        v->pointer_x = 200 + c.px;
        v->pointer_y = 200 + c.py;
        top_aim(top, false);
        EXPECT_EQ(top->cur_frame, c.frame);
        EXPECT_EQ(top->lvars[TOP_ANGLE], c.angle);
        // The shift for a body facing left is used for aiming and does not stay in the positions
        // of top or body.
        EXPECT_EQ(top->x, 200);
        EXPECT_EQ(top->y, 209) << "29 below less the body's frame height";
        EXPECT_EQ(top->direction, 1);
        EXPECT_EQ(b->x, 200);
    }
}

TEST_F(BINDINGS_SUITE(PlayerBehaviour), TheTopTakesTheWeaponsTypeAndHoldsStillWhileFrozen) {
    game_object *b = add_body(200, 200);
    game_object *top = top_of(b);
    view *v = b->controller;
    v->pointer_x = 700;
    v->pointer_y = 180;
    // A delay in progress must survive the change of type, otherwise switching weapons would allow
    // a shot at once.
    top->lvars[TOP_FIRE_DELAY] = 4;
    v->current_weapon = 1;
    top_aim(top, false);
    EXPECT_EQ(top->otype, rocket_top);
    EXPECT_EQ(top->lvars[TOP_FIRE_DELAY], 4) << "the top keeps its variables";
    v->current_weapon = 9;  // no such weapon: the type stays
    top_aim(top, false);
    EXPECT_EQ(top->otype, rocket_top);

    // The pointer now lies above the body, yet the frame stays at 0 and the delay at 4. Both go on
    // once the freeze time is 0.
    v->freeze_time = 2;
    v->pointer_y = -500;
    top_aim(top, false);
    EXPECT_EQ(top->cur_frame, 0);
    decrement_fire_delay(top);
    EXPECT_EQ(top->lvars[TOP_FIRE_DELAY], 4);
    v->freeze_time = 0;
    decrement_fire_delay(top);
    EXPECT_EQ(top->lvars[TOP_FIRE_DELAY], 3);

    // Only a local player's drawing aims at the live pointer, and never
    // during a replay.
    live_pointer_on = true;
    // The two pointers are told apart by frame: the live one is straight above the pivot and gives
    // frame 6, the view's own is to the right and gives frame 0.
    live_x = 197;
    live_y = -400;
    v->pointer_y = 180;
    top_aim(top, true);
    EXPECT_EQ(top->cur_frame, 6);
    static bool replaying;
    replaying = true;
    view_services.replay_playback = [] { return replaying; };
    top_aim(top, true);
    EXPECT_EQ(top->cur_frame, 0);
    replaying = false;
    // Player number 1 is not this machine's player, so the aim falls back on the view's pointer
    // although the live one is on.
    v->player_number = 1;
    top_aim(top, true);
    EXPECT_EQ(top->cur_frame, 0);
}

TEST_F(BINDINGS_SUITE(PlayerBehaviour), TheWeaponUserFunctions) {
    // The result is the change in ammunition: -1 for a paid shot, 0 for a free one or none, nil
    // for a signal other than FIRE. The argument after the signal is the ammunition left, and (+ 1
    // 1) shows that it is evaluated. The two lsaber rows fit 100 + tick mod 8 - 8: tick 13 gives
    // 97 and tick 16 gives 92. The rocket's muzzle lies elsewhere than that of the other two tops,
    // hence 218 and 175.
    const struct {
        const char *call;
        int top_type;  // 0 the machine gun's, 1 the rocket's, 2 the grenade's
        int32_t delay;
        uint32_t tick;
        const char *result;
        int weapon;  // 0: no shot
        int32_t delay_after, angle, x, y;
    } cases[] = {
        {"(laser_ufun FIRE 5)", 0, 0, 0, "-1", 10, 3, 100, 217, 180},
        {"(laser_ufun FIRE 0)", 0, 0, 0, "0", 10, 5, 100, 217, 180},
        {"(laser_ufun FIRE 5)", 0, 2, 0, "0", 0, 2, 0, 0, 0},
        {"(laser_ufun HOLD 5)", 0, 0, 0, "nil", 0, 0, 0, 0, 0},
        {"(top_ufun FIRE 1)", 0, 0, 0, "-1", 10, 6, 100, 217, 180},
        {"(top_ufun FIRE 1)", 2, 0, 0, "-1", 2, 6, 100, 217, 180},
        {"(top_ufun FIRE 0)", 2, 0, 0, "0", 0, 0, 0, 0, 0},
        {"(plaser_ufun FIRE (+ 1 1))", 0, 0, 0, "-1", 4, 2, 100, 217, 180},
        {"(plaser_ufun FIRE 0)", 0, 0, 0, "0", 0, 0, 0, 0, 0},
        {"(lsaber_ufun FIRE 1)", 0, 0, 13, "-1", 7, 1, 97, 217, 180},
        {"(lsaber_ufun FIRE 1)", 0, 0, 16, "-1", 7, 1, 92, 217, 180},
        {"(player_rocket_ufun FIRE 3)", 1, 0, 0, "-1", 3, 6, 100, 218, 175},
        {"(player_rocket_ufun FIRE 0)", 1, 0, 0, "0", 0, 0, 0, 0, 0},
    };
    const int types[] = {mgun_top, rocket_top, grenade_top};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.call << " top " << c.top_type << " tick " << c.tick);
        game_object *b = add_body(200, 200);
        game_object *top = top_of(b);
        // top_of makes the machine gun's top, so the type is changed by hand and the frame and
        // variables are set after that.
        top->change_type(types[c.top_type]);
        top->cur_frame = 0;
        top->lvars[TOP_ANGLE] = 100;
        top->lvars[TOP_FIRE_DELAY] = c.delay;
        lev->tick_counter = c.tick;
        // Just the counter is reset. The other symbols still hold the values of the last shot,
        // which is why cases without a shot skip them below.
        set_number("shots", 0);
        // A user function called from the script acts on current_object, so it is set for the call
        // and cleared right after.
        current_object = top;
        EXPECT_EQ(print(c.call), c.result);
        current_object = nullptr;
        EXPECT_EQ(number("shots"), c.weapon ? 1 : 0);
        EXPECT_EQ(top->lvars[TOP_FIRE_DELAY], c.delay_after);
        if (!c.weapon) continue;
        EXPECT_EQ(number("shot_weapon"), c.weapon);
        EXPECT_EQ(number("shot_angle"), c.angle);
        EXPECT_EQ(number("shot_x"), c.x);
        EXPECT_EQ(number("shot_y"), c.y);
        // A shot lights the flash on the top and on the body; the body's next move puts both out.
        EXPECT_EQ(top->lvars[TOP_FIRE_FLASH], 1);
        EXPECT_EQ(b->lvars[BODY_FIRE_FLASH], 1);
    }
}

TEST_F(BINDINGS_SUITE(PlayerBehaviour), TheMuzzleStopsAtWallsAndTheBodyStaysWhereItWas) {
    game_object *b = add_body(200, 200);
    game_object *top = top_of(b);
    top->cur_frame = 0;
    b->direction = -1;
    // Frame 0 has its muzzle 17 to the right, and facing left adds 4: 200 + 17 + 4 = 221. The body
    // is back in its place afterwards, while the top stays at the muzzle.
    EXPECT_EQ(player_fire_weapon(top, 1, nullptr, 0, small_fire_off), 1);
    EXPECT_EQ(number("shot_x"), 221) << "4 further right facing left";
    EXPECT_EQ(b->x, 200);
    EXPECT_EQ(b->y, 200);
    EXPECT_EQ(top->x, 221);

    // The right border starts at 464: the muzzle comes back out of it.
    b->direction = 1;
    // From 450 the muzzle would be at 467, inside the border, so the shot has to start somewhere
    // between the body and the wall.
    b->x = 450;
    EXPECT_EQ(player_fire_weapon(top, 1, nullptr, 0, small_fire_off), 1);
    EXPECT_LT(number("shot_x"), 464);
    EXPECT_GT(number("shot_x"), 450);
    EXPECT_EQ(top->x, number("shot_x"));
    EXPECT_EQ(b->x, 450);

    // No muzzle outside the aim frames, no shot without a body.
    top->cur_frame = 24;
    EXPECT_EQ(player_fire_weapon(top, 1, nullptr, 0, small_fire_off), 0);
    // Added directly, this top has no link to a body.
    game_object *loose = add(mgun_top, 100, 100);
    EXPECT_EQ(player_fire_weapon(loose, 1, nullptr, 0, small_fire_off), 0);
    // The two refused calls did not reach the script.
    EXPECT_EQ(number("shots"), 2);
}

TEST_F(BINDINGS_SUITE(PlayerBehaviour), TheRocketGoesForTheNearestTargetableBadGuy) {
    // SetUp has already run compiled_init, so it runs again to take in the new list. Its output is
    // caught and dropped.
    sim_game::run("(setq bad_guy_list (list TARGET))");
    stdout_of([] { compiled_init(); });
    game_object *b = add_body(200, 200);
    game_object *top = top_of(b);
    // top_of leaves the top where the aim placed it; from (200, 200) the distances below are easy
    // to read.
    top->x = 200;
    top->y = 200;
    // The nearest candidates are the ones that must be passed over: this one, 10 away, is not
    // targetable, and the shield, 15 away, is not on the list.
    game_object *hidden = add(target_type, 210, 200);
    hidden->targetable = 0;
    game_object *not_bad = add(shield, 215, 200);
    game_object *near = add(target_type, 250, 230);
    game_object *far = add(target_type, 100, 200);
    add(target_type, 360, 200);  // 160 away: out of reach
    add(target_type, 200, 330);  // 130 below
    activate_all();
    (void)not_bad;
    EXPECT_EQ(rocket_target(top), near);
    // With the nearer one out of the running, the target 100 to the left is next; the two beyond
    // reach are still not considered.
    near->targetable = 0;
    EXPECT_EQ(rocket_target(top), far);
    far->team = 3;
    b->team = 3;  // friends are not hurt
    EXPECT_EQ(rocket_target(top), nullptr);
}

TEST_F(BINDINGS_SUITE(PlayerBehaviour), DrawingTheTopLeavesItAsTheTickLeftIt) {
    game_object *b = add_body(200, 200);
    game_object *top = top_of(b);
    view *v = b->controller;
    v->pointer_x = 700;
    v->pointer_y = 180;
    top_aim(top, false);
    // Values the aim would not produce by itself, so a drawing that failed to put back even one of
    // them would show.
    top->x = 11;
    top->y = 12;
    top->lvars[TOP_ANGLE] = 77;
    top->lvars[TOP_FIRE_DELAY] = 2;
    v->current_weapon = 1;  // the drawing's aim would change the type
    live_pointer_on = true;
    live_x = 197;
    live_y = -400;

    top->draw();
    EXPECT_EQ(number("draws"), 1);
    // Taken by the script's player_draw during the call. By the time draw returns, the top has its
    // old frame 0 again.
    EXPECT_EQ(number("drawn_frame"), 6) << "drawn aimed at the live pointer";
    EXPECT_EQ(number("drawn_tint"), v->upper_tint);
    EXPECT_EQ(top->x, 11);
    EXPECT_EQ(top->y, 12);
    EXPECT_EQ(top->cur_frame, 0);
    EXPECT_EQ(top->otype, mgun_top);
    EXPECT_EQ(top->lvars[TOP_ANGLE], 77);
    EXPECT_EQ(top->lvars[TOP_FIRE_DELAY], 2);

    // Only the body's standing, running and jumping states show the top;
    // a sneaky body's top is drawn by the engine.
    b->set_state(S_climbing);
    top->draw();
    EXPECT_EQ(number("draws"), 1);
    b->set_state(running);
    b->lvars[BODY_POWER] = 3;
    top->draw();
    EXPECT_EQ(number("draws"), 1);
    EXPECT_EQ(top->x, 11);
}

TEST_F(BINDINGS_SUITE(PlayerBehaviour), DrawingTheBodyShowsThePowersLookAndIcon) {
    image screen({320, 200});
    screen.clear(0);
    static image *shown;
    shown = &screen;
    world_services.screen = [] { return shown; };
    game_object *b = add_body(200, 200);
    top_of(b);
    b->aistate = BODY_ALIVE;
    view *v = b->controller;
    // The icon's place is measured from the view's corner: its left edge is 20 left of cx2, so 280
    // belongs to it and 279 does not.
    v->cx2 = 300;
    v->cy1 = 10;
    current_view = v;  // the view being drawn

    b->lvars[BODY_POWER] = 1;
    // The power's look is used for the drawing alone: the state and frame set here must be the
    // same afterwards.
    b->set_state(running);
    b->cur_frame = 1;
    b->draw();
    EXPECT_EQ(number("fast_draws"), 1);
    EXPECT_EQ(b->state, running);
    EXPECT_EQ(b->cur_frame, 1);
    EXPECT_EQ(screen.Pixel({280, 15}), 7) << "the power's icon";
    EXPECT_EQ(screen.Pixel({279, 15}), 0);

    screen.clear(0);
    b->lvars[BODY_POWER] = 2;
    // Also shows that draw_fast belongs to power 1, as its counter does not move for power 2.
    v->player_number = 1;  // not this machine's player: no icon
    b->draw();
    EXPECT_EQ(number("fast_draws"), 1);
    EXPECT_EQ(screen.Pixel({280, 15}), 0);
    EXPECT_EQ(b->state, running);
}

TEST_F(BINDINGS_SUITE(PlayerBehaviour), TheLadderTellsThePlayersInItsBoxHowHighTheyAre) {
    // The box runs from the ladder to the corner object linked to it, here (100, 100) to (140,
    // 250), with its edges included. The height is measured from the top, so a climber at y 200
    // gets 100, and the middle is (100 + 140) / 2 = 120.
    game_object *l = add(ladder, 100, 100);
    game_object *corner = add(ladder, 140, 250);
    l->add_object(corner);
    game_object *climber = add_body(130, 200);
    game_object *edge = add_body(140, 250);
    // One pixel outside the box: its ladder height of 7 must stay untouched.
    game_object *outside = add_body(141, 200);
    // Joined to the list of views and to the next chain, so the ladder meets it whichever way it
    // walks, and has to pass over it.
    views.push_back(new view(nullptr, nullptr, 9));  // a view without an object
    views[views.size() - 2]->next = views.back();
    climber->set_state(S_climbing);
    outside->lvars[BODY_LADDER] = 7;
    current_object = l;
    EXPECT_EQ(print("(latter_ai)"), "T");
    current_object = nullptr;
    EXPECT_EQ(climber->lvars[BODY_LADDER], 100);
    EXPECT_EQ(climber->x, 120) << "centred";
    EXPECT_EQ(edge->lvars[BODY_LADDER], 150);
    EXPECT_EQ(edge->x, 140) << "only a climbing player is centred";
    EXPECT_EQ(outside->lvars[BODY_LADDER], 7);
    EXPECT_TRUE(ladder_ai(corner)) << "without a corner of its own";
}

TEST_F(BINDINGS_SUITE(PlayerBehaviour), TheSprayShotSpeedsUpAndEndsOnWhatItHits) {
    // Fills speed, angle and life by index; the remaining variables are left as add made them.
    auto make_shot = [&](int32_t x, int32_t y, int32_t angle, int32_t life) {
        game_object *s = add(shot, x, y);
        s->lvars[0] = 10;
        s->lvars[1] = angle;
        s->lvars[6] = life;
        return s;
    };
    // In flight: 10 becomes 12, straight right.
    game_object *s = make_shot(100, 100, 0, 5);
    const uint16_t r0 = rand_on;
    EXPECT_TRUE(sgun_ai(s));
    EXPECT_EQ(s->lvars[0], 12);
    EXPECT_EQ(s->lvars[6], 4);
    // The product is just under 12, so it splits into 11 whole pixels and 255 of 256 parts. The
    // shot moves 11 this time, and the remainder stays in the fraction.
    EXPECT_EQ(s->xvel, 11) << "12 times the cosine of 0, which is 65535 / 65536";
    EXPECT_EQ(s->fxvel, 255);
    EXPECT_EQ(s->yvel, 0);
    EXPECT_EQ(s->x, 111);
    EXPECT_EQ(rand_on, r0);

    // Into the top border: a ping and the small explosion, two draws.
    s = make_shot(100, 20, 90, 5);
    rand_on = 600;
    // 5 and 6 leave 1 and 2 when divided by 4, which are the offsets checked below. Against the
    // border the first draw goes to x and the second to y.
    next_draws({5, 6});
    sounds.clear();
    EXPECT_TRUE(sgun_ai(s));
    EXPECT_EQ(s->lvars[6], 0);
    EXPECT_EQ(rand_on, 602);
    ASSERT_EQ(of_type(explode5).size(), 1u);
    EXPECT_EQ(of_type(explode5)[0]->x, s->x + 1);
    EXPECT_EQ(of_type(explode5)[0]->y, s->y + 2);
    ASSERT_EQ(played(lping_snd), 1);
    EXPECT_EQ(sounds[0].volume, 0.39f);

    // Into something hurtable: 5 damage and the other explosion.
    game_object *victim = add(target_type, 130, 100);
    activate_all();
    // The shot hits what is in the block list, so the list is filled by hand here, as no tick
    // runs.
    lev->block_list.clear();
    lev->add_all_block(victim);
    s = make_shot(100, 100, 0, 5);
    rand_on = 700;
    next_draws({5, 6});
    // The victim is 30 pixels away, so it takes more than one move. The fixed bound ends the loop
    // even if the shot never hits.
    for (int i = 0; i < 3 && s->lvars[6]; i++) EXPECT_TRUE(sgun_ai(s));
    // The type starts with 40 hp and the shot takes 5.
    EXPECT_EQ(victim->hp, 35);
    EXPECT_EQ(s->lvars[6], 0);
    EXPECT_EQ(rand_on, 703) << "two draws, and the flinch of the damage draws one";
    ASSERT_EQ(of_type(explode3).size(), 1u);
    EXPECT_EQ(of_type(explode3)[0]->x, s->x + 2) << "the second draw for x";
    EXPECT_EQ(of_type(explode3)[0]->y, s->y + 1);

    // An unactive shield whose switch is off (or that has none) is a wall.
    game_object *wall = add(shield, 330, 100);
    lev->add_all_block(wall);
    const uint16_t wall_hp = wall->hp;
    s = make_shot(300, 100, 0, 5);
    for (int i = 0; i < 4 && s->lvars[6]; i++) sgun_ai(s);
    EXPECT_EQ(s->lvars[6], 0);
    EXPECT_EQ(wall->hp, wall_hp);
    // One explosion from the top border and one from the shield.
    EXPECT_EQ(of_type(explode5).size(), 2u);

    // Out of life: its line lights go, other lights stay, and so does it not.
    s = make_shot(100, 200, 0, 0);
    light_source *line = add_line_light_source(0, 0, 10, 10, 1, 5, 0);
    light_source *round = add_light_source(0, 0, 0, 1, 5, 0, 0);
    s->add_light(line);
    s->add_light(round);
    current_object = s;
    // The answer is nil where the earlier calls gave true: the shot has no life left.
    EXPECT_EQ(print("(sgun_ai)"), "nil");
    current_object = nullptr;
    EXPECT_EQ(s->light_link_count, 1);
    EXPECT_EQ(s->light_links[0], round);
}

TEST_F(BINDINGS_SUITE(PlayerBehaviour), TheCarrierMovesItsLoadToTheDestinationAndHandsItOver) {
    game_object *c = add(carrier, 100, 100);
    game_object *destination = add(carrier, 200, 50);
    game_object *load = add(target_type, 100, 100);
    c->add_object(destination);
    c->add_object(load);
    // aitype is the length of the trip and aistate the number of steps left. The load stands at
    // destination + (carrier - destination) * aistate / aitype: with 9 steps left x is 200 - 100 *
    // 9 / 10 = 110 and y is 50 + 50 * 9 / 10 = 95.
    c->aitype = 10;
    c->aistate = 10;
    destination->aitype = 7;

    EXPECT_TRUE(mover_ai(c));
    EXPECT_EQ(c->aistate, 9);
    EXPECT_EQ(load->x, 110) << "9/10 of the way from the destination";
    EXPECT_EQ(load->y, 95);
    while (c->aistate >= 2) mover_ai(c);
    // One step is left, so the load is a tenth of the way short: 200 - 100 / 10.
    EXPECT_EQ(load->x, 190);
    EXPECT_EQ(c->object_link_count, 2);
    mover_ai(c);
    EXPECT_EQ(load->x, 200) << "the trip ends on the destination";
    EXPECT_EQ(load->y, 50);
    // Handing over moves the link: the carrier keeps just its destination, the destination gains
    // the load, and its aistate is set from its own aitype, 7, ready for a trip of its own.
    EXPECT_EQ(c->object_link_count, 1);
    ASSERT_EQ(destination->object_link_count, 1);
    EXPECT_EQ(destination->object_links[0], load);
    EXPECT_EQ(destination->aistate, 7);

    // A carrier without a trip length hands over at once; one without
    // exactly two links does nothing.
    game_object *quick = add(carrier, 0, 0);
    quick->add_object(destination);
    quick->add_object(c);
    // Five steps left but no trip length to divide them by, so the load goes to the destination in
    // a single call.
    quick->aistate = 5;
    EXPECT_TRUE(mover_ai(quick));
    EXPECT_EQ(quick->object_link_count, 1);
    EXPECT_EQ(c->x, 200);
    // One link is left after the handover, so this second call changes nothing.
    EXPECT_TRUE(mover_ai(quick));
    EXPECT_EQ(quick->object_link_count, 1);
}

TEST_F(BINDINGS_SUITE(PlayerBehaviour), TheSpawnerMakesOneOfItsTypesOnceTheLastHasLeft) {
    game_object *s = add(spawner, 100, 100);
    EXPECT_TRUE(respawn_ai(s)) << "without links";
    // The first links are samples whose types are copied; what the spawner makes is linked behind
    // them.
    game_object *a = add(target_type, 10, 10), *c = add(cloud, 10, 10);
    s->add_object(a);
    s->add_object(c);
    // xvel is the waiting time: at 3 nothing happens yet, at 4 the time is over and an object is
    // made.
    s->xvel = 3;
    s->aistate_time = 3;
    EXPECT_TRUE(respawn_ai(s));
    EXPECT_EQ(s->object_link_count, 2) << "not yet its time";

    s->aistate_time = 4;
    rand_on = 300;
    next_draws({5});
    EXPECT_TRUE(respawn_ai(s));
    EXPECT_EQ(rand_on, 301);
    ASSERT_EQ(s->object_link_count, 3);
    game_object *made = s->object_links[2];
    EXPECT_EQ(made->otype, cloud) << "link 5 mod 2";
    EXPECT_EQ(made->x, 100);
    EXPECT_EQ(made->fade_count, 15);
    EXPECT_EQ(s->aistate_time, 0);

    // While the newest stands on the spawner it fades in.
    s->aistate_time = 9;
    // The time is set back to 0 as long as the newest object is there, so the wait for the next
    // begins when it has left.
    respawn_ai(s);
    EXPECT_EQ(made->fade_count, 14);
    EXPECT_EQ(s->aistate_time, 0);
    EXPECT_EQ(s->object_link_count, 3);

    // Full links: the newest replaces the one made before.
    while (s->object_link_count < 255) s->add_object(add(cloud, 5, 5));
    s->aistate_time = 9;
    respawn_ai(s);
    EXPECT_EQ(s->object_link_count, 255);
    EXPECT_EQ(s->object_links[254]->x, 100);
    EXPECT_EQ(s->object_links[0], a);
}

// The bodies of the built-ins run from the tick as an object type names
// them: the body's move function gets its input, the top thinks.
TEST_F(BINDINGS_SUITE(PlayerBehaviour), TheTickRunsThemThroughTheTypesFunctions) {
    game_object *b = add_body(200, kFloor);
    view *v = b->controller;
    v->pointer_x = 197;
    v->pointer_y = -300;
    // The first of these ticks makes the top, the later ones let it think. activate_all runs
    // before each tick so that new objects take part too.
    for (int i = 0; i < 3; i++) {
        activate_all();
        lev->tick();
    }
    EXPECT_EQ(b->aistate, BODY_ALIVE);
    ASSERT_EQ(b->object_link_count, 1);
    game_object *top = b->object_links[0];
    EXPECT_EQ(top->cur_frame, 6) << "aimed up by top_ai";
    EXPECT_EQ(top->lvars[TOP_ANGLE], 89);

    // The view's suggestion reaches the move function as its cx, so the body walks right without
    // the test calling the behaviour.
    v->x_suggestion = 1;
    const int32_t x0 = b->x;
    activate_all();
    lev->tick();
    EXPECT_GT(b->x, x0);
}

// What the behaviours need is checked when the data has loaded, and a
// behaviour does nothing for a type that lacks its variables.
class BINDINGS_SUITE(BehaviourCheck) : public WorldTest {};

// Starts from the plain world fixture, because the game of BehaviourTest defines the very names
// that have to be missing here. A wrong value counts as no value, so MGUN_TOP and LOW_HEALTH_SND
// are reported twice: once for what they hold and once as needed by cop_mover.
TEST_F(BINDINGS_SUITE(BehaviourCheck), MissingPiecesAreNamedOnceAtLoad) {
    const int thin = def_char("THIN", "(funs (move_fun cop_mover)) (vars t1 t2 t3 t4) (states \"art/sim.spe\" (stopped \"body\"))");
    def_char("THIN_SHOT", "(funs (ai_fun sgun_ai)) (states \"art/sim.spe\" (stopped \"body\"))");
    // The counterexample: it has the one variable and the blocking state, so its behaviour must
    // not be mentioned.
    def_char("ZONE", "(funs (ai_fun sensor_ai)) (vars z) (states \"art/sim.spe\" (stopped \"body\") (blocking \"body\"))");
    run("(setq LOW_HEALTH_SND 2) (setq MGUN_TOP 40)");
    const std::string out = stdout_of([] { compiled_init(); });
    const char *expected[] = {
        "MGUN_TOP is 40, which is not an object type; it counts as undefined\n",
        "LOW_HEALTH_SND is 2, which is not a sound; it counts as undefined\n",
        "THIN: cop_mover needs 16 object variables, the type has 4; it does nothing for objects of this type\n",
        "THIN_SHOT: sgun_ai needs 7 object variables, the type has 0; it does nothing for objects of this type\n",
        "cop_mover needs MGUN_TOP, which the start-up script does not define\n",
        "cop_mover needs LOW_HEALTH_SND, which the start-up script does not define\n",
        "cop_mover needs climbing, which the start-up script does not define\n",
        "cop_mover calls restart_player, which is not a function; the call is left out\n",
        "sgun_ai needs EXPLODE3, which the start-up script does not define\n",
    };
    // Looks for each line anywhere in the output, so neither the order nor further lines matter.
    for (const char *line : expected) EXPECT_NE(out.find(line), std::string::npos) << line << "in:\n" << out;
    EXPECT_EQ(out.find("sensor_ai"), std::string::npos) << "the zone has what it needs";
    EXPECT_EQ(out.find("ant_ai"), std::string::npos) << "nothing is said of behaviours no type names";
    // Names that count as undefined end up as -1, not as the wrong number the script gave.
    EXPECT_EQ(S_MGUN_TOP, -1);
    EXPECT_EQ(S_LOW_HEALTH_SND, -1);
    EXPECT_EQ(S_blocking, 11);

    game_object *o = add(thin, 100, 100);
    // Asks for a step and two buttons; with 4 variables instead of 16 the move must return before
    // it makes a top or touches the position.
    EXPECT_EQ(behaviour::cop_mover(o, 1, 0, 3), 0);
    EXPECT_EQ(o->x, 100);
    EXPECT_EQ(o->object_link_count, 0);
}

}  // namespace
