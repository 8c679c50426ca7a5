#pragma once
// The game's part of interpreter start-up and the script values the engine
// keeps.
//
// `clisp_init` runs at every start of the restart cycle (from Lisp::Init):
// it makes the cached symbol pointers below, binds the game's constants
// (the state, ability and flag names, max_hp, max_power, the game states,
// difficulty) and registers every built-in.  The pointers are valid until
// Lisp::Uninit; nothing keeps a symbol across cycles.
//
// `compiled_init` runs once the start-up script has run and copies the
// script's values into the engine integers `S_...`: a symbol that is
// unbound or not bound to a number gives -1, which names nothing (every
// user of a value skips -1).  Then it checks what the built-in behaviours
// need (bindings/behaviours.h).  The values stay valid until
// `compiled_uninit` at the end of the cycle.

#include <cstdint>

struct LSymbol;

namespace ferox {

void clisp_init();
void compiled_init();
void compiled_uninit();

// The error path of the built-ins that need the view of a given object:
// prints "<name> : object does not have a view" and breaks.
[[noreturn]] void lget_view(const char *builtin_name);

// Cached symbols, in the order clisp_init makes them.  `l_logo` and
// `l_zel_logo` are the same symbol; `l_default_ai_function` is `default_ai`.
// `l_max_hp`, `l_max_power`, `l_object` and `l_tile` are the world's
// (world/objects.h).
extern LSymbol *l_easy, *l_medium, *l_hard, *l_extreme, *l_logo, *l_morph, *l_pushx, *l_pushy, *l_dist,
    *l_state_art, *l_abilities, *l_default_abilities, *l_state_sfx, *l_filename, *l_sfx_directory,
    *l_default_font, *l_console_font, *l_default_ai_function, *l_tile_files, *l_empty_cache, *l_range,
    *l_difficulty, *l_death_handler, *l_title_screen, *l_fields, *l_FIRE, *l_fire_object, *l_cop_dead_parts,
    *l_restart_player, *l_help_screens, *l_save_order, *l_next_song, *l_player_draw, *l_sneaky_draw,
    *l_keep_backup, *l_level_loaded, *l_draw_fast, *l_player_tints, *l_main_menu, *l_statbar_ammo_x,
    *l_statbar_ammo_y, *l_statbar_ammo_w, *l_statbar_ammo_h, *l_statbar_ammo_bg_color, *l_statbar_health_x,
    *l_statbar_health_y, *l_statbar_health_w, *l_statbar_health_h, *l_statbar_health_bg_color,
    *l_statbar_logo_x, *l_statbar_logo_y, *l_zel_logo, *l_switch_to_powerful, *l_mouse_can_switch,
    *l_ask_save_slot, *l_level_load_start, *l_level_load_end, *l_chat_input, *l_player_text_color,
    *l_song_list, *l_post_render;

// The symbols clisp_init caches, by name and place, in its order (for
// start-up and for checks).
struct cached_symbol {
    const char *name;
    LSymbol **place;
};
extern const cached_symbol cached_symbols[];
extern const int cached_symbol_count;

// Engine values from the start-up script (S_ROCKET, S_TRACK_GUN and
// S_SPRAY_GUN are the world's, world/services.h).
// Animation states of the built-in behaviours.
extern int32_t S_fall_start, S_falling, S_landing, S_pounce_wait, S_turn_around, S_fire_wait, S_ceil_fire,
    S_top_walk, S_jump_up, S_rotate, S_hiding, S_weapon_fire, S_climbing, S_climb_off, S_blown_back_dead,
    S_hanging, S_blocking, S_fly_stopped, S_fast_stopped, S_fast_running, S_fly_running, S_fly_start_run_jump,
    S_fly_run_jump, S_fly_run_jump_fall, S_fly_end_run_jump, S_fast_start_run_jump, S_fast_run_jump,
    S_fast_run_jump_fall, S_fast_end_run_jump, S_bright_tint, S_climb_on;
// Sounds (S_LINK_SND is LINK_OBJECT_SND, S_DELETE_SND is DEL_OBJECT_SND).
extern int32_t S_ALAND_SND, S_ASCREAM_SND, S_ASLASH_SND, S_LPING_SND, S_FLY_SND, S_SPEED_SND, S_LOW_HEALTH_SND,
    S_SCARE_SND, S_BUTTON_PRESS_SND, S_LINK_SND, S_DELETE_SND;
// Object types.
extern int32_t S_GRENADE_TOP, S_FIREBOMB_TOP, S_ANT_ROOF, S_MGUN_TOP, S_DFRIS_TOP, S_ROCKET_TOP, S_BFG_TOP,
    S_CLOUD, S_HIDDEN_ANT, S_EXPLODE5, S_EXPLODE3;
// Images.
extern int32_t S_health_image, S_fly_image, S_sneaky_image, S_fast_image;

struct cached_value {
    const char *name;
    int32_t *place;
};
extern const cached_value cached_values[];
extern const int cached_value_count;

// The number of the last saved game (`last_save_game`), 0 when unbound.
extern int32_t last_save_game_number;

}  // namespace ferox
