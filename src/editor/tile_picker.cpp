/*
 * Draws a grid of tiles or object figures and turns a click into the editor's current item. Scroll
 * position, grid cells and current item share one numbering: sx is the item in the top-left cell
 * and the rest follow row by row. A click stores its item in the global for the picker's kind and
 * redraws, and the redraw reads that global back to place the outline. The toolbar icons are
 * separate from the grid and look up their image by id at each use.
 */
#include "editor/tile_picker.h"

#include <algorithm>

#include "editor/editor.h"
#include "gui/window.h"
#include "media/filter.h"
#include "media/image.h"
#include "media/timage.h"
#include "platform/event.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/tiles.h"

namespace ferox {

// A position in figures, used directly as the item number.
int cur_char = 0;

namespace {

// Kinds other than background, unknown ones included, take the foreground tile size.
int tile_w(int kind) { return kind == PICK_BACKGROUND ? b_wid : f_wid; }
int tile_h(int kind) { return kind == PICK_BACKGROUND ? b_hi : f_hi; }

// Zoom is a divisor, so a larger zoom means smaller cells: 30 at zoom 4 gives 7. Both limits
// matter, since other code divides by the result.
int cell(int size, int zoom) { return std::max(1, size / std::max(1, zoom)); }

int item_count(int kind) {
    switch (kind) {
    case PICK_FOREGROUND: return nforetiles;
    case PICK_BACKGROUND: return nbacktiles;
    case PICK_OBJECT_TYPE: return total_objects;
    default: return 1;
    }
}

// Object types have no tile size; their cells start from a fixed 30 by 40 pixels.
int cell_w(int kind, int zoom) { return kind == PICK_OBJECT_TYPE ? cell(30, zoom) : cell(tile_w(kind), zoom); }
int cell_h(int kind, int zoom) { return kind == PICK_OBJECT_TYPE ? cell(40, zoom) : cell(tile_h(kind), zoom); }

}  // namespace

// The base class is constructed before kind, zoom and columns are set, so its arguments are worked
// out from the parameters and not through picw() and pich().
tile_picker::tile_picker(int x, int y, int id, int kind_, int zoom_, int rows, int columns_, ifield *next_)
    : scroller(x, y, id, std::max(1, columns_) * cell_w(kind_, zoom_), std::max(1, rows) * cell_h(kind_, zoom_), 1,
               item_count(kind_), next_),
      kind(kind_), zoom(std::max(1, zoom_)), columns(std::max(1, columns_)) {
    // Opens with the current item in the top-left cell, or as near to that as the scroll range
    // allows.
    sx = std::clamp(get_current(), 0, max_scroll_position());
}

int tile_picker::picw() const { return cell_w(kind, zoom); }
int tile_picker::pich() const { return cell_h(kind, zoom); }
int tile_picker::total() const { return item_count(kind); }

int tile_picker::get_current() const {
    switch (kind) {
    case PICK_FOREGROUND: return cur_fg;
    case PICK_BACKGROUND: return cur_bg;
    case PICK_OBJECT_TYPE: return cur_char;
    default: return 0;
    }
}

void tile_picker::set_current(int item) const {
    switch (kind) {
    case PICK_FOREGROUND: cur_fg = item; break;
    case PICK_BACKGROUND: cur_bg = item; break;
    case PICK_OBJECT_TYPE: cur_char = item; break;
    default: break;
    }
}

void tile_picker::recenter(image *screen) { set_x(get_current(), screen); }

void tile_picker::scroll_event(int first, image *screen) {
    if (!screen) return;
    const int x0 = m_pos.x, y0 = m_pos.y;
    const int cw = picw(), ch = pich();
    const int black = wm ? wm->black() : 0, bright = wm ? wm->bright_color() : 0;
    screen->Bar({x0, y0}, {x0 + l - 1, y0 + h - 1}, static_cast<unsigned char>(black));
    const int rows = std::max(1, h / ch);
    const int current = get_current();
    for (int k = 0; k < rows * columns; k++) {
        const int i = first + k;
        const int x = x0 + (k % columns) * cw, y = y0 + (k / columns) * ch;
        // Cells past the last item keep the black of the bar drawn above.
        if (i >= total()) break;
        switch (kind) {
        case PICK_FOREGROUND: {
            const int id = foretile_id(i);
            // An item that cannot be drawn is skipped by continue, which also skips its outline
            // below.
            if (id < 0) continue;
            foretile *t = cache.foret(id);
            if (!t || !t->sprite) continue;
            // The sprite is first put on a full-size tile cleared to colour 0, because scaling
            // works on a whole image.
            image scratch({std::max(1, f_wid), std::max(1, f_hi)});
            scratch.clear(0);
            t->sprite->PutImage(&scratch, {0, 0});
            if (look) {
                screen->Bar({x, y}, {x + cw - 1, y + ch - 1}, static_cast<unsigned char>(bright));
                scale_put_trans(&scratch, screen, x, y, cw, ch);
            } else {
                scale_put(&scratch, screen, x, y, cw, ch);
            }
            break;
        }
        case PICK_BACKGROUND: {
            const int id = backtile_id(i);
            if (id < 0) continue;
            backtile *t = cache.backt(id);
            if (t && t->image) scale_put(t->image, screen, x, y, cw, ch);
            break;
        }
        case PICK_OBJECT_TYPE: {
            if (i < 0 || i >= static_cast<int>(figures.size()) || !figures[static_cast<size_t>(i)]) continue;
            sequence *s = figures[static_cast<size_t>(i)]->get_sequence(2);
            if (!s || s->length() < 1) continue;
            figure *f = cache.fig(s->get_frame(0));
            if (!f || !f->forward) continue;
            // Figures are not scaled. The cell-sized scratch image crops one that is larger than
            // its cell.
            image scratch({cw, ch});
            scratch.clear(0);
            f->forward->PutImage(&scratch, {0, 0});
            screen->PutImage(&scratch, {x, y});
            break;
        }
        default: break;
        }
        // Drawn after the cell's picture, which would otherwise cover the outline.
        if (i == current) screen->Rectangle({x, y}, {x + cw - 1, y + ch - 1}, static_cast<unsigned char>(bright));
    }
    screen->AddDirty({x0, y0}, {x0 + l, y0 + h});
}

void tile_picker::handle_inside_event(Event &ev, image *screen, InputManager *) {
    // A button event with no button down, such as a release, selects nothing.
    if (ev.type != EVENT_MOUSE_BUTTON || !ev.mouse_buttons) return;
    const int mx = ev.mouse_pos.x - m_pos.x, my = ev.mouse_pos.y - m_pos.y;
    if (mx < 0 || my < 0 || mx >= l || my >= h) return;
    const int column = mx / picw(), row = my / pich();
    if (column >= columns) return;
    // With 4 columns and sx at 8, a click in column 1 of row 2 picks 8 + 2 * 4 + 1 = 17.
    const int item = sx + row * columns + column;
    if (item < total() && item != get_current()) {
        set_current(item);
        // Redraws at the same scroll position, just to move the outline.
        scroll_event(sx, screen);
    }
}

void cached_image::draw(image *screen, int x, int y, Filter *filter) {
    image *im = cache.img(id);
    if (!screen || !im) return;
    if (!filter) {
        screen->PutImage(im, {x, y});
        return;
    }
    filter->PutImage(screen, im, {x, y});
}

int cached_image::width() {
    image *im = cache.img(id);
    return im ? im->Size().x : 0;
}

int cached_image::height() {
    image *im = cache.img(id);
    return im ? im->Size().y : 0;
}

}  // namespace ferox
