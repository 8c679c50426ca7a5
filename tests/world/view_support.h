#pragma once
// Fixture of the view and packet tests: the simulation fixture with a
// player type, weapons, the view hooks reset, and players appended to
// `player_list` in order.
#include <string>
#include <vector>

#include "platform/settings.h"
#include "world/chars.h"
#include "world/packet.h"
#include "world/services.h"
#include "world/sim_support.h"
#include "world/view.h"

namespace view_test {

class ViewTest : public sim_test::SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        ferox::view_services = ferox::ViewServices{};
        saved_settings = ferox_settings();
        hero = define_type("HERO", "(flags (hurtable T)) (abilities (start_hp 20)) (range 50 50)"
                                   "(vars v0 v1 v2 v3 v4 v5 v6 v7 v8 v9 v10 v11 v12 v13 v14 v15 v16 v17 v18 v19)"
                                   "(states \"art/sim.spe\" (stopped \"body\") (running \"body\"))");
        ferox::current_start_type = static_cast<uint16_t>(hero);
        saved_weapons = ferox::total_weapons;
        ferox::total_weapons = 6;
        ferox::set_login("tester");
    }
    void TearDown() override {
        ferox::config_cleanup();
        ferox::total_weapons = saved_weapons;
        settings = saved_settings;
        ferox::view_services = ferox::ViewServices{};
        SimTest::TearDown();
    }
    static Settings ferox_settings() { return settings; }

    // A player with an object at (x, y) (not in a level), appended to the
    // list; freed by the fixture.
    ferox::view *player(int number, int32_t x = 100, int32_t y = 100, bool with_object = true) {
        ferox::game_object *o = with_object ? ferox::create(hero, x, y) : nullptr;
        ferox::view *v = new ferox::view(o, nullptr, number);
        if (o) o->controller = v;
        views.push_back(v);
        ferox::view **tail = &ferox::player_list;
        while (*tail) tail = &(*tail)->next;
        *tail = v;
        return v;
    }
    // Forgets a view the code under test has freed.
    void forget(ferox::view *v) {
        for (auto it = views.begin(); it != views.end(); ++it)
            if (*it == v) {
                views.erase(it);
                return;
            }
    }

    int hero = 0;
    int saved_weapons = 0;
    Settings saved_settings;
};

}  // namespace view_test
