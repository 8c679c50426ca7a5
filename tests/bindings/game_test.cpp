// The built-ins of players and their views, weapons and scores, the random
// counter, game flow, story scenes and network play, run through the
// interpreter on a small level with two players, with the layers above
// answered by fakes that record what they were asked.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bindings/bindings_support.h"
#include "bindings/services.h"
#include "bindings/symbols.h"
#include "media/file.h"
#include "media/random.h"
#include "media/specs.h"
#include "platform/event.h"
#include "platform/settings.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/crc.h"
#include "world/level.h"
#include "world/light.h"
#include "world/objects.h"
#include "world/particles.h"
#include "world/services.h"
#include "world/sim_game.h"
#include "world/tiles.h"
#include "world/view.h"

using namespace ferox;
using namespace data_test;

namespace {

// What the fakes of the layers above were asked, in order.
std::vector<std::string> calls;
void record(const std::string &what) { calls.push_back(what); }

class BINDINGS_SUITE(Players) : public BindingsTest {
protected:
    void SetUp() override {
        BindingsTest::SetUp();
        saved_shell = shell_services;
        saved_screen = screen_services;
        saved_views = view_services;
        saved_input = input_services;
        saved_settings = settings;
        saved_rtable.assign(rtable, rtable + RAND_TABLE_SIZE);
        saved_rand_on = rand_on;
        for (int i = 0; i < RAND_TABLE_SIZE; i++) rtable[i] = static_cast<uint16_t>((i * 7919 + 13) & 0xffff);
        rand_on = 0;
        calls.clear();
        settings.general.language = "english";
        spit(data / "lisp/english.lsp", "(setq SAVE \"Save the game\")\n(setq coop_save_failed \"No checkpoint\")\n");
        ASSERT_TRUE(sim_game::write_art(data.string()));
        sim_game::setup_art();
        // Two weapon types, then the players' type with variables.
        blaster = sim_game::define_type("BLASTER", "(flags (is_weapon T)) (states \"art/sim.spe\" (stopped \"shot\"))");
        rocket = sim_game::define_type("ROCKET", "(flags (is_weapon T)) (states \"art/sim.spe\" (stopped \"shot\"))");
        guy = sim_game::define_type(
            "GUY", "(flags (hurtable T)) (abilities (start_hp 30)) (vars v1 v2) (states \"art/sim.spe\" (stopped \"body\"))");
        lev = new level(30, 20, "levels/fixture.spe");
        current_level = lev;
        p1 = add_player(100, 100);
        p2 = add_player(200, 100);
        thing = add(guy, 300, 100);
        current_object = p1;
    }
    void TearDown() override {
        current_object = nullptr;
        current_view = nullptr;
        while (view *v = player_list) {
            player_list = v->next;
            if (v->focus) v->focus->controller = nullptr;
            v->focus = nullptr;
            delete v;
        }
        if (current_level == lev) current_level = nullptr;
        delete current_level;
        current_level = nullptr;
        delete lev;
        lev = nullptr;
        delete_all_lights();
        delete_panims();
        delete_object_types();
        sim_game::free_art();
        crc_manager.clean_up();
        std::copy(saved_rtable.begin(), saved_rtable.end(), rtable);
        rand_on = saved_rand_on;
        settings = saved_settings;
        shell_services = saved_shell;
        screen_services = saved_screen;
        view_services = saved_views;
        input_services = saved_input;
        current_start_type = 0;
        BindingsTest::TearDown();
    }

    static game_object *add(int type, int32_t x, int32_t y) {
        game_object *o = create(type, x, y);
        current_level->add_object(o);
        return o;
    }
    // An object of the players' type with a view, appended to the players.
    game_object *add_player(int32_t x, int32_t y) {
        game_object *o = add(guy, x, y);
        int n = 0;
        view **end = &player_list;
        while (*end) {
            end = &(*end)->next;
            n++;
        }
        *end = new view(o, nullptr, n);
        o->controller = *end;
        return o;
    }
    static int32_t number(const char *text) { return lnumber_value(run(text)); }
    static std::string form(LObject *v) {
        return !v ? "nil" : v == true_symbol ? "T" : std::to_string(lnumber_value(v));
    }
    // Runs the text; what it printed, and the form of its value in `value`.
    static std::string output_of(const std::string &text, std::string &value) {
        LObject *v = nullptr;
        std::string out = stdout_of([&] { v = run(text.c_str()); });
        value = form(v);
        return out;
    }

    ShellServices saved_shell;
    ScreenServices saved_screen;
    ViewServices saved_views;
    InputServices saved_input;
    Settings saved_settings;
    std::vector<uint16_t> saved_rtable;
    uint16_t saved_rand_on = 0;
    level *lev = nullptr;
    int blaster = -1, rocket = -1, guy = -1;
    game_object *p1 = nullptr, *p2 = nullptr, *thing = nullptr;
};

TEST_F(BINDINGS_SUITE(Players), RandomTakesOneTableEntryPerCall) {
    const struct {
        uint16_t start;
        int32_t range;
    } cases[] = {{0, 10}, {5, 1000}, {1023, 7}, {1024, 7}, {65535, 100}, {40, -6}, {41, 1}, {42, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.range);
        rand_on = c.start;
        const int32_t entry = rtable[c.start & 1023];
        const int32_t want = c.range == 0 ? 0 : entry % c.range;
        EXPECT_EQ(number(("(random " + std::to_string(c.range) + ")").c_str()), want);
        EXPECT_EQ(rand_on, static_cast<uint16_t>(c.start + 1)) << "the counter wraps at 65536";
        if (c.range < 0) {
            EXPECT_GE(want, 0);
            EXPECT_LT(want, 6);
        }
    }
    // Two machines at the same place draw the same numbers.
    rand_on = 900;
    LObject *a = run("(list (random 50) (random 50) (random 50) (random 50))");
    std::string first = stdout_of([&] { lprint(a); });
    rand_on = 900;
    LObject *b = run("(list (random 50) (random 50) (random 50) (random 50))");
    EXPECT_EQ(stdout_of([&] { lprint(b); }), first);

    EXPECT_EQ(print("(set_rand_on 70000)"), "0");
    EXPECT_EQ(rand_on, 70000 - 65536);
    EXPECT_EQ(print("(rand_on)"), "4464");
    EXPECT_EQ(print("(shift_rand_table 65535)"), "T");
    EXPECT_EQ(rand_on, 4463);
    EXPECT_EQ(print("(shift_rand_table -4464) (rand_on)"), "65535");
}

TEST_F(BINDINGS_SUITE(Players), CreatePlayersMakesOneLocalPlayerOfTheType) {
    current_object = nullptr;
    while (view *v = player_list) {
        player_list = v->next;
        delete_view_objects(v);
        delete v;
    }
    EXPECT_EQ(print("(total_players)"), "0");
    EXPECT_EQ(print(("(create_players " + std::to_string(blaster) + ")").c_str()), "nil");
    EXPECT_EQ(current_start_type, blaster);
    ASSERT_NE(player_list, nullptr);
    EXPECT_EQ(player_list->next, nullptr);
    ASSERT_NE(player_list->focus, nullptr);
    EXPECT_EQ(player_list->focus->otype, blaster);
    EXPECT_EQ(print("(total_players)"), "1");
    EXPECT_EQ(print("(local_players)"), "1");
    EXPECT_EQ(break_of("(create_players 99)"), "create_players : bad object type number 99 (3 types defined)\n");
    EXPECT_EQ(break_of("(create_players -1)"), "create_players : bad object type number -1 (3 types defined)\n");
    EXPECT_EQ(current_start_type, blaster);
}

TEST_F(BINDINGS_SUITE(Players), TheFirstLevelGoesToTheGameUpToItsSize) {
    EXPECT_EQ(break_of("(set_first_level \"levels/a.spe\")"), "set_first_level: not available yet\n");
    shell_services.set_first_level = [](const char *name) { record(name); };
    EXPECT_EQ(print("(set_first_level \"levels/a.spe\")"), "nil");
    const std::string longest(99, 'x'), too_long(100, 'y');
    run(("(set_first_level \"" + longest + "\")").c_str());
    EXPECT_EQ(calls, (std::vector<std::string>{"levels/a.spe", longest}));
    std::string value;
    EXPECT_EQ(output_of("(set_first_level \"" + too_long + "\")", value),
              "set_first_level : the level name \"" + too_long +
                  "\" is longer than 99 characters; the first level stays as it was\n");
    EXPECT_EQ(value, "nil");
    EXPECT_EQ(calls.size(), 2u);
}

}  // namespace
