// Foreground and background tiles.  Solid tiles carry an outline that the
// collision code uses; decoration carries none.

#include <string>

#include "archive.h"
#include "art.h"
#include "colours.h"
#include "tiles.h"

namespace datagen {

namespace {

constexpr int T = kForeTileSize;

// Closes at the last pixel, T - 1, not at T, so the outline stays within the tile.
Points solid_box() { return box_outline(0, 0, T - 1, T - 1); }
// A floor that carries only what comes from above: one edge along the top.
Points top_edge() { return {{0, 0}, {T - 1, 0}, {0, 0}}; }

// Speckles plain earth and sets three 2 x 2 stones in it. Drawing their corner from below(T - 2)
// leaves room for the second row and column, and the lighter pixel marks the upper left of each.
Canvas earth(uint32_t seed) {
    Canvas c(T, T, C(EARTH, 6));
    Noise n(seed);
    for (int i = 0; i < 40; i++) c.set(n.below(T), n.below(T), n.below(2) ? C(EARTH, 4) : C(EARTH, 8));
    for (int i = 0; i < 3; i++) {
        int x = n.below(T - 2), y = n.below(T - 2);
        c.rect(x, y, x + 1, y + 1, C(STONE, 8));
        c.set(x, y, C(STONE, 11));
    }
    return c;
}

// Earth under a strip of grass whose blades stand out against the open
// tile above.
Canvas grass(uint32_t seed) {
    // The offset gives the soil its own seed: grass(3) lies on earth(53), which is neither of the
    // plain earth tiles, 1 and 2.
    Canvas c = earth(seed + 50);
    Noise n(seed);
    for (int x = 0; x < T; x++) {
        int depth = 3 + n.below(2);
        // Blades get darker downwards: GREEN 12 on row 0, then 8, 7 and so on, closed by a dark
        // pixel at the uneven lower edge.
        for (int y = 0; y < depth; y++) c.set(x, y, y == 0 ? C(GREEN, 12) : C(GREEN, 9 - y));
        c.set(x, depth, C(GREEN, 3));
    }
    return c;
}

Canvas stone(int offset) {
    Canvas c(T, T, C(STONE, 3));
    // Bricks 8 x 4, every other row shifted by half a brick.
    for (int row = 0; row < 4; row++) {
        // offset 1 exchanges the shifted and unshifted rows, which is how the second stone tile
        // differs from the first.
        int shift = ((row + offset) % 2) * 4;
        // Starts one brick to the left of the tile so that shifted rows are filled at the edge.
        // With shift 4 the bricks begin at -4, 4 and 12, and the first shows only its columns 0 to
        // 2. Each face is 7 x 3, which leaves one pixel of the dark background as mortar.
        for (int b = -1; b < 2; b++) {
            int x1 = b * 8 + shift, y1 = row * 4;
            c.rect(x1, y1, x1 + 6, y1 + 2, C(STONE, 7));
            c.line(x1, y1, x1 + 6, y1, C(STONE, 10));
            c.line(x1, y1, x1, y1 + 2, C(STONE, 9));
        }
    }
    return c;
}

Canvas platform() {
    Canvas c(T, T);
    // The deck fills rows 0 to 4. Its top row is the edge that top_edge() gives the tile, so
    // picture and footing agree.
    c.rect(0, 0, T - 1, 4, C(TEAL, 8));
    c.line(0, 0, T - 1, 0, C(TEAL, 13));
    c.line(0, 4, T - 1, 4, C(TEAL, 3));
    for (int x = 2; x < T; x += 6) c.set(x, 2, C(TEAL, 14));
    // Struts below the deck.
    c.line(1, 5, 4, 8, C(TEAL, 5));
    c.line(T - 2, 5, T - 5, 8, C(TEAL, 5));
    return c;
}

Canvas ladder(bool top) {
    Canvas c(T, T);
    for (int y = 0; y < T; y++) {
        c.set(2, y, C(ORANGE, 6));
        c.set(3, y, C(ORANGE, 9));
        c.set(12, y, C(ORANGE, 6));
        c.set(13, y, C(ORANGE, 9));
    }
    // Rungs on rows 2, 7 and 12, each with a dark row under it.
    for (int y = 2; y < T; y += 5) {
        c.line(4, y, 11, y, C(ORANGE, 11));
        c.line(4, y + 1, 11, y + 1, C(ORANGE, 5));
    }
    if (top) {
        c.rect(0, 0, T - 1, 1, C(ORANGE, 10));
        c.line(0, 0, T - 1, 0, C(ORANGE, 13));
    }
    return c;
}

// The stripe loops stay off the outermost pixels, which keeps the frame whole. Halving x + y makes
// each stripe two pixels wide: on row 6, x 2 and 3 are grey, 4 and 5 yellow.
Canvas door() {
    Canvas c(T, T, C(ICE, 6));
    c.frame(0, 0, T - 1, T - 1, C(ICE, 3));
    c.rect(3, 3, T - 4, T - 4, C(ICE, 8));
    // Hazard stripes across the middle.
    for (int x = 1; x < T - 1; x++)
        for (int y = 6; y <= 9; y++) c.set(x, y, ((x + y) / 2) % 2 ? C(YELLOW, 10) : C(GREY, 2));
    c.set(3, 3, C(ICE, 12));
    c.set(T - 4, 3, C(ICE, 12));
    return c;
}

Canvas tuft(uint32_t seed) {
    Canvas c(T, T);
    Noise n(seed);
    for (int i = 0; i < 6; i++) {
        // The margin of 2 columns at either side leaves room for a blade to lean by one pixel.
        int x = 2 + n.below(T - 4), h = 3 + n.below(5);
        c.line(x, T - 1, x + n.below(3) - 1, T - h, C(GREEN, 8 + n.below(5)));
    }
    return c;
}

Canvas lamp() {
    Canvas c(T, T);
    c.rect(6, 9, 9, 12, C(STONE, 6));
    c.line(7, 12, 7, 15, C(STONE, 4));
    c.line(8, 12, 8, 15, C(STONE, 7));
    c.disc(7, 6, 3, C(YELLOW, 12));
    c.disc(7, 5, 1, WHITE);
    c.outline(OUTLINE);
    return c;
}

// Earth below the diagonal; grass along it.
Canvas slope(bool rising_right) {
    Canvas c(T, T);
    Canvas e = earth(91);
    for (int y = 0; y < T; y++)
        for (int x = 0; x < T; x++) {
            int surface = rising_right ? T - 1 - x : x;  // the first earth row in this column
            if (y < surface) continue;
            // Depth below the surface picks the layer: 0 is bright grass, 1 and 2 darker, 3 the
            // shadow line, and from 4 on the earth picture shows. Pixels above the surface are
            // skipped and stay empty.
            int d = y - surface;
            c.set(x, y, d == 0 ? C(GREEN, 12) : d < 3 ? C(GREEN, 8) : d == 3 ? C(GREEN, 3) : e.get(x, y));
        }
    return c;
}

Canvas rock(uint32_t seed) {
    constexpr int B = kBackTileSize;
    Canvas c(B, B, C(NIGHT, 3));
    Noise n(seed);
    // Patches first, then cracks and specks, so that the fine detail isn't covered.
    for (int i = 0; i < 7; i++) {
        int x = n.below(B), y = n.below(B), r = 2 + n.below(5);
        c.disc(x, y, r, n.below(2) ? C(NIGHT, 4) : C(NIGHT, 2));
    }
    for (int i = 0; i < 3; i++) {
        int x = n.below(B), y = n.below(B);
        c.line(x, y, x + n.below(9) - 4, y + 3 + n.below(5), C(NIGHT, 1));
    }
    for (int i = 0; i < 30; i++) c.set(n.below(B), n.below(B), C(NIGHT, 5));
    return c;
}

Canvas sky(uint32_t seed) {
    constexpr int B = kBackTileSize;
    Canvas c(B, B, C(NIGHT, 1));
    Noise n(seed);
    for (int i = 0; i < 4; i++) c.set(n.below(B), n.below(B), C(ICE, 8 + n.below(8)));
    if (n.below(2)) {
        int x = n.below(B), y = n.below(B);
        c.set(x, y, WHITE);
        c.set(x - 1, y, C(ICE, 9));
        c.set(x + 1, y, C(ICE, 9));
        c.set(x, y - 1, C(ICE, 9));
        c.set(x, y + 1, C(ICE, 9));
    }
    return c;
}

Canvas hill(uint32_t seed, bool peak) {
    constexpr int B = kBackTileSize;
    // A peak needs sky above its ridge, and seed + 7 gives it stars of its own; a hill tile is
    // solid from the start.
    Canvas c = peak ? sky(seed + 7) : Canvas(B, B, C(PURPLE, 1));
    Noise n(seed);
    // The ridge meets the tile edges at the same height so that peaks
    // join whatever their order.
    int mid = 4 + n.below(12);
    for (int x = 0; x < B; x++) {
        // The ridge climbs from row 20 at x = 0 to mid at B / 2 and falls back so that x = B, the
        // next tile's first column, would be 20 again. For a hill, -1 makes the fill below start
        // on row 0.
        int top = peak ? (x < B / 2 ? 20 - (20 - mid) * x / (B / 2) : mid + (20 - mid) * (x - B / 2) / (B / 2)) : -1;
        for (int y = top + 1; y < B; y++) c.set(x, y, C(PURPLE, 1));
        if (peak) c.set(x, top + 1, C(PURPLE, 4));
    }
    for (int i = 0; i < 12; i++) {
        // On a peak the specks begin at row 22, below the ridge's lowest edge on row 21, so none
        // lands in the sky.
        int x = n.below(B), y = (peak ? 22 : 0) + n.below(peak ? 10 : B);
        c.set(x, y, C(PURPLE, 2));
    }
    return c;
}

}  // namespace

const std::vector<Canvas> &fore_tile_pictures() {
    // The pictures are built on the first call and kept for the rest of the run, so the returned
    // reference stays valid. A new tile number needs its own assignment here, or its entry stays a
    // default Canvas.
    static const std::vector<Canvas> pics = [] {
        std::vector<Canvas> v(FT_COUNT);
        v[FT_EMPTY] = Canvas(T, T);
        v[FT_EARTH] = earth(1);
        v[FT_EARTH2] = earth(2);
        v[FT_GRASS] = grass(3);
        v[FT_GRASS2] = grass(4);
        v[FT_STONE] = stone(0);
        v[FT_STONE2] = stone(1);
        v[FT_PLATFORM] = platform();
        v[FT_LADDER] = ladder(false);
        v[FT_LADDER_TOP] = ladder(true);
        v[FT_DOOR] = door();
        v[FT_TUFT] = tuft(5);
        v[FT_LAMP] = lamp();
        v[FT_SLOPE_UP] = slope(true);
        v[FT_SLOPE_DOWN] = slope(false);
        return v;
    }();
    return pics;
}

const std::vector<Canvas> &back_tile_pictures() {
    static const std::vector<Canvas> pics = [] {
        std::vector<Canvas> v(BT_COUNT);
        v[BT_EMPTY] = Canvas(kBackTileSize, kBackTileSize);
        // These loops count on consecutive numbers in the enumeration: four rocks, four skies, two
        // peaks and two hills.
        for (int i = 0; i < 4; i++) v[BT_ROCK + i] = rock(10 + static_cast<uint32_t>(i));
        for (int i = 0; i < 4; i++) v[BT_SKY + i] = sky(20 + static_cast<uint32_t>(i));
        for (int i = 0; i < 2; i++) v[BT_PEAK + i] = hill(30 + static_cast<uint32_t>(i), true);
        for (int i = 0; i < 2; i++) v[BT_HILL + i] = hill(40 + static_cast<uint32_t>(i), false);
        return v;
    }();
    return pics;
}

bool make_tiles() {
    // Indexed by tile number, so the order must match the enumeration. A name missing at the end
    // would compile as a null pointer, which can't be appended to a string below.
    static const char *const fore_names[FT_COUNT] = {"empty", "earth", "earth", "grass", "grass", "stone", "stone",
                                                     "platform", "ladder", "ladder_top", "door", "tuft", "lamp",
                                                     "slope_up", "slope_down"};
    static const char *const back_names[BT_COUNT] = {"empty", "rock", "rock", "rock", "rock", "sky", "sky",
                                                     "sky", "sky", "peak", "peak", "hill", "hill"};
    // Solid tiles carry their outline; the rest carry none.
    auto outline = [](int n) -> Points {
        switch (n) {
        case FT_EARTH: case FT_EARTH2: case FT_GRASS: case FT_GRASS2: case FT_STONE: case FT_STONE2: case FT_DOOR:
            return solid_box();
        case FT_PLATFORM: case FT_LADDER_TOP: return top_edge();
        // The slope outlines follow the diagonals that slope() paints: up for rising_right, down
        // for the other. Both are triangles that return to their first point.
        case FT_SLOPE_UP: return {{0, T - 1}, {T - 1, 0}, {T - 1, T - 1}, {0, T - 1}};
        case FT_SLOPE_DOWN: return {{0, 0}, {T - 1, T - 1}, {0, T - 1}, {0, 0}};
        default: return {};
        }
    };
    Archive a("art/tiles.spe");
    // Names start with the tile number; the rest says what it is.
    const std::vector<Canvas> &fore = fore_tile_pictures();
    // The number in front keeps repeated names apart, as in 1_earth and 2_earth.
    for (int n = 0; n < FT_COUNT; n++) a.add_fore_tile(std::to_string(n) + "_" + fore_names[n], fore[static_cast<size_t>(n)], outline(n));
    const std::vector<Canvas> &back = back_tile_pictures();
    for (int n = 0; n < BT_COUNT; n++) a.add_back_tile(std::to_string(n) + "_" + back_names[n], back[static_cast<size_t>(n)]);

    // A sheet of the foreground tiles for people to look at.
    Canvas sheet(FT_COUNT * (T + 2), T + 2, C(NIGHT, 3));
    for (int i = 0; i < FT_COUNT; i++) sheet.blit(fore[static_cast<size_t>(i)], 1 + i * (T + 2), 1);
    previews().push_back({"preview/tiles.pcx", sheet});
    return a.write();
}

}  // namespace datagen
