// The lighting pass: light at a point, the nearest tint, and whole passes
// compared with a plain per-pixel computation of the sampling and
// interpolation rules, in place and doubled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "media/image.h"
#include "world/light.h"

using namespace ferox;

namespace {

// White sits in the lowest byte, then red, green and blue upwards, the layout in which
// radial_light_value is expected to return its sums.
uint32_t pack(int white, int r = 0, int g = 0, int b = 0) {
    return static_cast<uint32_t>(white) | static_cast<uint32_t>(r) << 8 | static_cast<uint32_t>(g) << 16 |
           static_cast<uint32_t>(b) << 24;
}

// Lights, detail, ramp and the tint table are globals that the pass reads, so each test starts
// from known values and puts the shared ones back. The level table belongs to the fixture and is
// passed in by argument.
class LightPass : public ::testing::Test {
protected:
    void SetUp() override {
        delete_all_lights();
        light_detail = 1;
        ambient_ramp = 0;
        min_light_level = 0;
        // Made-up tables whose bytes tell apart level, tint, strength and
        // colour, so that any wrong index shows.
        table.resize(64 * 256);
        // Row l holds the colours at brightness l, 0 to 63. These made-up rows do not make row 63
        // an identity, so a pass that ran at full brightness instead of returning early would
        // alter the picture.
        for (int l = 0; l < 64; l++)
            for (int c = 0; c < 256; c++) table[l * 256 + c] = static_cast<uint8_t>((l * 4 + c * 7) & 255);
        saved_tints = light_tint_table;
        // Nine tints, the first meaning none, times 17 strengths from 0 to 16, times 256 colours.
        // An entry is found at (tint * 17 + strength) * 256 + colour.
        light_tint_table.resize(9 * 17 * 256);
        for (int t = 0; t < 9; t++)
            for (int s = 0; s < 17; s++)
                for (int c = 0; c < 256; c++)
                    light_tint_table[(t * 17 + s) * 256 + c] = static_cast<uint8_t>((t * 37 + s * 11 + c * 3) & 255);
    }
    void TearDown() override {
        delete_all_lights();
        light_detail = 1;
        ambient_ramp = 0;
        // The replaced table is put back so that later code finds the tints that were loaded
        // before.
        light_tint_table = saved_tints;
    }

    // An image whose pixels differ from their neighbours.
    static void paint(image &im) {
        for (int y = 0; y < im.Size().y; y++)
            for (int x = 0; x < im.Size().x; x++) im.scan_line(y)[x] = static_cast<uint8_t>((x * 5 + y * 11 + 3) & 255);
    }
    // Rows are joined over the whole image without regard to the clip, so comparing two results
    // also catches a pixel written outside it.
    static std::vector<uint8_t> pixels(const image &im) {
        std::vector<uint8_t> v;
        for (int y = 0; y < im.Size().y; y++) v.insert(v.end(), im.scan_line(y), im.scan_line(y) + im.Size().x);
        return v;
    }

    std::vector<uint8_t> table;
    std::vector<uint8_t> saved_tints;
};

// ---------------------------------------------------------------------------
// The rules written out plainly, one pixel at a time.

struct Ref {
    // 64 bits leave room for sums over several lights before they are clamped.
    int64_t white, red, green, blue;
};

// A distance without a square root: the larger part plus half the smaller, so (20, 10) gives 25.
int64_t est(int64_t a, int64_t b) { return std::max(a, b) + std::min(a, b) / 2; }

// Adds up what the lights give at one world point. The base goes into white alone; colour channels
// start at 0. Clamping to 63 happens once, after the last light, so the order of the lights does
// not matter.
Ref ref_sample(const std::vector<light_source *> &lights, int64_t px, int64_t py, int base) {
    Ref s = {base, 0, 0, 0};
    for (light_source *l : lights) {
        // All four edges of the box belong to it, which is why a half light still reaches its own
        // centre row.
        if (px < l->x1 || px > l->x2 || py < l->y1 || py > l->y2) continue;
        int64_t d;
        if (l->type == 10) {
            // t is the projection of the point onto the line, scaled by the squared length: 0 at
            // the first end and line_len2 at the second. Outside that range the nearer end counts
            // as a point. Testing line_len2 first sends a line of no length down the same path and
            // keeps it away from the division.
            int64_t t = (px - l->x) * l->line_dx + (py - l->y) * l->line_dy;
            if (l->line_len2 == 0 || t <= 0)
                d = est(std::llabs(px - l->x), std::llabs(py - l->y));
            else if (t < l->line_len2)
                d = (std::llabs((py - l->y) * l->line_dx - (px - l->x) * l->line_dy) + l->line_len / 2) / l->line_len;
            else
                d = est(std::llabs(px - l->xshift), std::llabs(py - l->yshift));
        } else {
            // Shifting the distance up makes the light end sooner along that axis, which matches
            // the box, where r2 is shifted down.
            d = est(std::llabs(px - l->x) << l->xshift, std::llabs(py - l->y) << l->yshift);
        }
        if (d >= l->r2) continue;
        // With r1 0 and r2 64 the falloff is 65536, so the value is simply 64 - d. A larger r1
        // makes the slope steeper: for 16 and 48 it is 2 per unit, so the sum passes 63 anywhere
        // within r1.
        int64_t v = ((l->r2 - d) * l->falloff) >> 16;
        if (l->intensity != 63) v = l->intensity * v / 63;
        s.white += v;
        if (l->color) {
            // 31 is half of 63, rounded down, so each share is rounded to the nearest. It is taken
            // from the dimmed value, so a weak light also colours weakly.
            s.red += (v * tint_strength[l->color][0] + 31) / 63;
            s.green += (v * tint_strength[l->color][1] + 31) / 63;
            s.blue += (v * tint_strength[l->color][2] + 31) / 63;
        }
    }
    auto c = [](int64_t v) { return std::min<int64_t>(v, 63); };
    return {c(s.white), c(s.red), c(s.green), c(s.blue)};
}

// Scaling the strongest channel to 63 first makes the choice depend on the hue and not on the
// brightness. The nearest tint by squared difference wins, and the strict comparison leaves a tie
// with the lower number.
int ref_tint(int r, int g, int b) {
    int m = std::max({r, g, b});
    if (m == 0) return 0;
    int f[3] = {(r * 63 + m / 2) / m, (g * 63 + m / 2) / m, (b * 63 + m / 2) / m};
    int best = 0, best_d = 1 << 30;
    for (int t = 1; t <= 8; t++) {
        int d = 0;
        for (int i = 0; i < 3; i++) d += (f[i] - tint_strength[t][i]) * (f[i] - tint_strength[t][i]);
        if (d < best_d) best_d = d, best = t;
    }
    return best;
}

// The result of a lighting pass over the clip [cx1, cx2) x [cy1, cy2) of
// `before`, with world (wx, wy) at the clip's corner.
std::vector<uint8_t> ref_pass(const std::vector<uint8_t> &before, int width, int cx1, int cy1, int cx2, int cy2,
                              int wx, int wy, const std::vector<uint8_t> &table, int ambient) {
    // Starting from a copy keeps the pixels outside the clip, and the whole picture where the pass
    // does nothing.
    std::vector<uint8_t> out = before;
    int sum = ambient + ambient_ramp;
    int A = std::clamp(sum, 0, 63);
    // The sum is tested before clamping matters: 63 or more means full brightness, where the
    // pixels stay as drawn. A sum below 0 is lit at level 0.
    if (light_detail < 0 || light_detail > 2 || sum >= 63) return out;
    // Samples lie on a grid of E by E / 2 pixels: 4 by 2, 8 by 4 or 16 by 8 for detail 0, 1 and 2.
    int E = light_detail == 0 ? 4 : light_detail == 1 ? 8 : 16;
    int F = E / 2;
    int w = cx2 - cx1, h = cy2 - cy1;
    std::vector<light_source *> radial, rects;
    bool colored = false;
    for (light_source *l = first_light_source; l; l = l->next) {
        // A light whose box misses the view is dropped here. This matters for more than speed:
        // with none left the pass becomes uniform, and colour is considered only if a coloured
        // light remains.
        if (l->x2 < wx || l->x1 >= wx + w || l->y2 < wy || l->y1 >= wy + h) continue;
        (l->type == 9 ? rects : radial).push_back(l);
        if (l->color) colored = true;
    }
    // The grid is tied to the world and not to the view, so samples stay put when the view
    // scrolls. The second remainder handles negative positions: for wx -37 and E 8, -37 % 8 is -5,
    // which becomes 3, and the first sample lies at -40.
    int ox = ((wx % E) + E) % E, oy = ((wy % F) + F) % F;
    for (int qy = 0; qy < h; qy++) {
        for (int qx = 0; qx < w; qx++) {
            uint8_t &px = out[(cy1 + qy) * width + cx1 + qx];
            int p = px;
            if (radial.empty() && rects.empty()) {
                px = table[A * 256 + p];
                continue;
            }
            int64_t X = wx + qx, Y = wy + qy;
            const light_source *hit = nullptr;
            for (light_source *l : rects)
                if (X >= l->x1 && X <= l->x2 && Y >= l->y1 && Y <= l->y2) {
                    // The first rectangle in list order takes the pixel. Rectangles further down
                    // and the radial lights no longer count for it.
                    hit = l;
                    break;
                }
            if (hit) {
                // The level moves from the ambient towards r1 as the intensity rises. With ambient
                // 20, r1 63 and intensity 20 it is 20 + 43 * 20 / 63 = 33; at intensity 63 it is
                // r1 itself.
                int level = std::clamp(static_cast<int>(A + (hit->r1 - A) * hit->intensity / 63), 0, 63);
                int q = table[level * 256 + p];
                if (colored && hit->color && hit->intensity > 0) {
                    // Intensity 63 maps to strength 16 and 20 maps to 5. The upper limit guards
                    // the table, which has no strength beyond 16.
                    int s = std::min((hit->intensity * 16 + 31) / 63, 16);
                    q = light_tint_table[(hit->color * 17 + s) * 256 + q];
                }
                px = static_cast<uint8_t>(q);
                continue;
            }
            // col and row name the grid cell, dx and dy the place inside it. Adding ox and oy
            // accounts for a first cell that starts left of or above the view.
            int col = (qx + ox) / E, dx = (qx + ox) % E, row = (qy + oy) / F, dy = (qy + oy) % F;
            int64_t sx = wx - ox + static_cast<int64_t>(col) * E, sy = wy - oy + static_cast<int64_t>(row) * F;
            Ref s00 = ref_sample(radial, sx, sy, A), s10 = ref_sample(radial, sx + E, sy, A);
            Ref s01 = ref_sample(radial, sx, sy + F, A), s11 = ref_sample(radial, sx + E, sy + F, A);
            // The left and right edges of the cell are interpolated downwards first, then the
            // pixel between them. Each step rounds to the nearest, so doing it in the other order
            // could give a value that differs by one.
            auto interp = [&](int64_t Ref::*ch) {
                int64_t left = (s00.*ch * (F - dy) + s01.*ch * dy + F / 2) / F;
                int64_t right = (s10.*ch * (F - dy) + s11.*ch * dy + F / 2) / F;
                return static_cast<int>((left * (E - dx) + right * dx + E / 2) / E);
            };
            int q = table[interp(&Ref::white) * 256 + p];
            if (colored) {
                int r = interp(&Ref::red), g = interp(&Ref::green), b = interp(&Ref::blue);
                // Hue and strength come from the interpolated channels, not from the corner
                // samples. The level table is applied first and the tint to its result; swapping
                // the two look-ups would give other colours.
                int m = std::max({r, g, b}), t = ref_tint(r, g, b);
                if (t && m > 0) {
                    int s = std::min((m * 16 + 31) / 63, 16);
                    q = light_tint_table[(t * 17 + s) * 256 + q];
                }
            }
            px = static_cast<uint8_t>(q);
        }
    }
    return out;
}

}  // namespace

TEST_F(LightPass, LightAtAPoint) {
    // With r1 0 and r2 64 the value is 64 - d. At (20, -10) d is 20 + 5, leaving 39. Dimmed to 30,
    // the centre gives 30 * 64 / 63 = 30. Half way out orange keeps 32 red, and its green share of
    // 24 gives (32 * 24 + 31) / 63 = 12. For radii 16 and 48, distance 24 leaves 24 * 2 = 48.
    struct Case {
        const char *what;
        int type, x, y, r1, r2, xshift, yshift, color, intensity;
        int px, py;
        uint32_t want;
    } cases[] = {
        {"centre saturates", 0, 0, 0, 0, 64, 0, 0, 0, 63, 0, 0, pack(63)},
        {"half way", 0, 0, 0, 0, 64, 0, 0, 0, 63, 32, 0, pack(32)},
        {"at r2 nothing", 0, 0, 0, 0, 64, 0, 0, 0, 63, 64, 0, pack(0)},
        {"max plus half min", 0, 0, 0, 0, 64, 0, 0, 0, 63, 20, -10, pack(39)},
        {"compressed along x", 0, 0, 0, 0, 64, 1, 0, 0, 63, 16, 0, pack(32)},
        {"upper half lights its centre row", 1, 0, 0, 0, 64, 0, 0, 0, 63, 5, 0, pack(59)},
        {"upper half not below", 1, 0, 0, 0, 64, 0, 0, 0, 63, 0, 1, pack(0)},
        {"lower half lights its centre row", 2, 0, 0, 0, 64, 0, 0, 0, 63, 5, 0, pack(59)},
        {"right quarter not left", 5, 0, 0, 0, 64, 0, 0, 0, 63, -1, -1, pack(0)},
        {"dimmed", 0, 0, 0, 0, 64, 0, 0, 0, 30, 0, 0, pack(30)},
        {"red at the centre", 0, 0, 0, 0, 64, 0, 0, 1, 63, 0, 0, pack(63, 63, 0, 0)},
        {"orange half way", 0, 0, 0, 0, 64, 0, 0, 8, 63, 32, 0, pack(32, 32, 12, 0)},
        {"inner radius", 0, 0, 0, 16, 48, 0, 0, 0, 63, 24, 0, pack(48)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        light_source l(static_cast<int8_t>(c.type), c.x, c.y, c.r1, c.r2, c.xshift, c.yshift, nullptr, c.color,
                       c.intensity);
        light_source *arr[] = {&l};
        EXPECT_EQ(radial_light_value(arr, 1, c.px, c.py), c.want);
    }

    // Lines: the distance to the segment between the ends, else to the
    // nearer end.
    light_source line(10, 0, 0, 0, 64, 100, 0, nullptr);
    light_source *arr[] = {&line};
    // Over the middle of the line the distance is the 10 across it, leaving 54. Beyond the far end
    // (110, 5) is 10 + 2 = 12 away, leaving 52.
    EXPECT_EQ(radial_light_value(arr, 1, 50, 10), pack(54));
    EXPECT_EQ(radial_light_value(arr, 1, -10, 0), pack(54));
    EXPECT_EQ(radial_light_value(arr, 1, 110, 5), pack(52));
    // A line whose ends coincide has no direction, and must light exactly as a round light of the
    // same radius.
    light_source dot(10, 10, 10, 0, 64, 10, 10, nullptr);
    light_source point(0, 10, 10, 0, 64, 0, 0, nullptr);
    light_source *d[] = {&dot}, *p[] = {&point};
    for (auto [x, y] : {std::pair{30, 20}, {10, 10}, {-5, 40}, {73, 10}})
        EXPECT_EQ(radial_light_value(d, 1, x, y), radial_light_value(p, 1, x, y)) << x << "," << y;

    // The ambient base and several lights add up before the clamp.
    min_light_level = 10;
    light_source a(0, 0, 0, 0, 64, 0, 0, nullptr, 6), b(0, 40, 0, 0, 64, 0, 0, nullptr, 5);
    light_source *two[] = {&a, &b};
    // Each light is 20 away and gives 44. White is 10 + 88, clamped to 63, while blue from one
    // light and green from the other stay at 44 without the ambient 10.
    EXPECT_EQ(radial_light_value(two, 2, 20, 0), pack(63, 0, 44, 44));
    EXPECT_EQ(radial_light_value(two, 2, 1000, 0), pack(10));
    EXPECT_EQ(radial_light_value(two, 0, 0, 0), pack(10));
}

TEST_F(LightPass, NearestTint) {
    // Only the proportion counts, so (10, 0, 0) finds the same tint as (63, 0, 0). Between the
    // greens 0 of tint 1 and 24 of tint 8, 12 is equally far from both and tint 1 wins.
    struct Case {
        int r, g, b, want;
    } cases[] = {
        {0, 0, 0, 0},  {63, 0, 0, 1},  {10, 0, 0, 1}, {63, 63, 0, 2}, {5, 0, 5, 3},  {1, 1, 1, 4},
        {0, 9, 0, 5},  {0, 0, 2, 6},   {0, 20, 20, 7}, {63, 24, 0, 8}, {63, 12, 0, 1}, // a tie goes to the lower
        {63, 40, 0, 8}, {63, 44, 0, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tint_from_channels(c.r, c.g, c.b), c.want) << c.r << " " << c.g << " " << c.b;
}

TEST_F(LightPass, MatchesThePlainRules) {
    // Each setup is a function and not a list of lights, because the lights are deleted and made
    // afresh for each combination of detail, view and ambient.
    struct Setup {
        const char *what;
        void (*make)();
    } setups[] = {
        {"one white light", [] { add_light_source(0, 20, 12, 4, 60, 0, 0); }},
        {"coloured and dimmed lights",
         [] {
             add_light_source(0, -10, 5, 0, 40, 0, 0, 1);
             light_source *l = add_light_source(3, 30, 20, 2, 35, 1, 0, 7);
             l->intensity = 40;
             l->calc_range();
             add_line_light_source(-30, 40, 50, -20, 3, 25, 8);
         }},
        {"rectangles over radial lights",
         [] {
             add_light_source(0, 10, 10, 0, 80, 0, 0, 2);
             add_light_source(9, 0, 0, 50, 51, 12, 6, 6);     // later in the list
             add_light_source(9, -5, 4, 10, 11, 10, 10, 0);   // first: wins where they overlap
             light_source *dim = add_light_source(9, 25, 15, 63, 64, 8, 3, 3);
             dim->intensity = 20;
         }},
        {"light only outside the area", [] { add_light_source(0, 500, 500, 0, 30, 0, 0); }},
        {"faint colour", [] { add_light_source(0, 10, 10, 0, 70, 0, 0, 4); }},
    };
    // The clip is 46 pixels wide, which is no multiple of 4, 8 or 16, so cells are cut at the
    // edges at each detail.
    const int W = 53, H = 31;
    for (const Setup &s : setups) {
        for (int detail : {0, 1, 2}) {
            // A view at negative coordinates, one on the grid and one off it cover the ways in
            // which the first cell can start.
            for (auto [wx, wy] : {std::pair{-37, -5}, {0, 0}, {13, 7}}) {
                for (int ambient : {0, 20}) {
                    SCOPED_TRACE(testing::Message() << s.what << " detail " << detail << " at " << wx << ","
                                                    << wy << " ambient " << ambient);
                    delete_all_lights();
                    s.make();
                    light_detail = detail;
                    image im({W, H}, nullptr, 1);
                    paint(im);
                    // The second corner is exclusive, and ref_pass takes the same numbers in the
                    // same sense.
                    im.SetClip({3, 2}, {W - 4, H - 1});
                    std::vector<uint8_t> before = pixels(im);
                    std::vector<uint8_t> want =
                        ref_pass(before, W, 3, 2, W - 4, H - 1, wx, wy, table, ambient);
                    light_screen(&im, wx, wy, table.data(), static_cast<uint16_t>(ambient));
                    EXPECT_EQ(pixels(im), want);
                    EXPECT_EQ(min_light_level, ambient);
                }
            }
        }
    }
}

TEST_F(LightPass, RectangleTakesItsOwnLevel) {
    add_light_source(0, 5, 5, 0, 100, 0, 0);
    // Shifts of 3 with inclusive edges cover 4 by 4 pixels, 2 to 5. Level 50 applies there
    // unchanged, neither raised by the round light on the same spot nor by the ambient 10.
    add_light_source(9, 2, 2, 50, 51, 3, 3);
    image im({10, 10}, nullptr, 0);
    paint(im);
    std::vector<uint8_t> before = pixels(im);
    light_screen(&im, 0, 0, table.data(), 10);
    for (int y = 2; y <= 5; y++)
        for (int x = 2; x <= 5; x++) EXPECT_EQ(im.scan_line(y)[x], table[50 * 256 + before[y * 10 + x]]) << x << "," << y;
}

TEST_F(LightPass, WhenThePixelsStayAsDrawn) {
    add_light_source(0, 5, 5, 0, 100, 0, 0, 3);
    // What counts is ambient plus ramp: 50 + 13 reaches 63 and leaves the picture alone, 70 - 20
    // lights it at 50, and 10 - 40 lights it at 0. The ambient is unsigned, so -1 arrives as 65535
    // and is very bright. A detail outside 0 to 2 switches the lighting off, yet min_light_level
    // is still set.
    struct Case {
        const char *what;
        int detail, ramp;
        uint16_t ambient;
        bool lit;
        int min_level;
    } cases[] = {
        {"full brightness", 1, 0, 63, false, 63},
        {"brighter than full", 1, 0, 200, false, 63},
        {"ramp reaches full", 1, 13, 50, false, 63},
        {"ramp dims it", 1, -20, 70, true, 50},
        {"negative ambient arrives as 65535", 1, 0, 65535, false, 63},
        {"detail 3", 3, 0, 20, false, 20},
        {"detail 7", 7, 0, 20, false, 20},
        {"detail -1", -1, 0, 20, false, 20},
        {"below zero", 1, -40, 10, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        light_detail = c.detail;
        ambient_ramp = static_cast<int16_t>(c.ramp);
        image im({12, 9}, nullptr, 0);
        paint(im);
        std::vector<uint8_t> before = pixels(im);
        light_screen(&im, 4, 4, table.data(), c.ambient);
        EXPECT_EQ(pixels(im) != before, c.lit);
        EXPECT_EQ(min_light_level, c.min_level);
        if (c.lit) {
            EXPECT_EQ(pixels(im), ref_pass(before, 12, 0, 0, 12, 9, 4, 4, table, c.ambient));
        }
    }
}

TEST_F(LightPass, NoLightInRangeIsUniform) {
    add_light_source(0, 1000, 1000, 0, 10, 0, 0);
    image im({16, 8}, nullptr, 0);
    paint(im);
    std::vector<uint8_t> before = pixels(im);
    light_screen(&im, -8, 0, table.data(), 17);
    // The light's box starts far to the right of the view, so each pixel takes row 17 of the table
    // directly, without samples or tints.
    for (size_t i = 0; i < before.size(); i++) EXPECT_EQ(pixels(im)[i], table[17 * 256 + before[i]]);

    // An empty clip touches nothing and takes no level.
    image empty({16, 8}, nullptr, 1);
    paint(empty);
    // Both corners have x 16, so the clip has no width. The pass has to leave before it stores the
    // ambient, which is why the level stays 5.
    empty.SetClip({16, 0}, {16, 8});
    std::vector<uint8_t> drawn = pixels(empty);
    min_light_level = 5;
    light_screen(&empty, 0, 0, table.data(), 17);
    EXPECT_EQ(pixels(empty), drawn);
    EXPECT_EQ(min_light_level, 5);
}

TEST_F(LightPass, ExtremeFieldsLightAsTheirValuesBroughtIntoRange) {
    // Fields set by scripts without calc_range (a colour past the tints, an
    // intensity below 0 or above 63), shapes out of range and coordinates
    // at the ends of the range: the pass uses the colour and intensity
    // clamped into range, and the rest as given.
    auto lights = [](bool clamped) {
        delete_all_lights();
        light_source *l = add_light_source(0, 8, 8, 0, 40, 0, 0, 2);
        // The fields are written after creation because add_light_source would clamp the colour
        // itself.
        l->color = clamped ? 8 : 40;
        l->intensity = clamped ? 0 : -7;
        // The level of this rectangle multiplies a value near 2000000000 by the intensity, which
        // does not fit in 32 bits.
        add_light_source(9, 0, 0, 2000000000, 2000000001, 100, 100, 1)->intensity = clamped ? 63 : 500;
        add_light_source(20, 4, 4, 0, 30, 0, 0);
        add_line_light_source(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, INT32_MAX, 3);
        add_light_source(0, 6, 6, 0, INT32_MAX, 0, 0, 5);
    };
    auto lit = [this](int32_t wx, int32_t wy) {
        image im({24, 12}, nullptr, 0);
        paint(im);
        light_screen(&im, wx, wy, table.data(), 5);
        return pixels(im);
    };
    image painted({24, 12}, nullptr, 0);
    paint(painted);

    // One radial light at a time: the plain computation with the clamped
    // value gives the picture of the raw one.
    struct Field {
        const char *what;
        int32_t color, intensity, used_color, used_intensity;
    } fields[] = {
        {"intensity above 63", 0, 500, 0, 63},
        {"intensity below 0", 0, -7, 0, 0},
        {"colour past the tints", 40, 63, 8, 63},
        {"negative colour", -3, 40, 0, 40},
    };
    // One light at a time is needed here: in the view at (0, 0) the rectangle above covers the
    // whole picture and would hide the radial lights.
    for (const Field &f : fields) {
        delete_all_lights();
        light_source *l = add_light_source(0, 8, 8, 0, 40, 0, 0);
        l->color = f.color;
        l->intensity = f.intensity;
        const std::vector<uint8_t> raw = lit(0, 0);
        // ref_pass uses the colour as a table index and does not clamp it, so the light has to
        // carry the value in range before the plain computation runs.
        l->color = f.used_color;
        l->intensity = f.used_intensity;
        EXPECT_EQ(raw, ref_pass(pixels(painted), 24, 0, 0, 24, 12, 0, 0, table, 5)) << f.what;
    }

    // Two of these views run past the end of the 32-bit range. ref_pass adds the view size to its
    // corner in plain int, so here one pass is compared with another instead.
    for (auto [wx, wy] : {std::pair{0, 0}, {INT32_MAX - 10, INT32_MIN}, {INT32_MIN, INT32_MAX - 5}}) {
        SCOPED_TRACE(testing::Message() << "view at " << wx << "," << wy);
        lights(false);
        const std::vector<uint8_t> raw = lit(wx, wy);
        lights(true);
        EXPECT_EQ(raw, lit(wx, wy));
        EXPECT_NE(raw, pixels(painted)) << "the lights reach the view";
    }
}

TEST_F(LightPass, DoubledOutputIsTheLitImageScaledUp) {
    add_light_source(0, 10, 6, 0, 30, 0, 0, 8);
    add_light_source(9, 14, 2, 40, 41, 3, 3);
    // The pairs cover a lit picture and both ways of staying unlit, full brightness and a detail
    // out of range. In those the doubled output must still receive the pixels as drawn.
    for (auto [ambient, detail] : {std::pair{12, 0}, {63, 1}, {20, 9}}) {
        SCOPED_TRACE(testing::Message() << "ambient " << ambient << " detail " << detail);
        light_detail = detail;
        image src({20, 10}, nullptr, 1);
        paint(src);
        src.SetClip({2, 1}, {18, 9});
        std::vector<uint8_t> before = pixels(src);
        image lit({20, 10}, nullptr, 1);
        paint(lit);
        lit.SetClip({2, 1}, {18, 9});
        light_screen(&lit, -3, 9, table.data(), static_cast<uint16_t>(ambient));

        // The whole source doubled at row 3 would need 23 rows, one more than there are. The clip
        // ends at row 9 and so needs only 21: it is the clip that has to fit.
        image out({45, 22}, nullptr, 0);
        out.clear(250);
        double_light_screen(&src, -3, 9, table.data(), static_cast<uint16_t>(ambient), &out, 5, 3);
        EXPECT_EQ(pixels(src), before) << "the source stays as drawn";
        for (int y = 0; y < 22; y++) {
            for (int x = 0; x < 45; x++) {
                // Source pixel (sx, sy) fills the 2 by 2 block at (5 + 2 * sx, 3 + 2 * sy). The
                // offset belongs to the source's corner and not to the clip's, so the first lit
                // column is 9.
                int sx = (x - 5) / 2, sy = (y - 3) / 2;
                bool inside = x >= 5 && y >= 3 && sx >= 2 && sx < 18 && sy >= 1 && sy < 9;
                uint8_t want = inside ? lit.scan_line(sy)[sx] : 250;
                ASSERT_EQ(out.scan_line(y)[x], want) << x << "," << y;
            }
        }
    }

    // An output that cannot hold the doubled clip is left alone.
    image src({20, 10}, nullptr, 0);
    paint(src);
    // The doubled source takes 40 by 20. The outputs are one column short, one row short, placed
    // one pixel too far left, and wide enough at offset 1 but a row short at offset 2. No part of
    // the picture may be written in any of them.
    for (auto [w, h, ox, oy] : {std::tuple{39, 20, 0, 0}, {40, 19, 0, 0}, {40, 20, -1, 0}, {41, 21, 1, 2}}) {
        image out({w, h}, nullptr, 0);
        out.clear(9);
        double_light_screen(&src, 0, 0, table.data(), 10, &out, ox, oy);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) ASSERT_EQ(out.scan_line(y)[x], 9) << w << "x" << h << " at " << ox << "," << oy;
    }
}
