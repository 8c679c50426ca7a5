// Objects: variables, creation, links, retyping; damage, teams, flinching
// and morphing.
#include <string>

#include "media/lockstep_random.h"
#include "platform/sound.h"
#include "world/chars.h"
#include "world/light.h"
#include "world/services.h"
#include "world/sim_support.h"
#include "world/view.h"

using namespace ferox;
using namespace sim_test;

namespace {

// Tests that drive game_object directly: they define types from Lisp text, create objects of them,
// call one method at a time and compare the fields left behind. Most objects come from create and
// are deleted by the test itself; the last test instead adds them to the level and lets step run
// them. Players are stood in for by view objects joined through controller and focus, and those
// pointers are cleared before either side goes. Some tests also set globals that the methods read,
// such as current_object, rtable with rand_on, and the bad_guy_array, so these must be set before
// the call under test.
const char *kBody = "(states \"art/sim.spe\" (stopped \"body\"))";

class Objects : public SimTest {
protected:
    // The base fixture has to be set up first, since the level and the types are built on it. The
    // three types differ in what the tests need: target has start hit points, three type variables
    // and both flinch states, upper lacks flinch_down, and plain has a picture and nothing more.
    void SetUp() override {
        SimTest::SetUp();
        make_level(30, 20);
        plain = define_type("PLAIN", kBody);
        target = define_type("TARGET",
                             "(flags (hurtable T)) (abilities (start_hp 20))"
                             "(vars t1 t2 t3)"
                             "(states \"art/sim.spe\" (stopped \"body\") (flinch_up \"body2\")"
                             " (flinch_down \"body2\") (dead \"body\"))");
        upper = define_type("UPPER",
                            "(flags (hurtable T)) (abilities (start_hp 20))"
                            "(states \"art/sim.spe\" (stopped \"body\") (flinch_up \"body2\"))");
        current_start_type = 99;
        S_ROCKET = 98;
    }
    int plain = 0, target = 0, upper = 0;
};

}  // namespace

TEST_F(Objects, VariablesByIndexWidenByTheirWidthAndSign) {
    game_object *o = create(plain, 0, 0);
    // Writing x through its index also moves last_x and draw_x, so a placed object leaves no old
    // position behind. Index 19 does the same for y, here with a negative value.
    o->set_var(17, 100);
    EXPECT_EQ(o->x, 100);
    EXPECT_EQ(o->last_x, 100);
    EXPECT_EQ(o->draw_x, 100);
    o->set_var(19, -7);
    EXPECT_EQ(o->last_y, -7);
    EXPECT_EQ(o->draw_y, -7);

    // A value is cut to the width of its field when stored and widened by the field's sign when
    // read. So 200 in a signed byte comes back as 200 - 256 = -56, while 65535 in the unsigned hp
    // stays as it is. An index outside the table is harmless: the write is dropped and the read
    // gives 0.
    const struct {
        int index;
        int32_t stored, read;
    } cases[] = {
        {21, 65535, 65535},  // hp, u16
        {24, -1, -1},        // cur_frame, signed 16-bit
        {2, -1, -1},         // direction, signed 8-bit
        {7, 0x1ff, 0xff},    // flags, u8: the low bits
        {9, -123456, -123456},
        {0, 200, -56},       // fade_dir, signed 8-bit
        {28, 5, 0},          // outside the table
    };
    for (const auto &c : cases) {
        o->set_var(c.index, c.stored);
        EXPECT_EQ(o->get_var(c.index), c.read) << "variable " << c.index;
    }
    EXPECT_STREQ(simple_object::var_name(26), "aistate_time");
    // var_type gives a type code, not a size; RC_type_size turns such a code into bytes, 2 for the
    // 16-bit hp.
    EXPECT_EQ(simple_object::var_type(9), 2);
    EXPECT_EQ(RC_type_size(simple_object::var_type(21)), 2);
    delete o;
}

TEST_F(Objects, VariablesByNameReachTypeVariables) {
    game_object *o = create(target, 0, 0);
    // Starts at 5, which is neither result, so the checks show that the call writes 0 when the
    // name is found and 1 when it is not.
    int not_found = 5;
    o->hp = 17;
    EXPECT_EQ(o->get_var_by_name("hp", not_found), 17);
    EXPECT_EQ(not_found, 0);
    EXPECT_EQ(o->get_var_by_name("nothing", not_found), 0);
    EXPECT_EQ(not_found, 1);
    // t2 stands second in the type's vars list, so its value lives in lvars[1]. The setter returns
    // 1 for a name it knows and 0 for one it does not, the reverse sense of not_found.
    EXPECT_EQ(o->set_var_by_name("t2", 42), 1);
    EXPECT_EQ(o->lvars[1], 42);
    EXPECT_EQ(o->get_var_by_name("t2", not_found), 42);
    EXPECT_EQ(o->set_var_by_name("nothing", 1), 0);
    delete o;
}

TEST_F(Objects, CreationRunsTheConstructorUnlessLoading) {
    run("(defun make_it () (set_aistate 7))");
    int built = define_type("BUILT", "(funs (constructor make_it)) (abilities (start_hp 9)) (vars b1)"
                                     "(states \"art/sim.spe\" (stopped \"body\"))");
    game_object *o = create(built, 30, 40);
    EXPECT_EQ(o->aistate, 7);
    EXPECT_EQ(o->hp, 9);
    EXPECT_EQ(o->y, 40);
    EXPECT_EQ(o->last_y, 40);
    ASSERT_NE(o->lvars, nullptr);
    EXPECT_EQ(o->lvars[0], 0);

    // The fourth argument marks loading. It skips start_hp as well as the constructor, so the hit
    // points stay 0, but the state is still set to stopped.
    game_object *l = create(built, 30, 40, true);
    EXPECT_EQ(l->aistate, 0) << "no constructor while loading";
    EXPECT_EQ(l->hp, 0);
    EXPECT_EQ(l->state, stopped);

    // The copy is a separate object that the caller owns, so it is deleted besides the original.
    game_object *c = o->copy();
    EXPECT_EQ(c->aistate, 7);
    EXPECT_EQ(c->x, 30);
    delete c;
    delete l;
    delete o;

    // The two values just outside the valid range, 0 to total_objects - 1. The error is raised
    // through a break, whose message break_of returns.
    EXPECT_NE(data_test::break_of([&] { create(total_objects, 0, 0); }).find("bad object type"),
              std::string::npos);
    EXPECT_NE(data_test::break_of([&] { create(-1, 0, 0); }).find("bad object type"), std::string::npos);
}

TEST_F(Objects, LinksPassTeamAndTintAndRefuseA256th) {
    game_object *owner = create(plain, 0, 0);
    game_object *shot = create(plain, 0, 0);
    game_object *spark = create(plain, 0, 0);
    // The spark is linked before the shot gets its owner, so the team has to travel two links
    // down, from owner to shot to spark, when the shot is added.
    shot->add_object(spark);
    owner->team = 3;
    owner->add_object(shot);
    // Adding an object that is already linked changes nothing, so one remove_object is enough to
    // empty the list.
    owner->add_object(shot);
    EXPECT_EQ(owner->object_link_count, 1);
    EXPECT_TRUE(shot->flags & OFLAG_LINKED);
    EXPECT_EQ(shot->team, 3);
    EXPECT_EQ(spark->team, 3);
    EXPECT_EQ(spark->tint, -1);
    owner->remove_object(shot);
    EXPECT_EQ(owner->object_link_count, 0);
    EXPECT_EQ(owner->get_object(0), nullptr);

    std::vector<game_object *> many;
    // One more than the 255 links an object can hold. The last one is refused: it is not flagged
    // as linked, and a message naming the limit goes to the output, which is captured for that
    // reason. The last valid index is therefore 254.
    for (int i = 0; i < 256; i++) many.push_back(create(plain, 0, 0));
    testing::internal::CaptureStdout();
    for (game_object *m : many) owner->add_object(m);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(owner->object_link_count, 255);
    EXPECT_EQ(owner->get_object(254), many[254]);
    EXPECT_FALSE(many[255]->flags & OFLAG_LINKED);
    EXPECT_NE(out.find("255"), std::string::npos);

    light_source *l = new light_source;
    owner->add_light(l);
    owner->add_light(l);
    EXPECT_EQ(owner->light_link_count, 1);
    EXPECT_EQ(l->linked, 1);
    // Removing a light only unlinks it. Links do not own what they point to, so the test deletes
    // the light and the objects itself.
    owner->remove_light(l);
    EXPECT_EQ(owner->light_link_count, 0);
    delete l;
    for (game_object *m : many) delete m;
    delete spark;
    delete shot;
    delete owner;
}

TEST_F(Objects, ObjectNodeLists) {
    game_object *a = create(plain, 0, 0), *b = create(plain, 0, 0);
    object_node *list = new object_node(a, new object_node(b, nullptr));
    // Numbers in a list count from 1, which leaves 0 to stand for no object in both directions. A
    // number past the end also gives null.
    EXPECT_EQ(object_to_number_in_list(a, list), 1);
    EXPECT_EQ(object_to_number_in_list(b, list), 2);
    EXPECT_EQ(object_to_number_in_list(nullptr, list), 0);
    EXPECT_EQ(number_to_object_in_list(0, list), nullptr);
    EXPECT_EQ(number_to_object_in_list(2, list), b);
    EXPECT_EQ(number_to_object_in_list(3, list), nullptr);
    EXPECT_EQ(object_list_length(list), 2);
    // Frees the nodes only; the objects they pointed to are still the test's to delete.
    delete_object_list(list);
    delete a;
    delete b;
}

TEST_F(Objects, HitPointsAndPowerAreCapped) {
    game_object *o = create(target, 0, 0);
    o->hp = 5;
    // 5 - 10 must stop at 0: hp is an unsigned 16-bit field, so a plain subtraction would wrap to
    // 65531.
    o->add_hp(-10);
    EXPECT_EQ(o->hp, 0);
    o->add_hp(500);
    EXPECT_EQ(o->hp, 200);
    o->add_power(5000);
    EXPECT_EQ(o->mp, 999);
    view v(o, nullptr, 0);
    o->controller = &v;
    // God mode blocks only the loss of hit points here; power is still gained, 0 + 5 = 5.
    v.god = 1;
    o->hp = 10;
    o->mp = 0;
    o->add_hp(-5);
    o->add_power(5);
    EXPECT_EQ(o->hp, 10);
    EXPECT_EQ(o->mp, 5);
    // The view outlives the object until the end of the scope, so the link is cut from both sides
    // before the object is deleted.
    o->controller = nullptr;
    v.focus = nullptr;
    delete o;
}

TEST_F(Objects, CurrentFigureFallsBackToFrameZero) {
    game_object *o = create(target, 0, 0);
    figure *f0 = o->current_figure();
    ASSERT_NE(f0, nullptr);
    // A frame past the end or below 0 must not index the sequence; both give the picture of frame
    // 0.
    o->cur_frame = 5;
    EXPECT_EQ(o->current_figure(), f0);
    o->cur_frame = -3;
    EXPECT_EQ(o->current_figure(), f0);
    EXPECT_EQ(o->picture_height(), kBodyH);
    // A state the type lacks uses the stopped sequence.
    o->state = 40;
    EXPECT_EQ(o->current_figure(), f0);
    // Without a type there is no stopped sequence to fall back on, so the figure is null and the
    // height 0. The real type is put back before the object is deleted.
    o->otype = NO_TYPE;
    EXPECT_EQ(o->current_figure(), nullptr);
    EXPECT_EQ(o->picture_height(), 0);
    o->otype = static_cast<uint16_t>(target);
    delete o;
}

// The body picture is 10 wide and 20 high with its centre at 5. Facing right it spans 100 - 5 = 95
// to 95 + 9 = 104, and upward from the feet it spans 50 - 19 = 31 to 50. Mirrored, the span shifts
// one pixel to the right, and direction 0 counts as facing left.
TEST_F(Objects, PictureSpaceMirrorsDirectionZero) {
    game_object *o = create(plain, 100, 50);
    int32_t x1, y1, x2, y2;
    o->direction = 1;
    o->picture_space(x1, y1, x2, y2);
    EXPECT_EQ(x1, 95);
    EXPECT_EQ(x2, 104);
    EXPECT_EQ(y1, 31);
    EXPECT_EQ(y2, 50);
    for (int d : {0, -1}) {
        o->direction = static_cast<int8_t>(d);
        o->picture_space(x1, y1, x2, y2);
        EXPECT_EQ(x1, 96) << d;  // 100 + 5 - 10 + 1
        EXPECT_EQ(x2, 105) << d;
    }
    delete o;
}

TEST_F(Objects, ChangeTypeAndMorphRenewTypeVariables) {
    int small = define_type("SMALL", "(vars s1) (states \"art/sim.spe\" (stopped \"body\"))");
    game_object *o = create(target, 0, 0);
    o->lvars[0] = 11;
    o->lvars[2] = 33;
    o->hp = 4;
    o->morph_into(small, nullptr, -1, 1);
    EXPECT_EQ(o->otype, small);
    EXPECT_EQ(o->var_count(), 1);
    EXPECT_EQ(o->lvars[0], 11) << "the common prefix is kept";
    EXPECT_EQ(o->hp, 4);
    EXPECT_EQ(o->state, stopped);
    EXPECT_EQ(o->morph, nullptr) << "types without morph images show nothing, and no morph lingers until a draw";
    // Growing back from one variable to three keeps the one shared value, 11, and clears the rest:
    // the 33 once held in lvars[2] was lost when the object had a single variable.
    o->morph_into(target, nullptr, -1, 1);
    EXPECT_EQ(o->var_count(), 3);
    EXPECT_EQ(o->lvars[0], 11);
    EXPECT_EQ(o->lvars[1], 0);
    EXPECT_EQ(o->lvars[2], 0);
    o->change_type(small);
    EXPECT_EQ(o->lvars[0], 0) << "change_type starts the variables afresh";
    EXPECT_NE(data_test::break_of([&] { o->morph_into(500, nullptr, -1, 4); }).find("bad object type"),
              std::string::npos);
    delete o;
}

// ---------------------------------------------------------------------------
// Teams and damage

TEST_F(Objects, ABulletFightsForItsShootersTeam) {
    game_object *shooter = create(target, 0, 0), *bullet = create(plain, 0, 0);
    game_object *mate = create(target, 0, 0), *foe = create(target, 0, 0);
    shooter->team = 2;
    mate->team = 2;
    foe->team = 3;
    bullet->add_object(shooter);  // the bullet links to its shooter (no team passed back)
    EXPECT_EQ(bullet->team, -1);
    // The bullet has no team of its own, so attack_team finds 2 through its link. The link also
    // left the shooter's team alone: a team of -1 is not passed on.
    EXPECT_EQ(bullet->attack_team(), 2);
    int hurt_all = define_type("HURTER", "(flags (hurt_all T)) (states \"art/sim.spe\" (stopped \"body\"))");
    // Writing otype directly swaps the type flags while keeping the link to the shooter, which
    // change_type or morph_into might not be asked to do here.
    bullet->otype = static_cast<uint16_t>(hurt_all);
    EXPECT_FALSE(bullet->can_hurt(mate));
    EXPECT_TRUE(bullet->can_hurt(foe));
    EXPECT_TRUE(bullet->is_friendly_to(mate));
    game_object *loner = create(plain, 0, 0);
    EXPECT_FALSE(loner->is_friendly_to(mate)) << "no team and no links";
    delete loner;

    int16_t before = static_cast<int16_t>(mate->hp);
    mate->do_damage(5, bullet, 0, 0, 3, -2);
    EXPECT_EQ(mate->hp, before) << "no damage to the shooter's team";
    foe->do_damage(5, bullet, 0, 0, 3, -2);
    EXPECT_EQ(foe->hp, 15);
    EXPECT_EQ(foe->xvel, 3);
    EXPECT_EQ(foe->yvel, -2);
    EXPECT_TRUE(foe->flags & OFLAG_HIT);
    delete shooter;
    delete bullet;
    delete mate;
    delete foe;
}

TEST_F(Objects, DeadOrEmptyObjectsTakeNoDamage) {
    // Variant 0 is in the dead state with its hit points left, variant 1 has none but is still in
    // the stopped state. Either is enough for the hit to be ignored whole: no damage, no push and
    // no hit flag.
    for (int variant = 0; variant < 2; variant++) {
        game_object *o = create(target, 0, 0);
        if (variant == 0)
            o->state = dead;
        else
            o->hp = 0;
        uint16_t hp = o->hp;
        o->do_damage(5, nullptr, 0, 0, 4, 4);
        EXPECT_EQ(o->hp, hp);
        EXPECT_EQ(o->xvel, 0);
        EXPECT_EQ(o->flags & OFLAG_HIT, 0);
        delete o;
    }
}

TEST_F(Objects, KillsAreCountedForThePlayers) {
    game_object *p1 = create(target, 0, 0), *p2 = create(target, 0, 0);
    game_object *rocket = create(plain, 0, 0);
    view v1(p1, nullptr, 0), v2(p2, &v1, 1);
    p1->controller = &v1;
    p2->controller = &v2;
    // A team of -1 is no team. With a shared one, the hits below would be refused as friendly and
    // no kill would be counted.
    p2->team = p1->team = -1;

    // Killed by another player's rocket: the rocket's owner scores.
    rocket->add_object(p1);
    p2->hp = 2;
    p2->do_damage(5, rocket, 0, 0, 0, 0);
    EXPECT_EQ(p2->hp, 0);
    EXPECT_EQ(v1.kills, 1);
    // Killed by one's own rocket: one kill less.
    rocket->remove_object(p1);
    // The old link is taken off first, so the rocket leads to p2 alone and the kill is charged to
    // its own victim.
    rocket->add_object(p2);
    p2->hp = 2;
    p2->do_damage(5, rocket, 0, 0, 0, 0);
    EXPECT_EQ(v2.kills, -1);
    // Killed directly by a player.
    p2->hp = 1;
    p2->do_damage(5, p1, 0, 0, 0, 0);
    EXPECT_EQ(v1.kills, 2);
    // Without an attacker: no team, no view, no links; nothing counted.
    p2->hp = 1;
    p2->do_damage(5, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(p2->hp, 0);
    // Still 2 + -1, the counts from before this hit.
    EXPECT_EQ(v1.kills + v2.kills, 1);

    // God mode keeps the hit points but still flinches and pushes.
    v2.god = 1;
    p2->hp = 10;
    p2->do_damage(5, p1, 0, 0, 6, 0);
    EXPECT_EQ(p2->hp, 10);
    EXPECT_EQ(p2->xvel, 6);
    // rand_on points at the next draw, so the one just used lies one before it; the mask turns -1
    // into 1023 when the index has wrapped to 0. An odd draw adds 1, which relies on flinch_down
    // following flinch_up directly in the state numbers.
    EXPECT_EQ(p2->state, flinch_up + (rtable[(rand_on - 1) & 1023] & 1));

    p1->controller = p2->controller = nullptr;
    v1.focus = v2.focus = nullptr;
    delete rocket;
    delete p1;
    delete p2;
}

TEST_F(Objects, CoopDamageIsCreditedToTheAttackersPlayer) {
    world_services.coop_game = [] { return true; };
    // Static because bad_guy_array keeps a pointer to it after the test body ends. It is indexed
    // by type number, so target must be below 8.
    static uint8_t bad[8] = {};
    bad[target] = 1;
    bad_guy_array = bad;
    bad_guy_array_size = 8;
    game_object *player = create(plain, 0, 0), *enemy = create(target, 0, 0);
    game_object *shot = create(plain, 0, 0);
    view v(player, nullptr, 0);
    player->controller = &v;
    shot->add_object(player);
    // Leaves room for only 2 more, so of the 7 points dealt 2 are credited and the total stops at
    // INT32_MAX instead of overflowing. The enemy still loses all 7, 20 - 7 = 13. The credit
    // reaches the view through the shot's link to the player.
    v.total_damage = INT32_MAX - 2;
    enemy->do_damage(7, shot, 0, 0, 0, 0);
    EXPECT_EQ(enemy->hp, 13);
    EXPECT_EQ(v.damage, 2) << "lowered so that the total does not pass the limit";
    EXPECT_EQ(v.total_damage, INT32_MAX);
    player->controller = nullptr;
    v.focus = nullptr;
    delete shot;
    delete enemy;
    delete player;
}

TEST_F(Objects, FlinchingFollowsTheRandomTable) {
    game_object *o = create(target, 0, 0), *u = create(upper, 0, 0);
    // An odd draw with a flinch_down state flinches down, an even one up.
    rtable[0] = 1;
    rtable[1] = 2;
    rtable[2] = 3;
    rand_on = 0;
    o->do_flinch(nullptr);
    EXPECT_EQ(o->state, flinch_down);
    o->do_flinch(nullptr);
    EXPECT_EQ(o->state, flinch_up);
    // An odd draw for a type without flinch_down flinches up.
    u->do_flinch(nullptr);
    EXPECT_EQ(u->state, flinch_up);
    // Three flinches, three draws: a type with no flinch_down to choose still uses one up, so the
    // position in the table does not depend on the type.
    EXPECT_EQ(rand_on, 3);
    delete o;
    delete u;
}

TEST_F(Objects, DamageFunctionGetsTheHitAndItsAttacker) {
    run("(defun took_hit (amount from hx hy px py) (set_aistate (+ amount px)) (set_xvel py))");
    int scripted = define_type("SCRIPTED", "(flags (hurtable T)) (funs (damage_fun took_hit))"
                                           "(states \"art/sim.spe\" (stopped \"body\"))");
    game_object *o = create(scripted, 0, 0), *from = create(plain, 0, 0);
    // Set to an object other than the one hit, so the check below can tell that do_damage put it
    // back. During the call the script acts on the object hit, which gets 4 + 10 = 14 as its
    // aistate and the vertical push as its xvel.
    current_object = from;
    o->do_damage(4, from, 1, 2, 10, -6);
    EXPECT_EQ(o->aistate, 14);
    EXPECT_EQ(o->xvel, -6);
    EXPECT_EQ(current_object, from) << "the previous current object is put back";
    delete o;
    delete from;
}

TEST_F(Objects, AitypeChangeAndReloadCallTheirFunctions) {
    run("(defun retyped () (set_aistate 5))");
    run("(defun reloaded () (set_xvel 3))");
    int kind = define_type("KIND", "(funs (type_change_fun retyped) (reload_fun reloaded))"
                                   "(states \"art/sim.spe\" (stopped \"body\"))");
    game_object *o = create(kind, 0, 0), *other = create(plain, 0, 0);
    current_object = other;
    // 0x104 does not fit in 8 bits; 260 - 256 leaves 4. The script then runs with the changed
    // object as current_object, so the 5 lands on it and not on other.
    o->change_aitype(0x104);
    EXPECT_EQ(o->aitype, 4) << "the low 8 bits";
    EXPECT_EQ(o->aistate, 5);
    EXPECT_EQ(current_object, other);
    o->reload_notify();
    EXPECT_EQ(o->xvel, 3);
    EXPECT_EQ(current_object, other);
    delete o;
    delete other;
}

TEST_F(Objects, DefaultsResetStateFrameAndHitPoints) {
    int stepper = define_type("STEPPER", "(abilities (start_hp 0))"
                                         "(states \"art/sim.spe\" (stopped \"step\"))");
    game_object *t = create(target, 100, 100);
    t->state = 40;
    t->cur_frame = 3;
    t->hp = 1;
    t->defaults();
    EXPECT_EQ(t->state, stopped);
    EXPECT_EQ(t->cur_frame, 0);
    EXPECT_EQ(t->hp, 20);
    game_object *s = create(stepper, 100, 100);
    s->hp = 7;
    // Must be set before defaults, since the step of 4 pixels is taken towards the side the object
    // faces.
    s->direction = -1;
    s->defaults();
    EXPECT_EQ(s->hp, 7) << "a start_hp of 0 leaves the hit points";
    // The advance taken while the object was made (at x 0) was lost when
    // create placed it; defaults takes it once, facing left.
    EXPECT_EQ(s->x, 100 - 4);
    delete t;
    delete s;
}

// The result is the number of states the type defines that are numbered below the current one. For
// target these are dead, stopped, flinch_up and flinch_down, giving 0 to 3. A state the type lacks
// gives 0, the same as the lowest defined state, so 0 alone does not tell the two apart.
TEST_F(Objects, ReducedStateCountsTheDefinedStatesBelow) {
    game_object *o = create(target, 0, 0);
    const struct {
        int32_t state;
        int reduced;
    } cases[] = {{dead, 0}, {stopped, 1}, {flinch_up, 2}, {flinch_down, 3}, {9, 0}, {40, 0}};
    for (const auto &c : cases) {
        o->state = c.state;
        EXPECT_EQ(o->reduced_state(), c.reduced) << c.state;
    }
    delete o;
}

TEST_F(Objects, MutedObjectsThinkAndTakeDamageSilenced) {
    make_level(20, 10);
    // The scripts store the mute state they see, 1 or 0, in aistate. The damage script adds 10, so
    // an unmuted hit leaves 10, which differs from the 0 of a script that did not run.
    run("(defun note_mute () (set_aistate (muted)) T)"
        "(defun note_hit_mute (amount from hx hy px py) (set_aistate (+ 10 (muted))))");
    const int thinker = define_type("THINKER", "(funs (ai_fun note_mute)) (states \"art/sim.spe\" (stopped \"body\"))");
    const int hurt = define_type("HURT", "(flags (hurtable T)) (funs (damage_fun note_hit_mute))"
                                         "(states \"art/sim.spe\" (stopped \"body\"))");
    game_object *quiet = add(thinker, 40, 40), *loud = add(thinker, 80, 40);
    quiet->flags |= OFLAG_MUTED;
    // Both objects think in this one step, so a mute set for the quiet one must not carry over to
    // the loud one.
    step();
    EXPECT_EQ(quiet->aistate, 1);
    EXPECT_EQ(loud->aistate, 0);
    EXPECT_FALSE(ScopedSoundMute::is_muted()) << "the previous state is back after the think";

    game_object *quiet_target = add(hurt, 120, 40), *loud_target = add(hurt, 160, 40);
    quiet_target->flags |= OFLAG_MUTED;
    // No step runs here, so the muting has to come from do_damage itself. The muted object is hit
    // first: a mute left on would show as 11 instead of 10 on the second.
    quiet_target->do_damage(1, nullptr, 0, 0, 0, 0);
    loud_target->do_damage(1, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(quiet_target->aistate, 11);
    EXPECT_EQ(loud_target->aistate, 10);
    EXPECT_FALSE(ScopedSoundMute::is_muted());
}
