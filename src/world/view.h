#pragma once
// A player's view: the player's object, camera, screen rectangle, this
// tick's decoded input, weapons, counters, colours and team.  Every machine
// of a network game holds the same list of views (`player_list`); the
// fields that the simulation reads change only through level set-up and
// the packet commands that all machines execute in the same order.
//
// A view is local when its player number is this machine's player number;
// only local views sample input, are drawn, own the status bar and echo the
// chat line.  The simulation treats all views alike.

#include <cstdint>

struct Event;

namespace ferox {

class game_object;
struct area_controller;
struct command_packet;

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

    // Whether the player number is this machine's player number (the two
    // are the same test).
    bool local_player() const;
    bool drawable() const { return local_player(); }

    // --- Camera ----------------------------------------------------------
    // World position of the view's top-left pixel, the pan interpolated
    // by `interp`; never below 0 with a player object.
    int xoff() const;
    int yoff() const;
    // The same formula for a given pan, without interpolation and clamp.
    int unclamped_xoff(int32_t pan) const;
    int unclamped_yoff(int32_t pan) const;
    // Stores t, updates spectating and moves the camera point toward the
    // followed object by the margins.
    void update_scroll(float t);
    // Moves the editor's camera by (dx, dy), never left of or above 0.
    void pan_editor(int dx, int dy);
    void reset_camera();

    // --- Co-op spectating ------------------------------------------------
    game_object *camera_focus() const;
    bool spectating() const;
    bool has_live_spectator_target() const;
    void next_spectator_target();
    void update_spectator();

    // --- Weapons ---------------------------------------------------------
    void add_ammo(int weapon, int amount);
    void give_weapon(int weapon);
    int weapon_total(int weapon) const;
    // Request the next or previous usable weapon.
    void next_weapon();
    void last_weapon();

    // --- Input -----------------------------------------------------------
    // Appends this tick's commands of a local view to the outgoing packet
    // (the one the network layer hands out; nothing without it).
    void get_input();
    void get_input(command_packet &out);
    // Weapon and spectating keys; 1 when the event was used.
    int handle_event(const Event &ev);
    // Executes player command `command` with its operands at data[pos]
    // (pos is advanced past them); `end` is one past the last data byte.
    // Always 1.
    int process_input(int command, const uint8_t *data, int &pos, int end);
    // Edits and sends the chat line.
    void add_chat_key(int key);

    // --- Status bar and respawn ------------------------------------------
    void draw_hp();
    void draw_character_damage();
    void reset_player();

    void set_tint(int32_t tint);
    int32_t get_tint() const { return tint; }
    void set_upper_tint(int32_t tint);
    int32_t get_upper_tint() const { return upper_tint; }
    void set_team(int32_t team);
    int32_t get_team() const { return team; }

    int32_t get_view_var_value(int i) const;
    int set_view_var_value(int i, int32_t value);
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

// The local views: count, adding (new player objects and views appended
// to `player_list`) and the screen layout.  Asking for fewer local players
// than exist unlinks and frees the surplus local views from the end of the
// list (their objects leave the current level and are deleted).
int total_local_players();
void set_local_players(int count);
void recalc_local_view_space();

// The cached login name (the system's, at most 18 characters, "unknown"
// when the system cannot tell) and its replacement.
extern char cur_user_name[20];
const char *get_login();
void set_login(const char *name);

// The value that tells machines apart once they diverge: the players'
// positions and the random position; 0 without a current level.
uint16_t make_sync();

// Deletes the view's player object and the objects linked to it from the
// current level (each once) and leaves the view without an object.
void delete_view_objects(view *v);

// Copies at most min(size - 1, 18) characters of name ("unknown" for
// null) into dst with a terminating zero; nothing for null dst or size 0.
void copy_player_name(char *dst, int size, const char *name);

// What setting view variables and reading a saved game's players ask of
// the layers above the world (the player-view layer, the status bar, the
// settings); while a hook is empty nothing more happens than storing.
struct ViewServices {
    // True for the view of this machine's player.
    bool (*is_local)(const view *) = [](const view *v) { return v->local_player(); };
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
    void (*recalc_local_view_space)() = ferox::recalc_local_view_space;

    // Network play: this machine's player number (the recorded player's
    // during replay playback, else the client number); 0 without a hook.
    int32_t (*local_player_number)() = nullptr;
    // Network play: this machine's client number; 0 without a hook.
    int32_t (*client_number)() = nullptr;
    // Network play: a network game is running; a replay is played back.
    bool (*net_game_active)() = nullptr;
    bool (*replay_playback)() = nullptr;
    // Network play: sends the level to everybody again.
    void (*net_reload)() = nullptr;
    // Status bar: forgets a view that goes away; the height of a view of
    // height h at top cy1 that the status bar leaves uncovered; whether it
    // is shown, and whether over the play field; draws health and a
    // weapon's ammunition; redraws it on the screen at once.
    void (*status_bar_forget)(view *) = nullptr;
    int32_t (*camera_view_height)(int32_t h, int32_t cy1) = nullptr;
    bool (*status_bar_visible)() = nullptr;
    bool (*status_bar_overlays_view)() = nullptr;
    void (*status_bar_draw_health)(int32_t hp) = nullptr;
    void (*status_bar_draw_ammo)(int weapon, int32_t ammo, bool current) = nullptr;
    void (*status_bar_redraw_now)() = nullptr;
    // Chat window: exists; is shown; hide it; show the input row; show a
    // line to everyone.
    bool (*chat_exists)() = nullptr;
    bool (*chat_shown)() = nullptr;
    void (*chat_hide)() = nullptr;
    void (*chat_draw_user)(const char *line) = nullptr;
    void (*chat_put_all)(const char *line) = nullptr;
    // Game shell: the multiplayer menu is active; the last pointer position
    // the replay layer saw, in world coordinates, and its buttons (bit 0
    // left, bit 1 right); the whole screen is drawn at once.
    bool (*multiplayer_menu_active)() = nullptr;
    void (*pointer_state)(const view *, int32_t &x, int32_t &y, int32_t &buttons) = nullptr;
    void (*draw_screen)() = nullptr;
    // Game shell: a removed co-op player is remembered; the host restarts
    // from the co-op checkpoint.
    void (*remember_coop_player)(view *) = nullptr;
    void (*restart_coop_from_checkpoint)() = nullptr;
    // Game shell: the screen's size and whether the doubled display mode
    // is on; false while there is no screen.  The half-size play field is
    // resized to w x h.
    bool (*screen_size)(int32_t &xres, int32_t &yres, bool &small_render) = nullptr;
    void (*resize_small_render)(int32_t w, int32_t h) = nullptr;
    // Game shell: a game key code 0 .. 511 is held (its key-down bitmap).
    bool (*key_held)(int code) = nullptr;
    // Network play: the packet this tick's local commands go into.
    command_packet *(*outgoing_packet)() = nullptr;
};
extern ViewServices view_services;

}  // namespace ferox
