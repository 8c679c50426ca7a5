#pragma once
// The data set's palette: sixteen ramps of sixteen shades, ramp r shade s
// at index 16 r + s, shade 0 darkest.  Index 0 is black (transparent in
// sprites and tiles) and index 255 is pure white (the built-in font's
// colour).  Every hue has its own dark shades so that the lighting, which
// darkens by subtracting from each channel and then takes the nearest
// palette colour, keeps each thing's hue.

#include <array>
#include <cstdint>

class palette;

namespace datagen {

enum Ramp : int {
    GREY = 0,
    EARTH,    // ground
    STONE,    // walls
    GREEN,    // grass, health
    BLUE,     // the player
    CYAN,     // the player's lights, the blaster
    RED,      // ants
    ORANGE,   // ants, fire
    YELLOW,   // ammunition, explosions, lamps
    PURPLE,   // the exit
    NIGHT,    // background rock
    SKIN,
    MAGENTA,  // plasma
    TEAL,     // metal platforms
    OLIVE,    // ant acid
    ICE,      // interface, text
    RAMPS
};

constexpr uint8_t C(int ramp, int shade) { return static_cast<uint8_t>(ramp * 16 + shade); }

// The outline colour of sprites and tiles: nearly black, but not colour 0.
constexpr uint8_t OUTLINE = C(GREY, 1);
constexpr uint8_t WHITE = C(ICE, 15);

using Rgb = std::array<uint8_t, 3>;

// The colour of every index.
Rgb colour(int index);
// A new palette of the 256 colours (the caller deletes it).
palette *make_palette();
// The index nearest to a colour (squared distance, lowest index first).
uint8_t nearest(int r, int g, int b);

}  // namespace datagen
