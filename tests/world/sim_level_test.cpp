// The level: maps and resizing, object lists, activation, the tick with
// deletions made by scripts, areas, queries, players and starts.
#include <string>

#include "media/lockstep_random.h"
#include "world/chars.h"
#include "world/light.h"
#include "world/services.h"
#include "world/sim_support.h"
#include "world/view.h"

using namespace ferox;
using namespace sim_test;

namespace {

class Levels : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        plain = define_type("PLAIN", "(range 20 20) (states \"art/sim.spe\" (stopped \"body\"))");
        start = define_type("START", "(states \"art/sim.spe\" (stopped \"body\"))");
        hero = define_type("HERO", "(flags (hurtable T)) (range 50 50)"
                                   "(states \"art/sim.spe\" (stopped \"body\"))");
        // The level finds starting places by the first type and makes new players of the second,
        // so both must be set before a test asks for either.
        start_position_type = static_cast<uint16_t>(start);
        current_start_type = static_cast<uint16_t>(hero);
    }
    view *player(int number, int32_t x, int32_t y) {
        // The object is created but not put into a level. A test adds it itself, or calls player
        // before make_level so that the new level takes it in.
        game_object *o = create(hero, x, y);
        view *v = new view(o, nullptr, number);
        // View and object point at each other: focus leads to the object and controller back to
        // the view.
        o->controller = v;
        views.push_back(v);
        // player_list keeps the order of the players.
        view **tail = &player_list;
        while (*tail) tail = &(*tail)->next;
        *tail = v;
        return v;
    }
    int plain = 0, start = 0, hero = 0;
};

std::string last_help;

}  // namespace

TEST_F(Levels, EmptyLevelHasASolidBorderAndAQuarterSizeBackground) {
    make_level(5, 3);
    // Both sizes fit a quarter, rounded down, plus 8: 5 / 4 + 8 = 9 and 3 / 4 + 8 = 8. The width
    // of 108 in the resize test follows the same sum, 400 / 4 + 8.
    EXPECT_EQ(lev->bg_width, 9);
    EXPECT_EQ(lev->bg_height, 8);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++) {
            bool border = x == 0 || y == 0 || x == 4 || y == 2;
            EXPECT_EQ(lev->get_fg(x, y), border ? 1 : 0) << x << "," << y;
        }
}

TEST_F(Levels, ResizeKeepsTheTopLeftAndRefusesTooManyCells) {
    world_services.show_help = [](const char *t) { last_help = t; };
    make_level(300, 600);
    lev->put_fg(3, 4, 0x4005);
    lev->put_bg(2, 2, 0x8003);
    // Marks column 50. Column 350 of the same row lies beyond the old width and has to come out
    // empty after the resize.
    lev->put_fg(350 % 300, 10, 9);
    lev->set_size(500, 401);
    EXPECT_EQ(lev->fg_width, 300) << "500 x 401 is more than 200000 cells";
    EXPECT_EQ(last_help, "too_big");
    // The last pair and 70000 x 2 have few enough cells but are refused for a side above 65535, so
    // the sides are checked as well as the product.
    for (auto wh : {std::pair<int, int>{0, 10}, {10, 0}, {70000, 2}, {-5, -5}, {65536, 1}}) {
        lev->set_size(wh.first, wh.second);
        EXPECT_EQ(lev->fg_width, 300) << wh.first << " x " << wh.second;
    }
    // Exactly 200000 cells, which is still allowed.
    lev->set_size(400, 500);
    EXPECT_EQ(lev->fg_width, 400);
    EXPECT_EQ(lev->fg_height, 500);
    EXPECT_EQ(lev->bg_width, 108);
    EXPECT_EQ(lev->get_fg(3, 4), 5) << "foreground words keep only the tile number";
    EXPECT_EQ(lev->get_bg(2, 2), 0x8003) << "background words are copied unchanged";
    EXPECT_EQ(lev->get_fg(350, 10), 0);
    EXPECT_EQ(last_help, "Level levels/level05.spe size now 400 500\n");
}

TEST_F(Levels, ObjectListOrderAndFrontBack) {
    make_level(30, 20);
    int front = define_type("FRONT", "(flags (add_front T)) (states \"art/sim.spe\" (stopped \"body\"))");
    game_object *a = add(plain, 0, 0);
    game_object *b = add(plain, 0, 0);
    // The add_front flag sends the object to the end of the list, while the plain ones go in at
    // its head.
    game_object *f = add(front, 0, 0);
    game_object *c = add(plain, 0, 0);
    // c b a f
    EXPECT_EQ(lev->first, c);
    EXPECT_EQ(lev->last, f);
    EXPECT_EQ(lev->object_count, 4);
    // The front is the end of the list and the back its head. The order goes from c b a f to b a f
    // c, and after to_back(a) to a b f c.
    lev->to_front(c);
    EXPECT_EQ(lev->last, c);
    EXPECT_EQ(lev->first, b);
    lev->to_back(a);
    EXPECT_EQ(lev->first, a);
    game_object *d = create(plain, 0, 0);
    lev->add_object_after(d, c);
    EXPECT_EQ(lev->last, d);
    // The index counts objects of the type from 0 in list order: a is 0 and b is 1.
    EXPECT_EQ(lev->find_type(plain, 1), b);
    EXPECT_EQ(lev->find_type(plain, 9), d) << "fewer than asked: the last one";
    EXPECT_EQ(lev->find_type(start, 0), nullptr);
    object_node *keep = new object_node(a, nullptr);
    object_node *rest = lev->make_not_list(keep);
    // Five objects less the one in keep. Deleting the two lists frees their nodes and leaves the
    // objects in the level.
    EXPECT_EQ(object_list_length(rest), 4);
    delete_object_list(rest);
    delete_object_list(keep);
    lev->delete_object(b);
    EXPECT_EQ(lev->object_count, 4);
}

TEST_F(Levels, LinkedObjectsAreActivatedWithTheirOwner) {
    make_level(200, 20);
    game_object *near = add(plain, 100, 100);
    game_object *far1 = add(plain, 3000, 100);
    game_object *far2 = add(plain, 3100, 100);
    game_object *lonely = add(plain, 2000, 100);
    near->add_object(far1);
    far1->add_object(far2);
    far2->add_object(near);  // a ring ends
    lev->unactivate_all();
    // One object lies inside the rectangle and two come in through the chain of links. An object
    // that is already active is not counted again, or the ring would not end.
    EXPECT_EQ(lev->add_actives(0, 0, 200, 200), 3);
    EXPECT_EQ(lev->first_active, near);
    EXPECT_EQ(near->next_active, far1);
    EXPECT_EQ(far1->next_active, far2);
    EXPECT_FALSE(lonely->active);
}

TEST_F(Levels, ObjectsThatDecideToGoAreGoneBeforeTheAttackPass) {
    make_level(30, 20);
    // A result of nil from the ai_fun tells the tick to remove the object.
    run("(defun go_away () nil)");
    // The type is hurtable and its frame has an attack line, so if it stayed it would qualify for
    // both lists checked below.
    int leaver = define_type("LEAVER", "(flags (hurtable T)) (funs (ai_fun go_away)) (range 1000 1000)"
                                       "(states \"art/sim.spe\" (stopped \"hit\"))");
    game_object *l = add(leaver, 100, 100);
    (void)l;
    step();
    EXPECT_EQ(lev->object_count, 0);
    EXPECT_EQ(lev->attack_list.count, 0);
    EXPECT_EQ(lev->target_list.count, 0);
}

TEST_F(Levels, ScriptsDeletingOtherObjectsDuringTheTickAreSafe) {
    // Every object deletes a random other one while it thinks, and the
    // survivors attack each other: freed objects must never be touched
    // (the sanitizer build checks it).
    make_level(60, 20);
    // The final T keeps the killer itself in the level; without it the result of kill_random would
    // decide.
    run("(defun killer () (kill_random) T)");
    int killer = define_type("KILLER", "(flags (hurtable T) (hurt_all T)) (funs (ai_fun killer))"
                                       "(range 5000 5000) (states \"art/sim.spe\" (stopped \"hit\"))");
    // At 12 pixels apart each attack line, which reaches 18 pixels from the frame's left edge,
    // extends into the neighbour's frame.
    for (int i = 0; i < 40; i++) add(killer, 100 + 12 * i, 200);
    // Each tick removes at least half, so 40, 20, 10, 5, 2, 1 takes five ticks and ten leave room
    // to spare.
    for (int t = 0; t < 10 && lev->object_count > 1; t++) step();
    EXPECT_LE(lev->object_count, 1);

    // An object that deletes itself and then goes on returning true.
    run("(defun self_delete () (delete_me) T)");
    int selfish = define_type("SELFISH", "(funs (ai_fun self_delete)) (range 5000 5000)"
                                         "(states \"art/sim.spe\" (stopped \"hit\"))");
    for (int i = 0; i < 5; i++) add(selfish, 100 + 12 * i, 200);
    step();
    EXPECT_EQ(lev->find_type(selfish, 0), nullptr);
}

TEST_F(Levels, TheSmallestAreaAroundAPlayerConfiguresTheView) {
    make_level(60, 40);
    view *v = player(0, 100, 100);
    lev->add_object(v->focus);
    lev->area_list = new area_controller(0, 0, 400, 400, nullptr);
    lev->area_list->ambient = 10;
    // New areas go in at the head of the list, so the one made last is met first.
    lev->area_list = new area_controller(50, 50, 100, 100, lev->area_list);
    lev->area_list->ambient = 60;
    lev->area_list->ambient_speed = 5;
    lev->area_list = new area_controller(60, 60, 100, 100, lev->area_list);  // same size, earlier
    lev->area_list->ambient = 40;
    lev->area_list->ambient_speed = 5;
    lev->area_list->view_xoff = 6;
    step();
    EXPECT_EQ(v->ambient, 37) << "the first of the two smallest areas";
    // The offset of 6 is set in the last area alone, so the pan shows which of the two was chosen.
    // It moves by at most 4 a tick: 4 first, then the remaining 2.
    EXPECT_EQ(v->pan_x, 4);
    step();
    EXPECT_EQ(v->pan_x, 6);
    EXPECT_EQ(v->last_pan_x, 8);
    lev->remove_object(v->focus);
}

TEST_F(Levels, Queries) {
    make_level(60, 40);
    game_object *a = add(plain, 100, 100);
    game_object *b = add(plain, 130, 104);
    game_object *c = add(plain, 90, 300);
    activate_all();
    // b is 10 across and 4 down from the point, a is 20 across; with b excluded the answer falls
    // to a.
    EXPECT_EQ(lev->find_closest(120, 100, plain, nullptr), b);
    EXPECT_EQ(lev->find_closest(120, 100, plain, b), a);
    EXPECT_EQ(lev->find_closest(1000, 1000, plain, nullptr), nullptr) << "too far";
    // Only the horizontal distance counts here: c is 2 away and a is 8, although c lies 200 pixels
    // further down.
    EXPECT_EQ(lev->find_xclosest(92, 100, plain, nullptr), c);
    // a is also 5 pixels away across, but 190 up, so the limit of 20 applies to the height as
    // well.
    EXPECT_EQ(lev->find_xrange(95, 290, plain, 20), c);
    // The point lies in a's picture, which covers rows 81 to 100, and not at its position.
    EXPECT_EQ(lev->find_object(100, 90), a);

    LObject *types = run("(list PLAIN)");
    PtrRef r(types);
    // Bearings from (100, 200): a lies at 270 (straight up), b about 289,
    // c about 96.
    EXPECT_EQ(lev->find_object_in_angle(100, 200, 300, 60, types, nullptr), nullptr);
    EXPECT_EQ(lev->find_object_in_angle(100, 200, 250, 280, types, nullptr), a);
    EXPECT_EQ(lev->find_object_in_angle(100, 200, 280, 100, types, nullptr), c);
    // The first two numbers are the point searched from and the next four the rectangle. It holds
    // b at (130, 104) but not a at (100, 100).
    EXPECT_EQ(lev->find_object_in_area(100, 100, 120, 90, 140, 110, types, nullptr, false), b);
    EXPECT_EQ(lev->find_object_in_area(100, 100, 0, 0, 1, 1, types, nullptr, false), nullptr);
}

TEST_F(Levels, AttackerIsTheNearestLivingPlayerOrNone) {
    make_level(60, 40);
    game_object *thing = add(plain, 100, 100);
    EXPECT_EQ(lev->attacker(thing), nullptr) << "no player object at all";
    view *v0 = player(0, 500, 100);
    view *v1 = player(1, 150, 100);
    EXPECT_EQ(lev->attacker(thing), v1->focus);
    // Having no hit points rules a player out by itself, whatever its state.
    v1->focus->hp = 0;
    EXPECT_EQ(lev->attacker(thing), v0->focus);
    // This player still has hit points, so the state alone is enough to count it as not living.
    v0->focus->state = dead;
    EXPECT_EQ(lev->attacker(thing), v0->focus) << "none living: the first player's object";
    EXPECT_EQ(lev->main_character(), v0->focus);
}

TEST_F(Levels, PlayersGoToTheStartsAndRestartWithoutStartsKeepsThem) {
    // The players exist before the level does, because it is make_level that has to place them.
    view *v0 = player(0, 1, 1);
    view *v1 = player(1, 2, 2);
    make_level(60, 40);
    // Without objects the first player is the only one; the second has no
    // START to go to and is added where it is.
    EXPECT_EQ(lev->object_count, 2);
    EXPECT_EQ(v1->focus->x, 2);
    v0->focus->x = 333;
    v0->focus->hp = 1;
    lev->restart();
    EXPECT_EQ(v0->focus->x, 333) << "no START object: the players stay";
    EXPECT_EQ(v0->focus->hp, 1);

    // With START objects, restart places each player on the next one and
    // renews its hit points.
    add(start, 40, 50);
    add(start, 80, 90);  // first in list order
    lev->restart();
    EXPECT_EQ(v0->focus->x, 80);
    EXPECT_EQ(v1->focus->x, 40);
    // 6 is what a type gets when it names no start_hp, as HERO does not.
    EXPECT_EQ(v0->focus->hp, 6);
    lev->remove_object(v0->focus);
    lev->remove_object(v1->focus);
}

TEST_F(Levels, LoadFailKeepsThePlayersOfTheLevelBeingDestroyed) {
    view *v = player(0, 1, 1);
    make_level(60, 40);
    add(plain, 10, 10);
    ASSERT_EQ(lev->object_count, 2);
    // The destructor therefore has to find the players through player_list and not through the
    // current level.
    current_level = nullptr;  // another level is (not yet) current
    delete lev;
    // Keeps the fixture from reaching the freed level through its pointer.
    lev = nullptr;
    ASSERT_NE(v->focus, nullptr);
    EXPECT_EQ(v->focus->next, nullptr) << "the player object survives, out of any list";
}

TEST_F(Levels, MakeViewListCreatesPlayersAtTheStarts) {
    make_level(60, 40);
    add(start, 100, 50);
    add(start, 200, 60);  // first in list order
    view *list = lev->make_view_list(3);
    int n = 0;
    for (view *v = list; v; v = v->next) {
        ASSERT_NE(v->focus, nullptr);
        EXPECT_EQ(v->focus->controller, v);
        // Each new view goes in at the head, so the list runs 2, 1, 0 and player 0 is last.
        EXPECT_EQ(v->player_number, 2 - n);
        n++;
    }
    EXPECT_EQ(n, 3);
    EXPECT_EQ(list->next->next->focus->x, 200);  // player 0
    EXPECT_EQ(list->next->focus->x, 100);        // player 1
    EXPECT_EQ(list->focus->x, 100) << "out of starts: at the last player made";
    // Two START objects and three players.
    EXPECT_EQ(lev->object_count, 5);
    while (list) {
        // Read before the view is deleted. The object's pointer back is cleared first as well, so
        // it does not point at a freed view.
        view *next = list->next;
        list->focus->controller = nullptr;
        delete list;
        list = next;
    }
}

TEST_F(Levels, RandomStartAvoidsOtherPlayers) {
    make_level(60, 40);
    EXPECT_EQ(lev->get_random_start(50, nullptr), nullptr);
    game_object *s = add(start, 100, 100);
    // This object is not added to the level, so the distance check has to find the player through
    // player_list.
    view *v = player(0, 100, 100);
    uint16_t before = rand_on;
    EXPECT_EQ(lev->get_random_start(50, nullptr), s) << "every pick too close: the last pick";
    // The position in the random table has 16 bits. The cast makes the sum wrap as the counter
    // does, from 65535 to 0.
    EXPECT_EQ(rand_on, static_cast<uint16_t>(before + 1)) << "one try for one START object";
    game_object *s2 = add(start, 900, 100);
    for (int i = 0; i < 20; i++) EXPECT_EQ(lev->get_random_start(50, nullptr), s2);
    (void)v;
}

TEST_F(Levels, HurtRadiusScalesDamageAndPushWithDistance) {
    make_level(60, 40);
    // With 100 hit points the victim survives the blast, and the exact loss can be read off.
    int victim = define_type("VICTIM", "(flags (hurtable T)) (abilities (start_hp 100)) (range 100 100)"
                                       "(states \"art/sim.spe\" (stopped \"body\"))");
    game_object *near = add(victim, 110, 100);
    game_object *far = add(victim, 300, 100);
    activate_all();
    lev->hurt_radius(100, 100, 50, 20, nullptr, nullptr, 10);
    // d = min(e(10, 20), e(10, 0)) = 10: damage 20 * 40 / 50, push 10 * 40 / 50.
    EXPECT_EQ(near->hp, 100 - 16);
    EXPECT_EQ(near->xvel, 8);
    EXPECT_EQ(near->yvel, 10);
    // 200 pixels away with a radius of 50: neither hurt nor pushed.
    EXPECT_EQ(far->hp, 100);
}

TEST_F(Levels, InterpolationBetweenTicks) {
    make_level(60, 40);
    game_object *o = add(plain, 100, 100);
    activate_all();
    o->last_x = 90;
    o->last_y = 100;
    // The in-between position is worked out from last_x and last_y: 90 + 0.25 * 10 = 92.5.
    o->interpolate = 1;
    lev->interpolate_object_positions(0.25f);
    EXPECT_EQ(o->x, 93) << "2.5 rounds away from zero";
    // The true position has to come back before the next tick, which would otherwise start from
    // 93.
    lev->restore_object_positions();
    EXPECT_EQ(o->x, 100);
}

TEST_F(Levels, DisplayNamesAndMusic) {
    make_level(20, 10);
    char buffer[64];
    const struct {
        const char *name, *shown;
    } names[] = {
        {"levels/level05.spe", "5"}, {"levels/level12.spe", "12"}, {"levels/ab.spe", "levels/ab.spe"},
        {"x.spe", "x.spe"},          {"a10.spe", "10"},
    };
    for (const auto &n : names) {
        // The name is a C string from strdup, so the old one is released with free before it is
        // replaced.
        std::free(lev->name);
        lev->name = strdup(n.name);
        EXPECT_STREQ(lev->display_name(buffer, sizeof buffer), n.shown) << n.name;
    }
    lev->first_name = strdup("levels/level07.spe");
    EXPECT_STREQ(lev->display_name(buffer, sizeof buffer), "7") << "the first name wins";
    std::free(lev->first_name);
    lev->first_name = nullptr;

    // Static, so that the lambda can use it without a capture.
    static std::string played;
    world_services.play_music = [](const char *f) { played = f; };
    data_test::spit(data / "music" / "ferox03.mid", "MThd");
    data_test::spit(data / "music" / "ferox10.mid", "MThd");
    // In these cases the piece is the one with the highest number not above the level's: 5 takes
    // 03 and 12 takes 10, while 2 has nothing at or below it.
    const struct {
        const char *name, *music;
    } pieces[] = {
        {"levels/level05.spe", "music/ferox03.mid"},
        {"levels/level12.spe", "music/ferox10.mid"},
        {"levels/level02.spe", ""},
    };
    for (const auto &p : pieces) {
        // Without this a level that plays nothing would still show the piece before it.
        played.clear();
        std::free(lev->name);
        lev->name = strdup(p.name);
        lev->level_loaded_notify();
        EXPECT_EQ(played, p.music) << p.name;
    }
}

TEST_F(Levels, RemovingALightTakesItOutOfEveryObject) {
    make_level(20, 10);
    game_object *a = add(plain, 10, 10), *b = add(plain, 20, 10);
    light_source *l = new light_source;
    // Links the light into the global list by hand. It is the sole entry, so the list must be
    // empty again at the end.
    l->next = first_light_source;
    first_light_source = l;
    a->add_light(l);
    b->add_light(l);
    lev->remove_light(l);
    EXPECT_EQ(a->light_link_count, 0);
    EXPECT_EQ(b->light_link_count, 0);
    EXPECT_EQ(first_light_source, nullptr);
}

TEST_F(Levels, PushingMovesWhatStandsInTheWay) {
    make_level(60, 20);
    int body = define_type("BODY", "(flags (hurtable T)) (range 100 100) (states \"art/sim.spe\" (stopped \"body\"))");
    int pusher_type = define_type("PUSHER", "(flags (can_block T)) (range 100 100) (states \"art/sim.spe\" (stopped \"body\"))");
    game_object *pusher = add(pusher_type, 100, 200);
    // The box's point stands right at the pusher's outline (x 95 to 104):
    // the probe back from where the push would put it meets the pusher,
    // one pixel short, so the box moves by the push and that distance.
    game_object *box = add(body, 105, 200);
    activate_all();
    EXPECT_TRUE(lev->push_characters(pusher, 5, 0));
    EXPECT_EQ(box->x, 115);
    // Something not in the way is not pushed.
    game_object *far = add(body, 400, 200);
    activate_all();
    EXPECT_TRUE(lev->push_characters(pusher, 5, 0));
    EXPECT_EQ(far->x, 400);
    // Against a wall (a tile at column 30, x 480 to 495, its outline from
    // 479) the push is cut short.
    lev->put_fg(30, 12, 1);
    pusher->x = 465;
    box->x = 470;
    // The full 20 pixels would carry the box past the wall, and false reports that the push could
    // not be completed.
    EXPECT_FALSE(lev->push_characters(pusher, 20, 0));
    EXPECT_EQ(box->x, 478) << "one pixel before the wall's outline";
}

TEST_F(Levels, ObjectTable) {
    make_level(20, 10);
    game_object *o = add(plain, 12, 34);
    o->xvel = -5;
    EXPECT_EQ(lev->write_object_info("objects.txt"), 1);
    // The row starts with the object's number and type name, followed by x, y and the two speeds.
    // The bare file name ends up in the save directory.
    EXPECT_EQ(data_test::slurp(save / "objects.txt"), "  0 PLAIN   12   34   -5    0 0000\n");
}

TEST_F(Levels, ARisingPlatformCarriesWhatStandsOnIt) {
    make_level(60, 20);
    int body = define_type("BODY", "(flags (hurtable T)) (range 100 100) (states \"art/sim.spe\" (stopped \"body\"))");
    int plat = define_type("PLAT", "(flags (can_block T)) (range 100 100) (states \"art/sim.spe\" (stopped \"body\"))");
    // The platform's outline top is row 181; the box stands just above.
    game_object *p = add(plat, 100, 200);
    game_object *box = add(body, 100, 180);
    // The same height as the box but 200 pixels to the side, so only the horizontal distance keeps
    // it from being carried.
    game_object *aside = add(body, 300, 180);
    activate_all();
    EXPECT_TRUE(lev->platform_push(p, 0, -5));
    EXPECT_EQ(box->y, 175);
    EXPECT_EQ(p->x, 100) << "the platform is put back";
    EXPECT_EQ(aside->y, 180) << "not on the platform";
}

TEST_F(Levels, ACrushPinsAnObjectAgainstTheFloor) {
    make_level(40, 20, {"", "", "", "", "", "", "", "", "", "", "########################################"});
    int body = define_type("BODY", "(flags (hurtable T)) (range 100 100) (states \"art/sim.spe\" (stopped \"body\"))");
    // Uses the "hit" frame because the damage comes from the frame, and "body" has a damage of 0.
    int press = define_type("PRESS", "(flags (can_block T)) (range 100 100) (states \"art/sim.spe\" (stopped \"hit\"))");
    // The box stands on the floor (feet at 158); the press's outline
    // bottom is row 138, right above the box's head (row 139).
    game_object *box = add(body, 100, 158);
    game_object *p = add(press, 100, 138);
    game_object *free_box = add(body, 300, 100);
    activate_all();
    // Moving down by 5 takes the press into the box, which cannot give way: the floor tiles start
    // at y = 160, right below its feet.
    EXPECT_TRUE(lev->crush(p, 0, 5));
    EXPECT_EQ(box->hp, 6 - 3) << "the press's frame damage";
    EXPECT_EQ(free_box->hp, 6);
}
