#pragma once
// Scrolling widgets.  `scroller` is an inner area with a scroll bar of two
// arrow buttons and a proportional slider (vertical: the bar to the right;
// horizontal: below) keeping an integer scroll position; `spicker` is a
// scrolling column or row of equally sized items with a current item and a
// single or multiple selection; `pick_list` is a picker of names with
// type-to-search.  Everything draws with the window manager's colours and
// font.

#include <string>
#include <vector>

#include "gui/window.h"

class scroller : public ifield {
public:
    scroller(int x, int y, int id, int l, int h, int vertical, int total, ifield *next);

    void area(int &x1, int &y1, int &x2, int &y2) override;
    void draw_first(image *screen) override;
    void draw(int active, image *screen) override;
    void handle_event(Event &ev, image *screen, InputManager *im) override;
    // Points at the scroll position (an int).
    void *read() override { return &sx; }

    virtual int max_scroll_position() const { return t > 0 ? t - 1 : 0; }
    virtual int visible_scroll_items() const { return 1; }
    virtual int scrollbar_visible() const { return 1; }
    virtual int activate_on_mouse_move() { return 1; }
    virtual void handle_inside_event(Event &, image *, InputManager *) {}
    // Draws the content for a position.
    virtual void scroll_event(int position, image *screen);
    virtual void handle_up(image *screen, InputManager *im);
    virtual void handle_down(image *screen, InputManager *im);
    virtual void handle_left(image *screen, InputManager *im);
    virtual void handle_right(image *screen, InputManager *im);
    // Lets a deriving class work out l and h.
    virtual void area_config() {}
    virtual void set_x(int position, image *screen);

    int bw() const { return vert ? 12 : 14; }
    int bh() const { return vert ? 14 : 12; }
    const unsigned char *b1() const;
    const unsigned char *b2() const;

    // The slider's rectangle (inclusive) and the track's.
    void wig_area(int &x1, int &y1, int &x2, int &y2);
    void dragger_area(int &x1, int &y1, int &x2, int &y2);
    int slider_length(int n) const;
    int mouse_to_drag(int mx, int my);

    int l, h;
    int drag = -1;  // -1, or the position when the drag began
    int vert;
    int t;
    int sx = 0;

protected:
    // Moves to v (already in range) with the slider redrawn.
    void move_slider(int v, image *screen);
    void draw_widget(image *screen, int erase);
    int track_length() const;
    bool bar_shown() const { return scrollbar_visible() != 0; }
};

class spicker : public scroller {
public:
    spicker(int x, int y, int id, int rows, int columns, int vertical, int multiple, ifield *next);

    int max_scroll_position() const override;
    int visible_scroll_items() const override { return vert ? r : c; }
    int scrollbar_visible() const override { return max_scroll_position() > 0; }
    void handle_inside_event(Event &ev, image *screen, InputManager *im) override;
    void scroll_event(int position, image *screen) override;
    void handle_up(image *screen, InputManager *im) override;
    void handle_down(image *screen, InputManager *im) override;
    void handle_left(image *, InputManager *) override {}
    void handle_right(image *, InputManager *) override {}
    void area_config() override;
    void set_x(int position, image *screen) override;

    virtual void draw_background(image *screen);
    virtual void draw_item(image *screen, int x, int y, int index, int selected) = 0;
    virtual int total() = 0;
    virtual int item_width() = 0;
    virtual int item_height() = 0;
    virtual void note_selection(image *, InputManager *, int) {}
    virtual void note_new_current(image *, InputManager *, int) {}
    virtual int ok_to_select(int) { return 1; }

    // Re-reads the item count and resets the selection.
    void reconfigure();
    // Sets or clears the item's bit (multiple) or makes it current (single);
    // an index outside the items is ignored.
    void set_select(int index, int on);
    int get_select(int index) const;
    int first_selected() const;

    int r, c;
    int multi;
    int cur_sel = 0;
    std::vector<unsigned char> select;  // one bit per item (multiple pickers)
};

struct pick_list_item {
    const char *name;
    int number;  // the name's index in the caller's array
};

// strcmp order of two items' names.
int lis_sort(const void *a, const void *b);

class pick_list : public spicker {
public:
    // The names stay the caller's; with `sort` they are shown in strcmp
    // order.  `start` is the position, in display order, of the first
    // current item.
    pick_list(int x, int y, int id, int rows, char **names, int count, int start, ifield *next,
              image *texture = nullptr, bool sort = false);

    // The list itself; the chosen entry is get_selection().
    void *read() override { return this; }
    int activate_on_mouse_move() override { return 0; }
    void handle_inside_event(Event &ev, image *screen, InputManager *im) override;
    void draw_background(image *screen) override;
    void draw_item(image *screen, int x, int y, int index, int selected) override;
    int total() override { return static_cast<int>(lis.size()); }
    int item_width() override;
    int item_height() override;
    void note_selection(image *, InputManager *, int) override { post_message(); }

    // The caller's index of the current item, -1 for an empty list.
    int get_selection() const { return lis.empty() ? -1 : lis[cur_sel].number; }
    const std::vector<pick_list_item> &items() const { return lis; }
    const std::string &search() const { return key_hist; }

    int wid = 0;  // bytes of the longest name
    std::vector<pick_list_item> lis;
    std::string key_hist;
    image *tex = nullptr;
};

// Draws a w x h icon of '.' (medium), 'B' (bright) and 'D' (dark) bytes at
// (x, y), clipped to the image's clip rectangle, and marks it dirty.
void show_icon(image *screen, int x, int y, int w, int h, const unsigned char *icon);
