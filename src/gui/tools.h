#pragma once
// A column of icons to pick a tool from.  The icons are drawn through a
// colour table from the palette they were made for to the one in use, and
// moving to an icon (pointer, keys or click) posts its message id at once.

#include <vector>

#include "gui/scroller.h"

class image;
class Filter;
class palette;

// Anything that can be drawn as an icon or a picture.
class visual_object {
public:
    virtual void draw(image *screen, int x, int y, Filter *filter) = 0;
    virtual int width() = 0;
    virtual int height() = 0;
    virtual ~visual_object() = default;
};

class tool_picker : public spicker {
public:
    // The picker takes the icons themselves (each is deleted with it); the
    // pointer array and the ids stay the caller's and are copied.  The
    // icons' palette is copied too.
    tool_picker(int x, int y, int id, int rows, visual_object **icons, int *ids, int count, palette *icon_palette,
                palette *pal, ifield *next);
    ~tool_picker() override;
    tool_picker(const tool_picker &) = delete;
    tool_picker &operator=(const tool_picker &) = delete;

    int activate_on_mouse_move() override { return 1; }
    void draw_item(image *screen, int x, int y, int index, int selected) override;
    int total() override { return static_cast<int>(icons.size()); }
    int item_width() override { return iw; }
    int item_height() override { return ih; }
    void note_new_current(image *screen, InputManager *im, int index) override;

    using ifield::remap;
    // The palette in use has changed: rebuild the colour table and redraw.
    void remap(palette *pal, image *screen);

    Filter *map = nullptr;
    std::vector<visual_object *> icons;
    std::vector<int> ids;
    int iw = 0, ih = 0;
    palette *old_pal = nullptr;
};
