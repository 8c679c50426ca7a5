#pragma once
// The scrolling grids of the editor's tile windows: foreground tiles,
// background tiles or object types, drawn scaled into cells, the current
// one outlined; a click makes the item under the pointer current.  And the
// toolbar's icons: images of the resource cache drawn by id.

#include "gui/scroller.h"
#include "gui/tools.h"

namespace ferox {

enum tile_picker_kind {
    PICK_FOREGROUND = 5,
    PICK_BACKGROUND = 6,
    PICK_OBJECT_TYPE = 7,
};

class tile_picker : public scroller {
public:
    tile_picker(int x, int y, int id, int kind, int zoom, int rows, int columns, ifield *next);

    void *read() override { return this; }
    void handle_inside_event(Event &ev, image *screen, InputManager *im) override;
    void scroll_event(int first, image *screen) override;

    // The cell size and the number of items (1 for an unknown kind).
    int picw() const;
    int pich() const;
    int total() const;
    // The editor's current item of this kind (cur_fg, cur_bg, cur_char).
    int get_current() const;
    void set_current(int item) const;
    // Scrolls so that the current item is the first one shown.
    void recenter(image *screen);

    int kind;
    int zoom;
    int columns;
    // Foreground tiles drawn over the bright colour with colour 0 left
    // transparent, instead of plain copies.
    bool look = false;
};

// An image of the resource cache as an icon.
class cached_image : public visual_object {
public:
    explicit cached_image(int id) : id(id) {}
    void draw(image *screen, int x, int y, Filter *filter) override;
    int width() override;
    int height() override;

    int id;
};

// The current object type of the object-type picker.
extern int cur_char;

}  // namespace ferox
