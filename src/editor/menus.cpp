/*
 * Builds the editor's menu bar, its edit windows and its small dialogs, and carries out the
 * messages that their buttons send. Rows and buttons hold only a numeric id; a click comes back as
 * an event whose message_id editor_message dispatches, and a handler may post more ids to be dealt
 * with after it returns. Edit windows are kept as pointers in dev_controll, while the small
 * dialogs share the single mess_win slot. Typed values live in the window's fields, so handlers
 * read them before closing it. Objects and areas can vanish while a window shows them, so the
 * closing code looks them up in the current level before writing to them.
 */
#include "editor/menus.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bindings/language.h"
#include "bindings/services.h"
#include "editor/editor.h"
#include "editor/palettes.h"
#include "editor/prefs.h"
#include "editor/tool_windows.h"
#include "gui/filedlg.h"
#include "gui/menu.h"
#include "gui/scroller.h"
#include "gui/widgets.h"
#include "gui/window.h"
#include "media/font.h"
#include "media/image.h"
#include "interpreter/lisp.h"
#include "media/keys.h"
#include "media/specs.h"
#include "platform/video.h"
#include "platform/event.h"
#include "platform/gamepad.h"
#include "platform/settings.h"
#include "platform/setup.h"
#include "shell/clock.h"
#include "shell/demo.h"
#include "shell/game.h"
#include "shell/profiler.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/level.h"
#include "world/light.h"
#include "world/loader.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/tiles.h"
#include "world/view.h"

namespace ferox {

// The one small dialog that may be open. Handlers test it through dialog_open before opening
// another, because a second one would overwrite this pointer and the first could no longer be
// closed.
Qwindow *mess_win = nullptr;
// The warning that can lie over the scroll dialog. It has its own slot so that mess_win stays
// open, and closable, beneath it.
Qwindow *warn_win = nullptr;
// These are char and not bool because the menu rows take a char pointer for their on/off mark.
char ledit_on = 0, profile_on = 0;
// The objects shown in the object window and in the AI window. They are kept apart from
// dc.edit_object, which can stay set after the window has closed, as it does while an object is
// being moved.
game_object *oedit_object = nullptr, *ai_object = nullptr;
// The area whose values fill the area window. The current area in dev_controll can change while
// that window is open, so OK and Delete go by this pointer instead.
area_controller *area_win_area = nullptr;
// Read through a pointer so that another clock can be put in its place. It gives 0 while the game
// clock has no tick function.
uint64_t (*editor_clock_ms)() = [] { return game_clock.ticks ? game_clock.ticks() : 0; };

namespace {

// Message ids of the menus, dialogs and edit windows.
enum {
    // Several ids are the start of a block that code reaches by adding an index, so the numbers
    // after them must stay free and in order when ids are changed or added.
    ID_END_SESSION = 3202,
    ID_OEDIT_OK = 3204,
    ID_OEDIT_DELETE = 3205,
    ID_OEDIT_MOVE = 3206,
    ID_OEDIT_FRONT = 3207,
    ID_OEDIT_BACK = 3208,
    ID_OEDIT_LEFT = 3210,
    ID_OEDIT_RIGHT = 3211,
    ID_OEDIT_FACING = 3212,
    ID_OEDIT_CLONE = 3213,
    ID_LEDIT_OK = 3215,
    ID_LEDIT_COPY = 3216,
    ID_LEDIT_DELETE = 3217,
    ID_LEDIT_MOVE = 3218,
    // light_fields is given only this id and numbers its five fields from it, so W, H, R1, R2 and
    // TINT must stay consecutive, here and in the ID_LTYPE block.
    ID_LEDIT_W = 3219,
    ID_LEDIT_H = 3220,
    ID_LEDIT_R1 = 3221,
    ID_LEDIT_R2 = 3222,
    ID_LEDIT_TINT = 3223,
    ID_LIGHT_TYPES = 3225,
    // Light types 0 to 9 use 3226 to 3235, which is why the ambient button comes next at 3236.
    ID_LIGHT_TYPE0 = 3226,
    ID_LIGHT_AMBIENT = 3236,
    ID_LTYPE_W = 3237,
    ID_LTYPE_H = 3238,
    ID_LTYPE_R1 = 3239,
    ID_LTYPE_R2 = 3240,
    ID_LTYPE_TINT = 3241,
    ID_OEDIT_UNLINK_OBJECTS = 3246,
    ID_OEDIT_UNLINK_LIGHTS = 3247,
    ID_OEDIT_AI = 3248,
    ID_AI_OK = 3249,
    // The eleven fixed AI rows take 3250 to 3260.
    ID_AI_FIRST = 3250,
    ID_QUIT = 3301,
    ID_QUIT_OK = 3302,
    ID_FIELD1 = 3307,
    ID_FIELD2 = 3308,
    ID_FIELD3 = 3309,
    ID_FIELD4 = 3310,
    ID_LOAD = 3311,
    ID_LOAD_OK = 3312,
    ID_SAVE = 3313,
    ID_SAVEAS = 3314,
    ID_SAVEAS_OK = 3315,
    ID_RESIZE = 3316,
    ID_RESIZE_OK = 3317,
    ID_NEW = 3318,
    ID_NEW_OK = 3319,
    ID_SAVE_PALETTES = 3322,
    ID_PLAYTEST = 3323,
    ID_SCROLL = 3324,
    ID_SCROLL_APPLY = 3325,
    ID_CENTER = 3326,
    ID_ADD_PALETTE = 3327,
    ID_ADD_PALETTE_OK = 3328,
    ID_LIGHTING = 3329,
    ID_MAP_MODE = 3330,
    ID_PROFILE = 3331,
    ID_MOUSE_SCROLL = 3332,
    ID_LOCK_PALETTES = 3333,
    ID_SHOW_NAMES = 3338,
    ID_SCROLL_KEEP = 3339,
    ID_SCROLL_OK = 3340,
    ID_WIN_FORE = 3341,
    ID_WIN_BACK = 3342,
    ID_WIN_LAYERS = 3343,
    ID_WIN_LIGHT = 3344,
    ID_WIN_PALETTES = 3345,
    ID_WIN_OBJECTS = 3346,
    ID_WIN_CONSOLE = 3347,
    ID_WIN_TOOLBAR = 3348,
    ID_WIN_SAVE = 3349,
    ID_CANCEL = 3350,
    ID_AUTOLIGHT = 3353,
    ID_AREA_OK = 3361,
    ID_AREA_DELETE = 3362,
    // The six area fields take 3363 to 3368, in the order of the rows in open_area_window.
    ID_AREA_FIRST = 3363,
    ID_FPS = 3378,
    ID_RAISE = 3379,
    ID_REPLAY = 3390,
    ID_REPLAY_OK = 3391,
    ID_VIEW_SHIFT = 3389,
};

// The largest level side the resize dialog passes on (the level itself
// also refuses more cells than it may hold).
constexpr int kMaxDialogSide = 9999;

// Lets a bool serve as a row's on/off mark. A bool's storage may be looked at as a char, but
// anything written through this pointer must be 0 or 1, or the bool no longer holds a valid value.
char *c_flag(bool &b) { return reinterpret_cast<char *>(&b); }

void redraw() {
    if (the_game) the_game->request_redraw();
}

void show(const char *text) {
    if (the_game) the_game->show_help(text);
}

void show_symbol(const char *symbol) { show(symbol_str(symbol)); }

// A language text with one string in it, shown as it is when it does not
// hold exactly that.
void show_symbol_with(const char *symbol, const char *arg) {
    const char *text = symbol_str(symbol);
    // A finished line longer than 299 characters is cut by snprintf, not overrun.
    char line[300];
    // The text comes from language data, so it is checked before it is used as a format: a stray
    // %d or a second %s would make snprintf read arguments that were not passed.
    if (format_fits(text, "s"))
        std::snprintf(line, sizeof line, text, arg);
    else
        std::snprintf(line, sizeof line, "%s", text);
    show(line);
}

// Queues a message instead of calling editor_message directly, so the current handler finishes,
// and stops using the dialog's fields, before the next message acts on them.
void post(int id) {
    if (wm) wm->event_source()->Push(Event(id, nullptr));
}

// The fallback of 8 keeps the row arithmetic of the dialogs working when there is no window
// manager or font.
int font_h() { return wm && wm->font() ? wm->font()->Height() : 8; }

image *img(int32_t id) { return cache_image_ok(id) ? cache.img(id) : nullptr; }

int pref(const char *key, int def) { return prop ? prop->get(key, def) : def; }

void store(Qwindow *w, const char *kx, const char *ky) { store_window_position(w, kx, ky); }

// Takes the pointer by reference so that the caller's own slot is cleared too. Closing an empty
// slot then does nothing, and tests such as "if (dc.lightw)" keep telling the truth.
void close(Qwindow *&w) {
    if (w && wm) wm->close_window(w);
    w = nullptr;
}

// The integer in a text field of a window (0 when it holds none).
int field_int(Qwindow *w, int id) {
    if (!w) return 0;
    const char *t = static_cast<const char *>(w->read(id));
    // strtol reads the leading number and ignores the rest: "12ab" gives 12, while "ab" and an
    // empty field give 0. Callers that need a minimum apply it themselves.
    return t ? static_cast<int>(std::strtol(t, nullptr, 10)) : 0;
}
// Returns a copy, so the text is still good after the window that held the field has been closed.
std::string field_text(Qwindow *w, int id) {
    if (!w) return {};
    const char *t = static_cast<const char *>(w->read(id));
    return t ? t : "";
}

Qwindow *open_at(vx::Vec2<int> pos, ifield *fields, const char *title) {
    return wm->CreateWindow(pos, {-1, -1}, fields, title);
}

// A dialog centred on the screen.
Qwindow *open_centred(ifield *fields, const char *title) {
    // The window's size is known only once it has been created, so it opens in the corner and is
    // then moved. On a screen 640 wide, a window 100 wide goes to x = 320 - 50 = 270; one wider
    // than the screen stays at 0.
    Qwindow *w = open_at({0, 0}, fields, title);
    wm->move_window(w, std::max(0, xres / 2 - w->m_size.x / 2), std::max(0, yres / 2 - w->m_size.y / 2));
    return w;
}

// Fields form a linked list in which each constructor takes its successor, so this pair is written
// as the tail of a dialog and next follows the cancel button.
ifield *ok_cancel(int y, int ok_id, ifield *next) {
    return new button(10, y, ok_id, symbol_str("ok_button"), new button(40, y, ID_CANCEL, symbol_str("cancel_button"), next));
}

vx::Vec2<int> pointer_world() {
    if (!the_game || !wm) return {0, 0};
    return the_game->MouseToGame(wm->event_source()->GetMousePos());
}

// ------------------------------------------------------------ menu tables

const pmi *file_rows() {
    static const pmi rows[] = {
        {"menu1_load", ID_LOAD, nullptr, -1},       {"menu1_replay", ID_REPLAY, nullptr, -1},
        {nullptr, 0, nullptr, -1},                  {"menu1_save", ID_SAVE, nullptr, -1},
        {"menu1_saveas", ID_SAVEAS, nullptr, -1},   {"menu1_new", ID_NEW, nullptr, -1},
        {"menu1_resize", ID_RESIZE, nullptr, -1},   {nullptr, 0, nullptr, -1},
        {"menu1_toggle", ID_PLAYTEST, nullptr, -1}, {nullptr, 0, nullptr, -1},
        {"menu1_savepal", ID_SAVE_PALETTES, nullptr, -1}, {nullptr, 0, nullptr, -1},
        {"menu1_quit", ID_QUIT, nullptr, -1},       {nullptr, -1, nullptr, -1},
    };
    return rows;
}

const pmi *edit_rows() {
    // The flag pointers refer to the live globals, so the marks need no update when a flag
    // changes. Lighting and map mode have no pointer because their state is a bit in dev, not a
    // flag of its own.
    static const pmi rows[] = {
        {"menu2_light", ID_LIGHTING, nullptr, -1},
        {"menu2_scroll", ID_SCROLL, nullptr, -1},
        {"menu2_center", ID_CENTER, nullptr, -1},
        {"menu2_addpal", ID_ADD_PALETTE, nullptr, -1},
        {"menu2_mscroll", ID_MOUSE_SCROLL, c_flag(mouse_scrolling), -1},
        {"menu2_lock", ID_LOCK_PALETTES, c_flag(palettes_locked), -1},
        {"menu2_raise", ID_RAISE, c_flag(raise_all), -1},
        {"menu2_names", ID_SHOW_NAMES, c_flag(show_names), -1},
        {nullptr, 0, nullptr, -1},
        {"menu2_map", ID_MAP_MODE, nullptr, -1},
        {"menu2_view", ID_VIEW_SHIFT, c_flag(view_shift_disabled), -1},
        {"menu2_alight", ID_AUTOLIGHT, c_flag(disable_autolight), 'A'},
        {"menu2_fps", ID_FPS, c_flag(fps_on), -1},
        {nullptr, -1, nullptr, -1},
    };
    return rows;
}

const pmi *window_rows() {
    static const pmi rows[] = {
        {"menu3_fore", ID_WIN_FORE, &forew_on, -1},        {"menu3_back", ID_WIN_BACK, &backw_on, -1},
        {"menu3_layers", ID_WIN_LAYERS, &show_menu_on, -1}, {"menu3_light", ID_WIN_LIGHT, &ledit_on, -1},
        {"menu3_pal", ID_WIN_PALETTES, &pmenu_on, -1},     {"menu3_objs", ID_WIN_OBJECTS, &omenu_on, -1},
        {"menu3_toolbar", ID_WIN_TOOLBAR, &tbw_on, -1},    {"menu3_prof", ID_PROFILE, &profile_on, -1},
        {"menu3_save", ID_WIN_SAVE, nullptr, -1},          {nullptr, -1, nullptr, -1},
    };
    return rows;
}

}  // namespace

// Builds the rows from the last to the first, since an item needs its successor when it is
// constructed. A null table, or one that starts with the end row, gives an empty list.
pmenu_item *i_recurse(const pmi *rows) {
    if (!rows || rows->id == -1) return nullptr;
    pmenu_item *rest = i_recurse(rows + 1);
    return new pmenu_item(rows->id, rows->name ? symbol_str(rows->name) : nullptr, rows->on_off, rows->hotkey, rest);
}

::pmenu *make_menu(int y) {
    // The old bar goes first, even when no new one can be made, so after a null return there is no
    // menu at all.
    delete_menu();
    if (!wm || !main_screen) return nullptr;
    // Made from right to left, because each top entry is handed the one that follows it: file,
    // then edit, then window.
    auto *window = new pmenu_item(symbol_str("window_top"), new psub_menu(i_recurse(window_rows())), nullptr);
    auto *edit = new pmenu_item(symbol_str("edit_top"), new psub_menu(i_recurse(edit_rows())), window);
    auto *file = new pmenu_item(symbol_str("file_top"), new psub_menu(i_recurse(file_rows())), edit);
    dev_menu = new ::pmenu(0, y, file, main_screen);
    return dev_menu;
}

namespace {

// Whether the bar's window is still one of the window manager's (a window
// manager that goes closes every window, the bar's too).
bool menu_alive() {
    // Only compares pointers and never looks inside the bar's window, which may already have been
    // freed.
    for (Qwindow *w = wm ? wm->first_window() : nullptr; w && dev_menu && dev_menu->bar; w = w->next)
        if (w == dev_menu->bar) return true;
    return false;
}

}  // namespace

void delete_menu() {
    if (!dev_menu) return;
    // A bar whose window manager has gone is freed without touching the
    // windows it had.
    const bool live = menu_alive();
    WindowManager *const manager = wm;
    // Hiding the manager for the length of the delete is what keeps the menu's destructor away
    // from the windows. The saved pointer has to be put back, since there can be a live manager
    // that merely no longer lists this bar.
    if (!live) wm = nullptr;
    delete dev_menu;
    wm = manager;
    dev_menu = nullptr;
}

// Returns true when the menu has used the event, and false when others may still act on it.
bool menu_handle_event(Event &ev) {
    if (!dev_menu || !main_screen) return false;
    // The profiler is also switched by the shell ('P', its close box): the
    // Window menu's mark follows the window, however it came or went.
    profile_on = profile_window() ? 1 : 0;
    // A bar that has lost its window is freed here, before the event could reach it, and the event
    // is left to others.
    if (!menu_alive()) {
        delete_menu();
        return false;
    }
    return dev_menu->handle_event(ev, main_screen) != 0;
}

// ----------------------------------------------------------- quit question

bool confirm_quit() {
    if (!wm) return true;
    // With the large interface font the question grows by its cell width
    // over the small font's.
    double s = 1;
    if (settings.video.big_font && the_game && the_game->window_font() && the_game->small_font() &&
        the_game->small_font()->Width() > 0)
        s = static_cast<double>(the_game->window_font()->Width()) / the_game->small_font()->Width();
    // With fonts 12 and 8 wide, s is 1.5 and d is 102, so the buttons start at 19 and 55.
    // Unscaled, d is 68 and they start at 2 and 38.
    const int d = static_cast<int>(68 * s);
    image *ok = img(cache.reg("art/frame.spe", "dev_ok", SPEC_IMAGE, 1));
    image *cancel = img(cache.reg("art/frame.spe", "cancel", SPEC_IMAGE, 1));
    const int y = font_h() + 4;
    ifield *fields = new info_field(2, 2, 0, symbol_str("sure?"),
                                    new button(d / 2 - 32, y, ID_QUIT_OK, ok, new button(d / 2 + 4, y, ID_CANCEL, cancel, nullptr)));
    Qwindow *w = wm->CreateWindow({xres / 2 - d / 2, yres / 2 - static_cast<int>(20 * s)}, {d, -1}, fields,
                                  symbol_str("quit_title"));
    wm->grab_focus(w);
    // The answer keys follow the language: they are the first letters of its words for yes and no.
    // An empty text gives -2, which no letter equals. The cast matters because tolower is
    // undefined for a negative char.
    const auto first_letter = [](const char *symbol) {
        const char *t = symbol_str(symbol);
        return t && *t ? std::tolower(static_cast<unsigned char>(*t)) : -2;
    };
    const int yes = first_letter("YES"), no = first_letter("NO");
    const int left1 = get_key_binding("left", 0), left2 = get_key_binding("left2", 0);
    const int right1 = get_key_binding("right", 0), right2 = get_key_binding("right2", 0);
    int decided = -1;
    while (decided < 0) {
        wm->flush_screen();
        if (!wm->event_source()->IsPending()) {
            // Sleeps for 10 ms when nothing is waiting, so the question does not keep a processor
            // busy.
            if (game_clock.delay_ms) game_clock.delay_ms(10);
            continue;
        }
        Event ev;
        wm->get_event(ev);
        if (ev.type == EVENT_WIDGET_MESSAGE) {
            if (ev.message_id == ID_QUIT_OK) decided = 1;
            else if (ev.message_id == ID_CANCEL) decided = 0;
        } else if (ev.type == EVENT_CLOSE_WINDOW || ev.type == EVENT_QUIT) {
            // Closing the window counts as no, as does a quit event that arrives while the
            // question is open.
            decided = 0;
        } else if (ev.type == EVENT_KEY_DOWN) {
            // tolower is defined only for values that fit an unsigned char, so larger key codes
            // are left as they are.
            const int k = ev.key < 256 ? std::tolower(ev.key) : ev.key;
            // No is tested before yes, so in a language where both words begin with the same
            // letter that key declines.
            if (ev.key == 27 || k == no) decided = 0;
            else if (k == yes) decided = 1;
            else if (ev.key > 0 && (ev.key == left1 || ev.key == left2 || ev.key == right1 || ev.key == right2)) {
                // The left and right bindings move the pointer instead of answering. The buttons
                // start 36 pixels apart and one step is 32, so a press takes the pointer roughly
                // from one to the other.
                vx::Vec2<int> p = wm->event_source()->GetMousePos();
                p.x = (ev.key == left1 || ev.key == left2) ? std::max(0, p.x - 32) : p.x + 32;
                wm->event_source()->SetMousePos(p);
            }
        }
    }
    // The loop swallowed any key releases that came in meanwhile. Without this, a key let go
    // during the question would still count as held.
    if (the_game) the_game->forget_held_keys();
    else reset_input_sources();
    wm->release_focus();
    wm->close_window(w);
    wm->flush_screen();
    return decided == 1;
}

// --------------------------------------------------------- object editing

void open_object_edit(dev_controll &dc, game_object *o) {
    if (!o || !wm) return;
    // Must come before the assignments below, because closing clears both object pointers. The
    // object is passed by value, so reopening the one already being edited works.
    close_object_edit(dc);
    dc.edit_object = o;
    oedit_object = o;
    auto b = [](int x, int y, int id, int32_t image_id, ifield *next) { return new button(x, y, id, img(image_id), next); };
    auto *facing = new button_box(0, 22, ID_OEDIT_FACING, 1,
                                  b(26, 22, ID_OEDIT_LEFT, dev_char_left, b(52, 22, ID_OEDIT_RIGHT, dev_char_right, nullptr)),
                                  nullptr);
    ifield *fields =
        b(0, 0, ID_OEDIT_OK, dev_ok,
          b(26, 0, ID_OEDIT_MOVE, dev_move,
            b(52, 0, ID_OEDIT_FRONT, dev_front,
              b(78, 0, ID_OEDIT_BACK, dev_back,
                b(104, 0, ID_OEDIT_CLONE, dev_copy,
                  b(130, 0, ID_OEDIT_AI, dev_ai,
                    b(0, 22, ID_OEDIT_DELETE, dev_del,
                      b(78, 22, ID_OEDIT_UNLINK_OBJECTS, dev_objects, b(104, 22, ID_OEDIT_UNLINK_LIGHTS, dev_lights, facing)))))))));
    // An object type beyond the name table gets a window without a title instead of reading past
    // the end.
    const char *title = o->otype < object_names.size() ? object_names[o->otype].c_str() : nullptr;
    dc.oedit = open_at({pref("oedit x", 0), pref("oedit y", 0)}, fields, title);
}

// Clears the object pointers even when no window is open. A caller that still needs the object has
// to keep its own copy first, as the move and clone handlers do.
void close_object_edit(dev_controll &dc) {
    if (dc.oedit) {
        store(dc.oedit, "oedit x", "oedit y");
        close(dc.oedit);
    }
    dc.edit_object = nullptr;
    oedit_object = nullptr;
}

namespace {

void clone_object(dev_controll &dc) {
    // Chosen before the window closes, since closing clears dc.edit_object. A waiting copy_object
    // takes precedence over the edited object, and it is used up even when the clone is then
    // refused.
    game_object *source = copy_object ? copy_object : dc.edit_object;
    close_object_edit(dc);
    copy_object = nullptr;
    if (!source || !current_level) return;
    // An object that has a controller is not cloned; the user gets a message instead.
    if (source->controller) {
        show_symbol("no_clone");
        return;
    }
    game_object *o = source->copy();
    if (!o) return;
    current_level->add_object(o);
    // The level holds the copy from add_object on. It also becomes the edited object in the moving
    // state, ready to be placed.
    dc.edit_object = o;
    dc.state = DEV_MOVING;
    redraw();
}

void unlink_all(game_object *o, bool lights) {
    if (!o) return;
    // Both loops take the last link until the count is 0, so they depend on every remove call
    // lowering the count.
    if (lights) {
        while (o->light_link_count) o->remove_light(o->get_light(o->light_link_count - 1));
    } else {
        while (o->object_link_count) o->remove_object(o->get_object(o->object_link_count - 1));
    }
    redraw();
}

// ----------------------------------------------------------- light editing

ifield *light_fields(int x0, int y0, int idw, int w, int h, int r1, int r2, int tint, ifield *next) {
    const int fh = font_h();
    return new text_field(x0, y0, idw, "W ", "******", w,
           new text_field(x0, y0 + fh + 4, idw + 1, "H ", "******", h,
           new text_field(x0, y0 + 2 * fh + 8, idw + 2, "R1", "******", r1,
           new text_field(x0, y0 + 3 * fh + 12, idw + 3, "R2", "******", r2,
           new text_field(x0, y0 + 4 * fh + 16, idw + 4, "Color 0-8", "*", tint, next)))));
}

}  // namespace

// Forces typed values into a usable range before storing them. Both the light window's OK and the
// creation of a light go through here, so the limits are the same for the two.
void apply_light_values(light_source *l, int w, int h, int r1, int r2, int tint) {
    if (!l) return;
    // Lights of type 9 need shifts of at least 1; the other types may have 0.
    const int min_shift = l->type == 9 ? 1 : 0;
    l->xshift = std::max(w, min_shift);
    l->yshift = std::max(h, min_shift);
    r1 = std::max(r1, 0);
    r2 = std::max(r2, 0);
    // The inner radius must end up below the outer one. Typing 50 and 30 gives 29 and 30; 5 and 1,
    // or 0 and 0, give 1 and 2; 0 and 1 is already in order and stays.
    if (r1 >= r2) {
        if (r2 < 2) {
            r1 = 1;
            r2 = 2;
        } else {
            r1 = r2 - 1;
        }
    }
    l->r1 = r1;
    l->r2 = r2;
    l->color = std::clamp(tint, 0, 8);
    // Has to come last, because the range is worked out from the values just stored.
    l->calc_range();
}

// Opening the window also has a side effect: while an object is being edited, the light is linked
// to that object.
void open_light_edit(dev_controll &dc, light_source *l) {
    if (!l || !wm) return;
    close_light_edit(dc);
    dc.edit_light = l;
    if (dc.edit_object) {
        // Looks through the existing links first, so opening the same light twice does not link it
        // twice.
        bool linked = false;
        for (int i = 0; i < dc.edit_object->light_link_count; i++)
            if (dc.edit_object->get_light(i) == l) linked = true;
        if (!linked) dc.edit_object->add_light(l);
        l->linked = 1;
    }
    auto b = [](int x, int id, int32_t image_id, ifield *next) { return new button(x, 0, id, img(image_id), next); };
    ifield *fields = b(0, ID_LEDIT_OK, dev_ok,
                       b(26, ID_LEDIT_MOVE, dev_move,
                         b(52, ID_LEDIT_COPY, dev_copy,
                           b(78, ID_LEDIT_DELETE, dev_del,
                             light_fields(0, 22, ID_LEDIT_W, l->xshift, l->yshift, l->r1, l->r2, l->color, nullptr)))));
    dc.ledit = open_at({pref("ledit x", 0), pref("ledit y", 0)}, fields, nullptr);
}

// Leaves dc.edit_light set on purpose of its callers: moving and copying close the window first
// and then go on with that light.
void close_light_edit(dev_controll &dc) {
    if (!dc.ledit) return;
    store(dc.ledit, "ledit x", "ledit y");
    close(dc.ledit);
}

// Opens the window for making lights, or closes it if it is open. Closing keeps its place and its
// five values in the preferences, and the next opening starts from them; the fields must be read
// before the window goes.
void toggle_light_window(dev_controll &dc) {
    if (dc.lightw) {
        store(dc.lightw, "light create x", "light create y");
        if (prop) {
            prop->set("light create w", field_int(dc.lightw, ID_LTYPE_W));
            prop->set("light create h", field_int(dc.lightw, ID_LTYPE_H));
            prop->set("light create r1", field_int(dc.lightw, ID_LTYPE_R1));
            prop->set("light create r2", field_int(dc.lightw, ID_LTYPE_R2));
            prop->set("light create tint", field_int(dc.lightw, ID_LTYPE_TINT));
        }
        close(dc.lightw);
        return;
    }
    if (!wm) return;
    button *first = nullptr, *last = nullptr;
    for (int t = 0; t < 10; t++) {
        // Three buttons to a row, each cell 26 by 22: type 5 lies at 52, 22 and type 9 at 0, 66.
        const int x = (t % 3) * 26, y = (t / 3) * 22;
        auto *bt = new button(x, y, ID_LIGHT_TYPE0 + t, img(light_buttons[t]), nullptr);
        if (last) last->next = bt;
        else first = bt;
        // Appending at the tail keeps the buttons in type order. After the ten rounds last is
        // certainly set, so the ambient button can be hung on it without a test.
        last = bt;
    }
    // Takes the free cell beside type 9, at 26, 66. The text fields then start at 88, one row of
    // 22 further down.
    last->next = new button(26, 66, ID_LIGHT_AMBIENT, img(light_buttons[11]), nullptr);
    const int fh = font_h();
    (void)fh;
    auto *box = new button_box(0, 0, ID_LIGHT_TYPES, 1, first,
                               light_fields(0, 88, ID_LTYPE_W, pref("light create w", 0), pref("light create h", 0),
                                            pref("light create r1", 1), pref("light create r2", 100),
                                            pref("light create tint", 0), nullptr));
    dc.lightw = open_at({pref("light create x", 0), pref("light create y", 0)}, box, symbol_str("l_light"));
}

namespace {

void create_light(dev_controll &dc, int type) {
    // The new light's values come from the open window's fields, so without that window nothing is
    // made.
    if (!dc.lightw) return;
    const vx::Vec2<int> w = pointer_world();
    // The light starts at the pointer, moved to the editor's grid by the snap functions. The
    // values typed in the window are put in by the call that follows.
    light_source *l = add_light_source(static_cast<int8_t>(type), dc.snap_x(w.x), dc.snap_y(w.y), 0, 1, 0, 0);
    apply_light_values(l, field_int(dc.lightw, ID_LTYPE_W), field_int(dc.lightw, ID_LTYPE_H),
                       field_int(dc.lightw, ID_LTYPE_R1), field_int(dc.lightw, ID_LTYPE_R2),
                       field_int(dc.lightw, ID_LTYPE_TINT));
    // The new light is left in the move state, so the next steps place it without opening its edit
    // window.
    dc.edit_light = l;
    dc.state = DEV_MOVE_LIGHT;
    redraw();
}

// --------------------------------------------------------------- ambient

class amb_cont : public scroller {
public:
    // The starting position is clamped because the stored level may lie outside the slider's
    // range.
    explicit amb_cont(int level) : scroller(0, 0, 0, 100, font_h() + 2, 0, 64, nullptr) { sx = std::clamp(level, 0, 63); }
    void scroll_event(int level, image *screen) override {
        if (!screen) return;
        // The whole strip is painted over before the number is drawn; otherwise "9" would appear
        // on top of an earlier "10".
        screen->Bar(m_pos, {m_pos.x + l - 1, m_pos.y + h - 1}, static_cast<unsigned char>(wm ? wm->dark_color() : 0));
        char num[16];
        std::snprintf(num, sizeof num, "%d", level);
        if (wm && wm->font()) wm->font()->PutString(screen, m_pos + vx::Vec2<int>{30, 1}, num, wm->bright_color());
        // Sets the level of the first view in the list and leaves the others as they are.
        if (player_list) player_list->ambient = level;
        redraw();
    }
};

}  // namespace

void make_ambient(dev_controll &dc) {
    // One window at a time: a second request does nothing while it is open. It goes away through
    // editor_close_window, which stores its place.
    if (dc.ambw || !wm) return;
    const int level = player_list ? player_list->ambient : 0;
    dc.ambw = open_at({0, 0}, new amb_cont(level), "ambient");
    place_window(dc.ambw, "ambient x", "ambient y", -1, -1);
}

// -------------------------------------------------------------- AI values

namespace {

struct ai_row {
    const char *symbol;
    const char *format;
};
// The position of a row here is the index that fixed_value and set_fixed_value switch on, and
// make_ai_window counts down from 10. Adding or moving a row means changing all of them together.
const ai_row kAiRows[] = {{"ai_xvel", "#####"},   {"ai_yvel", "#####"},  {"ai_xacel", "#####"},
                          {"ai_yacel", "#####"},  {"ai_stime", "####"},  {"ai_gravity", "####"},
                          {"ai_health", "####"},  {"ai_morph", "####"},  {"ai_type", "####"},
                          {"ai_state", "####"},   {"ai_fade", "####"}};

// The named variables of an object's type.
std::vector<std::string> var_names(game_object *o) {
    std::vector<std::string> names;
    // An empty list is a normal result, for an unknown type or one without named variables, and it
    // makes the AI window show the fixed values instead.
    if (!o || o->otype >= figures.size() || !figures[o->otype]) return names;
    for (LSymbol *s : figures[o->otype]->var_symbols)
        if (s && s->name) names.push_back(s->name->Text());
    return names;
}

int32_t fixed_value(game_object *o, int i) {
    switch (i) {
    case 0: return o->xvel;
    case 1: return o->yvel;
    case 2: return o->xacel;
    case 3: return o->yacel;
    case 4: return o->aistate_time;
    case 5: return o->gravity_on;
    case 6: return o->hp;
    case 7: return o->fmp;
    case 8: return o->aitype;
    case 9: return o->aistate;
    default: return o->fade_count;
    }
}

void set_fixed_value(game_object *o, int i, int32_t v) {
    // Unchanged values are left alone. This matters most for the type, as editor_change_aitype
    // would otherwise run each time the window closes.
    if (fixed_value(o, i) == v) return;
    switch (i) {
    case 0: o->xvel = v; break;
    case 1: o->yvel = v; break;
    case 2: o->xacel = v; break;
    case 3: o->yacel = v; break;
    // A plain cast wraps where the clamped cases stop at the limit: -1 becomes 65535 here, but 0
    // for hp below.
    case 4: o->aistate_time = static_cast<uint16_t>(v); break;
    case 5: o->gravity_on = static_cast<uint8_t>(v); break;
    case 6: o->hp = static_cast<uint16_t>(std::clamp(v, 0, 65535)); break;
    case 7: o->fmp = static_cast<uint16_t>(v); break;
    case 8: editor_change_aitype(o, std::clamp(v, 0, 255)); break;
    case 9: o->aistate = static_cast<uint16_t>(v); break;
    default: o->fade_count = static_cast<uint8_t>(std::clamp(v, 0, 255)); break;
    }
}

// The value fields of the open AI window, in row order. The window owns them, so the list is
// emptied before the window closes.
std::vector<text_field *> ai_fields;

}  // namespace

void make_ai_window(dev_controll &dc, game_object *o) {
    if (!o || !wm) return;
    // Closing a window that is already open writes its values to the object it showed, so
    // switching from one object to another keeps the edits.
    close_ai_window(dc);
    ai_object = o;
    ai_fields.clear();
    const int fh = font_h();
    const std::vector<std::string> names = var_names(o);
    ifield *rest = nullptr;
    if (!names.empty()) {
        size_t longest = 0;
        for (const std::string &n : names) longest = std::max(longest, n.size());
        // Counts down because each field is given the one after it. The test comes before the
        // decrement, which lets the unsigned index stop cleanly after 0.
        for (size_t i = names.size(); i-- > 0;) {
            std::string prompt = names[i];
            // Pads every name to the longest one with spaces, so that the entry boxes line up.
            prompt.resize(longest, ' ');
            int missing = 0;
            const int32_t v = o->get_var_by_name(names[i].c_str(), missing);
            // These fields all have id 0 and cannot be read by id, which is why they are read
            // through ai_fields.
            auto *f = new text_field(0, 20 + static_cast<int>(i) * (fh + 4), 0, prompt.c_str(), "######", v, rest);
            rest = f;
        }
    } else {
        for (int i = 10; i >= 0; i--) {
            auto *f = new text_field(0, 20 + i * (fh + 4), ID_AI_FIRST + i, symbol_str(kAiRows[i].symbol), kAiRows[i].format,
                                     fixed_value(o, i), rest);
            rest = f;
        }
    }
    // The cast holds because the chain consists only of text fields at this point; the OK button
    // is put in front of it afterwards.
    for (ifield *f = rest; f; f = f->next) ai_fields.push_back(static_cast<text_field *>(f));
    dc.aiw = open_at({pref("ai x", 0), pref("ai y", 0)}, new button(0, 0, ID_AI_OK, img(dev_ok), rest), "ai");
}

namespace {

// Whether the object is still one of the current level's (a level loaded
// or made since the window opened took its objects with it).
bool in_level(game_object *o) {
    for (game_object *p = current_level ? current_level->first : nullptr; p; p = p->next)
        if (p == o) return true;
    return false;
}

bool area_in_level(area_controller *a) {
    for (area_controller *p = current_level ? current_level->area_list : nullptr; p; p = p->next)
        if (p == a) return true;
    return false;
}

}  // namespace

void close_ai_window(dev_controll &dc) {
    // Without a window there are no values to write back, so only the object is forgotten.
    if (!dc.aiw) {
        ai_object = nullptr;
        return;
    }
    game_object *o = ai_object;
    // The object is searched for by address before anything in it is touched. If it has gone with
    // its level, the typed values are dropped and the window just closes.
    if (o && in_level(o)) {
        const std::vector<std::string> names = var_names(o);
        for (size_t i = 0; i < ai_fields.size(); i++) {
            const int32_t v = static_cast<int32_t>(std::strtol(static_cast<const char *>(ai_fields[i]->read()), nullptr, 10));
            // The same test on the names that chose the rows when the window was built decides
            // here how field i is understood: as a named variable or as a fixed value.
            if (!names.empty()) {
                if (i < names.size()) {
                    int missing = 0;
                    // Writes only what differs, so a variable that the user did not edit is not
                    // set again.
                    if (o->get_var_by_name(names[i].c_str(), missing) != v) o->set_var_by_name(names[i].c_str(), v);
                }
            } else {
                set_fixed_value(o, static_cast<int>(i), v);
            }
        }
    }
    ai_fields.clear();
    store(dc.aiw, "ai x", "ai y");
    close(dc.aiw);
    ai_object = nullptr;
}

// ------------------------------------------------------------------ areas

namespace {

// When the last area pick took place, hit or miss; pick_handle_input uses it to recognise a quick
// second click.
uint64_t last_pick_ms = 0;

void open_area_window(dev_controll &dc, area_controller *a) {
    if (!a || !wm) return;
    // A window open for another area is closed without applying its values; those are written only
    // by close_area_win.
    if (dc.area_win) {
        store(dc.area_win, "area_box x", "area_box y");
        close(dc.area_win);
    }
    area_win_area = a;
    const int h = font_h() + 12;
    image *ok = img(dev_ok);
    const int okw = ok ? ok->Size().x : 0;
    const struct {
        const char *symbol;
        int32_t value;
    } rows[] = {{"a_ambient", a->ambient},         {"a_aspeed", a->ambient_speed},
                {"a_view_xoff", a->view_xoff},     {"a_view_yoff", a->view_yoff},
                {"a_view_xspd", a->view_xoff_speed}, {"a_view_yspd", a->view_yoff_speed}};
    ifield *rest = nullptr;
    for (int i = 5; i >= 0; i--)
        rest = new text_field(0, h * (i + 1), ID_AREA_FIRST + i, symbol_str(rows[i].symbol), "******", rows[i].value, rest);
    // The Delete button starts 10 pixels to the right of the OK image, or at 10 when that image is
    // missing.
    ifield *fields = new button(0, -8, ID_AREA_OK, ok, new button(okw + 10, -8, ID_AREA_DELETE, img(dev_del), rest));
    dc.area_win = open_at({pref("area_box x", 0), pref("area_box y", 0)}, fields, nullptr);
}

}  // namespace

void close_area_win(dev_controll &dc, int apply) {
    if (!dc.area_win) return;
    area_controller *a = area_win_area;
    // With apply at 0 the edits are dropped. Otherwise they are written only if the area is still
    // in the level's list, since a new level would have taken it away.
    if (apply && a && area_in_level(a)) {
        // The offsets from ID_AREA_FIRST match the order of the rows in open_area_window; a change
        // to one needs the same change in the other.
        a->ambient = field_int(dc.area_win, ID_AREA_FIRST);
        a->ambient_speed = field_int(dc.area_win, ID_AREA_FIRST + 1);
        a->view_xoff = field_int(dc.area_win, ID_AREA_FIRST + 2);
        a->view_yoff = field_int(dc.area_win, ID_AREA_FIRST + 3);
        a->view_xoff_speed = field_int(dc.area_win, ID_AREA_FIRST + 4);
        a->view_yoff_speed = field_int(dc.area_win, ID_AREA_FIRST + 5);
    }
    store(dc.area_win, "area_box x", "area_box y");
    close(dc.area_win);
    area_win_area = nullptr;
}

void area_handle_input(dev_controll &dc, Event &ev) {
    if (ev.type != EVENT_MOUSE_BUTTON || !ev.mouse_buttons || !current_level || !the_game) return;
    const vx::Vec2<int> w = the_game->MouseToGame(ev.mouse_pos);
    // The new area goes to the head of the level's list, with its corner at the click and a size
    // of one tile, never less than 1.
    current_level->area_list = new area_controller(w.x, w.y, std::max(1, f_wid), std::max(1, f_hi), current_level->area_list);
    dc.current_area = current_level->area_list;
    // Goes straight into dragging the lower right corner, so the same press and drag sets the
    // size.
    dc.state = DEV_DRAG_AREA_BOTTOM;
}

// Selects an area by a corner and starts dragging that corner. A second click within half a second
// opens the window with the area's values instead.
void pick_handle_input(dev_controll &dc, Event &ev) {
    if (ev.type != EVENT_MOUSE_BUTTON || !ev.mouse_buttons || !current_level || !the_game) return;
    area_controller *found = nullptr;
    int corner = 0;
    const vx::Vec2<int> p = ev.mouse_pos;
    view *on = the_game->GetView(p);
    // Where no view lies under the pointer, the first view is used for turning corners into screen
    // positions.
    if (!on) on = the_game->first_view();
    auto near = [&](int wx, int wy) {
        const vx::Vec2<int> s = the_game->GameToMouse({wx, wy}, on);
        // A corner counts as hit within one pixel each way. The test is made in screen
        // coordinates, so the tolerance is the same wherever the view has scrolled.
        return std::abs(s.x - p.x) <= 1 && std::abs(s.y - p.y) <= 1;
    };
    // The loop does not stop at a hit, so where corners coincide the area furthest down the list
    // is taken. New areas go in at the head, so that is the older one.
    for (area_controller *a = current_level->area_list; a; a = a->next) {
        if (near(a->x, a->y)) {
            found = a;
            corner = DEV_DRAG_AREA_TOP;
        } else if (near(a->x + a->w, a->y + a->h)) {
            found = a;
            corner = DEV_DRAG_AREA_BOTTOM;
        }
    }
    const uint64_t now = editor_clock_ms();
    const uint64_t since = now - last_pick_ms;
    last_pick_ms = now;
    // The edited area only while it is still one of this level's: a level
    // that came in since took its areas with it.
    area_controller *edited = dc.live_area();
    // A click that hits no corner takes the selection away.
    if (!found) {
        if (edited) edited->active = 0;
        dc.current_area = nullptr;
        redraw();
        return;
    }
    // Clicks at 1000 and 1300 ms are 300 ms apart and open the window. It shows the area that was
    // already current before this click.
    if (edited && since < 500) {
        open_area_window(dc, edited);
        return;
    }
    dc.current_area = found;
    found->active = 1;
    // The corner found above is itself the state to enter, so the drag continues with the end that
    // was clicked.
    dc.state = corner;
    redraw();
}

// ---------------------------------------------------------- small dialogs

namespace {

bool dialog_open() { return mess_win != nullptr; }

// Also the way every dialog ends after its OK, usually by way of a posted ID_CANCEL. It does
// nothing more than clear the slot when there is no dialog.
void close_dialog() {
    if (mess_win && wm) {
        wm->release_focus();
        wm->close_window(mess_win);
    }
    mess_win = nullptr;
}

void open_file_dialog(const char *prompt_symbol, const char *def, int ok_id, const std::string &directory,
                      const char *filter) {
    mess_win = file_dialog(symbol_str(prompt_symbol), def, ok_id, symbol_str("ok_button"), ID_CANCEL,
                           symbol_str("cancel_button"), "FILENAME", ID_FIELD1, directory.c_str(), 56, filter);
    // The dialog may not have been created, and only an existing one can take the focus.
    if (mess_win) wm->grab_focus(mess_win);
}

void scroll_dialog() {
    const int a = font_h() + 8;
    ifield *f = new text_field(0, 0, ID_FIELD1, symbol_str("x_mul"), "****", bg_xmul,
                new text_field(0, a, ID_FIELD2, symbol_str("x_div"), "****", bg_xdiv,
                new text_field(0, 2 * a, ID_FIELD3, symbol_str("y_mul"), "****", bg_ymul,
                new text_field(0, 3 * a, ID_FIELD4, symbol_str("y_div"), "****", bg_ydiv, ok_cancel(4 * a, ID_SCROLL_OK, nullptr)))));
    mess_win = open_centred(f, symbol_str("_scroll"));
}

// The four values of the scroll dialog, divisors at least 1.
struct ratios {
    int xm, xd, ym, yd;
};
ratios dialog_ratios() {
    // A divisor of 0, or one that is not a number, becomes 1, as the scroll ratios divide by it.
    return {field_int(mess_win, ID_FIELD1), std::max(1, field_int(mess_win, ID_FIELD2)), field_int(mess_win, ID_FIELD3),
            std::max(1, field_int(mess_win, ID_FIELD4))};
}
// Carries the typed ratios from OK to ID_SCROLL_APPLY. That message comes later, possibly after
// the warning has been answered.
ratios pending_ratios{1, 1, 1, 1};

// Flips the switch, keeps it in the preferences and tells the user its new state. The flag is a
// reference to the global that the menu mark also watches.
void flip_pref(bool &flag, const char *key, const char *on_symbol, const char *off_symbol) {
    flag = !flag;
    if (prop) prop->set(key, flag ? 1 : 0);
    show_symbol(flag ? on_symbol : off_symbol);
}

void run(dev_controll &dc, const char *line, Event &ev) { dc.do_command(line, ev); }

}  // namespace

// Carries out one message. Ids that form blocks are recognised first and return at once; the
// others go to the switch. A handler that ends a dialog usually posts ID_CANCEL instead of closing
// it itself.
void editor_message(dev_controll &dc, Event &ev) {
    const int id = ev.message_id;
    if (int bit = layer_bit(id)) {
        dev ^= bit;
        redraw();
        return;
    }
    if (id >= ID_PIXEL_MODE && id <= ID_AREA_SELECT) {
        edit_mode = id;
        return;
    }
    if (id >= ID_LIGHT_TYPE0 && id < ID_LIGHT_TYPE0 + 10) {
        create_light(dc, id - ID_LIGHT_TYPE0);
        return;
    }
    // Typing in an area field changes nothing yet; the values are read together when OK is
    // pressed.
    if (id >= ID_AREA_FIRST && id < ID_AREA_FIRST + 6) return;
    switch (id) {
    case ID_END_SESSION:
        if (the_game) the_game->end_session();
        // Marks the event as used up, so whoever sees it after this finds nothing to act on.
        ev.type = EVENT_NONE;
        break;
    case ID_OBJECT_PICK: {
        const int type = picked_object_type(dc);
        // The picked type is checked before it indexes the name table. The command line is built
        // from the name, for instance "create " followed by that entry.
        if (type >= 0 && type < static_cast<int>(object_names.size())) {
            const std::string line = "create " + object_names[static_cast<size_t>(type)];
            run(dc, line.c_str(), ev);
        }
        dc.state = DEV_CREATE;
        dev |= 0x9;
        break;
    }
    case ID_OEDIT_OK: close_object_edit(dc); break;
    case ID_OEDIT_MOVE: {
        // Closing the window forgets the object, so it is kept and put back for the move command
        // to work on.
        game_object *o = dc.edit_object;
        close_object_edit(dc);
        dc.edit_object = o;
        run(dc, "move", ev);
        break;
    }
    case ID_OEDIT_FRONT:
        // The command runs before the window closes, while dc.edit_object is still set; the
        // reverse order would leave it without an object.
        run(dc, "to_front", ev);
        close_object_edit(dc);
        break;
    case ID_OEDIT_BACK:
        run(dc, "to_back", ev);
        close_object_edit(dc);
        break;
    case ID_OEDIT_CLONE: clone_object(dc); break;
    case ID_OEDIT_DELETE: {
        // Hands the object over to the selection before the close clears dc.edit_object, so that
        // the delete command still has a target.
        dc.selected_object = dc.edit_object;
        close_object_edit(dc);
        run(dc, "delete", ev);
        break;
    }
    case ID_OEDIT_LEFT:
    case ID_OEDIT_RIGHT:
        if (dc.edit_object) dc.edit_object->direction = id == ID_OEDIT_LEFT ? -1 : 1;
        redraw();
        break;
    case ID_OEDIT_UNLINK_OBJECTS: unlink_all(dc.edit_object, false); break;
    case ID_OEDIT_UNLINK_LIGHTS: unlink_all(dc.edit_object, true); break;
    case ID_OEDIT_AI: make_ai_window(dc, dc.edit_object); break;
    case ID_AI_OK: close_ai_window(dc); break;
    case ID_LEDIT_OK:
        // Only OK applies the typed values; Move and Copy close the window without reading them.
        // The fields are read before the close.
        if (dc.edit_light)
            apply_light_values(dc.edit_light, field_int(dc.ledit, ID_LEDIT_W), field_int(dc.ledit, ID_LEDIT_H),
                               field_int(dc.ledit, ID_LEDIT_R1), field_int(dc.ledit, ID_LEDIT_R2),
                               field_int(dc.ledit, ID_LEDIT_TINT));
        dc.edit_light = nullptr;
        close_light_edit(dc);
        redraw();
        break;
    case ID_LEDIT_MOVE:
        close_light_edit(dc);
        if (dc.edit_light) dc.state = DEV_MOVE_LIGHT;
        break;
    case ID_LEDIT_COPY:
        close_light_edit(dc);
        if (dc.edit_light) {
            // From here on the copy is the light being edited and moved, and the original stays
            // where it was.
            dc.edit_light = dc.edit_light->copy();
            dc.state = DEV_MOVE_LIGHT;
        }
        break;
    case ID_LEDIT_DELETE: {
        light_source *l = dc.edit_light;
        close_light_edit(dc);
        dc.edit_light = nullptr;
        if (l) {
            // The selection may point to the same light, so it is cleared before the light is
            // removed.
            if (dc.selected_light == l) dc.selected_light = nullptr;
            if (current_level) current_level->remove_light(l);
            else delete_light(l);
        }
        redraw();
        break;
    }
    case ID_LIGHT_AMBIENT: make_ambient(dc); break;
    case ID_SEARCH_FORWARD:
    case ID_SEARCH_BACKWARD: search_forward(dc); break;
    case ID_PALETTE_PICK:
        if (pal_win *p = picked_palette(dc)) p->open_window();
        break;
    case ID_QUIT:
        if (confirm_quit()) run(dc, "quit", ev);
        break;
    case ID_LOAD:
        if (dialog_open()) break;
        open_file_dialog("level_name", current_level && current_level->name ? current_level->name : "", ID_LOAD_OK,
                         editor_levels_directory(), nullptr);
        break;
    case ID_LOAD_OK: {
        // The name is copied out of the field first. The dialog itself stays open through the load
        // and goes with the posted cancel.
        const std::string name = field_text(mess_win, ID_FIELD1);
        const std::string line = "load " + name;
        run(dc, line.c_str(), ev);
        post(ID_CANCEL);
        break;
    }
    case ID_SAVEAS:
        if (dialog_open()) break;
        if (!current_level) {
            show("no current level, cannot save");
            break;
        }
        open_file_dialog("saveas_name", current_level->name ? current_level->name : "untitled.spe", ID_SAVEAS_OK,
                         editor_levels_directory(), nullptr);
        break;
    case ID_SAVEAS_OK: {
        const std::string name = field_text(mess_win, ID_FIELD1);
        // An empty name leaves the old one in place, and the level is then saved under that.
        if (current_level && !name.empty()) {
            // The level's name is a malloc block, so it is replaced with free and malloc and not
            // with new. The extra byte holds the terminating zero.
            std::free(current_level->name);
            current_level->name = static_cast<char *>(std::malloc(name.size() + 1));
            std::memcpy(current_level->name, name.c_str(), name.size() + 1);
        }
        post(ID_CANCEL);
        // Posted after the cancel, so the dialog is asked to close before the level is saved under
        // its new name.
        post(ID_SAVE);
        break;
    }
    case ID_SAVE:
        if (!current_level || !current_level->name) {
            show("no current level, cannot save");
        } else if (current_level->save(current_level->name, 0)) {
            show_symbol_with("saved_level", current_level->name);
        }
        redraw();
        break;
    case ID_REPLAY:
        if (dialog_open()) break;
        open_file_dialog("replay_filename", "replays/demo1.dat", ID_REPLAY_OK, editor_replays_directory(), ".dat");
        break;
    case ID_REPLAY_OK: {
        const std::string name = field_text(mess_win, ID_FIELD1);
        // Closes the dialog at once, unlike the other OK handlers, so it is gone before the replay
        // starts. The name is a copy and outlives it.
        close_dialog();
        if (!name.empty()) demo_man.set_state(2, name.c_str());
        break;
    }
    case ID_RESIZE: {
        if (dialog_open()) break;
        const int h = font_h();
        ifield *f = new text_field(0, 0, ID_FIELD1, symbol_str("width_"), "****", current_level ? current_level->fg_width : 100,
                    new text_field(0, h + 8, ID_FIELD2, symbol_str("height_"), "****",
                                   current_level ? current_level->fg_height : 100, ok_cancel(4 * h + 32, ID_RESIZE_OK, nullptr)));
        mess_win = open_centred(f, symbol_str("_scroll"));
        break;
    }
    case ID_RESIZE_OK: {
        // Both sides must be from 1 to 9999. Anything else, such as an empty field read as 0,
        // leaves the level alone and shows a message; the dialog closes either way.
        const int w = field_int(mess_win, ID_FIELD1), h = field_int(mess_win, ID_FIELD2);
        if (!current_level) {
            show("Create a level first!");
        } else if (w < 1 || h < 1 || w > kMaxDialogSide || h > kMaxDialogSide) {
            show_symbol("too_big");
        } else {
            current_level->set_size(w, h);
        }
        post(ID_CANCEL);
        break;
    }
    case ID_NEW: {
        if (dialog_open()) break;
        ifield *f = new info_field(0, 0, 0, symbol_str("sure?"),
                    new button(10, 20, ID_NEW_OK, symbol_str("YES"), new button(40, 20, ID_CANCEL, symbol_str("NO"), nullptr)));
        mess_win = open_centred(f, symbol_str("New?"));
        wm->grab_focus(mess_win);
        break;
    }
    case ID_NEW_OK:
        // The cancel is only queued here, so the question closes after the rest of this case has
        // run.
        post(ID_CANCEL);
        close_object_edit(dc);
        // Writes the AI values back while the old level is still there, whereas the area window is
        // closed without applying. Both must happen before forget_level.
        close_ai_window(dc);
        close_area_win(dc, 0);
        dc.forget_level();
        if (the_game) the_game->request_new_level(100, 100, "untitled.spe");
        redraw();
        break;
    case ID_SCROLL:
        if (dialog_open()) break;
        scroll_dialog();
        break;
    case ID_SCROLL_OK: {
        pending_ratios = dialog_ratios();
        // Compares the ratios, not the typed numbers. Going from 1/2 to 1/3 lowers 0.5 to about
        // 0.33 and brings up the warning; 2/4 in place of 1/2 is no change and is applied
        // directly.
        const double old_x = static_cast<double>(bg_xmul) / std::max(1, bg_xdiv);
        const double old_y = static_cast<double>(bg_ymul) / std::max(1, bg_ydiv);
        const double new_x = static_cast<double>(pending_ratios.xm) / pending_ratios.xd;
        const double new_y = static_cast<double>(pending_ratios.ym) / pending_ratios.yd;
        if (old_x > new_x || old_y > new_y) {
            const int h = font_h();
            // A warning that is already open is used again, so pressing OK twice does not stack
            // two of them.
            if (!warn_win)
                warn_win = wm->CreateWindow({xres / 2 - 40, yres / 2 - 40}, {-1, -1},
                                            new info_field(0, 0, 0, symbol_str("back_loss"),
                                                           new button(10, 4 * h + 32, ID_SCROLL_APPLY, symbol_str("ok_button"),
                                                                      new button(40, 4 * h + 32, ID_SCROLL_KEEP,
                                                                                 symbol_str("cancel_button"), nullptr))),
                                            "WARNING");
            wm->grab_focus(warn_win);
        } else {
            post(ID_SCROLL_APPLY);
        }
        break;
    }
    case ID_SCROLL_APPLY:
        close(warn_win);
        if (wm && mess_win) wm->grab_focus(mess_win);
        // The ratios take effect only here, with the values checked at OK, so edits made in the
        // dialog while the warning was open do not count.
        bg_xmul = pending_ratios.xm;
        bg_xdiv = pending_ratios.xd;
        bg_ymul = pending_ratios.ym;
        bg_ydiv = pending_ratios.yd;
        post(ID_CANCEL);
        break;
    case ID_SCROLL_KEEP:
        // Declining closes both windows and leaves the scroll ratios unchanged. The pending ones
        // are simply overwritten by the next OK.
        close(warn_win);
        post(ID_CANCEL);
        break;
    case ID_ADD_PALETTE: {
        if (dialog_open()) break;
        const int a = font_h() + 8;
        ifield *f = new text_field(0, 0, ID_FIELD1, symbol_str("ap_width"), "****", 2,
                    new text_field(0, a, ID_FIELD2, symbol_str("ap_height"), "****", 2,
                    new text_field(0, 2 * a, ID_FIELD3, symbol_str("ap_name"), "***********", "pal",
                                   ok_cancel(3 * a, ID_ADD_PALETTE_OK, nullptr))));
        mess_win = open_centred(f, symbol_str("ap_pal"));
        break;
    }
    case ID_ADD_PALETTE_OK: {
        std::string name;
        for (char c : field_text(mess_win, ID_FIELD3))
            if (c != '"') name += c;
        // A side that is empty, 0 or negative becomes 1, and one that is too large becomes
        // kMaxPaletteSide, so add_palette does not get a size outside those limits.
        const int w = std::clamp(field_int(mess_win, ID_FIELD1), 1, kMaxPaletteSide);
        const int h = std::clamp(field_int(mess_win, ID_FIELD2), 1, kMaxPaletteSide);
        // The list is built directly: the name never passes through the
        // reader, so no text it holds can change what is run.
        LObject *args = nullptr;
        PtrRef ra(args);
        // Pushing puts each value in front of the earlier ones, so they are added backwards:
        // height, width and name here give a list of name, width, height.
        LObject *v = LNumber::Create(h);
        push_onto_list(v, args);
        v = LNumber::Create(w);
        push_onto_list(v, args);
        v = LString::Create(name.c_str());
        push_onto_list(v, args);
        add_palette(dc, args);
        post(ID_CANCEL);
        break;
    }
    case ID_CANCEL: close_dialog(); break;
    case ID_SAVE_PALETTES:
        show_symbol("esave");
        // The first message announces the save; the second replaces it only if the save succeeded.
        if (save_edit_lsp(dc)) show_symbol("edit_saved");
        break;
    case ID_PLAYTEST:
        if (the_game) the_game->start_editor_playtest();
        break;
    case ID_CENTER: run(dc, "center", ev); break;
    case ID_LIGHTING:
        dev ^= 0x40;
        redraw();
        break;
    case ID_MAP_MODE:
        dev ^= 0x200;
        redraw();
        break;
    case ID_PROFILE:
        profile_toggle();
        // The mark is read from the window itself and not flipped, so it stays right if the toggle
        // did not open one.
        profile_on = profile_window() ? 1 : 0;
        break;
    case ID_MOUSE_SCROLL: flip_pref(mouse_scrolling, "mouse_scrolling", "ms_on", "ms_off"); break;
    case ID_LOCK_PALETTES: flip_pref(palettes_locked, "palettes_locked", "pal_lock", "pal_unlock"); break;
    case ID_SHOW_NAMES:
        // Kept like the other switches: the next cycle starts with it.
        show_names = !show_names;
        if (prop) prop->set("show_names", show_names ? 1 : 0);
        break;
    case ID_RAISE: flip_pref(raise_all, "raise_all", "fg_r", "fg_l"); break;
    case ID_VIEW_SHIFT: flip_pref(view_shift_disabled, "view_shift_disabled", "vs_dis", "vs_en"); break;
    // Unlike the switches around it, this one is neither written to the preferences nor announced.
    case ID_AUTOLIGHT: disable_autolight = !disable_autolight; break;
    case ID_FPS:
        settings.video.show_fps = !settings.video.show_fps;
        // fps_on is a copy of the setting for the menu's mark and must be updated with it. If
        // saving fails, the new setting still holds for this run.
        fps_on = settings.video.show_fps;
        if (!settings.Save()) std::fprintf(stderr, "Unable to save FPS display setting\n");
        break;
    case ID_WIN_FORE: toggle_fgw(dc); break;
    case ID_WIN_BACK: toggle_bgw(dc); break;
    case ID_WIN_LAYERS: toggle_show_menu(dc); break;
    case ID_WIN_LIGHT: toggle_light_window(dc); break;
    case ID_WIN_PALETTES: toggle_pmenu(dc); break;
    case ID_WIN_OBJECTS: toggle_omenu(dc); break;
    case ID_WIN_TOOLBAR: toggle_toolbar(dc); break;
    case ID_AREA_OK: close_area_win(dc, 1); break;
    case ID_AREA_DELETE: {
        // Taken before the close, which clears area_win_area.
        area_controller *a = area_win_area;
        close_area_win(dc, 0);
        if (a && current_level) {
            // Walks the links themselves, so removing the first area needs no special case. The
            // area is touched and deleted only if it is found in the list, so a pointer left from
            // an earlier level is ignored.
            for (area_controller **p = &current_level->area_list; *p; p = &(*p)->next)
                if (*p == a) {
                    *p = a->next;
                    // Must happen before the delete, or the editor would keep a pointer to a freed
                    // area.
                    if (dc.current_area == a) dc.current_area = nullptr;
                    delete a;
                    break;
                }
        }
        redraw();
        break;
    }
    default: break;
    }
}

// Finds out whose window the close box belongs to by comparing pointers. An empty slot cannot
// match, as a null window has already been turned away.
void editor_close_window(dev_controll &dc, Event &ev) {
    Qwindow *w = ev.window;
    if (!w) return;
    if (w == dc.oedit) {
        close_object_edit(dc);
    } else if (w == dc.ambw) {
        store(dc.ambw, "ambient x", "ambient y");
        close(dc.ambw);
    } else if (w == dc.lightw) {
        // The window is open at this point, so the toggle closes it and also keeps its place and
        // values.
        toggle_light_window(dc);
    } else if (close_tool_window(dc, w)) {
    } else if (w == dc.ledit || w == dc.aiw || w == dc.area_win || is_pal_win(dc, w)) {
        // Their own buttons close them; palettes close themselves.
    } else if (profile_handle_event(ev)) {
        profile_on = profile_window() ? 1 : 0;
    } else if (screen_services.chat_window && w == screen_services.chat_window()) {
        if (view_services.chat_hide) view_services.chat_hide();
    }
}

// To be called when an object is going away, so that no window or pointer here still refers to it.
// An object that is shown nowhere only passes through to the search.
void menus_forget_object(dev_controll &dc, game_object *o) {
    if (!o) return;
    if (o == oedit_object) {
        dc.state = DEV_SELECT;
        if (dc.oedit) {
            store(dc.oedit, "oedit x", "oedit y");
            close(dc.oedit);
        }
        oedit_object = nullptr;
        // dc.edit_object may have moved on to another object since the window opened, so it is
        // cleared only if it is this one.
        if (dc.edit_object == o) dc.edit_object = nullptr;
    }
    if (o == ai_object) {
        // Its values have nowhere to go.
        ai_object = nullptr;
        // As ai_object is already null, this keeps the window's place and closes it without
        // writing any field back.
        close_ai_window(dc);
    }
    forget_search_object(dc, o);
}

void menus_forget_light(dev_controll &dc, light_source *l) {
    if (!l) return;
    // Closes the window only if it shows this very light; dc.edit_light itself is not changed
    // here.
    if (dc.ledit && l == dc.edit_light) close_light_edit(dc);
}

}  // namespace ferox
