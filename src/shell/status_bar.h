#pragma once
// The status bar at the bottom centre of the screen: the followed player's
// health and, for each weapon the player owns (the first 8), an icon with
// its ammunition, the current one bright.  When the script symbol
// `mouse_can_switch` is set, clicking a slot asks for that weapon and the
// pointer changes while it is over the bar.  One instance, `sbar`, lives for
// the whole process; the view layer attaches it to the local player's view.

#include <cstdint>

class image;

namespace ferox {

struct view;

class status_bar {
public:
    status_bar();

    // Registers the pictures of the archive named by `sbar_file` (default
    // "art/statbar.spe").
    void load();
    // Draws the whole bar.
    void redraw(image *screen);
    // Per tick: room for the bar, the slot under the pointer, a click on a
    // slot, a weapon change.
    void step();
    // Per frame: the pointer's shape over the bar, and the bar itself.
    void draw_update();

    // A number of three digits (leading zeros) from a set of ten digit
    // pictures; values of 1000 or more print "bad number for statbar" and
    // draw nothing, as do negative ones.
    void draw_num(image *screen, int x, int y, int value, const int32_t *digit_set);
    void draw_health(image *screen, int hp);
    void draw_ammo(image *screen, int slot, int ammo, bool current);

    void area(int &x1, int &y1, int &x2, int &y2) const;
    // The height a view at `top` may use: the bar's part of the screen is
    // kept clear.
    int camera_view_height(int height, int top) const;
    bool is_visible() const;
    bool overlays_view() const;
    bool mouse_in_area() const;

    void associate(view *follow) { v = follow; }
    void forget(view *gone) {
        if (v == gone) v = nullptr;
    }
    void need_refresh() { need_rf = true; }

    view *v = nullptr;
    bool need_rf = true;
    bool changed_cursor = false;
    int icon_in_selection = -1;
    int currently_selected_weapon = -1;

    int32_t bweapon[8], dweapon[8];
    int32_t bnum[30];
    int32_t sbar_pict = -1, sbar_select = -1, sbar_numpad = -1;

private:
    int scale() const;
    bool has_picture() const { return sbar_pict >= 0; }
    // The bar picture's size (doubled in the doubled mode); 0 x 0 without it.
    void picture_size(int &w, int &h) const;
    void bar_origin(int &x, int &y) const;
    bool enabled() const;
    // The pointer in the bar's coordinates.
    void pointer(int &x, int &y) const;
    // The cursor picture the bar last set (-1: the game's own).
    int32_t shown_cursor_ = -1;
};

extern status_bar sbar;

// The view layer's attachment of the bar.
inline void status_bar_follow(view *v) { sbar.associate(v); }

}  // namespace ferox
