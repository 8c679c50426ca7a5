#pragma once
// The level editor's state: the editor object of a cycle (`dev_cont`), its
// console and menu bar, the current tiles and the switches that its
// windows, dialogs and tile palettes share.  Edit mode itself is bit 0x1 of
// the world's flag word `dev` (world/services.h).

#include <cstdint>
#include <string>
#include <vector>

#include "media/vec.h"

struct Event;
struct LObject;
class Qwindow;
class image;

namespace ferox {

class game_object;
struct light_source;
struct area_controller;
struct view;
class pal_win;
class dev_term;
class property_manager;
}  // namespace ferox

class pmenu;

namespace ferox {

// The editing states of `dev_controll::state`.
enum editor_state {
    DEV_CREATE = 0,        // an object was just made at the pointer
    DEV_MOVING = 1,        // the edited object follows the pointer
    DEV_SELECT = 2,        // idle: clicks select, paint or open windows
    DEV_MOUSE_RELEASE = 3, // waiting until every button is up
    DEV_MOVE_LIGHT = 4,    // the edited light follows the pointer
    DEV_DRAG_AREA_TOP = 6,    // the edited area's top-left corner follows
    DEV_DRAG_AREA_BOTTOM = 7, // its bottom-right corner follows
};

// The toolbar's modes (also the ids of their messages).
constexpr int ID_PIXEL_MODE = 3354;
constexpr int ID_PICK_MODE = 3355;
constexpr int ID_AREA_SELECT = 3360;
// The Window menu's message that shows or hides the editor console (the
// core answers it).
constexpr int ID_TOGGLE_CONSOLE = 3347;

class dev_controll {
public:
    dev_controll();
    ~dev_controll();
    dev_controll(const dev_controll &) = delete;
    dev_controll &operator=(const dev_controll &) = delete;

    // The editor's share of the input pass, and its overlay on a view.
    void handle_event(Event &ev);
    void dev_draw(view *v);
    // Runs one editor command (a console line, a key's or a menu's
    // command, or a script's); ev is the event that caused it.
    void do_command(const char *line, Event &ev);
    void toggle_edit_mode();
    void set_state(int new_state);
    void load_stuff();

    bool ok_to_scroll() const;
    bool need_arrows() const { return state == DEV_MOVE_LIGHT; }
    bool need_plus_minus() const { return state == DEV_MOVE_LIGHT; }
    bool repeat_key_mode() const { return state == DEV_MOVE_LIGHT; }

    // World coordinates snapped to the foreground tile grid while Control
    // (corner) or Alt (centre) is held.
    int snap_x(int x) const;
    int snap_y(int y) const;

    // The memory report of the "mem" command.
    void show_mem();
    void show_char_mem(const char *type_name);

    // Steps of handle_event: the state machine (true when it used the
    // event up), the key table, and the release of Left Control.
    bool step_state(Event &ev);
    void run_key(Event &ev);
    void link_release();
    // The edited area, when it is still one of the current level's (a
    // replaced level takes its areas with it); else null.
    area_controller *live_area();

    // Forget an object or light that leaves the level.
    void notify_deleted_object(game_object *o);
    void notify_deleted_light(light_source *l);
    // Forget everything that belongs to the current level (it is replaced).
    void forget_level();

    // --- Editing state ---------------------------------------------------
    game_object *edit_object = nullptr;
    game_object *selected_object = nullptr;
    game_object *link_object = nullptr;
    light_source *edit_light = nullptr;
    light_source *selected_light = nullptr;
    std::vector<pal_win *> pal_wins;  // user tile palettes (owned)
    int state = DEV_SELECT;
    area_controller *current_area = nullptr;
    bool panning = false;
    vx::Vec2<int> pan_anchor{0, 0};

    // --- Tool windows, each null while closed -----------------------------
    Qwindow *backw = nullptr;       // background tiles
    Qwindow *forew = nullptr;       // foreground tiles
    Qwindow *commandw = nullptr;    // command line
    Qwindow *omenu = nullptr;       // object types
    Qwindow *oedit = nullptr;       // object edit
    Qwindow *ledit = nullptr;       // light edit
    Qwindow *pmenu_win = nullptr;   // palette menu
    Qwindow *layer_win = nullptr;   // layers
    Qwindow *lightw = nullptr;      // light types
    Qwindow *aiw = nullptr;         // AI settings
    Qwindow *ambw = nullptr;        // ambient light
    Qwindow *toolbar = nullptr;     // toolbar
    Qwindow *area_win = nullptr;    // area settings
    Qwindow *search_win = nullptr;  // object search

    int fg_columns = 1, bg_columns = 1;
    int fg_zoom = 1, bg_zoom = 1;
    uint8_t link_color = 0;

private:
    // Runs a command with the event (the key table's commands).
    void command(const char *line, Event &ev) { do_command(line, ev); }
};

// What the core asks of the tool windows, tile palettes, menus and dialogs
// of the editor.  Whoever builds a window fills its entries (src/editor's
// wiring); an empty entry means that window or dialog is not there, and
// the key or click that would open it does nothing.
struct editor_tools {
    // Tool windows on or off ('a' 'L' 'o' 'p' 'f' 'b' 'l' keys).
    void (*toggle_toolbar)(dev_controll &) = nullptr;
    void (*toggle_layers)(dev_controll &) = nullptr;
    void (*toggle_objects)(dev_controll &) = nullptr;
    void (*toggle_palette_menu)(dev_controll &) = nullptr;
    void (*toggle_fg_window)(dev_controll &) = nullptr;
    void (*toggle_bg_window)(dev_controll &) = nullptr;
    void (*toggle_light_types)(dev_controll &) = nullptr;
    // A key over the foreground or background tile window; true when used.
    bool (*tile_window_key)(dev_controll &, Event &) = nullptr;
    // The edit windows: open one for an object or light (closing one that
    // is open), close it keeping its position; the AI window of an object.
    void (*open_object_edit)(dev_controll &, game_object *) = nullptr;
    void (*close_object_edit)(dev_controll &) = nullptr;
    void (*open_light_edit)(dev_controll &, light_source *) = nullptr;
    void (*close_light_edit)(dev_controll &) = nullptr;
    void (*open_ai_window)(dev_controll &, game_object *) = nullptr;
    // The area and pick tools of the toolbar's modes.
    void (*area_handle_input)(dev_controll &, Event &) = nullptr;
    void (*pick_handle_input)(dev_controll &, Event &) = nullptr;
    // Window-close events and widget messages that reach the editor.
    void (*close_window)(dev_controll &, Event &) = nullptr;
    void (*message)(dev_controll &, Event &) = nullptr;
    // User tile palettes: every palette sees the event; whether a window
    // is one; freed, their windows closed; "edit.lsp" written (false with
    // a message when it could not be); a palette from add_palette's
    // argument list.
    void (*palettes_handle_event)(dev_controll &, Event &) = nullptr;
    bool (*is_palette_window)(dev_controll &, Qwindow *) = nullptr;
    void (*free_palettes)(dev_controll &) = nullptr;
    void (*close_palette_windows)(dev_controll &) = nullptr;
    bool (*save_palettes)(dev_controll &) = nullptr;
    void (*add_palette)(dev_controll &, LObject *) = nullptr;
    // Flood fill of the foreground from a tile with cur_fg ('t'); the
    // foreground window scrolls to cur_fg.
    void (*fg_fill)(dev_controll &, int tile_x, int tile_y) = nullptr;
    void (*recenter_fg_window)() = nullptr;
    // The menu bar: made at a height, deleted, offered each event (true
    // when it took it); the quit question (true to leave).
    void (*make_menu)(int y) = nullptr;
    void (*delete_menu)() = nullptr;
    bool (*menu_handle_event)(Event &) = nullptr;
    bool (*confirm_quit)() = nullptr;
    // An object or light leaves the level (the windows forget it).
    void (*forget_object)(dev_controll &, game_object *) = nullptr;
    void (*forget_light)(dev_controll &, light_source *) = nullptr;
};
extern editor_tools dev_tools;

// A language text used as a printf format: true when its conversions are
// exactly those given (one letter each, "dd" for two ints, "s" for one
// string; "%%" is allowed anywhere).  Texts that fail are shown as they
// are, unformatted.
bool format_fits(const char *text, const char *conversions);

// x mod m in 0 .. m - 1 (m > 0), for snapping negative coordinates too.
inline int floor_mod(int x, int m) {
    const int r = x % m;
    return r < 0 ? r + m : r;
}

// Whether a cache id names a registered image.
bool cache_image_ok(int32_t id);
// The pointer becomes a copy of that image (nothing when it is missing).
void set_pointer(int32_t id, vx::Vec2<int> hot);

// Evaluates the first script expression of a line; a script error is
// reported (on standard error, and as a note in the editor console when
// there is one) and leaves the editor running.  False when it failed.
bool eval_editor_line(const char *line);

// Gives the object a new ai type (running its type's function for that);
// a script error there is reported the same way.  False when it failed.
bool editor_change_aitype(game_object *o, int type);

// The editor's images of "art/dev.spe" (cache ids, -1 when missing).
extern int32_t dev_del, dev_move, dev_char_left, dev_char_right, dev_back, dev_front, dev_ok, dev_copy, dev_brain,
    dev_lights, dev_objects, dev_ai, dev_forward, dev_backward, dev_pixel_mode, dev_pick_mode, dev_area_select;

// --- Editor globals ------------------------------------------------------
extern dev_controll *dev_cont;
extern dev_term *dev_console;
extern ::pmenu *dev_menu;
extern property_manager *prop;

extern int32_t edit_mode;          // ID_PIXEL_MODE, ID_PICK_MODE, ID_AREA_SELECT
extern int32_t cur_fg, cur_bg;     // current foreground and background tiles
extern int32_t last_created_type;  // type created last, -1 for none
extern game_object *copy_object;   // object whose clone is pending
extern vx::Vec2<int> dlast;        // pointer at the last motion (screen)
extern int32_t last_link_x, last_link_y;
extern bool start_edit;            // the editor is on for this cycle
extern bool editor_used;           // the editor was on at some time in this cycle
extern bool start_doubled;         // "-2": half-size drawing
extern bool small_render_on;

// Preference switches (kept in "defaults.prp").
extern bool fg_reversed, mouse_scrolling, palettes_locked, show_names, raise_all;
extern bool disable_autolight, fps_on;

// The command-line choices of dev_init for the editor's construction.
struct editor_options {
    bool fwin = false, bwin = false, owin = false, nodelay = false;
};
extern editor_options dev_options;

// Once per cycle, before the game: options and preferences; and at its
// end: the preferences saved when the editor was used.
void dev_init(int argc, char **argv);
void dev_cleanup();
// A number kept in the preferences by a window that stores its place
// (the editor table's set_preference): "defaults.prp" is written at once
// when the value changes.
void store_preference(const char *name, int value);

// Where the editor's file dialogs start.
std::string editor_levels_directory();
std::string editor_replays_directory();

}  // namespace ferox
