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
};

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

// Where the editor's file dialogs start.
std::string editor_levels_directory();
std::string editor_replays_directory();

}  // namespace ferox
