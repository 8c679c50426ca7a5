/*
 * Points the entries of the dev_tools table at the functions behind the tool windows, menus and
 * dialogs, so that a caller can reach them through the table alone. Installing calls none of them;
 * a second call just stores the same values again.
 */
#include "editor/tools_wiring.h"

#include "editor/editor.h"
#include "editor/menus.h"
#include "editor/palettes.h"
#include "editor/tool_windows.h"
#include "platform/event.h"
#include "shell/game.h"
#include "world/level.h"

namespace ferox {

void install_editor_tools() {
    editor_tools &t = dev_tools;
    t.toggle_toolbar = toggle_toolbar;
    t.toggle_layers = toggle_show_menu;
    t.toggle_objects = toggle_omenu;
    t.toggle_palette_menu = toggle_pmenu;
    t.toggle_fg_window = toggle_fgw;
    t.toggle_bg_window = toggle_bgw;
    t.tile_window_key = tile_window_key;
    t.palettes_handle_event = palettes_handle_event;
    t.is_palette_window = is_pal_win;
    t.free_palettes = free_palettes;
    t.close_palette_windows = close_palette_windows;
    t.save_palettes = save_edit_lsp;
    t.add_palette = add_palette;
    // The table's entry takes a position and no more: level and tile are read from current_level
    // and cur_fg when the fill runs, not when the table is filled. A redraw is requested if the
    // fill returns nonzero and a game exists.
    t.fg_fill = [](dev_controll &, int x, int y) {
        if (fg_fill(current_level, cur_fg, x, y, nullptr) && the_game) the_game->request_redraw();
    };
    t.recenter_fg_window = recenter_fg_window;
    t.toggle_light_types = toggle_light_window;
    t.open_object_edit = open_object_edit;
    t.close_object_edit = close_object_edit;
    t.open_light_edit = open_light_edit;
    t.close_light_edit = close_light_edit;
    t.open_ai_window = make_ai_window;
    t.area_handle_input = area_handle_input;
    t.pick_handle_input = pick_handle_input;
    t.close_window = editor_close_window;
    t.message = editor_message;
    t.make_menu = [](int y) { make_menu(y); };
    t.delete_menu = delete_menu;
    t.menu_handle_event = menu_handle_event;
    t.confirm_quit = confirm_quit;
    t.forget_object = menus_forget_object;
    t.forget_light = menus_forget_light;
}

}  // namespace ferox
