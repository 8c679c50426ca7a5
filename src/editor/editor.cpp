#include "editor/editor.h"

#include "bindings/services.h"
#include "world/services.h"
#include "editor/console.h"
#include "editor/prefs.h"
#include "shell/game.h"

namespace ferox {

dev_controll *dev_cont = nullptr;
dev_term *dev_console = nullptr;
::pmenu *dev_menu = nullptr;
property_manager *prop = nullptr;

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

dev_controll::dev_controll() {}

dev_controll::~dev_controll() {}

void dev_controll::handle_event(Event &) {}
void dev_controll::dev_draw(view *) {}
void dev_controll::do_command(const char *, Event &) {}
void dev_controll::toggle_edit_mode() { dev ^= 1; }
void dev_controll::set_state(int) {}
void dev_controll::load_stuff() {}
bool dev_controll::ok_to_scroll() const { return state == DEV_MOVING || state == DEV_MOVE_LIGHT || mouse_scrolling; }
int dev_controll::snap_x(int x) const { return x; }
int dev_controll::snap_y(int y) const { return y; }
void dev_controll::notify_deleted_object(game_object *) {}
void dev_controll::notify_deleted_light(light_source *) {}
void dev_controll::forget_level() {}

void dev_init(int, char **) {
    dev = 0;
    start_edit = false;
    start_running = false;
    disable_autolight = false;
}
void dev_cleanup() {}

std::string editor_levels_directory() { return "levels"; }
std::string editor_replays_directory() { return "replays"; }

}  // namespace ferox
