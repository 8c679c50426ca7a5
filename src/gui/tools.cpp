/*
 * Feeds spicker's scrolling column with icons drawn through a colour table, and posts an icon's id
 * when it becomes the current item. The picker owns the icons, the table `map` and a copy of the
 * icons' palette. That copy lets remap() build a fresh table for a new palette without the
 * caller's original.
 */
#include "gui/tools.h"

#include <algorithm>

#include "media/filter.h"
#include "media/image.h"
#include "media/palette.h"
#include "platform/event.h"

namespace {

// The remap between two palettes; without either one, colours stay as they
// are.
Filter *make_filter(palette *from, palette *to) {
    // The caller owns the result. Unless both palettes are given, entry i maps to i, so `map` is a
    // usable table either way.
    if (from && to) return new Filter(from, to);
    auto *f = new Filter(256);
    for (int i = 0; i < 256; i++) f->Set(i, i);
    return f;
}

}  // namespace

tool_picker::tool_picker(int x, int y, int id, int rows, visual_object **icons_, int *ids_, int count,
                         palette *icon_palette, palette *pal, ifield *next_)
    : spicker(x, y, id, rows, 1, 1, 0, next_) {
    if (!icons_ || count < 0) count = 0;
    icons.assign(icons_, icons_ + count);
    if (ids_) ids.assign(ids_, ids_ + count);
    for (visual_object *v : icons) {
        if (!v) continue;
        iw = std::max(iw, v->width());
        ih = std::max(ih, v->height());
    }
    map = make_filter(icon_palette, pal);
    old_pal = icon_palette ? icon_palette->copy() : nullptr;
    // Comes after `icons` is filled, since total() is the size of that vector.
    reconfigure();
}

tool_picker::~tool_picker() {
    for (visual_object *v : icons) delete v;
    delete map;
    delete old_pal;
}

void tool_picker::draw_item(image *screen, int x, int y, int index, int selected) {
    if (!screen || index < 0 || index >= total()) return;
    const int c = selected ? (wm ? wm->bright_color() : 0) : (wm ? wm->black() : 0);
    screen->Bar({x, y}, {x + iw - 1, y + ih - 1}, static_cast<unsigned char>(c));
    if (icons[static_cast<size_t>(index)]) icons[static_cast<size_t>(index)]->draw(screen, x, y, map);
}

void tool_picker::note_new_current(image *, InputManager *, int index) {
    // An item without an id, as when `ids_` was null, posts nothing.
    if (index < 0 || static_cast<size_t>(index) >= ids.size()) return;
    if (wm && wm->event_source()) wm->event_source()->Push(Event(ids[static_cast<size_t>(index)], nullptr));
}

void tool_picker::remap(palette *pal, image *screen) {
    delete map;
    map = make_filter(old_pal, pal);
    draw_first(screen);
}
