#pragma once
// Fixture of the simulation tests: a scratch data directory with the
// stand-in game's art archive (sim_game.h), a fresh interpreter with the
// stand-in's C functions, object types defined from script text, and a
// tiled level.  Also a hash of the whole world state for the determinism
// tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "interpreter/lisp.h"
#include "world/data_support.h"
#include "world/level.h"
#include "world/objects.h"
#include "world/sim_game.h"

namespace sim_test {

using data_test::Bytes;

using sim_game::kBodyH;
using sim_game::kBodyW;
using sim_game::kTile;

class SimTest : public data_test::Scratch {
protected:
    void SetUp() override;
    void TearDown() override;

    // Defines an object type from the sections' text, as def_char would;
    // the name symbol gets the type number.  Returns the number.
    static int define_type(const char *name, const char *sections);
    // Evaluates script text.
    static LObject *run(const char *text) { return sim_game::run(text); }
    // A level of w x h tiles (solid border) made current; `rows` draws
    // tiles: each string is a row from the top, '#' solid, '=' one-way
    // floor, 's' the lower block, '4' and '5' ledges whose tops lie 5 and 6
    // pixels above the next row's top, anything else empty; rows beyond the strings stay as made.
    ferox::level *make_level(int w, int h, const std::vector<std::string> &rows = {});
    // Creates an object, adds it to the current level.
    static ferox::game_object *add(int type, int32_t x, int32_t y);
    // Makes every object of the level active (as the shell would around a
    // player that sees the whole level).
    static void activate_all();
    // One shell tick: activate everything, then the level's tick.
    static void step();

    ferox::level *lev = nullptr;
    std::vector<ferox::view *> views;
};

// FNV-1a over every object (its 28 variables, type, state, type
// variables, links by position), the tick counter, the random position
// and the level's object order.
uint64_t world_hash(ferox::level *lev);

}  // namespace sim_test
