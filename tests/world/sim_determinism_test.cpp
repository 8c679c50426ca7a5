// Lock-step: a scripted world (walkers, script behaviours, bullets,
// collisions, damage, morphs, deletions made by scripts) runs for a few
// thousand ticks twice and must reach the same state bit for bit, and the
// same state as every other build of the program (the golden hash below is
// checked by the optimised and the sanitizer builds alike).
#include <cstdio>
#include <string>

#include "media/lockstep_random.h"
#include "world/chars.h"
#include "world/collide.h"
#include "world/services.h"
#include "world/sim_support.h"
#include "world/view.h"

using namespace ferox;
using namespace sim_test;

namespace {

const char *kScripts = R"lisp(
(defun grunt_ai ()
  (let ((dx (player_dx)))
    (if (< dx 0)
        (walk -1 (if (eq (rnd 25) 0) -1 0))
        (walk 1 (if (eq (rnd 25) 0) -1 0)))
    (if (eq (rnd 12) 0) (fire SHOT 7))
    (if (< (hp) 4) (morph_to BIG))
    (set_aistate (rnd 3))
    (not (eq (hp) 0))))

(defun big_ai ()
  (walk (- (rnd 3) 1) 0)
  (if (eq (rnd 40) 0) (hurt_radius 60 3 4))
  (if (eq (rnd 300) 0) (kill_random))
  (if (eq (rnd 9) 0) (fire SHOT 5))
  (not (eq (hp) 0)))

(defun shot_ai () (not (eq (bullet_step) 0)))

(defun floater_ai ()
  (if (eq (rnd 10) 0) (set_xvel (- (rnd 9) 4)))
  (float_step)
  T)

(defun hit_back (amount from hx hy px py)
  (set_aistate amount)
  (set_xvel px))
)lisp";

class Determinism : public SimTest {
protected:
    void define_world() {
        run(kScripts);
        define_type("PLAYER", "(flags (hurtable T) (pushable T)) (abilities (start_hp 150) (push_xrange 4))"
                              "(range 100 100)"
                              "(states \"art/sim.spe\" (stopped \"body\") (running '(\"body\" \"body2\"))"
                              " (run_jump \"body\") (run_jump_fall \"body2\") (end_run_jump \"body\")"
                              " (flinch_up \"body2\"))");
        define_type("SHOT", "(funs (ai_fun shot_ai)) (range 50 50) (states \"art/sim.spe\" (stopped \"shot\"))");
        define_type("BIG", "(flags (hurtable T) (pushable T)) (abilities (start_hp 30) (push_xrange 6))"
                           "(funs (ai_fun big_ai) (damage_fun hit_back)) (vars big_a big_b big_c)"
                           "(states \"art/sim.spe\" (stopped \"tall\") (running \"tall\"))");
        define_type("GRUNT", "(flags (hurtable T) (pushable T)) (abilities (start_hp 12) (push_xrange 5))"
                             "(funs (ai_fun grunt_ai)) (vars grunt_a)"
                             "(states \"art/sim.spe\" (stopped \"body\") (running '(\"body\" \"body2\"))"
                             " (run_jump \"body\") (run_jump_fall \"body2\") (flinch_up \"body2\")"
                             " (flinch_down \"body\"))");
        define_type("FIGHTER", "(flags (hurtable T)) (abilities (start_hp 40))"
                               "(states \"art/sim.spe\" (stopped \"hit\") (running '(\"hit\" \"body\")))");
        define_type("FLOATER", "(flags (can_block T)) (funs (ai_fun floater_ai))"
                               "(states \"art/sim.spe\" (stopped \"body\"))");
        define_type("STEPPER", "(states \"art/sim.spe\" (stopped '(\"step\" \"body\")))");
    }

    // `scale` copies of the population side by side on a level `scale`
    // times as wide.
    uint64_t run_world(int ticks, int scale = 1) {
        rand_on = 17;
        const std::vector<std::string> rows = {
            "", "", "", "",
            "      ####                 ####             ####              ",
            "", "", "",
            "               #####                ######                    ",
            "", "", "",
            "  ###                 ####                        ####        ",
            "", "", "", "",
            "ssssssssssssss##############ssssssssssssss####################",
        };
        player_list = nullptr;  // the last run's player stays out of this level
        make_level(64 * scale, 24);
        for (int k = 0; k < scale; k++)
            for (size_t r = 0; r < rows.size(); r++)
                for (size_t c = 0; c < rows[r].size(); c++) {
                    char ch = rows[r][c];
                    lev->put_fg(static_cast<int>(k * 64 + c), static_cast<int>(r),
                                ch == '#' ? 1 : ch == 's' ? 3 : 0);
                }
        auto type = [](const char *name) { return lnumber_value(LSymbol::Find(name)->GetValue()); };
        game_object *p = create(type("PLAYER"), 300, 100);
        view *v = new view(p, nullptr, 0);
        p->controller = v;
        views.push_back(v);
        player_list = v;
        lev->add_object(p);
        for (int k = 0; k < scale; k++) {
            const int32_t dx = k * 64 * kTile;
            for (int i = 0; i < 14; i++) add(type("GRUNT"), dx + 60 + 70 * i, 120 + (i % 3) * 40);
            for (int i = 0; i < 4; i++) add(type("BIG"), dx + 150 + 230 * i, 100);
            for (int i = 0; i < 5; i++) add(type("FIGHTER"), dx + 100 + 190 * i, 200);
            for (int i = 0; i < 4; i++) add(type("FLOATER"), dx + 120 + 240 * i, 50 + 20 * i);
            for (int i = 0; i < 3; i++) add(type("STEPPER"), dx + 200 + 300 * i, 150);
        }

        uint64_t h = 0;
        for (int t = 0; t < ticks; t++) {
            // The player's input: a fixed pattern, as a replay would feed it.
            v->x_suggestion = (t / 37) % 3 - 1;
            v->y_suggestion = (t % 53) == 0 ? -1 : 0;
            v->b1_suggestion = (t % 7) == 0;
            step();
            if (t % 500 == 499) h = h * 31 + world_hash(lev);
        }
        h = h * 31 + world_hash(lev);
        // Print the population so that a change of the world is visible.
        std::printf("objects after %d ticks: %d, random position %u\n", ticks, lev->object_count,
                    static_cast<unsigned>(rand_on));
        if (v->focus) lev->remove_object(v->focus);  // a script may have deleted it
        return h;
    }
};

// The hashes of the world above after 3000 ticks, and of five copies of it
// after 400 ticks: the same in every build.
//
// A changed hash means the simulation now ends in another state than the
// builds before it: replays recorded with those builds play differently
// and a network game between the two falls out of step.  First run the
// small worlds of the HandWorked tests below, whose outcomes are worked out
// by hand: one of them failing names the part that moved.  When the change
// of the simulation is intended, take the new values from the lines "world
// hash ..." and "wide world hash ..." that
//   ctest --test-dir build/asan -R Determinism --output-on-failure
// prints, put them here and say in the commit why the world changed.
constexpr uint64_t kGoldenHash = 0xdcd919cd3c45da3full;
constexpr uint64_t kGoldenHashWide = 0x7693211828680d10ull;

// Small worlds with the golden worlds' pieces (script behaviours drawing
// from the random table, shots, tile and object clipping, damage, scripted
// deletion, with and without the blocking filter), whose outcome follows
// from the rules by hand.
class HandWorked : public SimTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        SimTest::SetUp();
        rect_filter_enabled = GetParam();
        run("(setq fired nil)"
            "(defun fire_once () (if (not fired) (progn (setq fired T) (fire SHOT 7))) T)"
            "(defun stay () T)"
            "(defun shot_ai () (not (eq (bullet_step) 0)))"
            "(defun draw () (set_aistate (rnd 1000)) T)");
        shooter = define_type("SHOOTER", "(funs (ai_fun fire_once)) (states \"art/sim.spe\" (stopped \"body\"))");
        shot = define_type("SHOT", "(funs (ai_fun shot_ai)) (states \"art/sim.spe\" (stopped \"shot\"))");
        target = define_type("TARGET", "(flags (hurtable T)) (abilities (start_hp 10)) (funs (ai_fun stay))"
                                       "(states \"art/sim.spe\" (stopped \"body\"))");
        blocker = define_type("BLOCKER", "(flags (can_block T)) (funs (ai_fun stay))"
                                         "(states \"art/sim.spe\" (stopped \"body\"))");
        make_level(40, 10);  // solid border only
        rand_on = 17;
    }
    void TearDown() override {
        rect_filter_enabled = true;
        SimTest::TearDown();
    }
    // A row of blocking objects above the shots' path (their outlines end
    // at y 40), enough of them for the filter to index.
    void add_blockers() {
        for (int i = 0; i < 60; i++) add(blocker, 20 + 10 * i, 40);
    }
    game_object *only(int type) {
        game_object *found = nullptr;
        for (game_object *o = lev->first; o; o = o->next)
            if (o->otype == type) {
                EXPECT_EQ(found, nullptr) << "one object of the type";
                found = o;
            }
        return found;
    }
    int shooter = 0, shot = 0, target = 0, blocker = 0;
};

INSTANTIATE_TEST_SUITE_P(Filter, HandWorked, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &i) { return i.param ? "filtered" : "walked"; });

}  // namespace

TEST_F(Determinism, TwoRunsOfAScriptedWorldEndInTheSameState) {
    define_world();
    uint64_t first = run_world(3000);
    int objects_first = lev->object_count;
    uint64_t second = run_world(3000);
    EXPECT_EQ(first, second);
    EXPECT_EQ(lev->object_count, objects_first);
    EXPECT_GT(objects_first, 5) << "the world should stay populated";
    std::printf("world hash %016llx\n", static_cast<unsigned long long>(first));
    EXPECT_EQ(first, kGoldenHash) << std::hex << first;
}

TEST_F(Determinism, TheBlockingFilterChangesNothing) {
    // Enough blocking objects for the filters to work; the same world with
    // every query walking the whole list must end in the same state.
    define_world();
    uint64_t filtered = run_world(400, 5);
    rect_filter_enabled = false;
    uint64_t walked = run_world(400, 5);
    rect_filter_enabled = true;
    EXPECT_EQ(filtered, walked);
    std::printf("wide world hash %016llx\n", static_cast<unsigned long long>(filtered));
    EXPECT_EQ(filtered, kGoldenHashWide) << std::hex << filtered;
}

TEST_F(Determinism, TheBlockingFilterChangesNothingInABrawl) {
    // Pushable fighters that hurt everything, flinch into frames that move
    // them and walk at random: hits, pushes and flinch steps move objects
    // other than the one whose turn it is.
    run("(defun brawl () (walk (- (rnd 3) 1) (if (eq (rnd 30) 0) -1 0)) (not (eq (hp) 0)))");
    define_type("BRAWLER", "(flags (hurtable T) (pushable T) (hurt_all T)) (abilities (start_hp 60) (push_xrange 6))"
                           "(funs (ai_fun brawl)) (range 100 100)"
                           "(states \"art/sim.spe\" (stopped \"hit\") (running '(\"hit\" \"body\"))"
                           " (flinch_up \"step\") (flinch_down '(\"step\" \"step\")) (run_jump \"hit\")"
                           " (run_jump_fall \"hit\"))");
    int brawler = lnumber_value(LSymbol::Find("BRAWLER")->GetValue());
    auto brawl = [&] {
        rand_on = 5;
        player_list = nullptr;
        make_level(120, 16);
        for (int c = 1; c < 119; c++) lev->put_fg(c, 12, 1);
        for (int i = 0; i < 150; i++) add(brawler, 40 + 12 * i, 150);
        for (int t = 0; t < 300; t++) step();
        return world_hash(lev);
    };
    uint64_t filtered = brawl();
    int count = lev->object_count;
    rect_filter_enabled = false;
    uint64_t walked = brawl();
    rect_filter_enabled = true;
    EXPECT_EQ(filtered, walked);
    EXPECT_EQ(lev->object_count, count);
    EXPECT_LT(count, 150) << "the brawl should have casualties";
}

TEST_P(HandWorked, AShotFliesAtItsSpeedAndStopsBeforeAWall) {
    // A wall tile at column 12, row 5: x 192..207, its outline one pixel
    // wider (from x 191).  The shooter at (100, 90) fires in its first tick
    // a shot at (100, 85) moving 7 pixels a tick, which first moves in the
    // next tick (the active list of a tick is made before it starts).
    lev->put_fg(12, 5, 1);
    add_blockers();
    add(shooter, 100, 90);
    for (int t = 0; t < 13; t++) step();
    // 12 moves: x 100 + 12 * 7.
    game_object *s = only(shot);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->x, 184);
    EXPECT_EQ(s->y, 85);
    // The 13th move, from 184 to 191, reaches the outline: cut one pixel
    // before it, blocked, and the shot's script ends it.
    step();
    EXPECT_EQ(only(shot), nullptr);
    EXPECT_EQ(lev->object_count, 61);
    EXPECT_EQ(rand_on, 17) << "nothing here draws from the random table";
}

TEST_P(HandWorked, AShotHurtsTheTargetInItsWay) {
    // The target at x 150 has its outline from x 145 to 154 and y 71 to 90.
    add_blockers();
    add(shooter, 100, 90);
    game_object *t = add(target, 150, 90);
    for (int k = 0; k < 7; k++) step();
    game_object *s = only(shot);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->x, 142);  // 6 moves
    // The 7th move, from 142 to 149, crosses the target's left edge: the
    // shot stops at 144 and deals 2 with its speed (7, -2) as the push.
    step();
    EXPECT_EQ(only(shot), nullptr);
    EXPECT_EQ(t->hp, 10 - 2);
    EXPECT_EQ(t->xvel, 7);
    EXPECT_EQ(t->yvel, -2);
    EXPECT_EQ(t->x, 150) << "its script does not move it";
    EXPECT_EQ(rand_on, 18) << "the flinch draws one value";
}

TEST_P(HandWorked, ScriptsDrawTheSharedTableInTurn) {
    const int drawer = define_type("DRAWER", "(funs (ai_fun draw)) (states \"art/sim.spe\" (stopped \"body\"))");
    game_object *o = add(drawer, 100, 90);
    // Tick k draws entry 17 + k of the table.
    for (int k = 0; k < 3; k++) {
        step();
        EXPECT_EQ(o->aistate, rtable[17 + k] % 1000) << "tick " << k;
    }
    EXPECT_EQ(rand_on, 20);
}
