/*
 * Opens and closes the editor's tool windows, most of them through a toggle that closes the window
 * when its pointer in dev_controll is set and opens it otherwise. Opening goes through open_placed
 * and closing through close_stored, so a window's position travels through the preferences from
 * one opening to the next. The flags and name lists change along with the windows, which is why
 * the key and close handling calls the toggles instead of the window manager. Palettes are objects
 * owned by dev_controll with windows of their own; the functions at the end create, free, feed and
 * save them.
 */
#include "editor/tool_windows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bindings/language.h"
#include "editor/editor.h"
#include "editor/palettes.h"
#include "editor/prefs.h"
#include "editor/tile_picker.h"
#include "gui/scroller.h"
#include "gui/tools.h"
#include "gui/widgets.h"
#include "gui/window.h"
#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/font.h"
#include "media/image.h"
#include "media/specs.h"
#include "platform/event.h"
#include "platform/setup.h"
#include "shell/game.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/game_palette.h"
#include "world/level.h"
#include "world/loader.h"
#include "world/services.h"
#include "world/tiles.h"

namespace ferox {

// Each flag is 1 while its window is open: the opening toggle sets it and close_stored clears it.
char forew_on = 0, backw_on = 0, show_menu_on = 0, pmenu_on = 0, omenu_on = 0, tbw_on = 0;
// The names in the object window, in row order. A row number is an index here, not an object type.
std::vector<std::string> listable_objs;
// The last match of the name search, where the next search resumes. It points into the level's
// object list and must be dropped before that object goes away.
game_object *search_object = nullptr;

namespace {

// The names shown by the object window and the palette menu (the lists
// point into these while the window is open).
std::vector<char *> object_list_names;
// The texts own the characters and the names below point into them, so the two are filled and
// cleared together.
std::vector<std::string> palette_menu_texts;
std::vector<char *> palette_menu_names;

int font_height() { return wm && wm->font() ? wm->font()->Height() : 8; }

// Before the preferences exist, the default is used.
int pref(const char *key, int def) { return prop ? prop->get(key, def) : def; }

// An image of the editor's art, registered once.
image *dev_image(const char *name) {
    int id = cache.reg("art/dev.spe", name, SPEC_IMAGE, 1);
    return cache.img(id);
}

void show(const char *symbol) {
    if (the_game) the_game->show_help(symbol_str(symbol));
}

void redraw() {
    if (the_game) the_game->request_redraw();
}

image *texture() { return window_texture >= 0 ? cache.img(window_texture) : nullptr; }

// Enough rows to fill about half the screen: 480 pixels and a font height of 8 give 30.
int list_rows() { return std::max(1, yres / std::max(1, font_height()) / 2); }

// The cast is unchecked, so id must belong to a tile_picker in that window.
tile_picker *picker_of(Qwindow *win, int id) {
    if (!win || !win->inm) return nullptr;
    return static_cast<tile_picker *>(win->inm->get(id));
}

}  // namespace

// A negative coordinate counts from the right or bottom edge and depends on the window's size.
// With xres 640 and a window 100 wide, -1 gives 540, flush with the edge, and -30 gives 511. A
// window too large for the screen ends up at 0.
void place_window(Qwindow *win, const char *kx, const char *ky, int dx, int dy) {
    if (!win || !wm) return;
    int x = pref(kx, dx), y = pref(ky, dy);
    if (x < 0) x = std::max(0, xres + x + 1 - win->m_size.x);
    if (y < 0) y = std::max(0, yres + y + 1 - win->m_size.y);
    if (x != win->m_pos.x || y != win->m_pos.y) wm->move_window(win, x, y);
}

void store_window_position(Qwindow *win, const char *kx, const char *ky) {
    if (!win || !prop) return;
    prop->set(kx, win->m_pos.x);
    prop->set(ky, win->m_pos.y);
}

namespace {

// The position is read from the window, so it is stored before the window is closed. Pointer and
// flag are references to the caller's own, and clearing them makes the next toggle open the window
// again.
void close_stored(Qwindow *&win, char &flag, const char *kx, const char *ky) {
    store_window_position(win, kx, ky);
    if (wm) wm->close_window(win);
    win = nullptr;
    flag = 0;
}

// The window is created first and moved afterwards, because place_window needs its finished size.
// Callers check wm beforehand.
Qwindow *open_placed(ifield *fields, const char *title, const char *kx, const char *ky, int dx, int dy) {
    Qwindow *win = wm->CreateWindow({0, 0}, {-1, -1}, fields, title);
    place_window(win, kx, ky, dx, dy);
    return win;
}

}  // namespace

void toggle_toolbar(dev_controll &dc) {
    if (dc.toolbar) {
        close_stored(dc.toolbar, tbw_on, "toolbar x", "toolbar y");
        return;
    }
    if (!wm) return;
    const char *names[3] = {"pixel_mode", "pick_mode", "area_select"};
    int ids[3] = {ID_PIXEL_MODE, ID_PICK_MODE, ID_AREA_SELECT};
    visual_object *icons[3];
    for (int i = 0; i < 3; i++) icons[i] = new cached_image(cache.reg("art/dev.spe", names[i], SPEC_IMAGE, 1));
    auto *tp = new tool_picker(0, 0, 0, 5, icons, ids, 3, pal, pal, nullptr);
    // Shows the tool that is already active as selected.
    for (int i = 0; i < 3; i++)
        if (ids[i] == edit_mode) tp->set_select(i, 1);
    dc.toolbar = open_placed(tp, nullptr, "toolbar x", "toolbar y", -1, -1);
    tbw_on = 1;
}

// Translates a layer button's id into its bit in dev; 0 means the id is no layer button.
int layer_bit(int id) {
    switch (id) {
    case ID_LAYER_FORE: return 0x2;
    case ID_LAYER_BOUND: return 0x80;
    case ID_LAYER_BACK: return 0x4;
    case ID_LAYER_CHAR: return 0x8;
    case ID_LAYER_LIGHT: return 0x40;
    case ID_LAYER_LINKS: return 0x400;
    default: return 0;
    }
}

void toggle_show_menu(dev_controll &dc) {
    if (dc.layer_win) {
        close_stored(dc.layer_win, show_menu_on, "layer x", "layer y");
        return;
    }
    if (!wm) return;
    const struct {
        const char *symbol;
        int id;
    } rows[] = {{"l_fore", ID_LAYER_FORE},   {"l_bound", ID_LAYER_BOUND}, {"l_back", ID_LAYER_BACK},
                {"l_char", ID_LAYER_CHAR},   {"l_light", ID_LAYER_LIGHT}, {"l_links", ID_LAYER_LINKS}};
    ifield *first = nullptr;
    // Built from the last row to the first, because each button takes its successor as a
    // constructor argument. The loop ends with first at the top row.
    for (int i = 5; i >= 0; i--) {
        auto *b = new button(0, 20 * i, rows[i].id, symbol_str(rows[i].symbol), first);
        // The button stays down after a click, so its state can mirror the layer's bit in dev.
        b->momentary = 0;
        if (dev & layer_bit(rows[i].id)) b->push();
        first = b;
    }
    dc.layer_win = open_placed(first, symbol_str("SHOW?"), "layer x", "layer y", -1, -1);
    show_menu_on = 1;
}

void toggle_omenu(dev_controll &dc) {
    if (dc.omenu) {
        // The list in the window points into these names, so the window closes before they are
        // cleared.
        close_stored(dc.omenu, omenu_on, "objects x", "objects y");
        object_list_names.clear();
        listable_objs.clear();
        return;
    }
    if (!wm) return;
    listable_objs.clear();
    // Types without a figure, or with bit 0x40 in type_flags, are left out. Rows therefore drift
    // from type numbers, and picked_object_type has to go back through the name.
    for (int i = 0; i < total_objects && i < static_cast<int>(figures.size()); i++)
        if (figures[static_cast<size_t>(i)] && !(figures[static_cast<size_t>(i)]->type_flags & 0x40))
            listable_objs.push_back(object_names[static_cast<size_t>(i)]);
    object_list_names.clear();
    // Pointers are taken only once every string is in place. Adding another could move the strings
    // and leave earlier pointers dangling.
    for (std::string &s : listable_objs) object_list_names.push_back(s.data());
    auto *list = new pick_list(0, 0, ID_OBJECT_PICK, list_rows(), object_list_names.data(),
                               static_cast<int>(object_list_names.size()), 0, nullptr, texture(), true);
    dc.omenu = open_placed(list, nullptr, "objects x", "objects y", 0, 0);
    omenu_on = 1;
}

// Clears the names without closing the object window, whose list points into them, so that window
// must already be closed.
void free_listable_objs() {
    object_list_names.clear();
    listable_objs.clear();
}

// Finds the type by comparing names, since the list skips some types. Without a window or a
// selection the result is 0, which is also a valid type number.
int picked_object_type(dev_controll &dc) {
    if (!dc.omenu || !dc.omenu->inm) return 0;
    auto *list = static_cast<pick_list *>(dc.omenu->inm->get(ID_OBJECT_PICK));
    const int i = list ? list->get_selection() : -1;
    if (i < 0 || i >= static_cast<int>(listable_objs.size())) return 0;
    int type = 0;
    for (int t = 0; t < total_objects && t < static_cast<int>(object_names.size()); t++)
        if (object_names[static_cast<size_t>(t)] == listable_objs[static_cast<size_t>(i)]) type = t;
    return type;
}

void toggle_pmenu(dev_controll &dc) {
    if (dc.pmenu_win) {
        close_stored(dc.pmenu_win, pmenu_on, "pal x", "pal y");
        palette_menu_names.clear();
        palette_menu_texts.clear();
        return;
    }
    // With no palettes there is nothing to list, so a help message appears and no window opens.
    if (dc.pal_wins.empty()) {
        show("no_pals");
        return;
    }
    if (!wm) return;
    palette_menu_texts.clear();
    // Rows follow the order of pal_wins, and picked_palette uses the row as an index into it.
    for (pal_win *p : dc.pal_wins) palette_menu_texts.push_back(p->name);
    palette_menu_names.clear();
    for (std::string &s : palette_menu_texts) palette_menu_names.push_back(s.data());
    auto *list = new pick_list(0, 0, ID_PALETTE_PICK, list_rows(), palette_menu_names.data(),
                               static_cast<int>(palette_menu_names.size()), 0, nullptr, texture(), true);
    dc.pmenu_win = open_placed(list, nullptr, "pal x", "pal y", 0, -1);
    pmenu_on = 1;
}

pal_win *picked_palette(dev_controll &dc) {
    if (!dc.pmenu_win || !dc.pmenu_win->inm) return nullptr;
    auto *list = static_cast<pick_list *>(dc.pmenu_win->inm->get(ID_PALETTE_PICK));
    const int i = list ? list->get_selection() : -1;
    // The bound is the present number of palettes, which may differ from the number listed when
    // the menu was opened.
    if (i < 0 || i >= static_cast<int>(dc.pal_wins.size())) return nullptr;
    return dc.pal_wins[static_cast<size_t>(i)];
}

namespace {

// The number of rows follows from the screen height. Tiles 30 high at zoom 2 have cells of 15, so
// a yres of 480 gives (480 - 25) / 15 = 30 rows.
void open_tile_window(Qwindow *&win, char &flag, int id, int kind, int zoom, int columns, int tile_height,
                      const char *title_symbol, const char *kx, const char *ky) {
    const int cell = std::max(1, tile_height / std::max(1, zoom));
    const int rows = std::max(1, (yres - 25) / cell);
    auto *tp = new tile_picker(0, 0, id, kind, zoom, rows, columns, nullptr);
    // Set before the window is created, so any drawing done while it opens already uses the right
    // style.
    tp->look = kind == PICK_FOREGROUND && fg_reversed;
    win = open_placed(tp, symbol_str(title_symbol), kx, ky, -30, 0);
    flag = 1;
}

}  // namespace

// Zoom and columns live in dc, not in the window, so they survive closing. Changing them and
// toggling twice rebuilds the picker in its new shape.
void toggle_fgw(dev_controll &dc) {
    if (dc.forew) {
        close_stored(dc.forew, forew_on, "fore x", "fore y");
        return;
    }
    if (!wm) return;
    open_tile_window(dc.forew, forew_on, ID_FG_PICKER, PICK_FOREGROUND, dc.fg_zoom, dc.fg_columns, f_hi, "l_fg",
                     "fore x", "fore y");
}

void toggle_bgw(dev_controll &dc) {
    if (dc.backw) {
        close_stored(dc.backw, backw_on, "back x", "back y");
        return;
    }
    if (!wm) return;
    open_tile_window(dc.backw, backw_on, ID_BG_PICKER, PICK_BACKGROUND, dc.bg_zoom, dc.bg_columns, b_hi, "l_bg",
                     "back x", "back y");
}

void toggle_search_window(dev_controll &dc) {
    if (dc.search_win) {
        // The typed name is read while the field still exists and is offered again the next time
        // the window opens.
        auto *field = static_cast<text_field *>(dc.search_win->inm->get(ID_SEARCH_NAME));
        if (field && prop) prop->set("search name", static_cast<const char *>(field->read()));
        // This window has no on/off flag, so a local stands in for the one close_stored clears.
        char unused = 0;
        close_stored(dc.search_win, unused, "searchw x", "searchw y");
        search_object = nullptr;
        return;
    }
    if (!wm) return;
    image *fwd = dev_image("forward"), *back = dev_image("backward");
    const int w = fwd ? fwd->Size().x : 0;
    const int y = font_height() + 5;
    // The fields are chained through the last constructor argument: text field, backward button,
    // forward button. The buttons sit one line below the text, spaced by the icon's width.
    ifield *fields = new text_field(0, 0, ID_SEARCH_NAME, "object name>", "***************************",
                                    prop ? prop->get("search name", "") : "",
                                    new button(w, y, ID_SEARCH_BACKWARD, back,
                                               new button(3 * w, y, ID_SEARCH_FORWARD, fwd, nullptr)));
    dc.search_win = open_placed(fields, "SEARCH", "searchw x", "searchw y", -30, 0);
}

void search_forward(dev_controll &dc) {
    if (!dc.search_win || !dc.search_win->inm) return;
    auto *field = static_cast<text_field *>(dc.search_win->inm->get(ID_SEARCH_NAME));
    if (!field) return;
    // Copied into a string of its own, as it is used until the final message.
    const std::string name = static_cast<const char *>(field->read());
    int type = -1;
    for (int t = 0; t < total_objects && t < static_cast<int>(object_names.size()); t++)
        if (object_names[static_cast<size_t>(t)] == name) type = t;
    char msg[160];
    if (type < 0) {
        std::snprintf(msg, sizeof msg, "Object type '%s' does not exist!\n", name.c_str());
        if (the_game) the_game->show_help(msg);
        redraw();
        return;
    }
    level *lev = current_level;
    game_object *start = lev ? lev->first : nullptr;
    // Resumes behind the last match, but only while the same type is searched for. If that object
    // is no longer in the list, start stays at the head.
    if (search_object && search_object->otype == type) {
        for (game_object *o = start; o; o = o->next)
            if (o == search_object) {
                start = o->next;
                break;
            }
    }
    game_object *found = nullptr;
    for (game_object *o = start; o && !found; o = o->next)
        if (o->otype == type) found = o;
    // Wraps around to the part before start. When the last match was the tail, start is null and
    // this loop covers the whole list. With three matches, repeated searches report 1, 2, 3 and
    // then 1 of 3 again.
    for (game_object *o = lev ? lev->first : nullptr; o && !found && o != start; o = o->next)
        if (o->otype == type) found = o;
    if (!found) {
        if (the_game) the_game->show_help("No object matching name exists in level\n");
        return;
    }
    search_object = found;
    int place = 0, count = 0;
    // A second pass over the whole list gives the match its place among all objects of the type.
    for (game_object *o = lev->first; o; o = o->next)
        if (o->otype == type) {
            count++;
            if (o == found) place = count;
        }
    std::snprintf(msg, sizeof msg, "%s : %d of %d", name.c_str(), place, count);
    if (the_game) the_game->show_help(msg);
}

// Meant to run while o is still valid. Objects other than the remembered one change nothing.
void forget_search_object(dev_controll &dc, game_object *o) {
    if (!o || o != search_object) return;
    if (dc.search_win) toggle_search_window(dc);
    search_object = nullptr;
}

// Brings the picker into line after the current foreground tile was changed from elsewhere.
void recenter_fg_window() {
    if (!dev_cont || !dev_cont->forew) return;
    if (tile_picker *tp = picker_of(dev_cont->forew, ID_FG_PICKER)) tp->recenter(dev_cont->forew->m_surf);
}

// True means the key was used up. Keys it does not know are left to the caller.
bool tile_window_key(dev_controll &dc, Event &ev) {
    if (ev.type != EVENT_KEY_DOWN || !ev.window) return false;
    const bool fore = ev.window == dc.forew;
    if (!fore && ev.window != dc.backw) return false;
    int &zoom = fore ? dc.fg_zoom : dc.bg_zoom;
    int &columns = fore ? dc.fg_columns : dc.bg_columns;
    const int tile_height = fore ? f_hi : b_hi;
    void (*toggle)(dev_controll &) = fore ? toggle_fgw : toggle_bgw;
    // The first toggle closes the window and stores its position; the second opens a new one there
    // with the changed settings. Afterwards ev.window no longer names an open window, so fore is
    // worked out beforehand.
    auto reopen = [&] {
        toggle(dc);
        toggle(dc);
    };
    switch (ev.key) {
    case '-':
        // Minus shrinks the tiles by raising the divisor. For tiles 30 high the zoom stops at 15,
        // where a cell is still 2 pixels high.
        if (zoom < tile_height / 2) {
            zoom++;
            reopen();
        }
        return true;
    case '+':
        if (zoom > 1) {
            zoom--;
            reopen();
        }
        return true;
    case 'i':
        if (!fore) return false;
        fg_reversed = !fg_reversed;
        if (prop) prop->set("fg_reversed", fg_reversed ? 1 : 0);
        reopen();
        return true;
    default: break;
    }
    if (ev.key == (fore ? 'F' : 'B')) {
        // Cycles through 1 to 6 columns: 6 % 6 + 1 is 1 again.
        columns = columns % 6 + 1;
        reopen();
        return true;
    }
    if (ev.key == (fore ? 'f' : 'b')) {
        toggle(dc);
        return true;
    }
    return false;
}

bool close_tool_window(dev_controll &dc, Qwindow *win) {
    // Pointers of closed windows are null, so a null win would match one of them below and open
    // that window.
    if (!win) return false;
    if (win == dc.backw) toggle_bgw(dc);
    else if (win == dc.forew) toggle_fgw(dc);
    else if (win == dc.layer_win) toggle_show_menu(dc);
    else if (win == dc.pmenu_win) toggle_pmenu(dc);
    else if (win == dc.toolbar) toggle_toolbar(dc);
    else if (win == dc.omenu) toggle_omenu(dc);
    else if (win == dc.search_win) toggle_search_window(dc);
    else return false;
    return true;
}

bool is_pal_win(dev_controll &dc, Qwindow *win) {
    // A palette whose window is not open can hold null in me, which must not count as a match.
    if (!win) return false;
    for (pal_win *p : dc.pal_wins)
        if (p->me == win) return true;
    return false;
}

// dc takes ownership of the new palette; free_palettes deletes it.
void add_palette(dev_controll &dc, LObject *args) {
    auto *p = new pal_win(args);
    dc.pal_wins.push_back(p);
}

void free_palettes(dev_controll &dc) {
    // The menu's rows stand for entries of pal_wins, so it closes before the palettes go.
    if (dc.pmenu_win) toggle_pmenu(dc);
    for (pal_win *p : dc.pal_wins) delete p;
    dc.pal_wins.clear();
}

// Closes the windows only; the palettes stay in dc and can be opened again.
void close_palette_windows(dev_controll &dc) {
    for (pal_win *p : dc.pal_wins) p->close_window();
}

void palettes_handle_event(dev_controll &dc, Event &ev) {
    // The loop walks pal_wins itself, so a handler must not add or remove palettes.
    for (pal_win *p : dc.pal_wins) p->handle_event(ev);
}

bool save_edit_lsp(dev_controll &dc) {
    const std::string text = edit_lsp_text(the_game ? the_game->zoom : 15, dc.pal_wins);
    std::unique_ptr<qFILE> fp(qFILE::open_replacing("edit.lsp"));
    // Nothing is written after a failed open, and a short write counts as failure. Either case
    // abandons the file, and write_ok is asked only once every byte was accepted.
    bool ok = !fp->open_failure() && fp->write(text.data(), text.size()) == text.size();
    if (!ok) fp->abandon();
    ok = ok && fp->write_ok();
    fp.reset();
    if (!ok) show("no_edit.lsp");
    return ok;
}

}  // namespace ferox
