#pragma once
// A small game for the built-in behaviours: the bindings' world fixture
// (30 x 20 tiles of 16 pixels with a solid border, and a floor of tiles
// at row 15) with the object types a
// start-up script would define for the player (body, gun tops), the ant,
// the trigger zone, the ladder, carrier, spawner and spray-gun shot, their
// sounds, images and a tint registered with the cache, and the script
// functions the behaviours call (restart_player, fire_object, player_draw,
// draw_fast) recording their calls in number symbols.  The shell's and
// the network's answers are fakes that record what they were asked.

#include <string>
#include <vector>

#include "bindings/behaviours.h"
#include "bindings/services.h"
#include "bindings/symbols.h"
#include "bindings/world_fixture.h"
#include "world/view.h"

class BehaviourTest : public WorldTest {
protected:
    // The level has a floor of tiles at row 15: an object standing on it
    // is at this y.
    static constexpr int32_t kFloor = 238;

    void SetUp() override;
    void TearDown() override;

    struct sound_call {
        int id;
        float volume;
        int x, y;
        float pitch;
    };
    static std::vector<sound_call> sounds;
    static std::vector<std::string> helps;
    static int coop_restarts;
    // What the fake pointer of the window manager gives, when set.
    static bool live_pointer_on;
    static int32_t live_x, live_y;
    // The fake network configuration (used while `network_on`).
    static ferox::NetConfigState net_config;
    static bool coop_on;

    // The number a symbol holds (the recorders' counters and values).
    static int32_t number(const char *symbol);
    // Sets a symbol to a number in the permanent space.
    static void set_number(const char *symbol, int32_t value);
    // How many sounds with this id were played.
    static int played(int32_t id);

    // A player: a body with a view at (x, y) whose gun top is made by its
    // first move.
    ferox::game_object *add_body(int32_t x, int32_t y);
    // The body's gun top (its first link), made and placed by one move
    // when it has none yet.
    ferox::game_object *top_of(ferox::game_object *body);

    // Type numbers.
    int body = -1, mgun_top = -1, rocket_top = -1, grenade_top = -1, cloud = -1, explode3 = -1,
        explode5 = -1, ant = -1, hidden_ant = -1, ant_kin = -1, sensor = -1, ladder = -1, shot = -1,
        carrier = -1, spawner = -1, shield = -1, target_type = -1;
    // Resource ids.
    int low_health_snd = -1, speed_snd = -1, fly_snd = -1, aland_snd = -1, ascream_snd = -1,
        aslash_snd = -1, scare_snd = -1, lping_snd = -1, icon = -1, bright = -1;

private:
    ferox::ShellServices saved_shell;
    ferox::NetServices saved_net;
    ferox::ViewServices saved_view;
};
