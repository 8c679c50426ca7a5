/*
 * Keeps small grids of foreground tiles, each shown as scaled cells in its own window, from which
 * the user picks, replaces, stamps and flood-fills tiles. A grid is built from Lisp arguments or
 * plain values, and saving writes it back as a Lisp call with its values in the order the Lisp
 * constructor reads them. The grid outlives its window: closing records the position, and a change
 * of size or zoom closes and reopens it. The palettes share the current tile cur_fg, so each one
 * remembers which tile it last framed and redraws when that is out of date.
 */
#include "editor/palettes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bindings/language.h"
#include "editor/editor.h"
#include "editor/tool_windows.h"
#include "gui/window.h"
#include "interpreter/lisp.h"
#include "media/image.h"
#include "media/keys.h"
#include "media/timage.h"
#include "platform/event.h"
#include "shell/game.h"
#include "world/cache.h"
#include "world/items.h"
#include "world/level.h"
#include "world/tiles.h"

namespace ferox {

namespace {

int clamp_side(long v) { return static_cast<int>(std::clamp<long>(v, 1, kMaxPaletteSide)); }

// The largest zoom that still leaves cells of at least one pixel.
int max_zoom() { return std::max(1, std::min(f_wid, f_hi)); }

// A tile number a palette may hold: one that names a foreground tile.
uint16_t valid_tile(long n) {
    // The range test comes first, so the narrowing casts below cannot change the number. Whatever
    // fails becomes 0, the same value an empty cell holds.
    if (n <= 0 || n >= nforetiles || foretile_id(static_cast<int>(n)) < 0) return 0;
    return static_cast<uint16_t>(n);
}

// Takes the next argument and moves the caller's list on, so the order of calls is the order of
// the arguments. Once the list has run out it keeps returning the default.
long number_arg(LObject *&args, long def) {
    if (!args) return def;
    LObject *v = lcar(args);
    args = lcdr(args);
    return lnumber_value(v);
}

// Draws foreground tile `number` at full size into `scratch` (cleared
// first); the first tile stands in for a number that names none.
void draw_tile(image &scratch, int number) {
    // One scratch image serves all cells of a draw, so without clearing, a tile that cannot be
    // drawn would show the one before it.
    scratch.clear(0);
    int id = foretile_id(number);
    if (id < 0) id = foretile_id(0);
    if (id < 0) return;
    foretile *t = cache.foret(id);
    if (t && t->sprite) t->sprite->PutImage(&scratch, {0, 0});
}

}  // namespace

// Reads name, width, height, x, y, zoom and then the tiles row by row. Missing numbers take their
// defaults, and missing tiles stay 0.
pal_win::pal_win(LObject *args) {
    LObject *name_arg = lcar(args);
    if (!name_arg || name_arg->tag != LType::String) lbreak("add_palette: the name must be a string\n");
    name = static_cast<LString *>(name_arg)->Text();
    args = lcdr(args);
    w = clamp_side(number_arg(args, 1));
    h = clamp_side(number_arg(args, 1));
    pos.x = static_cast<int>(number_arg(args, 0));
    pos.y = static_cast<int>(number_arg(args, 0));
    set_zoom(static_cast<int>(number_arg(args, 1)));
    // Sized from the clamped sides, so w * h and tiles.size() agree, which the indexing in draw
    // and cell_at relies on.
    tiles.assign(static_cast<size_t>(w * h), 0);
    for (size_t i = 0; args; i++) {
        if (i >= tiles.size()) lbreak("to many parameters to add_palette ");
        tiles[i] = valid_tile(number_arg(args, 0));
    }
    open_window();
}

pal_win::pal_win(const std::string &name_, int width, int height, vx::Vec2<int> at, int z,
                 const std::vector<uint16_t> &cells)
    : w(clamp_side(width)), h(clamp_side(height)), pos(at), name(name_) {
    set_zoom(z);
    tiles.assign(static_cast<size_t>(w * h), 0);
    // Surplus cells are ignored here, whereas the Lisp constructor breaks on them.
    for (size_t i = 0; i < tiles.size() && i < cells.size(); i++) tiles[i] = valid_tile(cells[i]);
    open_window();
}

pal_win::~pal_win() {
    if (me && wm) wm->close_window(me);
    me = nullptr;
}

// Zoom is a divisor: with tiles 30 pixels wide, zoom 2 gives cells of 15 and zoom 3 cells of 10. A
// larger zoom therefore means a smaller window.
void pal_win::set_zoom(int z) { zoom = std::clamp(z, 1, max_zoom()); }

int pal_win::cell_w() const { return std::max(1, f_wid / zoom); }
int pal_win::cell_h() const { return std::max(1, f_hi / zoom); }

// The user may have moved an open window, so its own position counts; pos is current only while
// the window is closed.
vx::Vec2<int> pal_win::position() const { return me ? me->m_pos : pos; }

void pal_win::open_window() {
    if (!wm) return;
    // Closing first stores where the old window stood, so the new one opens in the same place.
    if (me) close_window();
    me = wm->CreateWindow(pos, {w * cell_w(), h * cell_h()}, nullptr, name.c_str());
    draw();
}

void pal_win::close_window() {
    if (!me) return;
    // Must be read before the window is closed, since me is not usable afterwards.
    pos = me->m_pos;
    if (wm) wm->close_window(me);
    me = nullptr;
}

void pal_win::reopen() {
    close_window();
    open_window();
}

void pal_win::draw() {
    // Set even when there is no window to draw on, so that handle_event does not take the same
    // change of cur_fg for a new one.
    last_selected = cur_fg;
    if (!me || !me->m_surf) return;
    image *screen = me->m_surf;
    const int cw = cell_w(), ch = cell_h();
    const int x0 = me->m_deco.x, y0 = me->m_deco.y;
    screen->Bar({x0, y0}, {x0 + w * cw - 1, y0 + h * ch - 1}, 0);
    image scratch({std::max(1, f_wid), std::max(1, f_hi)});
    const int bright = wm ? wm->bright_color() : 0;
    for (int i = 0; i < w * h; i++) {
        const int x = x0 + (i % w) * cw, y = y0 + (i / w) * ch;
        draw_tile(scratch, tiles[static_cast<size_t>(i)]);
        scale_put(&scratch, screen, x, y, cw, ch);
        // Compares tile numbers, not cells, so a tile that occurs several times is framed in each
        // place.
        if (tiles[static_cast<size_t>(i)] == cur_fg)
            screen->Rectangle({x, y}, {x + cw - 1, y + ch - 1}, static_cast<unsigned char>(bright));
    }
    screen->AddDirty({x0, y0}, {x0 + w * cw, y0 + h * ch});
}

bool pal_win::resize(int dw, int dh) {
    const long nw = static_cast<long>(w) + dw, nh = static_cast<long>(h) + dh;
    // A refused size leaves the grid and the window untouched.
    if (nw < 1 || nh < 1 || nw > kMaxPaletteSide || nh > kMaxPaletteSide) return false;
    std::vector<uint16_t> next(static_cast<size_t>(nw * nh), 0);
    for (long r = 0; r < nh; r++)
        for (long c = 0; c < nw; c++) {
            const long old = c + r * w;
            if (old < static_cast<long>(tiles.size())) next[static_cast<size_t>(c + r * nw)] = tiles[static_cast<size_t>(old)];
        }
    tiles = std::move(next);
    w = static_cast<int>(nw);
    h = static_cast<int>(nh);
    last_selected = -1;
    reopen();
    return true;
}

void pal_win::save(std::string &out) const {
    // Saves the live position of an open window, or the remembered one of a closed window.
    const vx::Vec2<int> at = position();
    char buf[96];
    out += "(add_palette ";
    out += lisp_string_literal(name);
    std::snprintf(buf, sizeof buf, " %d %d %d %d %d ", w, h, at.x, at.y, zoom);
    out += buf;
    for (uint16_t t : tiles) {
        std::snprintf(buf, sizeof buf, "%d ", t & 0x7fff);
        out += buf;
    }
    out += ")\n";
}

int pal_win::cell_at(vx::Vec2<int> p) const {
    if (!me) return -1;
    const int x = p.x - me->m_pos.x - me->m_deco.x, y = p.y - me->m_pos.y - me->m_deco.y;
    // Tested before dividing, because integer division rounds toward zero: x = -3 with cells 10
    // wide would otherwise give column 0.
    if (x < 0 || y < 0) return -1;
    const int c = x / cell_w(), r = y / cell_h();
    if (c >= w || r >= h) return -1;
    return c + r * w;
}

void pal_win::stamp(level *lev, int x, int y, bool raise) const {
    if (!lev) return;
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++) {
            // Cells that fall outside the level are skipped one by one, so a palette overlapping
            // the edge is stamped in part. The sums are made in long before the range test.
            const long tx = static_cast<long>(x) + c, ty = static_cast<long>(y) + r;
            if (tx < 0 || ty < 0 || tx >= lev->fg_width || ty >= lev->fg_height) continue;
            uint16_t t = tile(c, r);
            // The raise mark is a bit above the tile number; fg_fill masks it off with 0x3fff, so
            // raised and plain copies of a tile match there.
            if (raise) t = static_cast<uint16_t>(t | 0x4000);
            lev->put_fg(static_cast<int>(tx), static_cast<int>(ty), t);
        }
}

void pal_win::handle_event(Event &ev) {
    // Done before the window test, so a palette also updates its frame when the event belongs to
    // another window. It redraws only if it holds the newly chosen tile or the one framed before.
    if (cur_fg != last_selected) {
        const bool holds = std::any_of(tiles.begin(), tiles.end(), [](uint16_t t) {
            return t == cur_fg;
        }) || std::any_of(tiles.begin(), tiles.end(), [this](uint16_t t) { return t == last_selected; });
        if (holds) draw();
        last_selected = cur_fg;
    }
    if (!me || ev.window != me) return;

    // Also shows the help text when locked, so it is called only once the user actually tries to
    // change the palette.
    auto locked = [] {
        if (!palettes_locked) return false;
        if (the_game) the_game->show_help(symbol_str("pal_lock"));
        return true;
    };
    // The level tile under the window's top-left corner.
    auto corner_tile = [this]() -> vx::Vec2<int> {
        // Callers take a negative x as no tile and do nothing.
        if (!the_game) return {-1, -1};
        return the_game->GetFgTile(me->m_pos);
    };

    switch (ev.type) {
    case EVENT_KEY_DOWN:
        switch (ev.key) {
        case 27: close_window(); break;
        case ' ': {
            const vx::Vec2<int> t = corner_tile();
            if (current_level && t.x >= 0) {
                stamp(current_level, t.x, t.y, raise_all);
                if (the_game) the_game->request_redraw();
            }
            break;
        }
        case '+':
            // Plus enlarges the cells by lowering the divisor, down to full size at zoom 1.
            if (zoom >= 2) {
                zoom--;
                reopen();
            }
            break;
        case '-':
            if (zoom < f_hi / 2 && zoom < max_zoom()) {
                zoom++;
                reopen();
            }
            break;
        case 't': {
            const vx::Vec2<int> t = corner_tile();
            // Passing this palette as the pattern makes fg_fill take its tiles from the grid
            // rather than from cur_fg.
            if (t.x >= 0 && fg_fill(current_level, cur_fg, t.x, t.y, this) && the_game) the_game->request_redraw();
            break;
        }
        case JK_UP:
            if (!locked()) resize(0, -1);
            break;
        case JK_DOWN:
            if (!locked()) resize(0, 1);
            break;
        case JK_LEFT:
            if (!locked()) resize(-1, 0);
            break;
        case JK_RIGHT:
            if (!locked()) resize(1, 0);
            break;
        default: break;
        }
        break;
    case EVENT_CLOSE_WINDOW: close_window(); break;
    case EVENT_MOUSE_BUTTON: {
        const int cell = cell_at(ev.mouse_pos);
        if (cell < 0) break;
        if (ev.mouse_buttons & MOUSE_LEFT) {
            cur_fg = tiles[static_cast<size_t>(cell)];
            recenter_fg_window();
            draw();
        } else if (ev.mouse_buttons & MOUSE_RIGHT) {
            if (!locked()) {
                // Goes through valid_tile so that the grid never receives a number that names no
                // foreground tile.
                tiles[static_cast<size_t>(cell)] = valid_tile(cur_fg);
                draw();
            }
        }
        break;
    }
    default: break;
    }
}

std::string lisp_string_literal(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        // Quotes and backslashes get a backslash in front, so a name like a"b is written as "a\"b"
        // and does not end the string early.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string edit_lsp_text(int zoom, const std::vector<pal_win *> &palettes) {
    std::string out = "(set_zoom " + std::to_string(zoom) + ")\n";
    for (const pal_win *p : palettes)
        if (p) p->save(out);
    out += "\n";
    return out;
}

bool fg_fill(level *lev, int tile, int x, int y, const pal_win *pattern) {
    if (!lev || !lev->map_fg || x < 0 || y < 0 || x >= lev->fg_width || y >= lev->fg_height) return false;
    const int W = lev->fg_width, H = lev->fg_height;
    const uint16_t old = lev->get_fg(x, y) & 0x3fff;
    // A pattern without cells is dropped, which also keeps the modulo below from dividing by zero.
    if (pattern && (pattern->w < 1 || pattern->h < 1)) pattern = nullptr;
    // A plain fill with the tile already there changes nothing and reports false; a pattern goes
    // on, since its cells may differ.
    if (!pattern && old == static_cast<uint16_t>(tile)) return false;

    // The region first (a scan-line walk with a stack of seeds), then the
    // writes, so that what is written never changes what belongs to it.
    std::vector<uint8_t> in(static_cast<size_t>(W) * H, 0);
    // Tiles already in the region no longer match, so no span is walked twice and the loop ends.
    auto matches = [&](int tx, int ty) {
        const size_t i = static_cast<size_t>(tx) + static_cast<size_t>(ty) * W;
        return !in[i] && (lev->get_fg(tx, ty) & 0x3fff) == old;
    };
    std::vector<vx::Vec2<int>> seeds{{x, y}};
    while (!seeds.empty()) {
        const vx::Vec2<int> s = seeds.back();
        seeds.pop_back();
        // Another span may have taken in this seed since it was pushed.
        if (!matches(s.x, s.y)) continue;
        int left = s.x, right = s.x;
        while (left > 0 && matches(left - 1, s.y)) left--;
        while (right < W - 1 && matches(right + 1, s.y)) right++;
        for (int tx = left; tx <= right; tx++) in[static_cast<size_t>(tx) + static_cast<size_t>(s.y) * W] = 1;
        for (int dy : {-1, 1}) {
            const int ny = s.y + dy;
            if (ny < 0 || ny >= H) continue;
            bool run = false;
            for (int tx = left; tx <= right; tx++) {
                const bool m = matches(tx, ny);
                // One seed per unbroken run is enough, since the walk widens it both ways: matches
                // of 1 1 0 1 push the first and the fourth tile.
                if (m && !run) seeds.push_back({tx, ny});
                run = m;
            }
        }
    }
    for (int ty = 0; ty < H; ty++)
        for (int tx = 0; tx < W; tx++) {
            if (!in[static_cast<size_t>(tx) + static_cast<size_t>(ty) * W]) continue;
            uint16_t t = static_cast<uint16_t>(tile);
            if (pattern) {
                // The pattern's top-left cell lies on the starting tile and repeats in all
                // directions. Adding the width handles negative remainders: one tile left of the
                // start with width 3 gives (-1 + 3) % 3 = 2, the last column.
                const int c = ((tx - x) % pattern->w + pattern->w) % pattern->w;
                const int r = ((ty - y) % pattern->h + pattern->h) % pattern->h;
                t = pattern->tile(c, r);
            }
            lev->put_fg(tx, ty, t);
        }
    return true;
}

}  // namespace ferox
