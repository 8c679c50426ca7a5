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

Points solid_box() { return box_outline(0, 0, T - 1, T - 1); }
// A floor that carries only what comes from above: one edge along the top.
Points top_edge() { return {{0, 0}, {T - 1, 0}, {0, 0}}; }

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
    Canvas c = earth(seed + 50);
    Noise n(seed);
    for (int x = 0; x < T; x++) {
        int depth = 3 + n.below(2);
        for (int y = 0; y < depth; y++) c.set(x, y, y == 0 ? C(GREEN, 12) : C(GREEN, 9 - y));
        c.set(x, depth, C(GREEN, 3));
    }
    return c;
}

Canvas stone(int offset) {
    Canvas c(T, T, C(STONE, 3));
    // Bricks 8 x 4, every other row shifted by half a brick.
    for (int row = 0; row < 4; row++) {
        int shift = ((row + offset) % 2) * 4;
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
            int d = y - surface;
            c.set(x, y, d == 0 ? C(GREEN, 12) : d < 3 ? C(GREEN, 8) : d == 3 ? C(GREEN, 3) : e.get(x, y));
        }
    return c;
}

Canvas rock(uint32_t seed) {
    constexpr int B = kBackTileSize;
    Canvas c(B, B, C(NIGHT, 3));
    Noise n(seed);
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
    Canvas c = peak ? sky(seed + 7) : Canvas(B, B, C(PURPLE, 1));
    Noise n(seed);
    // The ridge meets the tile edges at the same height so that peaks
    // join whatever their order.
    int mid = 4 + n.below(12);
    for (int x = 0; x < B; x++) {
        int top = peak ? (x < B / 2 ? 20 - (20 - mid) * x / (B / 2) : mid + (20 - mid) * (x - B / 2) / (B / 2)) : -1;
        for (int y = top + 1; y < B; y++) c.set(x, y, C(PURPLE, 1));
        if (peak) c.set(x, top + 1, C(PURPLE, 4));
    }
    for (int i = 0; i < 12; i++) {
        int x = n.below(B), y = (peak ? 22 : 0) + n.below(peak ? 10 : B);
        c.set(x, y, C(PURPLE, 2));
    }
    return c;
}

}  // namespace

bool make_tiles() {
    Archive a("art/tiles.spe");
    // Names start with the tile number; the rest says what it is.
    auto fore = [&](int n, const char *what, const Canvas &pic, const Points &outline) {
        a.add_fore_tile(std::to_string(n) + "_" + what, pic, outline);
    };
    fore(FT_EMPTY, "empty", Canvas(T, T), {});
    fore(FT_EARTH, "earth", earth(1), solid_box());
    fore(FT_EARTH2, "earth", earth(2), solid_box());
    fore(FT_GRASS, "grass", grass(3), solid_box());
    fore(FT_GRASS2, "grass", grass(4), solid_box());
    fore(FT_STONE, "stone", stone(0), solid_box());
    fore(FT_STONE2, "stone", stone(1), solid_box());
    fore(FT_PLATFORM, "platform", platform(), top_edge());
    fore(FT_LADDER, "ladder", ladder(false), {});
    fore(FT_LADDER_TOP, "ladder_top", ladder(true), top_edge());
    fore(FT_DOOR, "door", door(), solid_box());
    fore(FT_TUFT, "tuft", tuft(5), {});
    fore(FT_LAMP, "lamp", lamp(), {});
    fore(FT_SLOPE_UP, "slope_up", slope(true), {{0, T - 1}, {T - 1, 0}, {T - 1, T - 1}, {0, T - 1}});
    fore(FT_SLOPE_DOWN, "slope_down", slope(false), {{0, 0}, {T - 1, T - 1}, {0, T - 1}, {0, 0}});

    auto back = [&](int n, const char *what, const Canvas &pic) {
        a.add_back_tile(std::to_string(n) + "_" + what, pic);
    };
    back(BT_EMPTY, "empty", Canvas(kBackTileSize, kBackTileSize));
    for (int i = 0; i < 4; i++) back(BT_ROCK + i, "rock", rock(10 + static_cast<uint32_t>(i)));
    for (int i = 0; i < 4; i++) back(BT_SKY + i, "sky", sky(20 + static_cast<uint32_t>(i)));
    for (int i = 0; i < 2; i++) back(BT_PEAK + i, "peak", hill(30 + static_cast<uint32_t>(i), true));
    for (int i = 0; i < 2; i++) back(BT_HILL + i, "hill", hill(40 + static_cast<uint32_t>(i), false));

    // A sheet of the foreground tiles for people to look at.
    Canvas sheet(FT_COUNT * (T + 2), T + 2, C(NIGHT, 3));
    const Canvas pics[] = {Canvas(T, T), earth(1),     earth(2),    grass(3),  grass(4),
                           stone(0),     stone(1),     platform(),  ladder(false), ladder(true),
                           door(),       tuft(5),      lamp(),      slope(true),   slope(false)};
    for (int i = 0; i < FT_COUNT; i++) sheet.blit(pics[i], 1 + i * (T + 2), 1);
    previews().push_back({"preview/tiles.pcx", sheet});
    return a.write();
}

}  // namespace datagen
