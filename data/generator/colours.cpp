/*
 * Defines the 256 colours by formula: the high four bits of an index choose a ramp and the low
 * four a shade within it. Both make_palette and nearest go through colour, so the written palette
 * and the colour matching always agree.
 */
#include "colours.h"

#include <cstddef>

#include "media/palette.h"

namespace datagen {

namespace {

// Each ramp runs from its darkest colour through its pure hue (shade 9)
// to its lightest.
struct RampDef {
    Rgb dark, mid, light;
};

// Row n supplies indices 16n to 16n + 15, so reordering rows changes the colour of every index
// already used in drawings.
constexpr RampDef kRamps[RAMPS] = {
    {{0, 0, 0}, {136, 136, 136}, {240, 240, 240}},       // GREY
    {{22, 12, 6}, {132, 82, 40}, {226, 176, 112}},       // EARTH
    {{18, 18, 22}, {112, 108, 104}, {206, 200, 188}},    // STONE
    {{4, 22, 4}, {44, 156, 40}, {186, 255, 150}},        // GREEN
    {{6, 10, 44}, {40, 92, 224}, {176, 204, 255}},       // BLUE
    {{0, 24, 30}, {20, 172, 204}, {196, 250, 255}},      // CYAN
    {{40, 4, 4}, {206, 32, 20}, {255, 176, 156}},        // RED
    {{44, 16, 0}, {232, 112, 12}, {255, 214, 144}},      // ORANGE
    {{38, 32, 0}, {232, 204, 24}, {255, 255, 186}},      // YELLOW
    {{22, 6, 30}, {124, 52, 168}, {224, 184, 252}},      // PURPLE
    {{4, 6, 16}, {42, 52, 94}, {134, 154, 206}},         // NIGHT
    {{42, 22, 12}, {204, 142, 102}, {255, 224, 194}},    // SKIN
    {{36, 0, 22}, {204, 44, 144}, {255, 176, 224}},      // MAGENTA
    {{4, 22, 18}, {44, 124, 104}, {176, 234, 214}},      // TEAL
    {{22, 22, 6}, {124, 124, 52}, {224, 224, 164}},      // OLIVE
    {{30, 34, 42}, {172, 182, 194}, {255, 255, 255}},    // ICE
};

// Works in int, so b may be below a; n must not be zero.
uint8_t lerp(uint8_t a, uint8_t b, int t, int n) { return static_cast<uint8_t>(a + (b - a) * t / n); }

}  // namespace

Rgb colour(int index) {
    if (index == 0) return {0, 0, 0};
    const RampDef &r = kRamps[(index >> 4) & 15];
    const int s = index & 15;
    Rgb out;
    for (int c = 0; c < 3; c++)
        out[static_cast<std::size_t>(c)] = s <= 9 ? lerp(r.dark[c], r.mid[c], s, 9) : lerp(r.mid[c], r.light[c], s - 9, 6);
    return out;
}

palette *make_palette() {
    palette *p = new palette(256);
    for (int i = 0; i < 256; i++) {
        Rgb c = colour(i);
        p->set(i, c[0], c[1], c[2]);
    }
    return p;
}

uint8_t nearest(int r, int g, int b) {
    int best = 0;
    long best_d = -1;
    for (int i = 0; i < 256; i++) {
        Rgb c = colour(i);
        long dr = c[0] - r, dg = c[1] - g, db = c[2] - b;
        long d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the lowest index on a tie, so pure black gives 0; the
        // negative start value accepts the first candidate.
        if (best_d < 0 || d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

}  // namespace datagen
