// Level files and save games: round trips of levels and saved games, the
// directory as an independent lister sees it, matching of renamed types,
// states and type variables, damaged files and failed saves.
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include "interpreter/lisp.h"
#include "media/image.h"
#include "media/lockstep_random.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/level.h"
#include "world/level_file.h"
#include "world/level_file_support.h"
#include "world/light.h"
#include "world/services.h"
#include "world/view.h"

using namespace ferox;
using namespace level_file_test;
using files_test::slurp;
using files_test::spit;

namespace {

// The state blink is not a built-in name, so it gets number 11, which build_level uses directly.
// It and running have two frames, so cur_frame 1 is valid in both.
const char *const kTypeA =
    "(vars a_one a_two) (states \"art/sim.spe\" (stopped \"body\") (running '(\"body\" \"body2\"))"
    " (blink '(\"body\" \"body2\")))";
const char *const kTypeB = "(vars b_one) (states \"art/sim.spe\" (stopped \"body\"))";
const char *const kPlain = "(states \"art/sim.spe\" (stopped \"body\"))";

// The level under test is lev, and levels read back from disk are kept in loaded. The views hang
// off the global player_list. Most tests save lev, delete it, load the file and compare, which is
// why the cleanup has to cope with any of these being gone already.
class LevelFiles : public sim_test::SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        define_types();
    }
    // The current_level pointer is cleared before the level it points at is deleted. The players
    // go after the levels because clear_players frees each view's object, and a level still alive
    // at that point would be left listing a freed one.
    void TearDown() override {
        for (level *l : loaded) {
            if (current_level == l) current_level = nullptr;
            delete l;
        }
        loaded.clear();
        if (current_level == lev) current_level = nullptr;
        delete lev;
        lev = nullptr;
        clear_players();
        SimTest::TearDown();
    }
    // Tests may call this a second time after deleting the types. The numbers are kept in members
    // for that reason: with five weapons defined first, A is type 5 and not 0.
    virtual void define_types() {
        a = define_type("A", kTypeA);
        b = define_type("B", kTypeB);
        c = define_type("C", kPlain);
        start = define_type("START", kPlain);
        hero = define_type("HERO", "(flags (hurtable T)) (states \"art/sim.spe\" (stopped \"body\"))");
    }
    // The next pointer is read before the view is deleted. The view's object is freed here too, so
    // a test must not delete a player's focus on its own.
    static void clear_players() {
        for (view *v = player_list; v;) {
            view *n = v->next;
            delete v->focus;
            delete v;
            v = n;
        }
        player_list = nullptr;
    }
    // Every object variable gets a value of its own that fits its width.
    static void fill_vars(game_object *o, int seed) {
        // The value depends on both the object and the variable, so swapped objects or columns
        // show up in a comparison. For seed 1 and variable 1 the base is 37 + 11 + 3 = 51; a
        // variable of type 2 then holds -5100153. For type 0 the value stays between -99 and 199,
        // and the largest base, 448 for seed 4 and variable 27, fits the remaining type.
        for (int i = 0; i < 28; i++) {
            if (i == 17 || i == 19 || i == 24) continue;  // x, y, cur_frame
            int32_t v = seed * 37 + i * 11 + 3;
            if (simple_object::var_type(i) == 0) v = (i % 3 == 0) ? -(v % 100) : v % 200;
            if (simple_object::var_type(i) == 2) v = v * 100003 * ((i & 1) ? -1 : 1);
            o->set_var(i, v);
        }
    }
    // A level with objects of several types, type variables, links,
    // lights, areas and options.
    void build_level() {
        // Sizes and counts in the tests below are worked out from this level: 20 by 12 tiles, four
        // objects, three object links, two lights with three links to them, and two areas. Adding
        // anything here changes the numbers in DirectoryHasEveryEntryInOrderWithExactSizes.
        make_level(20, 12);
        lev->put_fg(3, 3, 0x4002);  // flag bit 14 kept
        lev->put_fg(4, 3, 0x8003);  // bit 15 dropped by a level file
        lev->put_fg(5, 3, 900);     // no such tile: becomes 0
        // Two background tile numbers (the cache is not asked for them).
        resize_backtiles(2);
        backtiles[0] = backtiles[1] = 0;
        sim_game::run("(setq empty_cache T)");
        // With two background tiles, number 1 exists and its two top bits come back unchanged,
        // unlike bit 15 of a foreground tile. Number 777 does not exist and comes back as 0.
        lev->put_bg(1, 1, 0xc001);
        lev->put_bg(2, 1, 777);
        game_object *o1 = add(a, 40, 50);
        game_object *o2 = add(b, 60, 70);
        game_object *o3 = add(a, 80, 30);
        game_object *o4 = add(c, 100, 30);
        fill_vars(o1, 1);
        fill_vars(o2, 2);
        fill_vars(o3, 3);
        fill_vars(o4, 4);
        // A negative value and one near the top of the 32-bit range show that type variables are
        // stored at full width and with their sign.
        o1->lvars[0] = -12345;
        o1->lvars[1] = 2000000000;
        o3->lvars[1] = 7;
        o2->lvars[0] = 99;
        o1->state = 11;  // blink
        o1->cur_frame = 1;
        o3->state = running;
        // Links run both with and against the list order, so a loader has to create the objects
        // before it can resolve them.
        o1->add_object(o2);
        o1->add_object(o4);
        o3->add_object(o1);
        light_source *l1 = add_light_source(0, 10, 20, 5, 50, 1, 2, 3);
        light_source *l2 = add_line_light_source(1, 2, 30, 40, 4, 60, 1);
        // The second light is linked by two objects, so light links have to be stored as pairs and
        // not as one light per object.
        o2->add_light(l1);
        o2->add_light(l2);
        o4->add_light(l2);
        lev->area_list = new area_controller(1, 2, 30, 40, nullptr);
        lev->area_list->ambient = 17;
        lev->area_list->view_yoff_speed = 9;
        lev->area_list->next = new area_controller(5, 6, 7, 8, nullptr);
        lev->tick_counter = 4242;
        bg_xmul = 3, bg_xdiv = 5, bg_ymul = 7, bg_ydiv = 11;
    }
    // The loaded level is owned by the fixture. A test that wants to delete it or keep it
    // elsewhere must take it off loaded first, or TearDown deletes it again.
    level *load(const std::string &name, std::string *out = nullptr) {
        level *l = load_level(name, out);
        if (l) loaded.push_back(l);
        return l;
    }
    // A failed save is a test failure unless the caller passed out, which is how a test says that
    // it will judge the result and the messages itself. The capture ends before anything is
    // reported, so the report is not swallowed.
    bool save_as(const char *name, int save_game, bool keys = false, std::string *out = nullptr) {
        testing::internal::CaptureStdout();
        bool ok = lev->save(name, save_game, nullptr, false, keys);
        std::string text = testing::internal::GetCapturedStdout();
        if (out) *out = text;
        if (!ok && !out) ADD_FAILURE() << text;
        return ok;
    }
    std::string file_bytes(const char *name) { return slurp(save / name); }

    // A player with an object at (x, y) in the current level.
    view *player(int number, int32_t x, int32_t y) {
        // Needs current_level to be set, since the object joins that level's list. View and object
        // point at each other through focus and controller.
        game_object *o = create(hero, x, y);
        view *v = new view(o, nullptr, number);
        o->controller = v;
        // Appended at the tail, so player_list follows the order of the calls and the first call
        // gives the first view.
        view **tail = &player_list;
        while (*tail) tail = &(*tail)->next;
        *tail = v;
        current_level->add_object(o);
        return v;
    }

    std::vector<level *> loaded;
    int a = 0, b = 0, c = 0, start = 0, hero = 0;
};

// Everything to be compared is copied before lev is deleted, and the saved state that lives in
// globals is wiped, so a value that matches afterwards must have come from the file.
TEST_F(LevelFiles, LevelRoundTripKeepsObjectsLinksLightsMapsAndOptions) {
    build_level();
    const std::vector<ObjectShot> before = snapshot(lev);
    const std::vector<LightShot> lights_before = light_snapshot();
    std::vector<uint16_t> fg(lev->map_fg, lev->map_fg + 20 * 12);
    std::vector<uint16_t> bg(lev->map_bg, lev->map_bg + lev->bg_width * lev->bg_height);
    ASSERT_TRUE(save_as("levels/round.spe", 0));
    EXPECT_STREQ(lev->first_name, "levels/round.spe");

    current_level = nullptr;
    delete lev;
    lev = nullptr;
    // The scroll rates are globals and would otherwise still hold the values from build_level,
    // which would hide a loader that skips them.
    bg_xmul = bg_xdiv = bg_ymul = bg_ydiv = 0;
    std::string out;
    level *l = load("levels/round.spe", &out);
    ASSERT_TRUE(l);
    ASSERT_FALSE(l->load_failed()) << out;
    EXPECT_EQ(snapshot(l), before);
    // The light list is global as well. Equality here means that loading leaves exactly the two
    // saved lights, with none left over or doubled.
    EXPECT_EQ(light_snapshot(), lights_before);
    EXPECT_EQ(l->object_count, 4);
    EXPECT_STREQ(l->first_name, "levels/round.spe");
    EXPECT_EQ(l->from_save_game, 0);

    ASSERT_EQ(l->fg_width, 20);
    ASSERT_EQ(l->fg_height, 12);
    // The map is stored row by row, so tile (3, 3) is at 3 + 3 * 20 = 63. These three lines turn
    // the copied map into what a level file is allowed to give back.
    fg[3 + 3 * 20] = 0x4002;
    fg[4 + 3 * 20] = 0x0003;
    fg[5 + 3 * 20] = 0;
    EXPECT_EQ(std::vector<uint16_t>(l->map_fg, l->map_fg + 20 * 12), fg);
    bg[2 + 1 * l->bg_width] = 0;
    EXPECT_EQ(std::vector<uint16_t>(l->map_bg, l->map_bg + l->bg_width * l->bg_height), bg);

    EXPECT_EQ(l->tick_counter, 4242u);
    EXPECT_EQ(bg_xmul, 3);
    EXPECT_EQ(bg_xdiv, 5);
    EXPECT_EQ(bg_ymul, 7);
    EXPECT_EQ(bg_ydiv, 11);
    ASSERT_TRUE(l->area_list && l->area_list->next);
    EXPECT_EQ(l->area_list->x, 1);
    EXPECT_EQ(l->area_list->h, 40);
    EXPECT_EQ(l->area_list->ambient, 17);
    EXPECT_EQ(l->area_list->view_yoff_speed, 9);
    EXPECT_EQ(l->area_list->next->w, 7);
    EXPECT_EQ(l->area_list->next->next, nullptr);
    // x and y also set the previous and drawing positions.
    EXPECT_EQ(l->first->last_x, l->first->x);
    EXPECT_EQ(l->first->draw_y, l->first->y);
}

// Sizes are worked out by hand from the format and not taken from the writer, so a change of
// layout fails here even when saving and loading still agree with each other.
TEST_F(LevelFiles, DirectoryHasEveryEntryInOrderWithExactSizes) {
    build_level();
    player(0, 30, 30);
    ASSERT_TRUE(save_as("levels/dir.spe", 0));
    const std::string bytes = file_bytes("levels/dir.spe");
    std::vector<Listed> l = list_archive(bytes);
    const uint32_t n = 4, fg = 20 * 12;
    // Each side of the background is a quarter of the foreground plus 8: 13 by 11, or 143 tiles.
    const uint32_t bgc = (20 / 4 + 8) * (12 / 4 + 8);
    // Type names and states: A has 3 states with sequences, the rest one.
    uint32_t names = 0, states = 0, vars = 0;
    // A string takes a length byte, its characters and a closing zero, so "A" costs 3 bytes. The
    // five names add up to 22.
    for (const std::string &t : object_names) names += static_cast<uint32_t>(t.size()) + 2;
    // Each type starts with a two-byte count. Type A adds 25 bytes for its three names and the
    // other four types 9 each, so the entry has 10 + 25 + 36 = 71 bytes. The variable names in the
    // next line follow the same scheme and come to 31.
    states = 5 * 2 + (9 + 9 + 7) + 4 * 9;  // "stopped", "running", "blink" and four "stopped"
    vars = 5 * 2 + (7 + 7) + 7;             // a_one a_two, b_one
    std::vector<std::pair<std::string, uint32_t>> want = {
        {"first name", static_cast<uint32_t>(std::string("levels/dir.spe").size()) + 2},
        {"fgmap", 8 + 2 * fg},
        {"bgmap", 8 + 2 * bgc},
        {"bg_scroll_rate", 17},
        {"area_list.v1", 5 + 44 * 2},
        {"tick_counter", 5},
        {"object_descripitions", 2},
        {"describe_names", names},
        {"describe_states", states},
        {"describe_lvars", vars},
        {"object_list", 4},
        {"type", 2 * n + 1},
        {"state", 2 * n + 1},
        {"lvars", (5 * 2 + 2) * 2 + (5 + 2) + 2},
    };
    // One entry per built-in variable, holding a storage byte and then one value per object. With
    // four objects a 4-byte variable such as x takes 17 bytes.
    for (int i = 0; i < 28; i++)
        want.push_back({simple_object::var_name(i),
                        n * static_cast<uint32_t>(RC_type_size(simple_object::var_type(i))) + 1});
    want.push_back({"lights", 8 + 26 * 2});
    // A storage byte, a four-byte count and two four-byte numbers per link: 5 + 3 * 8 = 29.
    // DamagedFiles patches the count at offset 1 and the first owner at offset 5 on the strength
    // of this layout.
    want.push_back({"object_links", 8 * 3 + 5});
    want.push_back({"light_links", 8 * 3 + 5});

    // The directory has one entry more than the table, an empty array entry in front, so entry i
    // of the table is compared with l[i + 1].
    ASSERT_EQ(l.size(), want.size() + 1);
    EXPECT_EQ(l[0].type, SPEC_DATA_ARRAY);
    EXPECT_EQ(l[0].size, 0u);
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(l[i + 1].name, want[i].first) << i;
        EXPECT_EQ(l[i + 1].size, want[i].second) << want[i].first;
        // Each entry must begin where the one before it ends. Together with the check on the last
        // entry this shows that the file has no gaps, overlaps or trailing bytes.
        EXPECT_EQ(l[i + 1].offset, l[i].offset + l[i].size) << want[i].first;
    }
    EXPECT_EQ(l[2].type, SPEC_GRUE_FGMAP);
    EXPECT_EQ(l[3].type, SPEC_GRUE_BGMAP);
    EXPECT_EQ(find(l, "lights")->type, SPEC_LIGHT_LIST);
    EXPECT_EQ(l.back().offset + l.back().size, bytes.size());
    // The player's object is not part of a level file.
    EXPECT_EQ(le32(find(l, "object_list")->data, 0), n);
    EXPECT_EQ(find(l, "type")->data[0], 1);
    EXPECT_EQ(find(l, "hp")->data[0], 1);
    EXPECT_EQ(find(l, "x")->data[0], 2);
    // The length byte counts the closing zero: the name has 14 characters and the byte is 15.
    EXPECT_EQ(find(l, "first name")->data, std::string("\x0f" "levels/dir.spe", 15) + '\0');
    EXPECT_EQ(le32(find(l, "fgmap")->data, 0), 20u);
    EXPECT_EQ(le32(find(l, "fgmap")->data, 4), 12u);
}

// A per-object column is written even when there are no objects, and then consists of its storage
// byte alone. The lvars entry has no such byte, since its storage is given with each variable, so
// it is empty.
TEST_F(LevelFiles, EmptyLevelStillHasObjectEntriesWithTheirStorageBytes) {
    make_level(6, 5);
    ASSERT_TRUE(save_as("levels/empty.spe", 0));
    std::vector<Listed> l = list_archive(file_bytes("levels/empty.spe"));
    EXPECT_EQ(find(l, "object_list")->data, std::string(4, '\0'));
    EXPECT_EQ(find(l, "type")->data, std::string(1, '\1'));
    EXPECT_EQ(find(l, "state")->data, std::string(1, '\1'));
    EXPECT_EQ(find(l, "lvars")->size, 0u);
    for (int i = 0; i < 28; i++)
        EXPECT_EQ(find(l, simple_object::var_name(i))->data,
                  std::string(1, static_cast<char>(simple_object::var_type(i))));
    // Player entries belong to saved games, and this was saved as a level.
    EXPECT_FALSE(find(l, "player_info"));
    level *back = load("levels/empty.spe");
    ASSERT_TRUE(back && !back->load_failed());
    EXPECT_EQ(back->first, nullptr);
}

// Two players are given different values throughout, so data that ends up with the wrong player is
// noticed. The level is then replaced by the one from the file and compared item by item.
TEST_F(LevelFiles, SaveGameKeepsPlayersViewsWeaponsAndNames) {
    // The weapons are defined before the other types, so the five guns take type numbers 0 to 4
    // and build_level's types move up behind them.
    delete_object_types();
    for (int i = 0; i < 5; i++)
        define_type(("GUN" + std::to_string(i)).c_str(),
                    "(flags (is_weapon T)) (states \"art/sim.spe\" (stopped \"body\"))");
    define_types();
    ASSERT_EQ(total_weapons, 5);
    build_level();
    view *v1 = player(0, 30, 40);
    view *v2 = player(1, 90, 40);
    for (int i = 0; i < total_view_vars(); i++) {
        set_view_var_value(v1, i, 3 + i);
        set_view_var_value(v2, i, 100 + 2 * i);
    }
    v1->ammo[2] = 17;
    v1->current_weapon = 2;
    v2->ammo[4] = 999;
    copy_player_name(v1->name, 100, "alice");
    copy_player_name(v2->name, 100, "bob");
    // Exactly 32 characters are copied. An identity must be lower-case hex to be accepted, so the
    // second player's comes back empty while the first one's survives.
    std::memcpy(v1->identity, "0123456789abcdef0123456789abcdef", 32);
    std::memcpy(v2->identity, "0123456789ABCDEF0123456789abcdef", 32);  // upper case: refused
    v1->keys_down[3] = 0x81;
    v2->keys_down_high[31] = 0x40;
    rand_on = 555;
    // A player object linking a level object (the list starts with the
    // players' objects, which were added last).
    int linked_at = 0;
    game_object *linked = lev->first;
    // Pointers mean nothing after the reload, so the linked object is remembered by its position
    // in the list and looked up again by counting.
    for (; linked && linked->otype != a; linked = linked->next) linked_at++;
    ASSERT_TRUE(linked);
    v1->focus->add_object(linked);

    std::vector<int32_t> vars1, vars2;
    // Read back after all the assignments above instead of being assumed, because setting the ammo
    // or the current weapon may change one of the same variables.
    for (int i = 0; i < total_view_vars(); i++) {
        vars1.push_back(get_view_var_value(v1, i));
        vars2.push_back(get_view_var_value(v2, i));
    }
    const std::vector<ObjectShot> before = snapshot(lev);
    // The last argument asks for the pressed keys to be saved, without which the player_keys entry
    // could not be expected.
    ASSERT_TRUE(save_as("save0001.spe", 1, true));

    std::vector<Listed> l = list_archive(file_bytes("save0001.spe"));
    // For two players: player_info is a count and two object numbers, 3 * 4 = 12. The weapon array
    // is a storage byte, a count and 2 * 5 four-byte values, 45 in all. The names take 5 + 2 and 3
    // + 2 bytes.
    EXPECT_EQ(find(l, "player_info")->size, 12u);
    EXPECT_EQ(find(l, "weapon_array")->size, 45u);
    EXPECT_EQ(find(l, "view.cx1")->size, 9u);
    EXPECT_EQ(find(l, "player_ids")->size, 64u);
    EXPECT_EQ(find(l, "player_keys")->size, 128u);
    EXPECT_EQ(find(l, "player_names")->size, 7u + 5u);
    EXPECT_EQ(find(l, "thumb nail")->size, 4u + 160u * 100u);
    EXPECT_EQ(find(l, "thumb nail")->type, SPEC_IMAGE);
    EXPECT_FALSE(find(l, "coop_state.v1"));
    // The length byte is skipped. A saved game records the level it was started from and not its
    // own file name.
    EXPECT_EQ(find(l, "first name")->data.substr(1, 18), "levels/level05.spe");

    current_level = nullptr;
    delete lev;
    lev = nullptr;
    // Cleared so that the 555 found after loading can only come from the file.
    rand_on = 0;
    std::string out;
    level *g = load("save0001.spe", &out);
    ASSERT_TRUE(g && !g->load_failed()) << out;
    EXPECT_EQ(g->from_save_game, 1);
    EXPECT_EQ(snapshot(g), before);
    EXPECT_EQ(rand_on, 555);

    ASSERT_TRUE(player_list && player_list->next);
    view *n1 = player_list, *n2 = player_list->next;
    EXPECT_EQ(n2->next, nullptr);
    for (int i = 0; i < total_view_vars(); i++) {
        EXPECT_EQ(get_view_var_value(n1, i), vars1[static_cast<size_t>(i)]) << get_view_var_name(i);
        EXPECT_EQ(get_view_var_value(n2, i), vars2[static_cast<size_t>(i)]) << get_view_var_name(i);
    }
    ASSERT_TRUE(n1->focus && n2->focus);
    EXPECT_EQ(n1->focus->controller, n1);
    EXPECT_EQ(n1->focus->x, 30);
    EXPECT_EQ(n2->focus->x, 90);
    ASSERT_EQ(n1->focus->object_link_count, 1);
    game_object *linked_back = g->first;
    for (int i = 0; i < linked_at && linked_back; i++) linked_back = linked_back->next;
    ASSERT_TRUE(linked_back);
    EXPECT_EQ(n1->focus->object_links[0], linked_back);
    EXPECT_EQ(linked_back->otype, a);
    // The ammo shown to the player has to follow the restored value. A weapon the player has no
    // ammo entry for reads -1, not 0.
    EXPECT_EQ(n1->ammo[2], 17);
    EXPECT_EQ(n1->shown_ammo[2], 17);
    EXPECT_EQ(n2->ammo[4], 999);
    EXPECT_EQ(n2->ammo[1], -1);
    EXPECT_STREQ(n1->name, "alice");
    EXPECT_STREQ(n2->name, "bob");
    EXPECT_EQ(std::string(n1->identity), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(n2->identity[0], 0);
    EXPECT_EQ(n1->keys_down[3], 0x81);
    EXPECT_EQ(n2->keys_down_high[31], 0x40);
    // The current weapon of the second player is not owned: weapon 0 is asked for.
    EXPECT_EQ(n1->weapon_change_pending, 0);
    EXPECT_EQ(n2->weapon_change_pending, 1);
    EXPECT_EQ(n2->requested_weapon, 0);
}

// The map is 8 by 8 tiles, and two of the four objects have a negative coordinate. After a save
// and a load they must be gone, along with each link that led to them.
TEST_F(LevelFiles, ObjectsOffTheMapGoWithTheLinksToThem) {
    make_level(8, 8);
    sim_game::run("(setq empty_cache T)");
    // The list runs o3, o2, o1, o4: the last object is among those that go.
    game_object *o4 = add(a, 30, -1);
    game_object *o1 = add(a, 10, 10);
    game_object *o2 = add(b, -5, 10);
    game_object *o3 = add(c, 20, 10);
    o3->add_object(o2);
    o3->add_object(o1);
    o4->add_object(o1);
    o2->add_object(o4);
    ASSERT_TRUE(save_as("levels/off.spe", 0));
    std::string out;
    level *l = load("levels/off.spe", &out);
    ASSERT_TRUE(l && !l->load_failed()) << out;
    const std::vector<ObjectShot> shot = snapshot(l);
    ASSERT_EQ(shot.size(), 2u);
    EXPECT_EQ(l->object_count, 2);
    EXPECT_EQ(shot[0].type, "C");
    EXPECT_EQ(shot[1].type, "A");
    // Object o3 was linked to o2 and o1. The link to o2 is dropped, and o1 has moved up to second
    // place in the shortened list, so one link to position 2 is left.
    EXPECT_EQ(shot[0].links, std::vector<int>{2});
    ASSERT_TRUE(l->first && l->first->next);
    // The object at the tail was one of those removed, so the level's last pointer has to be moved
    // back to the new tail.
    EXPECT_EQ(l->last, l->first->next);
    EXPECT_EQ(l->last->next, nullptr);
}

// The file is saved correctly and then patched so that both player slots name the same object.
// Accepting it would give one object two controllers, and clear_players would free it twice.
TEST_F(LevelFiles, OneObjectCannotBeThePlayerOfTwoViews) {
    make_level(8, 8);
    player(0, 20, 20);
    player(1, 40, 20);
    ASSERT_TRUE(save_as("twice.spe", 1));
    std::string bytes = file_bytes("twice.spe");
    const std::vector<Listed> listed = list_archive(bytes);
    const Listed *info = find(listed, "player_info");
    ASSERT_TRUE(info && info->size == 12u);
    // The entry holds the player count, then one object number per player at offsets 4 and 8.
    const uint32_t first_number = le32(bytes, info->offset + 4);
    put_le32(bytes, info->offset + 8, first_number);
    spit(save / "twice.spe", bytes);
    // The directory of this file may be cached from before the patch, so the cache is emptied to
    // have the file read again.
    sd_cache.clear();

    view *old1 = player_list, *old2 = player_list->next;
    std::string out;
    level *g = load("twice.spe", &out);
    ASSERT_TRUE(g && !g->load_failed()) << out;
    EXPECT_NE(out.find("Invalid player object reference " + std::to_string(first_number) + " in player_info"),
              std::string::npos)
        << out;
    // Refused with nothing changed: the running game's views stay.
    EXPECT_EQ(player_list, old1);
    EXPECT_EQ(player_list->next, old2);
}

TEST_F(LevelFiles, SaveGameOfASaveGameRecordsTheFirstLevelsName) {
    make_level(8, 8);
    player(0, 20, 20);
    ASSERT_TRUE(save_as("save0002.spe", 1));
    current_level = nullptr;
    delete lev;
    lev = load("save0002.spe");
    // From here on lev owns this level, and TearDown deletes lev by itself, so the level must not
    // stay on the loaded list as well.
    loaded.pop_back();
    ASSERT_TRUE(lev && !lev->load_failed());
    current_level = lev;
    // The name is replaced by that of the saved game, which makes it differ from the recorded
    // first level. It is a malloc string, hence free and strdup rather than delete and new.
    std::free(lev->name);
    lev->name = strdup("save0002.spe");
    ASSERT_TRUE(save_as("save0003.spe", 1));
    std::vector<Listed> l = list_archive(file_bytes("save0003.spe"));
    EXPECT_EQ(find(l, "first name")->data.substr(1, 18), "levels/level05.spe");
}

// Numbers in a level file refer to the names stored beside them. The types are defined anew in
// another order between saving and loading, so a loader that trusted the stored numbers would give
// objects the wrong type, state or variables.
TEST_F(LevelFiles, RenamedTypesStatesAndVariablesAreMatchedByName) {
    build_level();
    ASSERT_TRUE(save_as("levels/rename.spe", 0));
    const std::vector<ObjectShot> before = snapshot(lev);
    current_level = nullptr;
    delete lev;
    lev = nullptr;

    // The new script: a new type first, A with its variables reordered and
    // one more, a state before "blink" and one shorter sequence, no
    // "running"; C renamed.
    delete_object_types();
    define_type("NEW", kPlain);
    int b2 = define_type("B", kTypeB);
    int a2 = define_type("A", "(vars a_two zed a_one) (states \"art/sim.spe\" (stopped \"body\")"
                              " (flinch_up \"body\") (blink \"body\"))");
    define_type("C2", kPlain);
    std::string out;
    level *l = load("levels/rename.spe", &out);
    ASSERT_TRUE(l && !l->load_failed()) << out;
    std::vector<ObjectShot> after = snapshot(l);
    ASSERT_EQ(after.size(), 3u);  // the C object is gone

    // What is left of the old snapshot without the C object has the same order as the loaded list,
    // so the two can be walked side by side.
    std::vector<ObjectShot> kept;
    for (const ObjectShot &s : before)
        if (s.type != "C") kept.push_back(s);
    ASSERT_EQ(kept.size(), 3u);
    game_object *o = l->first;
    for (size_t i = 0; i < 3; i++, o = o->next) {
        const ObjectShot &s = kept[i];
        if (s.type == "B") {
            EXPECT_EQ(o->otype, b2);
            EXPECT_EQ(o->lvars[0], s.lvars[0]);
            continue;
        }
        EXPECT_EQ(o->otype, a2);
        // a_two, zed, a_one
        EXPECT_EQ(o->lvars[0], s.lvars[1]);
        EXPECT_EQ(o->lvars[1], 0);
        EXPECT_EQ(o->lvars[2], s.lvars[0]);
        if (s.state == 11) {
            EXPECT_EQ(o->state, 11);     // blink, by name
            EXPECT_EQ(o->cur_frame, 0);  // frame 1 is past the new sequence
        } else {
            EXPECT_EQ(s.state, running);
            EXPECT_EQ(o->state, stopped);  // no such state any more
        }
    }
    // The link to the removed object went with it.
    for (o = l->first; o; o = o->next)
        for (int i = 0; i < o->object_link_count; i++) EXPECT_NE(o->object_links[i]->otype, NO_TYPE);
}

TEST_F(LevelFiles, ProfileNamesAndBackups) {
    // What follows the last dot is replaced, so earlier dots survive. Without a dot the letters
    // are simply appended, and no dot is added.
    EXPECT_EQ(get_prof_assoc_filename("levels/level05.spe"), "levels/level05.cpf");
    EXPECT_EQ(get_prof_assoc_filename("a.b.c"), "a.b.cpf");
    EXPECT_EQ(get_prof_assoc_filename("noext"), "noextcpf");

    make_level(6, 6);
    ASSERT_TRUE(save_as("levels/bk.spe", 0));
    testing::internal::CaptureStdout();
    // The fourth argument permits a backup, but it is made only when the script variable
    // keep_backup is set as well; the second half of the test sets it.
    ASSERT_TRUE(lev->save("levels/bk.spe", 0, nullptr, true, false));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(std::filesystem::exists(save / "levsave.bak"));

    sim_game::run("(setq keep_backup T)");
    std::string old = file_bytes("levels/bk.spe");
    lev->put_fg(2, 2, 3);
    testing::internal::CaptureStdout();
    // The backup must hold the file as it was before this save, so it has to be taken before the
    // new file replaces it. The third argument is recorded as the first level's name.
    ASSERT_TRUE(lev->save("levels/bk.spe", 0, "levels/origin.spe", true, false));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(file_bytes("levsave.bak"), old);
    EXPECT_STREQ(lev->first_name, "levels/origin.spe");
}

// A save goes to a temporary file beside the target first, so a failure at any point before the
// replacement leaves the old level as it was.
TEST_F(LevelFiles, FailedSaveKeepsTheOldFile) {
    make_level(6, 6);
    ASSERT_TRUE(save_as("levels/keep.spe", 0));
    const std::string old = file_bytes("levels/keep.spe");
    std::string help;
    // The help hook is given a lambda without captures, so the local string is reached through a
    // static pointer.
    static std::string *help_text;
    help_text = &help;
    world_services.show_help = [](const char *t) { *help_text = t; };

    lev->put_fg(2, 2, 3);
    // The sibling temporary cannot be made.
    std::filesystem::create_directories(save / "levels/keep.spe.tmp");
    std::string out;
    // Passing out keeps save_as from counting the expected failure against the test. The failure
    // must be reported twice: as text on standard output and to the player through the help hook.
    EXPECT_FALSE(save_as("levels/keep.spe", 0, false, &out));
    EXPECT_EQ(file_bytes("levels/keep.spe"), old);
    EXPECT_NE(out.find("Unable to open 'levels/keep.spe' for saving"), std::string::npos) << out;
    EXPECT_EQ(help.rfind("Error: ", 0), 0u) << help;

    // Names that could land outside the save directory are refused.
    for (const char *bad : {"../out.spe", "/tmp/ferox-abs.spe", "C:evil.spe", "levels/../../x.spe"}) {
        EXPECT_FALSE(save_as(bad, 1, false, &out)) << bad;
        EXPECT_NE(out.find("Unable to open"), std::string::npos) << bad;
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp/ferox-abs.spe"));
}

// Here create_dir is called directly, without the save function around it, so it has to make the
// path check itself.
TEST_F(LevelFiles, DirectoryIsOnlyCreatedBelowTheSaveDirectory) {
    make_level(6, 6);
    const std::filesystem::path outside = save.parent_path() / "outside.spe";
    qFILE *fp = lev->create_dir(outside.c_str(), 0, nullptr, nullptr, false, "");
    EXPECT_EQ(fp, nullptr);
    // Reached only when the expectation above has failed. The stream is given up before it is
    // deleted, so that deleting it does not finish the file.
    if (fp) fp->abandon();
    delete fp;
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_FALSE(std::filesystem::exists(outside.string() + ".tmp"));

    // A name in the save directory gets its stream after the directory.
    fp = lev->create_dir("inside.spe", 0, nullptr, nullptr, false, "");
    ASSERT_NE(fp, nullptr);
    // The directory has already been written at this point, and the stream stands where the first
    // entry's data goes.
    EXPECT_GT(fp->tell(), 10);
    fp->abandon();
    delete fp;
}

TEST_F(LevelFiles, SaveThatRunsOutOfSpaceKeepsTheOldFile) {
    make_level(6, 6);
    ASSERT_TRUE(save_as("levels/full.spe", 0));
    const std::string old = file_bytes("levels/full.spe");
    // A bigger level no longer fits in what the file size limit allows.
    make_level(100, 100);
    // The limit applies to the whole process, the test framework included, so the old value is
    // kept and put back right after the save.
    rlimit was{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write call fails instead, and the save can notice it.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = was;
    // The foreground map alone needs 8 + 2 * 100 * 100 = 20008 bytes, so 4096 is exceeded part way
    // through the data. Only the soft limit is lowered, which is what allows it to be raised
    // again.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string out;
    bool ok = save_as("levels/full.spe", 0, false, &out);
    // Limit and signal are restored before the first check, so that failure messages and later
    // files are not cut off.
    setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find("could not be written completely"), std::string::npos) << out;
    EXPECT_EQ(file_bytes("levels/full.spe"), old);
    // The partly written temporary must be removed too, or it would be left in the save directory
    // after each failed save.
    EXPECT_FALSE(std::filesystem::exists(save / "levels/full.spe.tmp"));
}

// Damaged copies of a good file: each loads or fails with a clear message,
// never crashes.
class DamagedFiles : public LevelFiles {
protected:
    // One saved game with a single player is kept in memory as bytes together with its parsed
    // directory. The level itself is deleted, since the tests work from copies of those bytes.
    void SetUp() override {
        LevelFiles::SetUp();
        build_level();
        player(0, 30, 30);
        ASSERT_TRUE(save_as("good.spe", 1));
        good = file_bytes("good.spe");
        listed = list_archive(good);
        current_level = nullptr;
        delete lev;
        lev = nullptr;
    }
    // Loads patched bytes; the messages in `out`.
    level *load_bytes(const std::string &bytes, std::string &out) {
        // The same file name is used for each damaged copy, so the directory cache has to be
        // emptied or the loader could work from the directory of the previous copy.
        spit(save / "bad.spe", bytes);
        sd_cache.clear();
        return load("bad.spe", &out);
    }
    // Gives positions in the undamaged file. They hold for a copy as long as no entry has changed
    // its size, so a patch that uses with_entry must not mix in offsets from here. The name has to
    // exist in the file.
    size_t offset_of(const std::string &name) { return find(listed, name)->offset; }
    // The good file written again by the archive writer with one entry's
    // data replaced (its size in the directory follows).
    std::string with_entry(const std::string &name, const std::string &data) {
        // The entries are added with their final sizes before the offsets are calculated, and the
        // data is then written in the same order, because the stream runs straight on from one
        // entry to the next.
        spec_directory sd;
        for (const Listed &e : listed)
            sd.add_by_hand(new spec_entry(static_cast<uint8_t>(e.type), e.name.c_str(), nullptr,
                                          static_cast<uint32_t>(e.name == name ? data.size() : e.data.size()), 0));
        sd.calc_offsets();
        qFILE *fp = sd.write("rebuilt.spe");
        EXPECT_TRUE(fp);
        if (!fp) return good;
        for (const Listed &e : listed) {
            const std::string &d = e.name == name ? data : e.data;
            fp->write(d.data(), d.size());
        }
        delete fp;
        return file_bytes("rebuilt.spe");
    }
    std::string good;
    std::vector<Listed> listed;
};

// Damage falls into two kinds. A value that cannot be trusted for reading on makes the load fail
// with a message; a bad reference that can be skipped is reported, and the level still loads.
TEST_F(DamagedFiles, TableOfDamage) {
    struct Case {
        const char *what;
        std::function<void(std::string &)> patch;
        bool fails;
        const char *message;  // a line it prints; null: it prints nothing
    };
    // Position in the file of byte k of an entry's data, for the undamaged layout.
    auto at = [this](const char *entry, size_t k) { return offset_of(entry) + k; };
    // In most entries byte 0 is the storage type and a count follows at offset 1, so the first
    // link's owner is at offset 5. The huge counts must be checked against the bytes present
    // before anything is allocated. An owner of 77 is skipped, but the negative owner 0xfffffffe
    // ends the load. The player-info entry for one player has 8 bytes, and two more make the 10 in
    // the message.
    std::vector<Case> cases = {
        {"wrong storage byte of the types", [&](std::string &s) { s[at("type", 0)] = 2; }, true, "storage type"},
        {"storage byte of a variable", [&](std::string &s) { s[at("hp", 0)] = 2; }, false, "var 'hp' size changed"},
        {"huge object count",
         [&](std::string &s) { put_le32(s, at("object_list", 0), 0x7fffffff); }, true, "more objects"},
        {"huge map", [&](std::string &s) { put_le32(s, at("fgmap", 0), 65536); }, true, "impossible size"},
        {"map product over the cap",
         [&](std::string &s) {
             // Each side would be acceptable by itself; the product, one million tiles, is what
             // must be refused.
             put_le32(s, at("fgmap", 0), 1000);
             put_le32(s, at("fgmap", 4), 1000);
         },
         true, "impossible size"},
        {"huge link count",
         [&](std::string &s) { put_le32(s, at("object_links", 1), 0x20000000); }, true, "object links are cut short"},
        {"huge light link count",
         [&](std::string &s) { put_le32(s, at("light_links", 1), 0xffffffff); }, true, "light links are cut short"},
        {"link owner out of range", [&](std::string &s) { put_le32(s, at("object_links", 5), 77); }, false,
         "bad object link"},
        {"negative link owner", [&](std::string &s) { put_le32(s, at("object_links", 5), 0xfffffffe); }, true,
         "negative owner"},
        {"light link owner zero", [&](std::string &s) { put_le32(s, at("light_links", 5), 0); }, false,
         "bad object/light link"},
        {"player object out of range", [&](std::string &s) { put_le32(s, at("player_info", 4), 99); }, false,
         "Invalid player object reference 99"},
        {"player count wrong", [&](std::string &s) { put_le32(s, at("player_info", 0), 5); }, false,
         "Invalid player count in player_info (5, expected 1)"},
        {"huge area count", [&](std::string &s) { put_le32(s, at("area_list.v1", 1), 100000); }, true,
         "the area list is cut short"},
        {"short scroll-rate entry",
         [&](std::string &s) { s = with_entry("bg_scroll_rate", find(listed, "bg_scroll_rate")->data.substr(0, 13)); },
         true, "the background scroll rate is cut short"},
        {"player-info size not a multiple of 4",
         [&](std::string &s) { s = with_entry("player_info", find(listed, "player_info")->data + "xy"); }, false,
         "Invalid player_info section size (10)\n"},
        {"huge weapon count", [&](std::string &s) { put_le32(s, at("weapon_array", 1), 0x40000000); }, true,
         "weapons are cut short"},
        {"unknown type names",
         [&](std::string &s) {
             // Changing the letters to Q leaves the entry well formed, because the length bytes of
             // these short names are far below 'A'. The names merely match no type, which is not
             // an error, so nothing is printed.
             size_t o = at("describe_names", 0);
             for (size_t k = 0; k < find(listed, "describe_names")->size; k++)
                 if (s[o + k] >= 'A' && s[o + k] <= 'Z') s[o + k] = 'Q';
         },
         false, nullptr},
        {"state name length past its entry",
         [&](std::string &s) { s[at("describe_states", 2)] = static_cast<char>(250); }, true,
         "state names are cut short"},
        {"type variable count past its entry",
         [&](std::string &s) { s[at("lvars", 0)] = static_cast<char>(0xff); }, true, "type variables are cut short"},
        {"type index past the stored types",
         [&](std::string &s) {
             // Both bytes of the first object's type number become 0xff, giving 65535, far past
             // the names stored in the file. The object is treated as one of an unknown type,
             // without a message.
             s[at("type", 1)] = static_cast<char>(0xff);
             s[at("type", 2)] = static_cast<char>(0xff);
         },
         false, nullptr},
        {"first name past its entry", [&](std::string &s) { s[at("first name", 0)] = static_cast<char>(200); }, true,
         "first name is cut short"},
    };
    for (const Case &c : cases) {
        std::string bytes = good;
        c.patch(bytes);
        std::string out;
        level *l = load_bytes(bytes, out);
        // A level object comes back for a failed load as well; load_failed is what tells the two
        // apart.
        ASSERT_TRUE(l) << c.what;
        EXPECT_EQ(l->load_failed(), c.fails) << c.what << "\n" << out;
        if (c.message)
            EXPECT_NE(out.find(c.message), std::string::npos) << c.what << "\n" << out;
        else
            EXPECT_EQ(out, "") << c.what;
        // A failed load must not leave part of its objects in the list, nor a count that disagrees
        // with it.
        if (c.fails) {
            EXPECT_EQ(l->first, nullptr) << c.what;
            EXPECT_EQ(l->object_count, 0) << c.what;
        }
        // The level is deleted at once and therefore taken off the fixture's list. The players are
        // cleared too, since views made by one case would otherwise be there when the next one
        // loads.
        loaded.pop_back();
        delete l;
        clear_players();
    }
}

TEST_F(DamagedFiles, UnknownTypesLeaveNoObjects) {
    std::string bytes = good;
    size_t o = offset_of("describe_names");
    for (size_t k = 0; k < find(listed, "describe_names")->size; k++)
        if (bytes[o + k] >= 'A' && bytes[o + k] <= 'Z') bytes[o + k] = 'Q';
    std::string out;
    level *l = load_bytes(bytes, out);
    ASSERT_TRUE(l && !l->load_failed());
    // The player data named an object that is removed: the view keeps no
    // object rather than a freed one.
    EXPECT_EQ(l->first, nullptr);
    for (view *v = player_list; v; v = v->next) EXPECT_EQ(v->focus, nullptr);
}

// The file is cut at many lengths, starting with an empty file. Near the front, where a byte more
// or less changes what can be parsed, the step is 7; from 602 on it is 97, so that the long
// thumbnail does not multiply the number of loads.
TEST_F(DamagedFiles, EveryCutLengthLoadsOrFailsCleanly) {
    int failed = 0;
    for (size_t len = 0; len < good.size(); len += (len < 600 ? 7 : 97)) {
        std::string out;
        level *l = load_bytes(good.substr(0, len), out);
        ASSERT_TRUE(l);
        // A cut copy may load or fail. What is required is that a failure names itself in the
        // output and that a level is returned either way.
        if (l->load_failed()) {
            failed++;
            EXPECT_NE(out.find("Unable to read level"), std::string::npos) << len << "\n" << out;
        }
        loaded.pop_back();
        delete l;
        clear_players();
    }
    // Guards the loop itself: if no length failed, the message check above would not have run at
    // all.
    EXPECT_GT(failed, 0);
}

}  // namespace

namespace {

// An archive made with the project's writer from {type, name, data}.
void write_archive(const std::string &name, const std::vector<std::tuple<int, std::string, std::string>> &entries) {
    // The name goes through the file prefixes, so the archive lands where load looks for it. Sizes
    // have to be known before the offsets are calculated, and the data follows in the same order.
    spec_directory sd;
    for (auto &[type, entry, data] : entries)
        sd.add_by_hand(new spec_entry(static_cast<uint8_t>(type), entry.c_str(), nullptr,
                                      static_cast<uint32_t>(data.size()), 0));
    sd.calc_offsets();
    qFILE *fp = sd.write(name.c_str());
    ASSERT_TRUE(fp);
    for (auto &[type, entry, data] : entries) fp->write(data.data(), data.size());
    delete fp;
}

// Width and height as four-byte numbers, then one two-byte tile per cell, low byte first. A 4 by 4
// map is 8 + 32 = 40 bytes.
std::string map_bytes(uint32_t w, uint32_t h, uint16_t fill) {
    std::string s(8, '\0');
    put_le32(s, 0, w);
    put_le32(s, 4, h);
    for (uint32_t i = 0; i < w * h; i++) {
        s += static_cast<char>(fill & 0xff);
        s += static_cast<char>(fill >> 8);
    }
    return s;
}

// The length byte counts the closing zero, so "B" becomes 2, 'B', 0 and an empty name takes two
// bytes. A name can be at most 254 characters long before the byte overflows.
std::string str_entry(const std::vector<std::string> &names) {
    std::string s;
    for (const std::string &n : names) {
        s += static_cast<char>(n.size() + 1);
        s += n;
        s += '\0';
    }
    return s;
}

// With one map missing the level is still usable: the other map gives the size and a warning is
// printed. With both missing there is nothing to take a size from, and the load fails.
TEST_F(LevelFiles, MissingMapsTakeTheOtherMapsSize) {
    write_archive("only_bg.spe", {{SPEC_GRUE_BGMAP, "bgmap", map_bytes(9, 7, 0)}});
    std::string out;
    level *l = load("only_bg.spe", &out);
    ASSERT_TRUE(l && !l->load_failed()) << out;
    EXPECT_NE(out.find("Warning foreground map missing"), std::string::npos);
    EXPECT_EQ(l->fg_width, 9);
    EXPECT_EQ(l->fg_height, 7);
    // The far corner of the made-up map is read, to show that it was allocated and cleared at its
    // full size.
    EXPECT_EQ(l->get_fg(8, 6), 0);

    write_archive("only_fg.spe", {{SPEC_GRUE_FGMAP, "fgmap", map_bytes(40, 17, 1)}});
    l = load("only_fg.spe", &out);
    ASSERT_TRUE(l && !l->load_failed()) << out;
    EXPECT_NE(out.find("Warning background map missing"), std::string::npos);
    // A made-up background has an eighth of the foreground's size plus 8 on each side, with the
    // division rounding down: 40 by 17 gives 13 by 10.
    EXPECT_EQ(l->bg_width, 40 / 8 + 8);
    EXPECT_EQ(l->bg_height, 17 / 8 + 8);
    EXPECT_EQ(l->get_fg(39, 16), 1);

    write_archive("no_maps.spe", {{SPEC_DATA_ARRAY, "tick_counter", std::string("\2\5\0\0\0", 5)}});
    l = load("no_maps.spe", &out);
    ASSERT_TRUE(l);
    EXPECT_TRUE(l->load_failed());
    EXPECT_NE(out.find("neither a foreground nor a background map"), std::string::npos) << out;
}

TEST_F(LevelFiles, OlderLayoutKeepsOnlyBuiltInStateNames) {
    // Types "B", "A"; states "running", "blink"; two objects.
    std::string objects = std::string("\2\0", 2) + str_entry({"B", "A"}) + std::string("\2\0", 2) +
                          str_entry({"running", "blink"}) + std::string("\2\0\0\0", 4);
    // Two-byte numbers that index the names in this file. The first object has type 1, which is
    // "A" here although A is defined first in the running game, so a loader using the number
    // directly would get the wrong type. The state numbers work the same way against the single
    // list of state names.
    std::string types = std::string("\1", 1) + std::string("\1\0\0\0", 4);    // A, B
    std::string states = std::string("\1", 1) + std::string("\0\0\1\0", 4);   // running, blink
    std::string xs = std::string("\2", 1) + std::string("\x0a\0\0\0\x14\0\0\0", 8);
    write_archive("old.spe", {{SPEC_GRUE_FGMAP, "fgmap", map_bytes(4, 4, 0)},
                              {SPEC_DATA_ARRAY, "objects", objects},
                              {SPEC_DATA_ARRAY, "type", types},
                              {SPEC_DATA_ARRAY, "state", states},
                              {SPEC_DATA_ARRAY, "x", xs}});
    std::string out;
    level *l = load("old.spe", &out);
    ASSERT_TRUE(l && !l->load_failed()) << out;
    ASSERT_EQ(l->object_count, 2);
    game_object *o1 = l->first, *o2 = o1->next;
    // The objects keep the order of the columns, so the first one combines the first value of
    // type, state and x.
    EXPECT_EQ(o1->otype, a);
    EXPECT_EQ(o1->state, running);
    EXPECT_EQ(o1->x, 10);
    EXPECT_EQ(o2->otype, b);
    EXPECT_EQ(o2->state, stopped);  // B has no running state; blink is not built in
    EXPECT_EQ(o2->x, 20);
    EXPECT_NE(out.find("Warning : load level -> no previous var hp"), std::string::npos);
}

TEST_F(LevelFiles, OlderLayoutWithEveryTypeAndStateCountCostsWhatItsBytesDo) {
    // 65535 type names and 65535 state names in a quarter of a megabyte: the
    // state names hold for every type, and are kept once, not per type.
    std::vector<std::string> type_names(65534), state_names(65535);
    // With the 65534 empty names before it, "A" brings the list to 65535, the most a two-byte
    // count can express, and sits at the last index.
    type_names.push_back("A");
    const std::string objects = std::string("\xff\xff", 2) + str_entry(type_names) + std::string("\xff\xff", 2) +
                                str_entry(state_names) + std::string("\1\0\0\0", 4);
    const std::string types = std::string("\1", 1) + std::string("\xfe\xff", 2);  // stored type 65534: A
    const std::string states = std::string("\1", 1) + std::string("\0\0", 2);
    const std::string xs = std::string("\2", 1) + std::string("\x07\0\0\0", 4);
    write_archive("old_many.spe", {{SPEC_GRUE_FGMAP, "fgmap", map_bytes(4, 4, 0)},
                                   {SPEC_DATA_ARRAY, "objects", objects},
                                   {SPEC_DATA_ARRAY, "type", types},
                                   {SPEC_DATA_ARRAY, "state", states},
                                   {SPEC_DATA_ARRAY, "x", xs}});
    std::string out;
    level *l = load("old_many.spe", &out);
    ASSERT_TRUE(l && !l->load_failed()) << out;
    ASSERT_EQ(l->object_count, 1);
    EXPECT_EQ(l->first->otype, a);
    // Stored state 0 is an empty name that matches no state, so the object falls back to stopped.
    EXPECT_EQ(l->first->state, stopped);
    EXPECT_EQ(l->first->x, 7);
}

TEST_F(LevelFiles, CoopRecordThumbnailAndPlayerDefaults) {
    // The service hooks are given lambdas without captures, so what they receive and return goes
    // through statics.
    static std::string received;
    level_file_services.serialize_coop_state = [] { return std::string("{\"coop\":1}"); };
    level_file_services.deserialize_coop_state = [](const std::string &t) {
        received = t;
        return true;
    };
    static image *screen_image;
    // Left and right halves have different colours, which shows whether the thumbnail was scaled
    // from the whole width or cut from a corner.
    image screen({320, 200});
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) screen.scan_line(y)[x] = static_cast<uint8_t>(x < 160 ? 5 : 9);
    screen_image = &screen;
    world_services.screen = [] { return screen_image; };

    make_level(8, 8);
    player(0, 20, 20);
    ASSERT_TRUE(save_as("save0004.spe", 1));
    // The hooks are taken away again once the save is done, so the checks on the file cannot be
    // influenced by them and the screen hook no longer leads to the local image.
    level_file_services = LevelFileServices{};
    world_services.screen = nullptr;
    std::vector<Listed> l = list_archive(file_bytes("save0004.spe"));
    EXPECT_EQ(find(l, "coop_state.v1")->data, "{\"coop\":1}");
    const std::string &thumb = find(l, "thumb nail")->data;
    ASSERT_EQ(thumb.size(), 4u + 160 * 100);
    // Width 160 and height 100, each as two bytes with the low byte first.
    EXPECT_EQ(thumb.substr(0, 4), std::string("\xa0\0\x64\0", 4));
    // 16:10 of the whole screen, halved: left half colour 5, right half 9.
    EXPECT_EQ(thumb[4 + 50 * 160 + 79], 5);
    EXPECT_EQ(thumb[4 + 50 * 160 + 80], 9);

    // The reset above removed this hook, and loading is the step that needs it.
    level_file_services.deserialize_coop_state = [](const std::string &t) {
        received = t;
        return true;
    };
    current_level = nullptr;
    delete lev;
    lev = nullptr;
    level *g = load("save0004.spe");
    ASSERT_TRUE(g && !g->load_failed());
    EXPECT_EQ(received, "{\"coop\":1}");
    // The second half loads a plain level, for which no shared-game service should be present.
    level_file_services = LevelFileServices{};
    loaded.pop_back();
    delete g;
    clear_players();

    // A level file without players runs the script's player defaults for
    // each player that has an object, and places the players at the start.
    make_level(10, 10);
    // The start object stands well away from the player's own position of (5, 5), so ending up at
    // (70, 80) proves that the player was moved.
    add(start, 70, 80);
    player(0, 5, 5);
    ASSERT_TRUE(save_as("levels/plain.spe", 0));
    sim_game::run("(defun set_player_defaults () (setq defaults_ran (+ defaults_ran 1)))"
                  "(setq defaults_ran 0)");
    current_level = nullptr;
    delete lev;
    lev = nullptr;
    level *p = load("levels/plain.spe");
    ASSERT_TRUE(p && !p->load_failed());
    // One player with an object means one run of the defaults.
    EXPECT_EQ(static_cast<LNumber *>(LSymbol::Find("defaults_ran")->value)->num, 1);
    ASSERT_TRUE(player_list && player_list->focus);
    EXPECT_EQ(player_list->focus->x, 70);
    EXPECT_EQ(player_list->focus->y, 80);
    // The file holds the start object alone; the second object is the running player's, which was
    // put into the loaded level.
    EXPECT_EQ(p->object_count, 2);
}

// Saving writes the profile beside the level, under the same name with another ending, and does so
// only while the cache is recording. The first save, made before prof_init, must leave no such
// file.
TEST_F(LevelFiles, ProfileFileAccompaniesASavedLevelWhileTheCacheRecords) {
    make_level(6, 6);
    ASSERT_TRUE(save_as("levels/prof.spe", 0));
    EXPECT_FALSE(std::filesystem::exists(save / "levels/prof.cpf"));
    cache.prof_init();
    ASSERT_TRUE(save_as("levels/prof.spe", 0));
    // The size is read while recording is still on, since prof_uninit ends the recording it
    // describes.
    const int size = cache.prof_size();
    cache.prof_uninit();
    std::vector<Listed> l = list_archive(file_bytes("levels/prof.cpf"));
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].type, SPEC_DATA_ARRAY);
    EXPECT_EQ(l[0].name, "cache profile info");
    EXPECT_EQ(l[0].size, static_cast<uint32_t>(size));
}

}  // namespace
