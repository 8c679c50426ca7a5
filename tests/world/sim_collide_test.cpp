// Swept segments against outline edges, tiles and blocking objects, and
// the attack pass.
#include <climits>

#include "world/collide.h"
#include "world/chars.h"
#include "world/services.h"
#include "world/sim_support.h"

using namespace ferox;
using namespace sim_test;

namespace {

struct EdgeCase {
    const char *what;
    int32_t x1, y1, x2, y2;           // the move
    int32_t lx1, ly1, lx2, ly2, side; // the edge
    int cut;
    int32_t ex, ey;                   // the end after the call
};

}  // namespace

TEST(SetbackIntersect, Table) {
    const EdgeCase cases[] = {
        // A vertical edge at x = 10 from y 0 to 20; moving right across it.
        {"two-way edge cuts one pixel before", 0, 5, 20, 5, 10, 0, 10, 20, 0, 1, 9, 5},
        {"two-way edge cuts from the other side", 20, 5, 0, 5, 10, 0, 10, 20, 0, 1, 11, 5},
        {"stopping short of the edge", 0, 5, 8, 5, 10, 0, 10, 20, 0, 0, 8, 5},
        {"passing beside the edge", 0, 30, 20, 30, 10, 0, 10, 20, 0, 0, 20, 30},
        {"parallel to the edge", 10, 0, 10, 20, 10, 5, 10, 25, 0, 0, 10, 20},
        {"zero-length move", 10, 5, 10, 5, 10, 0, 10, 20, 0, 0, 10, 5},
        // One-way edges: the same edge blocks one direction only.
        {"one-way edge blocks moving right", 0, 5, 20, 5, 10, 0, 10, 20, 1, 1, 9, 5},
        {"one-way edge lets moving left pass", 20, 5, 0, 5, 10, 0, 10, 20, 1, 0, 0, 5},
        {"one-way edge, other side, blocks left", 20, 5, 0, 5, 10, 0, 10, 20, -1, 1, 11, 5},
        {"one-way edge, other side, passes right", 0, 5, 20, 5, 10, 0, 10, 20, -1, 0, 20, 5},
        // A horizontal floor at y = 10; falling onto it.
        {"falling onto a floor", 5, 0, 5, 20, 0, 10, 20, 10, -1, 1, 5, 9},
        {"rising through a floor", 5, 20, 5, 0, 0, 10, 20, 10, -1, 0, 5, 0},
        // Starting on the edge's line: cut back to the start.
        {"starting on the edge", 10, 5, 20, 5, 10, 0, 10, 20, 1, 1, 10, 5},
        // A slanted edge from (0, 0) to (3, 5) crossed at (12/7, 20/7): the
        // truncated point (1, 2) stepped back toward the start is (2, 3),
        // still beyond the edge, so a one-way edge cancels the move; a
        // two-way edge keeps the point.
        {"set-back end still beyond: cancelled", 4, 12, 1, 0, 0, 0, 3, 5, 1, 1, 4, 12},
        {"set-back end beyond a two-way edge stands", 4, 12, 1, 0, 0, 0, 3, 5, 0, 1, 2, 3},
    };
    for (const EdgeCase &c : cases) {
        int32_t x2 = c.x2, y2 = c.y2;
        int r = setback_intersect(c.x1, c.y1, x2, y2, c.lx1, c.ly1, c.lx2, c.ly2, c.side);
        EXPECT_EQ(r, c.cut) << c.what;
        EXPECT_EQ(x2, c.ex) << c.what;
        EXPECT_EQ(y2, c.ey) << c.what;
    }
}

TEST(SetbackIntersect, QuotientOutsideThirtyTwoBitsIsNoCut) {
    // A vertical move at x = INT_MIN against an edge whose crossing
    // quotient is INT_MIN / -1: no representable point, so no cut (and no
    // division trap).
    int32_t x2 = INT32_MIN, y2 = 1;
    EXPECT_EQ(setback_intersect(INT32_MIN, 0, x2, y2, INT32_MIN, 0, INT32_MAX, 1, 0), 0);
    EXPECT_EQ(x2, INT32_MIN);
    EXPECT_EQ(y2, 1);
}

TEST(SetbackIntersect, HugeCoordinatesWrapWithoutTrapping) {
    // Every product overflows; the result is whatever 32-bit wrapping
    // gives, the same on every machine, and never undefined behaviour.
    int32_t x2 = INT32_MAX, y2 = INT32_MIN;
    setback_intersect(INT32_MIN, INT32_MAX, x2, y2, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, 1);
    int32_t a2 = INT32_MAX, b2 = INT32_MIN;
    setback_intersect(INT32_MIN, INT32_MAX, a2, b2, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, 1);
    EXPECT_EQ(x2, a2);
    EXPECT_EQ(y2, b2);
}

using TileClip = SimTest;

TEST_F(TileClip, SolidTileStopsASegmentAndIsRecorded) {
    make_level(20, 10, {"", "", "", "", "          #"});
    // Tile (10, 4) covers x 160..175, y 64..79; its outline reaches one
    // pixel into the neighbours (x 159..177).
    int32_t x2 = 200, y2 = 70;
    lev->foreground_intersect(100, 70, x2, y2);
    EXPECT_EQ(x2, 158);
    EXPECT_EQ(y2, 70);
    EXPECT_EQ(last_tile_hit_x, 10);
    EXPECT_EQ(last_tile_hit_y, 4);

    // The same segment one row lower passes.
    x2 = 200;
    y2 = 90;
    lev->foreground_intersect(100, 90, x2, y2);
    EXPECT_EQ(x2, 200);
}

TEST_F(TileClip, EndIsPulledToTheMapEdgeWhateverTheDirection) {
    make_level(20, 10);
    for (int r = 0; r < 10; r++)
        for (int c = 0; c < 20; c++) lev->put_fg(c, r, 0);  // no tiles at all
    // A single tile in the last column: a move to the left that is pulled
    // to the edge first meets it on the way there.
    lev->put_fg(19, 3, 1);
    int32_t x2 = 100, y2 = 56;
    lev->foreground_intersect((20 - 2) * kTile - 2, 56, x2, y2);
    EXPECT_EQ(x2, 19 * kTile - 1 - 1) << "cut one pixel before the tile's outline";
    EXPECT_EQ(y2, 56);
    EXPECT_EQ(last_tile_hit_x, 19);
    EXPECT_EQ(last_tile_hit_y, 3);
    lev->put_fg(19, 3, 0);

    // The larger x reaches (fg_width - 2) * tw - 2: the end is pulled to
    // the last pixel column even though the move goes left.
    x2 = 100, y2 = 50;
    lev->foreground_intersect((20 - 2) * kTile - 2, 50, x2, y2);
    EXPECT_EQ(x2, 20 * kTile - 1);
    EXPECT_EQ(y2, 50);
    // One pixel less: no pull.
    x2 = 100;
    lev->foreground_intersect((20 - 2) * kTile - 3, 50, x2, y2);
    EXPECT_EQ(x2, 100);
    // Rows at the bottom behave the same.
    x2 = 50;
    y2 = 20;
    lev->foreground_intersect(50, (10 - 2) * kTile - 2, x2, y2);
    EXPECT_EQ(y2, 10 * kTile - 1);
}

using ObjectClip = SimTest;

TEST_F(ObjectClip, EnemyBulletsPassThroughEnemiesUnlessFromAGun) {
    make_level(40, 10);
    const char *body = "(flags (hurtable T)) (states \"art/sim.spe\" (stopped \"body\"))";
    int enemy = define_type("ENEMY", body);
    int track = define_type("TRACK", body);
    int spray = define_type("SPRAY", body);
    static uint8_t bad[8] = {};
    bad[enemy] = bad[track] = bad[spray] = 1;
    bad_guy_array = bad;
    bad_guy_array_size = 8;
    S_TRACK_GUN = track;
    S_SPRAY_GUN = spray;
    S_ROCKET = 99;
    current_start_type = 99;

    game_object *other = add(enemy, 200, 100);
    struct Shooter {
        const char *what;
        int type;
        bool passes;
    } shooters[] = {
        {"an enemy", enemy, true},
        {"a tracking gun", track, false},
        {"a spray gun", spray, false},
    };
    for (const Shooter &s : shooters) {
        game_object *shooter = add(s.type, 100, 100);
        activate_all();
        ASSERT_TRUE(shooter->is_enemy()) << s.what;
        int32_t x2 = 260, y2 = 95;
        game_object *hit = lev->boundary_setback(shooter, 150, 95, x2, y2, true, true);
        EXPECT_EQ(hit, s.passes ? nullptr : other) << s.what;
        EXPECT_EQ(x2, s.passes ? 260 : 195 - 1) << s.what;
        // Without the enemy rule the other enemy stops every bullet.
        x2 = 260;
        EXPECT_EQ(lev->boundary_setback(shooter, 150, 95, x2, y2, true, false), other) << s.what;
        EXPECT_EQ(x2, 195 - 1) << s.what;
        lev->delete_object(shooter);
    }
}

using AttackPass = SimTest;

TEST_F(AttackPass, EachAttackerHitsAtMostTheFirstTargetItCrosses) {
    make_level(40, 10);
    int fighter = define_type("FIGHTER",
                              "(flags (hurtable T) (hurt_all T)) (abilities (start_hp 50))"
                              "(states \"art/sim.spe\" (stopped \"hit\"))");
    int dummy = define_type("DUMMY", "(flags (hurtable T)) (abilities (start_hp 50))"
                                     "(states \"art/sim.spe\" (stopped \"body\"))");
    // Two attackers overlapping the same target both hit it.
    game_object *t = add(dummy, 108, 100);
    game_object *a1 = add(fighter, 100, 100);
    game_object *a2 = add(fighter, 104, 100);
    // One attacker overlapping two targets hits only one of them.
    game_object *a3 = add(fighter, 300, 100);
    game_object *t2 = add(dummy, 308, 100);
    game_object *t3 = add(dummy, 310, 100);
    activate_all();
    lev->attack_list.clear();
    lev->target_list.clear();
    lev->add_attacker(a1);
    lev->add_attacker(a2);
    lev->add_attacker(a3);
    lev->add_target(t);
    lev->add_target(t2);
    lev->add_target(t3);
    lev->check_collisions();
    EXPECT_EQ(t->hp, 50 - 3 - 3);
    EXPECT_EQ(t2->hp + t3->hp, 50 + 50 - 3);
    EXPECT_EQ(t2->hp, 50 - 3) << "the first target in list order";
    EXPECT_TRUE(t->flags & OFLAG_HIT);
    (void)fighter;
}

TEST_F(AttackPass, TheHitPointLiesBetweenTheCutAttackEdgeAndTheTargetEdge) {
    make_level(40, 10);
    run("(defun record_hit (amount from hx hy px py)"
        "  (setq hit_amount amount) (setq hit_x hx) (setq hit_y hy) (setq hit_px px) (setq hit_py py))");
    int fighter = define_type("FIGHTER", "(flags (hurt_all T)) (states \"art/sim.spe\" (stopped \"hit\"))");
    int target = define_type("TARGET", "(flags (hurtable T)) (funs (damage_fun record_hit))"
                                       "(states \"art/sim.spe\" (stopped \"body\"))");
    game_object *t = add(target, 108, 100);
    game_object *a = add(fighter, 100, 100);
    activate_all();
    lev->attack_list.clear();
    lev->target_list.clear();
    lev->add_attacker(a);
    lev->add_target(t);
    lev->check_collisions();

    // The attacker's first attack edge runs from (95, 91) to (104, 91).  The
    // target's outline is the box x 103..112, y 81..100; its last edge, from
    // (103, 100) up to (103, 81), is the first that cuts the attack edge: at
    // x 103, set back to 102.
    const int ax1 = 95, ay1 = 91, cut_x = 102;
    const int tx1 = 103, ty1 = 100, tx2 = 103, ty2 = 81;
    const int hx = ((ax1 + cut_x) / 2 + (tx1 + tx2) / 2) / 2;
    const int hy = ((ty1 + ty2) / 2 + ay1) / 2;
    ASSERT_EQ(hx, 100);
    ASSERT_EQ(hy, 90);
    EXPECT_EQ(lnumber_value(run("hit_amount")), 3);
    EXPECT_EQ(lnumber_value(run("hit_x")), hx);
    EXPECT_EQ(lnumber_value(run("hit_y")), hy);
    EXPECT_EQ(lnumber_value(run("hit_px")), 0);
    EXPECT_EQ(lnumber_value(run("hit_py")), 0);
}

TEST_F(AttackPass, ATargetDeletedByItsDamageFunctionIsNotHitAgain) {
    make_level(40, 10);
    run("(defun gone_on_hit (amount from hx hy px py) (delete_me))");
    int fighter = define_type("FIGHTER", "(flags (hurt_all T)) (range 100 100)"
                                         "(states \"art/sim.spe\" (stopped \"hit\"))");
    int fragile = define_type("FRAGILE", "(flags (hurtable T)) (funs (damage_fun gone_on_hit))"
                                         "(range 100 100) (states \"art/sim.spe\" (stopped \"body\"))");
    add(fragile, 108, 100);
    add(fighter, 100, 100);
    add(fighter, 104, 100);
    step();
    EXPECT_EQ(sim_game::c_calls, 1) << "the second attacker passes over the deleted target";
    EXPECT_EQ(lev->find_type(fragile, 0), nullptr);
    EXPECT_EQ(lev->object_count, 2);
}

TEST_F(AttackPass, AnAttackerNeverHitsItself) {
    make_level(40, 10);
    int fighter = define_type("FIGHTER", "(flags (hurtable T) (hurt_all T)) (abilities (start_hp 30))"
                                         "(range 100 100) (states \"art/sim.spe\" (stopped \"hit\"))");
    game_object *a = add(fighter, 100, 100);
    step();
    EXPECT_EQ(lev->attack_list.count, 1);
    EXPECT_EQ(lev->target_list.count, 1);
    EXPECT_EQ(a->hp, 30);
}

// The blocking filter files objects by where they were; whatever moves or
// re-poses an object between two clips, the next clip sees it where it is.
TEST_F(ObjectClip, TheFilterSeesObjectsChangedBetweenClips) {
    make_level(400, 10);
    int block = define_type("BLOCK", "(flags (hurtable T)) (states \"art/sim.spe\" (stopped \"body\") (running \"tall\"))");
    std::vector<game_object *> row;
    for (int i = 0; i < 80; i++) row.push_back(add(block, 100 + i * 60, 100));
    game_object *mover = row[0];
    activate_all();
    auto clip = [&](int32_t x1, int32_t x2, int32_t y) {
        int32_t ex = x2, ey = y;
        game_object *hit = lev->boundary_setback(mover, x1, y, ex, ey, true, false);
        return std::make_pair(hit, ex);
    };
    auto same_with_and_without_filter = [&](int32_t x1, int32_t x2, int32_t y = 95) {
        auto on = clip(x1, x2, y);
        rect_filter_enabled = false;
        auto off = clip(x1, x2, y);
        rect_filter_enabled = true;
        EXPECT_EQ(on.first, off.first);
        EXPECT_EQ(on.second, off.second);
        return on.first;
    };
    // The path from 3003 to 3022 lies between the blocks at 2980 and 3040.
    current_object = nullptr;
    EXPECT_EQ(same_with_and_without_filter(3003, 3022), nullptr);

    // Moved by a variable write while some other object is current.
    current_object = row[10];
    row[40]->set_var(17, 3012);
    current_object = row[11];
    EXPECT_EQ(same_with_and_without_filter(3003, 3022), row[40]);

    // Objects made current one after the other, each moved by "its" script.
    row[40]->set_var(17, 100 + 40 * 60);
    current_object = row[20];
    row[20]->x = 3012;
    current_object = row[21];
    current_object = nullptr;
    EXPECT_EQ(same_with_and_without_filter(3003, 3022), row[20]);

    // Re-posed through the object's own operations while not current.
    row[20]->x = 100 + 20 * 60;
    EXPECT_EQ(same_with_and_without_filter(3003, 3022), nullptr);
    const int32_t x30 = 100 + 30 * 60;
    EXPECT_EQ(same_with_and_without_filter(x30 - 20, x30 + 20, 75), nullptr);  // above it
    row[30]->direction = -1;
    row[30]->set_state(running);  // a taller frame
    EXPECT_EQ(same_with_and_without_filter(x30 - 20, x30 + 20, 75), row[30]);

    // A report followed by more reports than the filters keep between two
    // clips still counts.
    row[45]->set_var(17, 3012);
    for (int i = 0; i < 70000; i++) current_object = row[60 + i % 2];
    current_object = nullptr;
    EXPECT_EQ(same_with_and_without_filter(3003, 3022), row[45]);
}
