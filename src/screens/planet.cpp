// The planet ending: a planet turning under the stars, hit, left behind by
// the ship, exploding into a dead planet, and the end text over it.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gui/window.h"
#include "media/filter.h"
#include "media/image.h"
#include "media/lockstep_random.h"
#include "media/palette.h"
#include "media/specs.h"
#include "platform/event.h"
#include "platform/setup.h"
#include "platform/video.h"
#include "screens/end_screens.h"
#include "screens/modal.h"
#include "screens/presentation.h"
#include "screens/story.h"
#include "shell/effects.h"
#include "shell/game.h"
#include "world/cache.h"
#include "world/game_palette.h"
#include "world/level.h"
#include "world/light.h"

namespace ferox {

namespace {

constexpr const char *kPlanetArt = "art/fore/origend.spe";
constexpr const char *kExplosionArt = "art/exp1.spe";
constexpr uint64_t kFrameMs = 100;
constexpr uint64_t kTextStepMs = 180;
constexpr int kStars = 800;
constexpr int kTurnFrames = 80;      // the planet alone, hit, and the ship
constexpr int kExplodeFrames = 200;  // the planet blends into the dead one
constexpr int kExplosionLife = 7;

// Finds the integer square root one binary digit at a time, without floating point, so the result
// is an exact floor. For 10, bit starts at 4: r becomes 4 with 6 left, then bit 1 fits (6 >= 5)
// and r ends as 3. For 0, bit shifts down to 0 and the result is 0.
uint64_t isqrt(uint64_t v) {
    uint64_t r = 0, bit = uint64_t{1} << 62;
    while (bit > v) bit >>= 2;
    while (bit) {
        if (v >= r + bit) {
            v -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    return r;
}

}  // namespace

// Maps pixel p of a planet row l pixels long to a column of a map width columns wide. One row
// shows half the map, and columns are skipped faster near both ends, which makes the disc look
// round. With l = 100 and width = 320, p = 0, 1, 50 and 99 give columns 0, 11, 80 and 149.
int planet_column(int p, int l, int width) {
    if (l <= 0 || width <= 0 || p < 0) return 0;
    const uint64_t w2 = static_cast<uint64_t>(width) * static_cast<uint64_t>(width), den = 8 * static_cast<uint64_t>(l);
    // floor(sqrt(p / 2l) * w / 2) == floor(sqrt(floor(p w^2 / 8l))).
    if (2 * static_cast<int64_t>(p) <= l) return static_cast<int>(isqrt(static_cast<uint64_t>(p) * w2 / den));
    // The right half mirrors the left, measured back from width / 2. A p beyond l counts as l, so
    // the unsigned subtraction cannot wrap.
    const uint64_t rest = static_cast<uint64_t>(std::max(l - p, 0));
    return width / 2 - static_cast<int>(isqrt(rest * w2 / den));
}

// Turns each mask row into its start, its column map and its brightness values, so that scan_map
// needs no square roots per frame. Only the first run of non-zero pixels counts. A row 0 0 5 9 5 0
// with width 320 gives x = 2, light 5 9 5 and remap 0 65 95. A blank row gives empty vectors, and
// a null mask gives no lines.
std::vector<mask_line> make_mask_lines(const image *mask, int width) {
    std::vector<mask_line> lines;
    if (!mask) return lines;
    const vx::Vec2<int> size = mask->Size();
    lines.resize(static_cast<size_t>(std::max(size.y, 0)));
    for (int y = 0; y < size.y; y++) {
        const unsigned char *row = mask->scan_line(y);
        mask_line &m = lines[static_cast<size_t>(y)];
        int x = 0;
        while (x < size.x && row[x] == 0) x++;
        int end = x;
        while (end < size.x && row[end] != 0) end++;
        const int l = end - x;
        m.x = x;
        m.remap.resize(static_cast<size_t>(l));
        m.light.assign(row + x, row + end);
        for (int p = 0; p < l; p++) m.remap[static_cast<size_t>(p)] = static_cast<uint16_t>(planet_column(p, l, width));
    }
    return lines;
}

// Draws the planet at (x, y), one pixel per mask entry: it picks the map column, mixes the living
// and dead colours, then applies the light. rgb must hold 256 triples. random_at is advanced in
// the caller's variable, so the flicker differs from frame to frame.
void scan_map(image *screen, int x, int y, image *planet, image *dead_planet, int blend, const int *rgb,
              const std::vector<mask_line> &lines, int rotation, uint16_t &random_at) {
    if (!screen || !planet || !dead_planet || !rgb) return;
    const int w = planet->Size().x, dead_w = dead_planet->Size().x;
    if (w <= 0 || dead_w <= 0) return;
    // Rows the pictures do not have are left out.
    const int rows = std::min({static_cast<int>(lines.size()), planet->Size().y, dead_planet->Size().y});
    blend = std::clamp(blend, 0, 256);
    // The second modulo brings a negative rotation into range: with w = 320, -3 becomes 317.
    rotation = ((rotation % w) + w) % w;
    int cx1, cy1, cx2, cy2;
    screen->GetClip(cx1, cy1, cx2, cy2);
    // The box starts inside out, so it stays invalid, and nothing is marked dirty, when every
    // pixel is clipped away.
    int dx1 = cx2, dy1 = cy2, dx2 = cx1, dy2 = cy1;

    for (int i = 0; i < rows; i++) {
        const long sy = static_cast<long>(y) + i;
        if (sy < cy1 || sy >= cy2) continue;
        const mask_line &m = lines[static_cast<size_t>(i)];
        const unsigned char *alive = planet->scan_line(i), *dead = dead_planet->scan_line(i);
        unsigned char *out = screen->scan_line(static_cast<int>(sy));
        for (size_t p = 0; p < m.remap.size(); p++) {
            const long sx = static_cast<long>(x) + m.x + static_cast<long>(p);
            if (sx < cx1 || sx >= cx2) continue;
            const int col = (rotation + m.remap[p]) % w;
            const int c1 = alive[col], c2 = dead[col % dead_w];
            // The blend runs from 0 (living colour only) to 256 (dead colour only), so the shift
            // by 8 gives back a full component at both ends.
            const int r = (rgb[c1 * 3] * (256 - blend) + rgb[c2 * 3] * blend) >> 8;
            const int g = (rgb[c1 * 3 + 1] * (256 - blend) + rgb[c2 * 3 + 1] * blend) >> 8;
            const int b = (rgb[c1 * 3 + 2] * (256 - blend) + rgb[c2 * 3 + 2] * blend) >> 8;
            // The mixed colour has to go back to a palette index. Without a colour table nothing
            // can be mixed, so the picture switches over at the halfway point instead.
            int c = color_table ? color_table->LookupColour(r, g, b) : (blend < 128 ? c1 : c2);
            if (white_light) {
                const int flicker = rtable[random_at & (RAND_TABLE_SIZE - 1)] & 3;
                random_at = static_cast<uint16_t>(random_at + 1);
                // The light level is half the mask value plus 28 and a flicker of 0 to 3, capped
                // at 63, the last row used in the 256-wide light table. A mask value of 40 gives
                // 48 to 51, and values from 70 up always give 63.
                const int level = std::min(flicker + m.light[p] / 2 + 28, 63);
                c = white_light[level * 256 + c];
            }
            out[sx] = static_cast<unsigned char>(c);
            dx1 = std::min(dx1, static_cast<int>(sx));
            dx2 = std::max(dx2, static_cast<int>(sx));
            dy1 = std::min(dy1, static_cast<int>(sy));
            dy2 = std::max(dy2, static_cast<int>(sy));
        }
    }
    // The box holds the last pixel drawn, while AddDirty takes an exclusive end, hence the + 1.
    if (dx1 <= dx2 && dy1 <= dy2) screen->AddDirty({dx1, dy1}, {dx2 + 1, dy2 + 1});
}

namespace {

struct star {
    int x, y, colour;
};

struct explosion {
    int x, y, age;
};

// Everything the ending draws, and its own position in the random table.
struct planet_scene {
    image *planet = nullptr, *dead = nullptr, *mask = nullptr, *ship = nullptr;
    std::vector<image *> fire, white;
    std::vector<mask_line> lines;
    std::vector<star> stars;
    std::vector<explosion> explosions;
    int rgb[768] = {};
    int px = 0, py = 0;
    int rotation = 0;
    uint16_t random_at = 0;

    // Takes the next random number. The index mask keeps the read inside the table while the
    // position itself runs on and wraps at 16 bits. scan_map advances the same position.
    uint16_t draw() {
        const uint16_t v = rtable[random_at & (RAND_TABLE_SIZE - 1)];
        random_at = static_cast<uint16_t>(random_at + 1);
        return v;
    }

    // Rebuilds the whole picture from nothing: stars first, so that the planet covers those behind
    // it. Ship, explosions and text must be drawn after this call, or the clear would wipe them.
    // Stars may lie off the picture when it is smaller than 320 x 200, hence the bounds test.
    void draw_frame(image *texture, int blend) {
        main_screen->clear();
        for (const star &s : stars) {
            if (s.x >= 0 && s.y >= 0 && s.x < xres && s.y < yres) main_screen->PutPixel({s.x, s.y}, static_cast<unsigned char>(s.colour));
        }
        scan_map(main_screen, px, py, texture, dead, blend, rgb, lines, rotation, random_at);
        main_screen->AddDirty({0, 0}, main_screen->Size());
    }
};

image *picture(const char *file, const char *name) { return cache.img(cache.reg(file, name, SPEC_IMAGE, 1)); }

// Runs frames every 100 ms, calling frame(n) for n = 0, 1, ... until it
// returns false; events are read every millisecond.  False when a key or
// a button ended it (or a quit came).
template <typename Frame>
bool run_frames(quit_watch &quit, Frame frame) {
    const uint64_t start = now_ms();
    for (int n = 0;; n++) {
        if (!frame(n)) return true;
        wm->flush_screen();
        // Due times count from the start, not from the previous frame, so one slow frame does not
        // delay the later ones: frame 2 ends at start + 300 ms.
        const uint64_t due = start + static_cast<uint64_t>(n + 1) * kFrameMs;
        while (now_ms() < due) {
            Event ev;
            while (take_event(ev))
                if (quit.saw(ev) || is_key_or_button(ev)) return false;
            if (quit.pending()) return false;
            idle_wait(1);
        }
    }
}

}  // namespace

// Plays four stages in turn. A key during the turning stage also skips the explosion and goes
// straight to the dead planet; there a key brings on the text, and a key during the text ends it.
// A quit skips all that remains. Either way the level is dropped and the game returns to the menu.
void show_end2() {
    if (!wm || !main_screen) {
        if (the_game) the_game->set_level(nullptr);
        if (the_game) the_game->set_state(menu_state);
        return;
    }
    modal_loop_ran();
    quit_watch quit;
    planet_scene sc;
    sc.planet = picture(kPlanetArt, "planet");
    sc.dead = picture(kPlanetArt, "dead_planet");
    sc.mask = picture(kPlanetArt, "mask");
    sc.ship = picture(kPlanetArt, "ship");
    for (int i = 1; i <= 8; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "small_wite%04d.pcx", i);
        sc.white.push_back(picture(kExplosionArt, name));
    }
    for (int i = 1; i <= 7; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "small_fire%04d.pcx", i);
        sc.fire.push_back(picture(kExplosionArt, name));
    }
    sc.lines = make_mask_lines(sc.mask, sc.planet->Size().x);

    fade_out(16);
    blank_cursor();
    main_screen->clear();
    // Presentation draws from the shared table but leaves the game's
    // position alone.
    sc.random_at = rand_on;
    const int colours[4] = {pal ? pal->find_closest(222, 222, 22) : 0, pal ? pal->find_closest(200, 200, 200) : 0,
                            pal ? pal->find_closest(100, 100, 100) : 0, pal ? pal->find_closest(64, 64, 64) : 0};
    const int cx = xres / 2, cy = yres / 2;
    for (int i = 0; i < kStars; i++) {
        // Each star takes three numbers in a fixed order (column, row, colour) within a 320 x 200
        // box centred on the picture.
        const int sx = sc.draw() % 320, sy = sc.draw() % 200, c = colours[sc.draw() % 4];
        sc.stars.push_back({cx - 160 + sx, cy - 100 + sy, c});
    }
    for (int i = 0; i < 256 && pal; i++) {
        sc.rgb[i * 3] = pal->red(i);
        sc.rgb[i * 3 + 1] = pal->green(i);
        sc.rgb[i * 3 + 2] = pal->blue(i);
    }
    sc.px = cx - sc.mask->Size().x / 2;
    sc.py = cy - sc.mask->Size().y / 2;
    const int width = std::max(sc.planet->Size().x, 1);

    // The planet turns, is hit, and the ship flies past.
    bool go_on = run_frames(quit, [&](int f) {
        if (f >= kTurnFrames) return false;
        if (f >= 30 && f <= 37) {
            // The fire is painted on a copy, because the planet's own picture is used again in
            // later frames. It lies on the map, not on the screen, so it turns and is lit with the
            // surface. The seventh fire picture serves frames 36 and 37.
            std::unique_ptr<image> hit(sc.planet->copy());
            hit->PutImage(sc.fire[static_cast<size_t>(std::min(f - 30, 6))], {100, 50}, 1);
            sc.draw_frame(hit.get(), 0);
        } else {
            sc.draw_frame(sc.planet, 0);
        }
        if (f >= 39) {
            // The ship grows from 3/16 of its size at frame 39 to 43/16 at frame 79, while its
            // centre moves from cx + 100 to cx - 100. A small picture can round down to nothing,
            // which the size test below catches.
            const vx::Vec2<int> size = sc.ship->Size() * (f - 36) / 16;
            const int sx = cx + 100 - 5 * (f - 39) - size.x / 2, sy = cy - 30 - size.y / 2;
            if (size.x > 0 && size.y > 0) scale_put_trans(sc.ship, main_screen, sx, sy, size.x, size.y);
        }
        if (f == 77) play_symbol_sound("SHIP_ZIP_SND", sfx_volume);
        sc.rotation = (sc.rotation + 2) % width;
        return true;
    });

    // It explodes into the dead planet.
    if (go_on)
        go_on = run_frames(quit, [&](int f) {
            if (f >= kExplodeFrames) return false;
            // Frame 100 blends by 128 and the last frame, 199, by 254; the next stage then draws
            // with the full 256.
            sc.draw_frame(sc.planet, f * 256 / kExplodeFrames);
            // Every second frame starts one explosion at a random pixel of a random mask row, so
            // it lies on the planet. A blank row starts none.
            if (f % 2 == 0 && !sc.lines.empty()) {
                const int row = sc.draw() % static_cast<int>(sc.lines.size());
                const mask_line &m = sc.lines[static_cast<size_t>(row)];
                if (!m.remap.empty()) {
                    const int p = sc.draw() % static_cast<int>(m.remap.size());
                    sc.explosions.push_back({sc.px + m.x + p, sc.py + row, 0});
                    play_symbol_sound("P_EXPLODE_SND", sfx_volume);
                }
            }
            for (explosion &e : sc.explosions) {
                image *im = sc.white[static_cast<size_t>(std::min(e.age, 7))];
                // An explosion rises 3 pixels a frame and is drawn at ages 0 to 6, beginning in
                // the frame that created it. With one started every second frame, at most four
                // show at once.
                main_screen->PutImage(im, {e.x - im->Size().x / 2, e.y - 3 * e.age - im->Size().y / 2}, 1);
                e.age++;
            }
            std::erase_if(sc.explosions, [](const explosion &e) { return e.age >= kExplosionLife; });
            sc.rotation = (sc.rotation + 2) % width;
            return true;
        });
    sc.explosions.clear();

    // The dead planet turns on its own.
    if (!quit.pending())
        run_frames(quit, [&](int f) {
            sc.draw_frame(sc.planet, 256);
            // Ten frames of 100 ms make this once a second.
            if (f % 10 == 0) play_symbol_sound("SPACE_SND", 0.5f * sfx_volume);
            sc.rotation = (sc.rotation + 2) % width;
            return true;
        });

    // The end text over it, then a key.
    if (!quit.pending()) {
        const std::string text = font_text("original_plot_end");
        const grey_ramp ramp(pal);
        KTFont *font = the_game && the_game->window_font() ? the_game->window_font() : wm->font();
        const uint64_t start = now_ms();
        const int ccx = (xres + 1) / 2, ccy = (yres + 1) / 2;
        bool scrolling = true;
        run_frames(quit, [&](int) {
            sc.draw_frame(sc.planet, 256);
            // The text position follows the clock, not the frame count, so slow drawing does not
            // slow the scroll. It falls from 205 by one every 180 ms and passes -115 after 321
            // steps, about 58 seconds; from then on the planet turns alone until a key or a quit.
            const int n = 205 - static_cast<int>((now_ms() - start) / kTextStepMs);
            if (n < -115) scrolling = false;
            if (scrolling)
                text_draw(main_screen, n, ccx - 150, ccy - 100, ccx + 149, ccy + 99, text.c_str(), font, ramp.entry,
                          wm->bright_color());
            sc.rotation = (sc.rotation + 2) % width;
            return true;
        });
    }

    if (the_game) the_game->set_level(nullptr);
    if (!quit.pending()) fade_out(16);
    main_screen->clear();
    normal_cursor();
    if (the_game) the_game->set_state(menu_state);
}

}  // namespace ferox
