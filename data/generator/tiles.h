#pragma once
// The numbers of the data set's tiles (entry names in "art/tiles.spe"
// start with them).  Foreground tiles are 16 x 16 pixels, background tiles
// 32 x 32.

#include <cstdint>

namespace datagen {

enum ForeTile : uint16_t {
    FT_EMPTY = 0,
    FT_EARTH = 1,
    FT_EARTH2 = 2,
    FT_GRASS = 3,
    FT_GRASS2 = 4,
    FT_STONE = 5,
    FT_STONE2 = 6,
    FT_PLATFORM = 7,    // carries from above
    FT_LADDER = 8,      // not solid
    FT_LADDER_TOP = 9,  // carries from above
    FT_DOOR = 10,       // solid until a door object opens it
    FT_TUFT = 11,       // grass tuft, not solid
    FT_LAMP = 12,       // wall lamp, not solid
    FT_SLOPE_UP = 13,   // earth rising to the right
    FT_SLOPE_DOWN = 14, // earth rising to the left
    FT_COUNT
};

enum BackTile : uint16_t {
    BT_EMPTY = 0,
    BT_ROCK = 1,  // four cave rock variants 1-4
    BT_SKY = 5,   // four night sky variants 5-8
    BT_PEAK = 9,  // mountain tops 9-10
    BT_HILL = 11, // mountain body 11-12
    BT_COUNT = 13
};

constexpr int kForeTileSize = 16;
constexpr int kBackTileSize = 32;

}  // namespace datagen
