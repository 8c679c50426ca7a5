// From screen positions to world positions and tiles and back, tile edits,
// the editor's view movement and the view-size requests.
#include <algorithm>

#include "base/wrap.h"
#include "bindings/services.h"
#include "gui/window.h"
#include "platform/event.h"
#include "platform/setup.h"
#include "shell/demo.h"
#include "shell/game.h"
#include "shell/render.h"
#include "world/level.h"
#include "world/services.h"
#include "world/tiles.h"
#include "world/view.h"

namespace ferox {

namespace {

// All four edges belong to the view.
bool contains(const view *v, vx::Vec2<int> p) { return p.x >= v->cx1 && p.x <= v->cx2 && p.y >= v->cy1 && p.y <= v->cy2; }

// Only records the wanted rectangle and raises resize_pending; the view's present edges stay as
// they are. Pan and shift are copied so that the request carries the current values.
void request_rect(view *v, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    v->req_cx1 = x1;
    v->req_cy1 = y1;
    v->req_cx2 = x2;
    v->req_cy2 = y2;
    v->req_pan_x = v->pan_x;
    v->req_pan_y = v->pan_y;
    v->req_shift_right = v->shift_right;
    v->req_shift_down = v->shift_down;
    v->resize_pending = 1;
}

}  // namespace

view *Game::GetView(vx::Vec2<int> pos) {
    // Where views overlap, the first in the list wins.
    for (view *v = first_view_; v; v = v->next)
        if (v->drawable() && contains(v, pos)) return v;
    return nullptr;
}

vx::Vec2<int> Game::MouseToGame(vx::Vec2<int> pos, view *v) {
    // A position outside every view is measured from the first player's view, so the result can
    // lie outside what is shown. Only with no view at all is it -1, -1.
    if (!v) v = GetView(pos);
    if (!v) v = player_list;
    if (!v) return {-1, -1};
    // In the map mode a tile takes 6 x 3 pixels and the offsets count tiles: with f_wid 30, a
    // pointer 12 pixels into the view is 12 * 30 / 6 = 60 world units, or two tiles, past the
    // offset.
    if (dev & 0x200)
        return {f_wid * map_xoff + (pos.x - v->cx1) * f_wid / 6, f_hi * map_yoff + (pos.y - v->cy1) * f_hi / 3};
    return {pos.x - v->cx1 + v->xoff(), pos.y - v->cy1 + v->yoff()};
}

vx::Vec2<int> Game::GameToMouse(vx::Vec2<int> pos, view *v) {
    if (!v) return {-1, -1};
    if (dev & 0x200) {
        int col0, row0, sx, sy;
        map_mode_grid(v, col0, row0, sx, sy);
        // Tested before the divisions below, which a tile size of 0 would break.
        if (f_wid <= 0 || f_hi <= 0) return {sx, sy};
        // With f_wid 30 and col0 1, world x 90 lies at sx + 18 - 6, the third column shown.
        return {sx + pos.x * 6 / f_wid - col0 * 6, sy + pos.y * 3 / f_hi - row0 * 3};
    }
    return {pos.x - v->xoff() + v->cx1, pos.y - v->yoff() + v->cy1};
}

vx::Vec2<int> Game::GetFgTile(vx::Vec2<int> pos) {
    // Failure is reported as tile 0, 0 here, whereas GetBgTile() answers -1, -1.
    if (!GetView(pos) && !player_list) return {0, 0};
    const vx::Vec2<int> w = MouseToGame(pos);
    if (f_wid <= 0 || f_hi <= 0) return {0, 0};
    return {w.x / f_wid, w.y / f_hi};
}

vx::Vec2<int> Game::GetBgTile(vx::Vec2<int> pos) {
    view *v = GetView(pos);
    // Unlike GetFgTile() there is no fallback to the first player's view. The divisors and tile
    // sizes are tested because each is divided by below.
    if (!v || b_wid <= 0 || b_hi <= 0 || !bg_xdiv || !bg_ydiv) return {-1, -1};
    // The background scrolls at bg_xmul / bg_xdiv of the view's offset: at 1 / 2, an offset of 200
    // counts as 100, so a pointer 20 pixels into the view with b_wid 60 is on column 120 / 60 = 2.
    return {(pos.x - v->cx1 + wrap_div(wrap_mul(v->xoff(), bg_xmul), bg_xdiv)) / b_wid,
            (pos.y - v->cy1 + wrap_div(wrap_mul(v->yoff(), bg_ymul), bg_ydiv)) / b_hi};
}

bool Game::in_area(const Event &, int x1, int y1, int x2, int y2) const {
    // Uses the last recorded pointer position, not the event's own; the edges count as inside.
    return last_demo_mpos.x >= x1 && last_demo_mpos.x <= x2 && last_demo_mpos.y >= y1 && last_demo_mpos.y <= y2;
}

void Game::PutFg(vx::Vec2<int> pos, int tile) {
    level *lev = current_level;
    if (!lev || pos.x < 0 || pos.y < 0 || pos.x >= lev->fg_width || pos.y >= lev->fg_height) return;
    // Only the low 14 bits are compared, so placing the tile already there neither redraws nor
    // touches the two high bits. A real change writes those bits as 0.
    if ((lev->get_fg(pos.x, pos.y) & 0x3fff) == (tile & 0x3fff)) return;
    lev->put_fg(pos.x, pos.y, static_cast<uint16_t>(tile & 0x3fff));
    for (view *v = first_view_; v; v = v->next)
        if (v->drawable()) draw_map(v, false, 0);
}

void Game::PutBg(vx::Vec2<int> pos, int tile) {
    level *lev = current_level;
    if (!lev || pos.x < 0 || pos.y < 0 || pos.x >= lev->bg_width || pos.y >= lev->bg_height) return;
    // The same rule as in PutFg(), against the background's own size and tiles.
    if ((lev->get_bg(pos.x, pos.y) & 0x3fff) == (tile & 0x3fff)) return;
    lev->put_bg(pos.x, pos.y, static_cast<uint16_t>(tile & 0x3fff));
    for (view *v = first_view_; v; v = v->next)
        if (v->drawable()) draw_map(v, false, 0);
}

void Game::pan_editor_view(int dx, int dy) {
    if (dev & 0x200) {
        // The map offset moves by half the distance, cut towards zero, so a step of 1 does not
        // move it. It stops at 0.
        map_xoff = std::max(0, map_xoff + dx / 2);
        map_yoff = std::max(0, map_yoff + dy / 2);
    } else {
        for (view *v = first_view_; v; v = v->next) v->pan_editor(dx, dy);
    }
    refresh_ = 1;
}

void Game::dev_scroll() {
    if (!dev) return;
    const bool map = (dev & 0x200) != 0;
    const int xedge = xres > 400 ? 20 : 10, yedge = xres > 400 ? 10 : 5;
    const vx::Vec2<int> p = last_demo_mpos;
    const bool edge_ok = editor_services.ok_to_scroll && editor_services.ok_to_scroll();
    // The arrow keys do not scroll while the pointer is in a window or the editor needs them;
    // scrolling at the screen's edge depends on ok_to_scroll alone.
    const bool arrows = !pointer_window_ && !(editor_services.need_arrows && editor_services.need_arrows());
    int dx = 0, dy = 0;
    // Left is tested before right and up before down, so when both apply the first wins.
    if ((edge_ok && p.x < xedge) || (arrows && key_down(258))) dx = -1;
    else if ((edge_ok && p.x >= xres - xedge) || (arrows && key_down(259))) dx = 1;
    if ((edge_ok && p.y < yedge) || (arrows && key_down(256))) dy = -1;
    else if ((edge_ok && p.y >= yres - yedge) || (arrows && key_down(257))) dy = 1;
    if (!dx && !dy) return;
    if (map) {
        // 9 against 18 below is the same halving for the map mode as in pan_editor_view().
        map_xoff = std::max(0, map_xoff + 9 * dx);
        map_yoff = std::max(0, map_yoff + 9 * dy);
    } else {
        for (view *v = first_view_; v; v = v->next) v->pan_editor(18 * dx, 18 * dy);
    }
    refresh_ = 1;
}

void Game::pan(int dx, int dy) {
    if (!first_view_) return;
    first_view_->pan_x = wrap_add(first_view_->pan_x, dx);
    first_view_->pan_y = wrap_add(first_view_->pan_y, dy);
}

void make_screen_size(int w, int h) {
    // Kept smaller than the screen by 2 in each direction before the rectangle is centred.
    w = std::min(w, xres - 2);
    h = std::min(h, yres - 2);
    for (view *v = player_list; v; v = v->next) {
        if (!v->local_player()) continue;
        // On 640 x 480, a size of 320 x 200 asks for x 160 to 480 and y 129 to 319: the lower edge
        // is reckoned from a centre 10 rows higher than the upper edge.
        request_rect(v, (xres + 1) / 2 - w / 2, (yres - 31) / 2 + 5 - h / 2, (xres + 1) / 2 + w / 2,
                     (yres - 51) / 2 + 5 + h / 2);
    }
}

void Game::grow_views(int amount) {
    for (view *v = first_view_; v; v = v->next) {
        if (!v->local_player()) continue;
        // Each side moves by amount, top and bottom by half of it; a negative amount shrinks the
        // view.
        const int32_t x1 = wrap_sub(v->cx1, amount), x2 = wrap_add(v->cx2, amount);
        const int32_t y1 = wrap_sub(v->cy1, amount / 2), y2 = wrap_add(v->cy2, amount / 2);
        // The next local view in the list is taken as the one below, and its present top edge is
        // the limit.
        view *below = nullptr;
        for (view *n = v->next; n; n = n->next)
            if (n->local_player()) {
                below = n;
                break;
            }
        // A view that would become too small, cross the left or top of the screen or reach the
        // view below is left unchanged, not clipped. The sizes are computed in 64 bits because the
        // difference of two 32-bit edges may overflow.
        if (int64_t{x2} - x1 + 1 < 20 || int64_t{y2} - y1 + 1 < 15 || x1 < 0 || y1 < 0 || (below && y2 >= below->cy1)) continue;
        request_rect(v, x1, y1, x2, y2);
    }
}

}  // namespace ferox
