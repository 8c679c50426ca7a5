#pragma once
// The editor's tool windows, each opened and closed by a key or a Window-
// menu entry and reopened where it last stood (kept in the preferences):
// the toolbar of editing modes, the layer switches, the object types, the
// palette menu, the foreground and background tile grids and the object
// search.  Also the user palettes' bookkeeping: adding one from a script,
// writing "edit.lsp", and the keys over the tile windows.

#include <cstdint>
#include <string>
#include <vector>

#include "media/vec.h"

struct Event;
struct LObject;
class Qwindow;

namespace ferox {

class dev_controll;
class game_object;
class pal_win;

// Set while the window is open (the Window menu marks open windows).
extern char forew_on, backw_on, show_menu_on, pmenu_on, omenu_on, tbw_on;

// Widget and message ids of the tool windows.
enum tool_window_ids {
    ID_OBJECT_PICK = 3203,
    ID_PALETTE_PICK = 3224,
    ID_BG_PICKER = 3243,
    ID_FG_PICKER = 3244,
    ID_LAYER_FORE = 3269,
    ID_LAYER_BOUND = 3270,
    ID_LAYER_BACK = 3271,
    ID_LAYER_CHAR = 3272,
    ID_LAYER_LIGHT = 3273,
    ID_LAYER_LINKS = 3380,
    ID_SEARCH_FORWARD = 3335,
    ID_SEARCH_BACKWARD = 3336,
    ID_SEARCH_NAME = 3337,
};

void toggle_toolbar(dev_controll &dc);
void toggle_show_menu(dev_controll &dc);
void toggle_omenu(dev_controll &dc);
void toggle_pmenu(dev_controll &dc);
void toggle_fgw(dev_controll &dc);
void toggle_bgw(dev_controll &dc);
void toggle_search_window(dev_controll &dc);

// Opens the window at the preference position (kx, ky) with the defaults:
// a negative coordinate counts from the right or bottom screen edge (-1
// puts the window flush against it).
void place_window(Qwindow *win, const char *kx, const char *ky, int dx, int dy);
// Keeps the window's position under (kx, ky).
void store_window_position(Qwindow *win, const char *kx, const char *ky);

// The dev bit that a layer switch's message flips (0 for another id).
int layer_bit(int id);

// The type names offered by the object window (types not marked
// unlistable, in type order), while it is open.
extern std::vector<std::string> listable_objs;
// Frees that list at the end of a cycle (the window went with the window
// manager, and the list is not wanted any more).
void free_listable_objs();
// The type chosen in the object window: the last type of the picked name,
// 0 when none matches.
int picked_object_type(dev_controll &dc);
// The palette chosen in the palette menu, or null.
pal_win *picked_palette(dev_controll &dc);

// Looks for the next object of the type named in the search window.
void search_forward(dev_controll &dc);
// The last object the search found, forgotten when it leaves the level.
extern game_object *search_object;
void forget_search_object(dev_controll &dc, game_object *o);

// The foreground window, when open, scrolls to the current tile.
void recenter_fg_window();

// A key over the tile windows ('-' and '+' zoom, 'F' and 'B' cycle the
// columns, 'f' and 'b' close, 'i' the foreground look): true when it was
// one of these.
bool tile_window_key(dev_controll &dc, Event &ev);
// The close box of one of these windows (true: it was one, and it closed).
bool close_tool_window(dev_controll &dc, Qwindow *win);

// User palettes.
bool is_pal_win(dev_controll &dc, Qwindow *win);
// add_palette from a script's argument list (breaks as pal_win does).
void add_palette(dev_controll &dc, LObject *args);
// Frees every palette (before edit.lsp is read again, so that a second
// entry into the editor does not add them twice).
void free_palettes(dev_controll &dc);
// Closes every palette window, keeping where it stood.
void close_palette_windows(dev_controll &dc);
// Every palette sees the event of the editor's input pass.
void palettes_handle_event(dev_controll &dc, Event &ev);
// Writes "edit.lsp" in the save directory (through a temporary); shows
// "no_edit.lsp" and gives false when it cannot.
bool save_edit_lsp(dev_controll &dc);

}  // namespace ferox
