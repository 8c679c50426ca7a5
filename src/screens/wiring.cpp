/*
 * Installing is plain assignment of function pointers into two global tables, with lambdas
 * adapting the calls whose parameters differ from the table entry's.
 */
#include "screens/wiring.h"

#include <string>

#include "bindings/services.h"
#include "screens/menu.h"
#include "screens/multiplayer.h"
#include "screens/save_slots.h"
#include "screens/settings_audio.h"
#include "screens/settings_general.h"
#include "screens/settings_video.h"
#include "world/game_palette.h"
#include "world/services.h"

namespace ferox {

namespace {

const char *last_save_name() {
    // The string is static so that the returned pointer outlives the call; the next call
    // overwrites it.
    static std::string name;
    name = last_savegame_name();
    return name.c_str();
}

}  // namespace

void install_screen_services() {
    ScreenServices &s = screen_services;
    s.main_menu = main_menu;
    s.help_handle_event = help_handle_event;
    s.draw_help = draw_help;
    // Scripts pick a slot to save into: every slot can be chosen.
    s.pick_save_slot = [](const char *title) { return load_game(1, title); };
    s.last_savegame_name = last_save_name;
    s.general_settings = show_general_settings;
    s.audio_settings = show_audio_settings;
    // The lambda reads `pal` when the settings are opened, not when the table is filled.
    s.video_settings = [] { show_video_settings(pal); };
    s.configure_multiplayer = configure_multiplayer;
    s.show_multiplayer_error = show_multiplayer_error;

    world_services.load_number_icons = load_number_icons;
}

}  // namespace ferox
