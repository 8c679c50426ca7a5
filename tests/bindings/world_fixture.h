#pragma once
// A small world for the built-ins: the stand-in art archive, a level made
// with the world's own code (30 x 20 tiles of 16 pixels, a solid border),
// object types defined through def_char, and views for players.

#include <string>
#include <vector>

#include "bindings/bindings_support.h"
#include "world/level.h"
#include "world/objects.h"
#include "world/view.h"

class WorldTest : public BindingsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Defines a type with (def_char name sections...) in the permanent
    // space; its number.
    static int def_char(const std::string &name, const std::string &sections);
    // A new object of the type at (x, y) in the level.
    static ferox::game_object *add(int type, int32_t x, int32_t y);
    // A player: an object of the type with a view, appended to the players.
    ferox::game_object *add_player(int type, int32_t x, int32_t y);
    // Activates every object of the level, as the shell does around the
    // players' views before a tick.
    static void activate_all();

    ferox::level *lev = nullptr;
    std::vector<ferox::view *> views;
    // Types of the fixture: GUY (hurtable, 30 hit points, run top speed 7,
    // two variables; states stopped 1 frame, running 3, start_run_jump 5,
    // flinch_up 1), HERO (hurtable, one stopped frame).
    int guy = -1, hero = -1;
};
