#include "editor/editor.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "bindings/services.h"
#include "editor/console.h"
#include "editor/prefs.h"
#include "editor/tool_windows.h"
#include "gui/window.h"
#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/font.h"
#include "media/image.h"
#include "media/keys.h"
#include "media/palette.h"
#include "media/specs.h"
#include "platform/event.h"
#include "platform/settings.h"
#include "screens/console.h"
#include "platform/setup.h"
#include "platform/video.h"
#include "shell/game.h"
#include "world/game_palette.h"
#include "world/services.h"
#include "world/cache.h"
#include "world/crc.h"
#include "world/level.h"
#include "world/light.h"
#include "world/loader.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/view.h"

namespace ferox {

dev_controll *dev_cont = nullptr;
dev_term *dev_console = nullptr;
::pmenu *dev_menu = nullptr;
property_manager *prop = nullptr;
editor_tools dev_tools;

int32_t edit_mode = ID_PIXEL_MODE;
int32_t cur_fg = 0, cur_bg = 0;
int32_t last_created_type = -1;
game_object *copy_object = nullptr;
vx::Vec2<int> dlast{0, 0};
int32_t last_link_x = 0, last_link_y = 0;
bool start_edit = false;
bool editor_used = false;
bool start_doubled = false;
bool small_render_on = false;
bool fg_reversed = false, mouse_scrolling = false, palettes_locked = false, show_names = false, raise_all = false;
bool disable_autolight = false, fps_on = false;
editor_options dev_options;

// The editor's images in "art/dev.spe" (cache ids, -1 while not there).
int32_t dev_del = -1, dev_move = -1, dev_char_left = -1, dev_char_right = -1, dev_back = -1, dev_front = -1,
        dev_ok = -1, dev_copy = -1, dev_brain = -1, dev_lights = -1, dev_objects = -1, dev_ai = -1,
        dev_forward = -1, dev_backward = -1, dev_pixel_mode = -1, dev_pick_mode = -1, dev_area_select = -1;

namespace {

constexpr const char *kPrefsFile = "defaults.prp";
constexpr const char *kDevArt = "art/dev.spe";

// The shell's answer to "are we in the menu state", which the input layer
// asks to decide whether character keys carry Shift.  The editor is a
// place where people type capitals and shifted digits too.
bool (*shell_menu_state)() = nullptr;
bool editor_menu_state() { return (dev & 1) || (shell_menu_state && shell_menu_state()); }

// An image of "art/dev.spe", or -1 when the archive lacks it (the editor
// then draws without it).
int32_t reg_dev_image(const char *name) {
    spec_directory *sd = sd_cache.get_spec_directory(kDevArt);
    if (!sd || !sd->find(name)) return -1;
    return cache.reg(kDevArt, name, SPEC_IMAGE, 1);
}

}  // namespace

void set_pointer(int32_t id, vx::Vec2<int> hot) {
    if (!wm || !wm->event_source() || !cache_image_ok(id)) return;
    if (image *im = cache.img(id)) wm->event_source()->SetMouseShape(im->copy(), hot);
}

bool cache_image_ok(int32_t id) {
    return id >= 0 && id < cache.total() && cache.item(id).file_number >= 0 && cache.item(id).type == SPEC_IMAGE;
}

namespace {

// The note in the editor console after a script error (the message itself
// went to standard error).
void note_script_error() {
    if (!dev_console) return;
    if (dev_console->cursor().x != 0) dev_console->do_cr();
    dev_console->put_string("error (message on standard error)");
    dev_console->do_cr();
}

struct aitype_change {
    game_object *object;
    int type;
};

}  // namespace

bool eval_editor_line(const char *line) {
    const char *s = line ? line : "";
    if (end_of_program(s)) return true;
    if (lisp_eval_typed(s, nullptr)) return true;
    note_script_error();
    return false;
}

bool editor_change_aitype(game_object *o, int type) {
    if (!o) return false;
    // The type's script runs with the object as the current one; a break
    // leaves before the world puts the previous one back.
    game_object *const previous = current_object;
    aitype_change change{o, type};
    const bool ok = lisp_call_typed(
        [](void *data) {
            auto *c = static_cast<aitype_change *>(data);
            c->object->change_aitype(c->type);
        },
        &change);
    current_object = previous;
    if (!ok) note_script_error();
    return ok;
}

bool format_fits(const char *text, const char *conversions) {
    if (!text) return false;
    const char *want = conversions;
    for (const char *p = text; *p; p++) {
        if (*p != '%') continue;
        p++;
        if (*p == '%') continue;
        while (*p && std::strchr("-+ #0", *p)) p++;
        while (*p >= '0' && *p <= '9') p++;
        if (!*p || *p != *want) return false;
        want++;
    }
    return *want == 0;
}

// --- Cycle start and end -------------------------------------------------

void dev_init(int argc, char **argv) {
    dev = 0;
    start_edit = false;
    editor_used = false;
    start_running = false;
    disable_autolight = false;
    start_doubled = false;
    dev_options = editor_options{};
    if (input_services.menu_state != editor_menu_state) {
        shell_menu_state = input_services.menu_state;
        input_services.menu_state = editor_menu_state;
    }

    delete prop;
    prop = new property_manager;
    prop->load(kPrefsFile);

    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (!a) continue;
        if (!std::strcmp(a, "-fwin")) dev_options.fwin = true;
        else if (!std::strcmp(a, "-bwin")) dev_options.bwin = true;
        else if (!std::strcmp(a, "-owin")) dev_options.owin = true;
        else if (!std::strcmp(a, "-nodelay")) dev_options.nodelay = true;
        else if (!std::strcmp(a, "-2")) start_doubled = true;
        else if (!std::strcmp(a, "-f") && i + 1 < argc) i++;  // the start level: the shell reads it
    }

    fg_reversed = prop->get("fg_reversed", 0) != 0;
    mouse_scrolling = prop->get("mouse_scrolling", 0) != 0;
    palettes_locked = prop->get("palettes_locked", 0) != 0;
    view_shift_disabled = prop->get("view_shift_disabled", 0) != 0;
    show_names = prop->get("show_names", 0) != 0;
    raise_all = prop->get("raise_all", 0) != 0;
    fps_on = settings.video.show_fps;
}

void store_preference(const char *name, int value) {
    if (!prop || !name) return;
    const property_manager::entry *e = prop->find(name);
    if (e && !e->is_string && e->number == value) return;
    prop->set(name, static_cast<double>(value));
    // Windows outside the editor (the audio dialog, the profiler) store
    // their places too, in cycles that may end without the editor: the
    // file is written now rather than only when the editor was used.
    prop->save(kPrefsFile);
}

void dev_cleanup() {
    // Saved whenever the editor was used in this cycle, also when the cycle
    // ends after leaving it.
    if ((start_edit || editor_used) && prop) prop->save(kPrefsFile);
    delete prop;
    prop = nullptr;
    editor_used = false;
    free_listable_objs();
    // The next cycle registers every file anew, numbered from 0 again.
    crc_manager.clean_up();
}

std::string editor_levels_directory() {
    const char *prefix = get_filename_prefix();
    return std::string(prefix ? prefix : "") + "levels";
}

std::string editor_replays_directory() {
    const char *save = get_save_filename_prefix();
    std::string dir = std::string(save ? save : "") + "replays";
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return dir;
    const char *data = get_filename_prefix();
    return std::string(data ? data : "") + "replays";
}

// --- The editor of a cycle -----------------------------------------------

dev_controll::dev_controll() {
    dev_cont = this;
    dev_del = reg_dev_image("dev_del");
    dev_move = reg_dev_image("dev_move");
    dev_char_left = reg_dev_image("dev_char_left");
    dev_char_right = reg_dev_image("dev_char_right");
    dev_back = reg_dev_image("dev_back");
    dev_front = reg_dev_image("dev_front");
    dev_ok = reg_dev_image("dev_ok");
    dev_copy = reg_dev_image("dev_copy");
    dev_brain = reg_dev_image("brain");
    dev_lights = reg_dev_image("lights");
    dev_objects = reg_dev_image("objects");
    dev_ai = reg_dev_image("ai");
    dev_forward = reg_dev_image("forward");
    dev_backward = reg_dev_image("backward");
    dev_pixel_mode = reg_dev_image("pixel_mode");
    dev_pick_mode = reg_dev_image("pick_mode");
    dev_area_select = reg_dev_image("area_select");

    if (dev_options.owin && dev_tools.toggle_objects) dev_tools.toggle_objects(*this);
    if (dev_options.fwin && dev_tools.toggle_fg_window) dev_tools.toggle_fg_window(*this);
    if (dev_options.bwin && dev_tools.toggle_bg_window) dev_tools.toggle_bg_window(*this);
    if (dev_options.nodelay && the_game) the_game->toggle_delay();

    palette *p = wm ? wm->Palette() : pal;
    if (p) link_color = static_cast<uint8_t>(p->find_closest(255, 255, 0));

    if (start_edit && the_game) {
        the_game->load_level(level_file);
        the_game->draw(0);
    }
    delete dev_console;
    dev_console = console_font ? new dev_term(console_font, 50, 18, this) : nullptr;
    if (start_edit && the_game && dev_tools.make_menu && the_game->window_font())
        dev_tools.make_menu(yres - the_game->window_font()->Size().y - 5);
    if (shell_services.get_option && shell_services.get_option("-nolight")) dev ^= 0x40;
}

dev_controll::~dev_controll() {
    if (dev_tools.free_palettes) dev_tools.free_palettes(*this);
    if (dev_cont == this) dev_cont = nullptr;
}

void dev_controll::load_stuff() {
    if (!(dev & 1)) return;
    // A second entry into the editor reads "edit.lsp" again: the palettes
    // of the first go first, so that none is doubled.
    if (dev_tools.free_palettes) dev_tools.free_palettes(*this);
    // No "edit.lsp" yet is the usual case, not an error.
    bFILE *f = open_file("edit.lsp", "rb");
    const bool there = !f->open_failure();
    delete f;
    if (there) eval_editor_line("(compile-file \"edit.lsp\")");
    if (dev_tools.close_palette_windows) dev_tools.close_palette_windows(*this);
}

void dev_controll::set_state(int new_state) {
    if (new_state != run_state || !start_doubled || small_render || !player_list) return;
    view *v = player_list;
    const int w = v->cx2 - v->cx1 + 1, h = v->cy2 - v->cy1 + 1;
    if (w < 2 || h < 2) return;
    v->cx2 = v->cx1 + w / 2;
    v->cy2 = v->cy1 + h / 2;
    small_render = new image({w / 2 + 1, h / 2 + 1}, nullptr, 2);
    small_render_on = true;
}

void dev_controll::toggle_edit_mode() {
    dev ^= 1;
    if (dev & 1) {
        editor_used = true;
        set_pointer(c_normal, {1, 1});
        if (pal) pal->load();
        if (!dev_menu && dev_tools.make_menu && the_game && the_game->window_font())
            dev_tools.make_menu(yres - the_game->window_font()->Size().y - 5);
    } else {
        dev &= ~0x200;
        set_pointer(c_target, {8, 8});
        if (dev_tools.delete_menu) dev_tools.delete_menu();
    }
}

bool dev_controll::ok_to_scroll() const { return state == DEV_MOVING || state == DEV_MOVE_LIGHT || mouse_scrolling; }

int dev_controll::snap_x(int x) const {
    if (!wm || f_wid <= 0) return x;
    if (wm->key_pressed(JK_CTRL_L) || wm->key_pressed(JK_CTRL_R)) return x - floor_mod(x, f_wid);
    if (wm->key_pressed(JK_ALT_L) || wm->key_pressed(JK_ALT_R)) return x - floor_mod(x, f_wid) + f_wid / 2;
    return x;
}

int dev_controll::snap_y(int y) const {
    if (!wm || f_hi <= 0) return y;
    if (wm->key_pressed(JK_CTRL_L) || wm->key_pressed(JK_CTRL_R)) return y - floor_mod(y, f_hi) - 1;
    if (wm->key_pressed(JK_ALT_L) || wm->key_pressed(JK_ALT_R)) return y - floor_mod(y, f_hi) + f_hi / 2 - 1;
    return y;
}

area_controller *dev_controll::live_area() {
    if (!current_area || !current_level) return current_area = nullptr;
    for (area_controller *a = current_level->area_list; a; a = a->next)
        if (a == current_area) return a;
    return current_area = nullptr;
}

void dev_controll::notify_deleted_object(game_object *o) {
    if (!o) return;
    if (edit_object == o) {
        edit_object = nullptr;
        state = DEV_SELECT;
    }
    if (selected_object == o) {
        selected_object = nullptr;
        state = DEV_SELECT;
    }
    if (link_object == o) link_object = nullptr;
    if (copy_object == o) copy_object = nullptr;
    if (dev_tools.forget_object) dev_tools.forget_object(*this, o);
}

void dev_controll::notify_deleted_light(light_source *l) {
    if (!l) return;
    // The windows first: the light-edit window closes while the light is
    // still known as the edited one.
    if (dev_tools.forget_light) dev_tools.forget_light(*this, l);
    if (edit_light == l) {
        edit_light = nullptr;
        if (state == DEV_MOVE_LIGHT) state = DEV_SELECT;
    }
    if (selected_light == l) selected_light = nullptr;
}

void dev_controll::forget_level() {
    edit_object = selected_object = link_object = nullptr;
    copy_object = nullptr;
    current_area = nullptr;
    if (state != DEV_MOVE_LIGHT) state = DEV_SELECT;
}

}  // namespace ferox
