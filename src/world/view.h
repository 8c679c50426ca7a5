#pragma once
// A player's view: the player's object, camera, screen rectangle, this
// tick's decoded input, weapons, counters, colours and team.  Every machine
// of a network game holds the same list of views (`player_list`); the
// fields that the simulation reads change only through level set-up and
// the packet commands that all machines execute in the same order.
//
// This header holds the record and the few operations that the world's
// simulation itself needs (the centre used by random starts, the easing
// toward an area controller); input sampling, weapons, spectating and the
// camera are built on top of it.

#include <cstdint>

namespace ferox {

class game_object;
struct area_controller;

struct view {
    char name[100] = {};
    char identity[33] = {};
    int32_t req_cx1 = 0, req_cy1 = 0, req_cx2 = 0, req_cy2 = 0;
    int32_t req_pan_x = 0, req_pan_y = 0, req_shift_right = 0, req_shift_down = 0;
    int32_t requested_weapon = 0;
    uint8_t resize_pending = 0, weapon_change_pending = 0;
    int32_t god = 0;
    int32_t player_number = 0;
    int32_t tint = 0, upper_tint = 0;
    int32_t team = -1;
    int32_t draw_solid = -1;
    int32_t *ammo = nullptr;        // total_weapons entries, -1 not owned
    int32_t *shown_ammo = nullptr;  // the values last drawn on the status bar
    int32_t current_weapon = 0;
    int32_t x_suggestion = 0, y_suggestion = 0;
    int32_t b1_suggestion = 0, b2_suggestion = 0, b3_suggestion = 0, b4_suggestion = 0;
    int32_t pointer_x = 0, pointer_y = 0;
    int32_t freeze_time = 0;
    int16_t ambient = 32;
    int32_t pan_x = 0, pan_y = 0, last_pan_x = 0, last_pan_y = 0;
    int32_t no_xleft = 0, no_xright = 0, no_ytop = 0, no_ybottom = 0;
    int32_t last_left = 0, last_right = 0, last_up = 0, last_down = 0;
    int32_t last_b1 = 0, last_b2 = 0, last_b3 = 0, last_b4 = 0;
    int32_t last_hp = -1;
    int32_t secrets = 0, kills = 0, tsecrets = 0, tkills = 0;
    int32_t damage = 0, total_damage = 0;
    view *next = nullptr;
    int32_t cx1 = 0, cy1 = 0, cx2 = 100, cy2 = 100;
    int32_t shift_right = 0, shift_down = 24;
    int32_t last_x = 0, last_y = 0;
    game_object *focus = nullptr;
    int32_t spectate_target = -1;
    uint8_t spectate_mode = 0;
    uint8_t keys_down[32] = {};
    uint8_t keys_down_high[32] = {};
    char chat_line[41] = {};
    float interp = 1.0f;

    view() = default;
    // A view for a player object (may be null), ahead of `next`, with the
    // player's number.  The camera point starts on the object.
    view(game_object *focus, view *next, int player_number);
    ~view();
    view(const view &) = delete;
    view &operator=(const view &) = delete;

    // The player object's position, else the middle of the rectangle.
    int x_center() const;
    int y_center() const;

    // Eases the ambient level and the camera offset toward an area's
    // targets by the area's speeds (once per tick while the player object
    // stands in the area).
    void configure_for_area(const area_controller *a);
};

// Head of the list of views, in the order the players were added.
extern view *player_list;

// --- The view variables and player lists that save games use -----------
//
// 48 of a view's fields are reachable by number and name ("view.cx1" ...
// "view.total_damage"); save games store them by name.
int total_view_vars();
// The name of view variable i, or "" outside 0 .. 47.
const char *get_view_var_name(int i);
// 0 for a number outside 0 .. 47.
int32_t get_view_var_value(const view *v, int i);
// Ignores a number outside 0 .. 47; always 1.
int set_view_var_value(view *v, int i, int32_t value);
// Sets the tint (negative becomes 0) and applies it to the player object
// and each object linked to it; the upper tint is clamped to 0 .. 10.
void set_view_tint(view *v, int32_t tint);
void set_view_upper_tint(view *v, int32_t tint);

// A new list of every view's player object (all views for -1, else those
// with that player number) followed by the objects linked to it, each
// object once.  The caller frees the nodes.
struct object_node;
object_node *make_player_onodes(int player_number);

// Copies at most min(size - 1, 18) characters of name ("unknown" for
// null) into dst with a terminating zero; nothing for null dst or size 0.
void copy_player_name(char *dst, int size, const char *name);

// What setting view variables and reading a saved game's players ask of
// the layers above the world (the player-view layer, the status bar, the
// settings); while a hook is empty nothing more happens than storing.
struct ViewServices {
    // True for the view of this machine's player.
    bool (*is_local)(const view *) = nullptr;
    // True for the local view in single play outside replay playback (its
    // skins then come from the settings).
    bool (*local_single_play)(const view *) = nullptr;
    // The settings' lower and upper skins of the local player.
    int32_t (*player_lower_skin)() = nullptr;
    int32_t (*player_upper_skin)() = nullptr;
    // The status bar follows the view / is redrawn at the next frame.
    void (*status_bar_view)(view *) = nullptr;
    void (*status_bar_redraw)() = nullptr;
    // Lays the local views out on the screen.
    void (*recalc_local_view_space)() = nullptr;
};
extern ViewServices view_services;

}  // namespace ferox
