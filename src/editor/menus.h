#pragma once
// The editor's menu bar, its edit windows for objects, lights, AI values
// and areas, its small dialogs, the quit question, and the table that
// turns the widget messages of all these windows into editor actions.

#include <cstdint>

struct Event;
class Qwindow;
class pmenu;
class pmenu_item;

namespace ferox {

class dev_controll;
class game_object;
struct light_source;
struct area_controller;

// One row of a menu table: the language symbol of its text (null for a
// separator), its id (-1 ends the table), the switch whose state it shows
// (or null) and its hot key (-1 for none).
struct pmi {
    const char *name;
    int id;
    const char *on_off;
    int hotkey;
};

// The items of a table, chained in order.
pmenu_item *i_recurse(const pmi *rows);
// The menu bar at a height (kept in dev_menu); deleting it; offering it an
// event (true when it took it).
::pmenu *make_menu(int y);
void delete_menu();
bool menu_handle_event(Event &ev);

// The modal quit question; true when the user confirms.
bool confirm_quit();

// The one small dialog open at a time, and the scroll-rate warning.
extern Qwindow *mess_win;
extern Qwindow *warn_win;
// Window-menu marks that nothing else keeps.
extern char ledit_on, profile_on;
// The object of the object-edit and AI windows, and the area of the area
// window, while they are open.
extern game_object *oedit_object, *ai_object;
extern area_controller *area_win_area;

// Milliseconds for the pick tool's double click (a test may replace it).
extern uint64_t (*editor_clock_ms)();

// The edit windows.
void open_object_edit(dev_controll &dc, game_object *o);
void close_object_edit(dev_controll &dc);
void open_light_edit(dev_controll &dc, light_source *l);
void close_light_edit(dev_controll &dc);
void toggle_light_window(dev_controll &dc);
void make_ai_window(dev_controll &dc, game_object *o);
void close_ai_window(dev_controll &dc);
void make_ambient(dev_controll &dc);
void close_area_win(dev_controll &dc, int apply);

// The pick and area tools of the play field.
void pick_handle_input(dev_controll &dc, Event &ev);
void area_handle_input(dev_controll &dc, Event &ev);

// The editor's share of widget messages and window-close events.
void editor_message(dev_controll &dc, Event &ev);
void editor_close_window(dev_controll &dc, Event &ev);

// An object or light leaves the level: the windows forget it.
void menus_forget_object(dev_controll &dc, game_object *o);
void menus_forget_light(dev_controll &dc, light_source *l);

// The light-edit window's rules for what it applies: shifts not below 0
// (1 for the rectangle light), radii with R1 below R2, tint 0 to 8.
void apply_light_values(light_source *l, int w, int h, int r1, int r2, int tint);

}  // namespace ferox
