#include "shell/automap.h"

#include <algorithm>
#include <cstdint>

#include "gui/window.h"
#include "media/font.h"
#include "media/image.h"
#include "platform/event.h"
#include "shell/game.h"
#include "world/cache.h"
#include "world/items.h"
#include "world/level.h"
#include "world/tiles.h"
#include "world/view.h"

namespace ferox {

automap *current_automap = nullptr;

namespace {

constexpr int kCellW = 6, kCellH = 3;

// The overview of a foreground tile number as the play field draws it:
// outside the table, or without a tile, entry 0's.
image *overview_of(int number) {
    int32_t id = foretile_id(number);
    if (id < 0) id = foretile_id(0);
    if (id < 0) return nullptr;
    foretile *t = cache.foret(id);
    return t ? t->overview : nullptr;
}

int clamp_int(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); }

}  // namespace

automap::automap(level *lev, int width, int height)
    : lev_(lev), w_(std::clamp(width, 1, 1000)), h_(std::clamp(height, 1, 1000)) {
    toggle_window();
}

automap::~automap() {
    if (window_ && wm) wm->close_window(window_);
    window_ = nullptr;
    if (current_automap == this) current_automap = nullptr;
}

void automap::toggle_window() {
    if (window_) {
        if (wm) wm->close_window(window_);
        window_ = nullptr;
        return;
    }
    if (!wm) return;
    window_ = wm->CreateWindow({0, 0}, {kCellW * w_, kCellH * h_}, nullptr, "Map");
    if (!window_ || !window_->m_surf) return;
    window_->m_surf->Bar({17, 1}, {68, 6}, static_cast<unsigned char>(wm->medium_color()));
    if (KTFont *font = wm->font()) font->PutString(window_->m_surf, {20, 2}, "Automap", wm->dark_color());
    last_map_at_ = {-1000, -1000};
    draw();
}

void automap::draw() {
    if (!window_ || !window_->m_surf || !lev_ || lev_ != current_level || !the_game) return;
    view *v = the_game->first_view();
    if (!v || f_wid <= 0 || f_hi <= 0) return;

    image *im = window_->m_surf;
    const int left = window_->m_deco.x, top = window_->m_deco.y;
    const int right = window_->m_corner.x, bottom = window_->m_corner.y;
    const int mx = (left + right) / 2, my = (top + bottom) / 2;
    const int64_t cx = v->x_center(), cy = v->y_center();

    const int64_t first_col = std::max<int64_t>(0, cx / f_wid - w_ / 2);
    const int64_t first_row = std::max<int64_t>(0, cy / f_hi - h_ / 2);
    // Where the map's cell (0, 0) lies, the middle of the area being the
    // view's centre and a tile 6 x 3 pixels, and where the first cell
    // drawn lands.  The map is redrawn when the first moves: the second
    // alone stays put while the centre moves by whole tiles.
    const vx::Vec2<int> map_at(clamp_int(mx - kCellW * cx / f_wid), clamp_int(my - kCellH * cy / f_hi));
    const vx::Vec2<int> origin(clamp_int(map_at.x + kCellW * first_col), clamp_int(map_at.y + kCellH * first_row));

    vx::Vec2<int> old_ul, old_lr;
    im->GetClip(old_ul, old_lr);
    im->SetClip({left, top}, {right + 1, bottom + 1});
    if (map_at != last_map_at_) {
        last_map_at_ = map_at;
        // All of the area, not only the strips left of and above the
        // origin: a map that ends inside the window leaves nothing old.
        im->Bar({left, top}, {right, bottom}, 0);
        const int64_t last_col = std::min<int64_t>(first_col + w_, lev_->fg_width - 1);
        const int64_t last_row = std::min<int64_t>(first_row + h_, lev_->fg_height - 1);
        for (int64_t r = first_row; r <= last_row; r++) {
            const int y = origin.y + static_cast<int>(kCellH * (r - first_row));
            if (y > bottom) break;
            for (int64_t c = first_col; c <= last_col; c++) {
                const int x = origin.x + static_cast<int>(kCellW * (c - first_col));
                if (x > right) break;
                const uint16_t cell = lev_->get_fg(static_cast<int>(c), static_cast<int>(r));
                if (!(cell & 0x8000)) continue;  // unseen: stays black
                if (image *o = overview_of(cell & 0x3fff)) im->PutImage(o, {x, y});
            }
        }
    }
    im->PutPixel({mx, my}, (blink_ / 4) % 2 == 0 ? 255 : 27);
    im->AddDirty({mx, my}, {mx + 1, my + 1});
    blink_ = (blink_ + 1) % 8;
    im->SetClip(old_ul, old_lr);
}

void automap::handle_event(Event &ev) {
    if (ev.window && ev.window != window_) return;
    if (ev.type == EVENT_KEY_DOWN && (ev.key == 'a' || ev.key == 'A')) {
        toggle_window();
    } else if (ev.type == EVENT_CLOSE_WINDOW && window_ && ev.window == window_) {
        toggle_window();
    }
}

}  // namespace ferox
