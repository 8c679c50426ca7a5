// Player views: building, the camera and its following rules, weapons and
// their keys, co-op spectating, the screen layout of local views, names,
// respawning, the status bar's updates and the sync value.
#include <cstring>
#include <limits>

#include "media/lockstep_random.h"
#include "platform/event.h"
#include "world/level.h"
#include "world/view_support.h"

using namespace ferox;
using namespace view_test;

namespace {

// The installed hook reads this flag, so a test can enter or leave co-op midway by assignment.
bool coop_on = false;
bool coop() { return coop_on; }

Event key_down(int key) {
    Event e;
    e.type = EVENT_KEY_DOWN;
    e.key = key;
    return e;
}

class Views : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        // The flag outlives a single test, so it is cleared here in case the previous one left it
        // on.
        coop_on = false;
        world_services.coop_game = coop;
    }
};

}  // namespace

TEST_F(Views, BuildingTakesTheLocalSkinsAndTheIdentityOfPlayerZeroOnly) {
    // The lower skin 7 is taken as it is, while the upper skin 14 is cut to 10. A remote player
    // ignores both settings and gets its number, 3, for both tints.
    settings.general.player_lower_skin = 7;
    settings.general.player_upper_skin = 14;
    settings.multiplayer.player_id = "0123456789abcdef0123456789abcdef";
    view *local = player(0);
    view *remote = player(3);
    EXPECT_STREQ(local->name, "tester");
    EXPECT_STREQ(local->identity, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(remote->identity[0], 0);
    EXPECT_EQ(local->tint, 7);
    EXPECT_EQ(local->focus->tint, 7);
    EXPECT_EQ(local->upper_tint, 10);
    EXPECT_EQ(remote->tint, 3);
    EXPECT_EQ(remote->upper_tint, 3);
    EXPECT_EQ(local->team, -1);
    ASSERT_NE(local->ammo, nullptr);
    EXPECT_EQ(local->ammo[0], 0);
    // In the ammunition array -1 means the weapon is not owned, while 0 means owned but empty.
    // Weapon 0 is owned from the start.
    for (int i = 1; i < total_weapons; i++) EXPECT_EQ(local->ammo[i], -1);
    EXPECT_TRUE(local->local_player());
    EXPECT_FALSE(remote->local_player());

    settings.multiplayer.player_id = "0123456789ABCDEF0123456789abcdef";  // upper case is no identifier
    EXPECT_EQ(player(0)->identity[0], 0);
    // The co-op flag is read when the view is built: players made before this line got team -1,
    // this one gets team 0, and its object with it.
    coop_on = true;
    view *mate = player(4);
    EXPECT_EQ(mate->team, 0);
    EXPECT_EQ(mate->focus->team, 0);
}

TEST_F(Views, CameraPointFollowsByTheMargins) {
    struct Case {
        int32_t start, margin_low, margin_high, object, expected;
    } cases[] = {
        {100, 0, 0, 130, 130},    // no margins: sits on the object
        {100, 0, 0, 70, 70},
        {100, 20, 20, 115, 100},  // inside the margins: stays
        {100, 20, 20, 85, 100},
        {100, 20, 20, 150, 130},  // beyond: trails by the margin
        {100, 20, 20, 40, 60},
        {100, 5, 40, 130, 100},   // the margin on the side moved to counts
        {100, 5, 40, 80, 85},
        {2147483600, 0, -100, 2147483640, 2147483600},  // extreme margins wrap, no overflow
    };
    view *v = player(0);
    // With start 100 and margins of 20, an object at 150 pulls the camera to 150 - 20 = 130, and
    // one at 40 pulls it to 40 + 20 = 60. With margins 5 and 40, an object at 130 is still within
    // 100 + 40, so the camera stays. Both axes get the same numbers, which checks x and y in one
    // pass.
    for (const Case &c : cases) {
        v->last_x = v->last_y = c.start;
        v->no_xleft = v->no_ytop = c.margin_low;
        v->no_xright = v->no_ybottom = c.margin_high;
        v->focus->x = v->focus->y = c.object;
        v->update_scroll(0.25f);
        EXPECT_EQ(v->last_x, c.expected) << c.start << " " << c.object;
        EXPECT_EQ(v->last_y, c.expected) << c.start << " " << c.object;
        EXPECT_FLOAT_EQ(v->interp, 0.25f);
    }
}

TEST_F(Views, DrawnOffsetInterpolatesThePanAndIsClampedWithAnObject) {
    view *bare = player(1, 0, 0, false);
    bare->last_pan_x = -10;
    bare->pan_x = -7;  // a step of 3
    struct Case {
        float t;
        int expected;
    } cases[] = {{0.0f, -10}, {1.0f, -7}, {0.5f, -8}, {0.2f, -9}};
    // The step is rounded before it is added to the old pan. At 0.5 the step is 1.5, rounded to 2,
    // giving -8; rounding the sum -8.5 away from zero would give -9 instead. At 0.2 the step 0.6
    // becomes 1, giving -9.
    for (const Case &c : cases) {
        bare->interp = c.t;
        EXPECT_EQ(bare->xoff(), c.expected) << c.t;
    }
    bare->pan_y = bare->last_pan_y = -4;
    EXPECT_EQ(bare->yoff(), -4);

    view *v = player(0, 500, 300);
    v->cx1 = 0;
    v->cx2 = 319;
    v->cy1 = 0;
    v->cy2 = 199;
    v->interp = 0.5f;
    v->last_pan_x = 0;
    v->pan_x = 3;  // 1.5 rounds away from zero to 2
    // The terms are the rounded pan, the camera point, and half of the 320 pixel width. The 319 in
    // cx2 is inclusive, so the width is 319 - 0 + 1.
    EXPECT_EQ(v->xoff(), 2 + 500 + 0 - 160);
    // Half the height of 200 is 100, and the further 24 is the view's default shift_down, giving
    // 176.
    EXPECT_EQ(v->yoff(), 300 - 100 - 24);
    // The hook shortens the height used for centring from 200 to 168, so half of it is 84 and the
    // offset grows from 176 to 192.
    view_services.camera_view_height = [](int32_t h, int32_t) { return h - 32; };
    EXPECT_EQ(v->yoff(), 300 - 84 - 24);
    // The offset follows last_x and last_y, not the object, which still stands at (500, 300). Here
    // x would be 2 + 10 - 160 = -148, which is clamped to 0; the unclamped form keeps the negative
    // value.
    v->last_x = 10;
    v->last_y = 10;
    EXPECT_EQ(v->xoff(), 0);
    EXPECT_EQ(v->yoff(), 0);
    EXPECT_LT(v->unclamped_xoff(0), 0);

    // Extreme pans and fractions stay defined.
    v->pan_x = 2147483647;
    // The difference between these pans is 4294967295, which does not fit in 32 bits. No value is
    // expected from the two calls below; they have only to return.
    v->last_pan_x = -2147483647 - 1;
    v->interp = 1e30f;
    (void)v->xoff();
    v->interp = std::numeric_limits<float>::quiet_NaN();
    (void)v->xoff();
}

TEST_F(Views, EditorCameraStopsAtTheTopLeft) {
    view *v = player(0, 400, 300);
    v->cx2 = 319;
    v->cy2 = 199;
    // The unclamped offset is compared because the clamped one could hide how far the pan really
    // moved.
    const int x0 = v->unclamped_xoff(v->pan_x);
    v->pan_editor(50, -20);
    EXPECT_EQ(v->unclamped_xoff(v->pan_x), x0 + 50);
    // Both pans move together, so interpolation between them has no step left to draw after an
    // editor move.
    EXPECT_EQ(v->pan_x, v->last_pan_x);
    // The pan itself is limited, not just the drawn offset. Otherwise the camera would have to
    // travel back through a long unseen distance before it moved again.
    v->pan_editor(-100000, -100000);
    EXPECT_EQ(v->unclamped_xoff(v->pan_x), 0);
    EXPECT_EQ(v->unclamped_yoff(v->pan_y), 0);

    // Resetting drops the pan and puts the camera point back on the object.
    v->reset_camera();
    EXPECT_EQ(v->pan_x, 0);
    EXPECT_EQ(v->last_x, 400);
    EXPECT_EQ(v->last_y, 300);
}

TEST_F(Views, AmmunitionRulesAndWeaponOutOfRange) {
    view *v = player(0);
    v->add_ammo(2, 50);  // not owned: left alone
    EXPECT_EQ(v->ammo[2], -1);
    v->give_weapon(2);
    EXPECT_EQ(v->ammo[2], 0);
    // Ammunition is kept within 0 to 999: 5000 is cut to 999, and the large negative amount stops
    // at 0.
    v->add_ammo(2, 5000);
    EXPECT_EQ(v->ammo[2], 999);
    v->add_ammo(2, -2000000000);
    EXPECT_EQ(v->ammo[2], 0);
    // An unowned weapon is stored as -1 but reported as 0.
    EXPECT_EQ(v->weapon_total(1), 0);

    testing::internal::CaptureStdout();
    // The fixture sets total_weapons to 6, so 6 is the first number out of range. The three bad
    // calls print one message apiece and touch no ammunition.
    v->add_ammo(6, 1);
    v->give_weapon(-1);
    EXPECT_EQ(v->weapon_total(99), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "weapon out of range\nweapon out of range\nweapon out of range\n");
}

TEST_F(Views, AWeaponRunningDryAsksForAnother) {
    view *v = player(0);
    // Weapons 1 to 4 are owned, but only 2 and 3 get ammunition. That leaves 2 as the one
    // acceptable choice when switch_to_powerful is on, although 3 has as many rounds.
    for (int w : {1, 2, 3, 4}) v->give_weapon(w);
    v->add_ammo(2, 10);
    v->add_ammo(3, 10);
    v->current_weapon = 4;
    v->add_ammo(4, -1);  // weapon 4 has 0: without switch_to_powerful back to 0
    EXPECT_EQ(v->weapon_change_pending, 1);
    EXPECT_EQ(v->requested_weapon, 0);

    run("(setq switch_to_powerful T)");
    v->weapon_change_pending = 0;
    v->add_ammo(4, -1);  // weapon 3 is never chosen
    EXPECT_EQ(v->requested_weapon, 2);
    run("(setq switch_to_powerful nil)");
    // The pending flag is still set from the call before, so the proof here is requested_weapon
    // going from 2 to 0.
    v->add_ammo(4, -1);
    EXPECT_EQ(v->requested_weapon, 0);

    v->weapon_change_pending = 0;
    v->current_weapon = 0;  // weapon 0 never runs dry
    v->add_ammo(2, -100);
    EXPECT_EQ(v->weapon_change_pending, 0);
}

TEST_F(Views, NextAndLastWeapon) {
    // Weapons without ammunition are skipped. With {0, 3, 0, 7}, next from 1 passes the empty 2
    // and asks for 3, and next from 3 starts over and asks for 1. Last from 2 with {0, 0, 9} finds
    // 1 empty and settles for weapon 0 although that is empty too.
    struct Case {
        int ammo[6];
        int current;
        bool next;  // else last
        int expected;  // -1: nothing requested
    } cases[] = {
        {{0, -1, -1, -1, -1, -1}, 0, true, -1},  // only weapon 0, and empty
        {{5, -1, -1, -1, -1, -1}, 0, true, -1},  // nothing after 0, current is 0
        {{0, 3, 0, 7, -1, -1}, 1, true, 3},
        {{0, 3, 0, 7, -1, -1}, 3, true, 1},      // wraps to the first with ammunition
        {{4, 0, 0, 0, -1, -1}, 3, true, 0},      // weapon 0 only with ammunition
        {{0, 0, 9, -1, -1, -1}, 2, false, 0},    // weapon 1 empty: weapon 0
        {{0, 4, 9, -1, -1, -1}, 2, false, 1},
        {{0, 4, 9, 2, -1, -1}, 0, false, 3},     // from 0 the highest
        {{0, 0, 0, 0, 0, 0}, 0, false, -1},
        {{0, 0, 3, 0, 0, 0}, 2147483647, true, 2},   // a current weapon out of range
        {{0, 0, 3, 0, 0, 0}, 2147483647, false, 2},
        {{0, 0, 3, 0, 0, 0}, -5, true, 2},
        {{0, 0, 3, 0, 0, 0}, -5, false, -1},
    };
    for (const Case &c : cases) {
        view *v = player(0);
        // The case arrays hold six entries to match the fixture's total_weapons; with another
        // count this copy would no longer fit the view's array.
        std::memcpy(v->ammo, c.ammo, sizeof(c.ammo));
        v->current_weapon = c.current;
        if (c.next)
            v->next_weapon();
        else
            v->last_weapon();
        if (c.expected < 0) {
            EXPECT_EQ(v->weapon_change_pending, 0) << c.current << c.next;
        } else {
            EXPECT_EQ(v->weapon_change_pending, 1) << c.current << c.next;
            EXPECT_EQ(v->requested_weapon, c.expected) << c.current << c.next;
        }
    }
}

TEST_F(Views, WeaponKeys) {
    view *v = player(0);
    const int ammo[6] = {0, 5, 6, -1, 0, -1};
    std::memcpy(v->ammo, ammo, sizeof(ammo));
    // A digit asks for the weapon one below it, so '2' means weapon 1. The return value 0 leaves
    // the key to other handlers, while 1 means the view has used it up.
    EXPECT_EQ(v->handle_event(key_down('2')), 0);  // passed on, but requested
    EXPECT_EQ(v->requested_weapon, 1);
    // Cleared so that the check after the next three keys shows that none of them made a request:
    // '5' means weapon 4, which is empty.
    v->weapon_change_pending = 0;
    EXPECT_EQ(v->handle_event(key_down('1')), 0);  // weapon 0 has no ammunition
    EXPECT_EQ(v->handle_event(key_down('5')), 0);
    EXPECT_EQ(v->handle_event(key_down('8')), 0);
    EXPECT_EQ(v->weapon_change_pending, 0);
    testing::internal::CaptureStdout();
    // '7' means weapon 6, one past the last, so it reaches the range check and prints the message.
    EXPECT_EQ(v->handle_event(key_down('7')), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "weapon out of range\n");

    dev = 1;  // edit mode: number keys choose nothing
    EXPECT_EQ(v->handle_event(key_down('3')), 0);
    // dev is global and must be put back, or the keys below and later tests would run in edit
    // mode.
    dev = 0;
    EXPECT_EQ(v->weapon_change_pending, 0);

    // Key presses only make a request and current_weapon stays 1, so the steps below all start
    // from weapon 1: next gives 2, last gives 0.
    v->current_weapon = 1;
    EXPECT_EQ(v->handle_event(key_down(get_key_binding("b4", 0))), 1);
    EXPECT_EQ(v->requested_weapon, 2);
    EXPECT_EQ(v->handle_event(key_down(261)), 1);  // Right Ctrl: as b3
    EXPECT_EQ(v->requested_weapon, 0);
    EXPECT_EQ(v->handle_event(key_down(281)), 1);  // Insert: as b4
    EXPECT_EQ(v->requested_weapon, 2);
    Event up = key_down(281);
    up.type = EVENT_KEY_UP;
    EXPECT_EQ(v->handle_event(up), 0);
    EXPECT_EQ(v->handle_event(key_down(' ')), 0);  // Space outside co-op
}

TEST_F(Views, SpectatingInCoop) {
    coop_on = true;
    view *a = player(0, 10, 10);
    view *b = player(1, 200, 20);
    view *c = player(2, 300, 30);
    // A player counts as dead either by its state or by having no health left; one of each is set
    // up here.
    a->focus->state = dead;
    b->focus->hp = 0;

    // Death alone does not move the camera. The player has to press Space first.
    EXPECT_FALSE(a->spectating());
    EXPECT_EQ(a->camera_focus(), a->focus);
    EXPECT_EQ(a->handle_event(key_down(' ')), 1);
    EXPECT_EQ(a->spectate_mode, 1);
    EXPECT_EQ(a->spectate_target, 2);  // b is dead too
    // The camera point jumps to the target at once, without waiting for the next update_scroll.
    EXPECT_EQ(a->last_x, 300);
    EXPECT_EQ(a->camera_focus(), c->focus);

    b->focus->hp = 5;
    // From target 2 the search wraps to 0, which is a itself and is passed over, and so ends at 1.
    a->handle_event(key_down(' '));  // advances, wrapping past a itself
    EXPECT_EQ(a->spectate_target, 1);
    a->update_scroll(1.0f);
    EXPECT_EQ(a->last_x, 200);

    b->focus->state = dead;  // the target dies: the next live one
    a->update_spectator();
    EXPECT_EQ(a->spectate_target, 2);

    a->focus->state = stopped;  // alive again: spectating ends
    a->update_spectator();
    EXPECT_EQ(a->spectate_mode, 0);
    EXPECT_EQ(a->spectate_target, -1);
}

TEST_F(Views, SpaceWithEveryoneDeadLeavesSpectatingOff) {
    coop_on = true;
    view *a = player(0);
    view *b = player(1);
    a->focus->state = dead;
    b->focus->state = dead;
    EXPECT_FALSE(a->has_live_spectator_target());
    // Space is used up in co-op even when there is nobody to watch.
    EXPECT_EQ(a->handle_event(key_down(' ')), 1);
    EXPECT_EQ(a->spectate_mode, 0);
    EXPECT_EQ(a->spectate_target, -1);

    coop_on = false;  // outside co-op spectating is cleared
    a->spectate_mode = 1;
    a->spectate_target = 1;
    a->update_spectator();
    EXPECT_EQ(a->spectate_mode, 0);
    EXPECT_EQ(a->spectate_target, -1);
}

namespace {

// The layout hooks capture nothing and read these variables, so a case changes the screen by
// assigning to them.
int32_t screen_w = 320, screen_h = 200;
bool small_mode = false, bar_visible = false, bar_over = false;

}  // namespace

TEST_F(Views, LayoutOfLocalViews) {
    view_services.screen_size = [](int32_t &w, int32_t &h, bool &small) {
        w = screen_w;
        h = screen_h;
        small = small_mode;
        return true;
    };
    view_services.status_bar_visible = [] { return bar_visible; };
    view_services.status_bar_overlays_view = [] { return bar_over; };
    struct Case {
        int32_t w, h;
        bool small, visible, over;
        // The bottom edge is the height less one, and less another 32 when a visible bar does not
        // overlay the view: 200 gives 199 or 167. The right edge is the width less two; in small
        // mode the width is halved first, so 640 gives 320 - 2 = 318.
        int32_t cx2, cy2;
    } cases[] = {
        {320, 200, false, false, false, 318, 199},
        {320, 200, false, true, true, 318, 199},
        {320, 200, false, true, false, 318, 167},
        {640, 400, true, true, false, 318, 367},
        {1280, 720, false, false, false, 1278, 719},
    };
    for (const Case &c : cases) {
        screen_w = c.w;
        screen_h = c.h;
        small_mode = c.small;
        bar_visible = c.visible;
        bar_over = c.over;
        view *only = player(0);
        recalc_local_view_space();  // the only view: applied at once
        EXPECT_EQ(only->resize_pending, 0) << c.w;
        EXPECT_EQ(only->cx1, 0);
        EXPECT_EQ(only->cy1, 0);
        EXPECT_EQ(only->cx2, c.cx2) << c.w;
        EXPECT_EQ(only->cy2, c.cy2) << c.w;

        only->pan_x = 9;
        player(1);  // a second, remote view: the local one's layout is requested
        // With two views in the list the new layout waits in the req_ fields until it is applied.
        // The request carries the current pan of 9 along, so a resize does not lose it.
        recalc_local_view_space();
        EXPECT_EQ(only->resize_pending, 1);
        EXPECT_EQ(only->req_cx2, c.cx2);
        EXPECT_EQ(only->req_cy2, c.cy2);
        EXPECT_EQ(only->req_pan_x, 9);
        EXPECT_EQ(only->req_shift_down, 24);
        // Emptying the list makes the next case's player the only view again. The fixture still
        // holds the old views in its own vector and frees them.
        player_list = nullptr;
    }

    // Several local views lie one below the other, starting at 0.
    view_services.local_player_number = [] { return 1; };
    // With local player number 1, four of these views are local, and r, numbered 0, is remote. It
    // sits between a and b in the list to show that a remote view takes up no space in the stack.
    view *a = player(1), *r = player(0), *b = player(1), *c = player(1), *d = player(1);
    screen_w = 320;
    screen_h = 200;
    small_mode = bar_visible = false;
    recalc_local_view_space();
    EXPECT_EQ(total_local_players(), 4);
    EXPECT_EQ(r->resize_pending, 0);
    int32_t y = 0;
    for (view *v : {a, b, c, d}) {
        EXPECT_EQ(v->resize_pending, 1);
        EXPECT_EQ(v->req_cy1, y);
        EXPECT_EQ(v->req_cx2, 318);
        // Local views are a full screen height apart, so their tops lie at 0, 200, 400 and 600.
        y += 200;
    }

    view_services.screen_size = nullptr;  // no screen: nothing
    a->resize_pending = 0;
    recalc_local_view_space();
    EXPECT_EQ(a->resize_pending, 0);
}

TEST_F(Views, SetLocalPlayersAddsAndRemovesAtTheEnd) {
    make_level(20, 10);
    set_local_players(0);
    set_local_players(-3);
    EXPECT_EQ(player_list, nullptr);

    set_local_players(1);
    ASSERT_NE(player_list, nullptr);
    view *v = player_list;
    EXPECT_EQ(v->player_number, 0);
    EXPECT_EQ(v->cx2, 315);
    ASSERT_NE(v->focus, nullptr);
    EXPECT_EQ(v->focus->otype, hero);
    EXPECT_EQ(v->focus->x, 50);
    EXPECT_EQ(v->focus->controller, v);
    EXPECT_EQ(lev->object_count, 1);
    set_local_players(1);  // enough already
    EXPECT_EQ(v->next, nullptr);
    set_local_players(2);  // the next number is not this machine's: no view is made for it
    EXPECT_EQ(v->next, nullptr);

    // Fewer: the surplus local views leave the list with their objects.
    view *remote = player(3);
    view *extra = player(0);
    // The surplus player gets a second, linked object in the level. The count of 1 at the end
    // shows that removing the player takes the linked object out as well.
    game_object *extra_link = create(hero, 1, 1);
    extra->focus->add_object(extra_link);
    lev->add_object(extra_link);
    // set_local_players frees this view, so the fixture must drop it first or teardown would
    // delete it a second time.
    forget(extra);
    EXPECT_EQ(total_local_players(), 2);
    set_local_players(1);
    EXPECT_EQ(total_local_players(), 1);
    EXPECT_EQ(player_list, v);
    EXPECT_EQ(v->next, remote);
    EXPECT_EQ(remote->next, nullptr);
    EXPECT_EQ(lev->object_count, 1);
    // The view in v was made by set_local_players and is not in the fixture's vector, so the test
    // deletes it. The list is emptied before that so it holds no pointer to a freed view.
    player_list = nullptr;
    delete v;  // its object belongs to the level
}

TEST_F(Views, LoginNamesAndPlayerNames) {
    set_login("a-very-long-player-name-indeed");
    // Names are cut to 18 characters.
    EXPECT_STREQ(get_login(), "a-very-long-player");
    set_login(nullptr);
    EXPECT_STREQ(get_login(), "unknown");
    // An empty stored name makes get_login look for another one, whose text depends on the
    // machine, so only its length is checked.
    cur_user_name[0] = 0;
    EXPECT_GT(std::strlen(get_login()), 0u);  // the system's name, or "unknown"
    EXPECT_LE(std::strlen(get_login()), 18u);

    char buf[100];
    std::memset(buf, 'x', sizeof(buf));
    // A buffer of size 1 has room for the terminator alone; the untouched 'x' after it shows that
    // nothing is written past the end.
    copy_player_name(buf, 1, "abc");
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], 'x');
    copy_player_name(buf, 100, "0123456789012345678901234");
    // The limit of 18 characters holds even when the buffer has room for more.
    EXPECT_STREQ(buf, "012345678901234567");
}

TEST_F(Views, SyncValueOfPositionsAndRandomPosition) {
    rand_on = 0x1234;
    EXPECT_EQ(make_sync(), 0);  // no level
    make_level(10, 10);
    EXPECT_EQ(make_sync(), 0x1234);
    player(0, 0x10001, 0x20);
    player(1, 0x300, 0x4000, false);
    player(2, 0x5, 0x70000);
    // Only the low 16 bits of a position count, so 0x10001 enters as 0x0001 and 0x70000 as 0. The
    // player without an object adds nothing. The positions combine to 0x24, and with 0x1234 the
    // result is 0x1210.
    EXPECT_EQ(make_sync(), (0x20 ^ 0x0001 ^ 0x0000 ^ 0x0005) ^ 0x1234);
}

TEST_F(Views, RespawnResetsWeaponsVariablesAndPlace) {
    make_level(30, 20);
    int start = define_type("START", "(states \"art/sim.spe\" (stopped \"body\"))");
    // Respawning looks for an object of this type, so the START object added at (160, 96) is where
    // the player must reappear.
    start_position_type = static_cast<uint16_t>(start);
    add(start, 160, 96);
    view *v = player(0, 400, 200);
    game_object *link = create(hero, 0, 0);
    // The linked object shows that a reset reaches beyond the focus: its variables are cleared and
    // it takes the player's tint.
    v->focus->add_object(link);
    link->lvars[3] = 8;
    v->give_weapon(3);
    v->current_weapon = 3;
    v->shift_down = 5;
    v->focus->lvars[2] = 11;
    v->focus->aistate = 4;
    v->tint = 2;
    int redraws = 0;
    // The hook captures nothing, so it reaches the local counter through this static pointer.
    static int *counter;
    counter = &redraws;
    view_services.status_bar_redraw_now = [] { ++*counter; };
    v->reset_player();
    EXPECT_EQ(v->focus->x, 160);
    EXPECT_EQ(v->focus->y, 96);
    EXPECT_EQ(v->focus->state, stopped);
    // The extra weapon is lost altogether, not just emptied, while weapon 0 stays owned with no
    // rounds.
    EXPECT_EQ(v->ammo[3], -1);
    EXPECT_EQ(v->ammo[0], 0);
    EXPECT_EQ(v->current_weapon, 0);
    EXPECT_EQ(v->shift_down, 24);
    EXPECT_EQ(v->focus->lvars[2], 0);
    EXPECT_EQ(v->focus->aistate, 0);
    EXPECT_EQ(v->focus->tint, 2);
    EXPECT_EQ(link->tint, 2);
    EXPECT_EQ(link->lvars[3], 0);
    EXPECT_EQ(redraws, 1);

    // A co-op checkpoint puts the player there and keeps it.
    coop_on = true;
    // Variable 17 marks a checkpoint as reached, and 18 and 19 hold its x and y. In co-op the
    // reset moves the player to (77, 88) instead of the start object and spares these three
    // variables, so the next respawn can use them again.
    v->focus->lvars[17] = 1;
    v->focus->lvars[18] = 77;
    v->focus->lvars[19] = 88;
    v->reset_player();
    EXPECT_EQ(v->focus->x, 77);
    EXPECT_EQ(v->focus->y, 88);
    EXPECT_EQ(v->focus->lvars[17], 1);
    EXPECT_EQ(v->focus->lvars[18], 77);
    EXPECT_EQ(v->focus->lvars[19], 88);
    // This object was put in neither the level nor the fixture's list, so the test has to free it.
    delete link;

    view *none = player(1, 0, 0, false);
    none->reset_player();  // nothing without an object
}

TEST_F(Views, StatusBarUpdatesOnlyWhatChanged) {
    // Static so that the hooks, which capture nothing, can append to it. It is cleared at once
    // because it keeps its contents if the test runs again in the same process.
    static std::vector<std::string> drawn;
    drawn.clear();
    view_services.status_bar_draw_health = [](int32_t hp) { drawn.push_back("hp " + std::to_string(hp)); };
    view_services.status_bar_draw_ammo = [](int w, int32_t a, bool cur) {
        drawn.push_back("w" + std::to_string(w) + " " + std::to_string(a) + (cur ? " *" : ""));
    };
    view *v = player(0);
    v->draw_character_damage();
    // The first call draws both values, since nothing has been drawn yet: the type's start_hp of
    // 20, and weapon 0 with no rounds, starred as the current one.
    EXPECT_EQ(drawn, (std::vector<std::string>{"hp 20", "w0 0 *"}));
    drawn.clear();
    v->draw_character_damage();
    EXPECT_TRUE(drawn.empty());
    // Both values change before the next call, which then draws each of them once.
    v->add_ammo(0, 3);
    v->focus->hp = 4;
    v->draw_character_damage();
    EXPECT_EQ(drawn, (std::vector<std::string>{"hp 4", "w0 3 *"}));
    drawn.clear();
    player(1)->draw_character_damage();  // not local
    EXPECT_TRUE(drawn.empty());
}

TEST_F(Views, ViewVariablesThroughTheView) {
    view *v = player(0);
    v->set_view_var_value(9, 5);
    v->set_view_var_value(41, 5);
    // Writes to variables 9 and 41 leave no trace: both still read 0 after being given 5.
    EXPECT_EQ(v->get_view_var_value(9), 0);
    EXPECT_EQ(v->get_view_var_value(41), 0);
    v->set_view_var_value(46, 30);
    v->set_view_var_value(47, 10);
    EXPECT_EQ(v->total_damage, 30);
    // Unknown variable numbers are tolerated: writing 99 returns 1 and reading -1 gives 0.
    EXPECT_EQ(v->set_view_var_value(99, 1), 1);
    EXPECT_EQ(v->get_view_var_value(-1), 0);
    v->set_team(3);
    EXPECT_EQ(v->focus->team, 3);
    // Tints are limited at both ends, so -4 becomes 0, and the upper tint 40 stops at 10, the same
    // cap as when the view is built.
    v->set_tint(-4);
    EXPECT_EQ(v->get_tint(), 0);
    v->set_upper_tint(40);
    EXPECT_EQ(v->get_upper_tint(), 10);
}
