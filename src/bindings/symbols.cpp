/*
 * Connects C++ variables with names in the scripts, in two stages. Before the start-up script,
 * clisp_init creates the symbols, binds the built-in numbers and registers the functions, so that
 * the script can use them. After it, compiled_init reads back the numbers the script defined,
 * builds the table of bad guys and has the behaviours checked. Two tables of name and place drive
 * the caching, and compiled_uninit frees what the second stage allocated.
 */
#include "bindings/symbols.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bindings/behaviours.h"
#include "bindings/builtins.h"
#include "bindings/language.h"
#include "interpreter/lisp.h"
#include "platform/settings.h"
#include "world/chars.h"
#include "world/objects.h"
#include "world/services.h"

namespace ferox {

// Set by clisp_init and not to be used before it. Each run of clisp_init looks the symbols up
// again, so a pointer copied elsewhere may go stale.
LSymbol *l_easy, *l_medium, *l_hard, *l_extreme, *l_logo, *l_morph, *l_pushx, *l_pushy, *l_dist, *l_state_art,
    *l_abilities, *l_default_abilities, *l_state_sfx, *l_filename, *l_sfx_directory, *l_default_font,
    *l_console_font, *l_default_ai_function, *l_tile_files, *l_empty_cache, *l_range, *l_difficulty,
    *l_death_handler, *l_title_screen, *l_fields, *l_FIRE, *l_fire_object, *l_cop_dead_parts, *l_restart_player,
    *l_help_screens, *l_save_order, *l_next_song, *l_player_draw, *l_sneaky_draw, *l_keep_backup,
    *l_level_loaded, *l_draw_fast, *l_player_tints, *l_main_menu, *l_statbar_ammo_x, *l_statbar_ammo_y,
    *l_statbar_ammo_w, *l_statbar_ammo_h, *l_statbar_ammo_bg_color, *l_statbar_health_x, *l_statbar_health_y,
    *l_statbar_health_w, *l_statbar_health_h, *l_statbar_health_bg_color, *l_statbar_logo_x, *l_statbar_logo_y,
    *l_zel_logo, *l_switch_to_powerful, *l_mouse_can_switch, *l_ask_save_slot, *l_level_load_start,
    *l_level_load_end, *l_chat_input, *l_player_text_color, *l_song_list, *l_post_render;

// A symbol needs a row here to be cached; a variable without one stays null. The name "logo" has
// two rows, so l_logo and l_zel_logo end up as the same symbol, and a value set through one is
// seen through the other.
const cached_symbol cached_symbols[] = {
    {"easy", &l_easy},
    {"medium", &l_medium},
    {"hard", &l_hard},
    {"extreme", &l_extreme},
    {"logo", &l_logo},
    {"morph", &l_morph},
    {"pushx", &l_pushx},
    {"pushy", &l_pushy},
    {"dist", &l_dist},
    {"state_art", &l_state_art},
    {"abilities", &l_abilities},
    {"default_abilities", &l_default_abilities},
    {"state_sfx", &l_state_sfx},
    {"filename", &l_filename},
    {"sfx_directory", &l_sfx_directory},
    {"default_font", &l_default_font},
    {"console_font", &l_console_font},
    {"default_ai", &l_default_ai_function},
    {"tile_files", &l_tile_files},
    {"empty_cache", &l_empty_cache},
    {"range", &l_range},
    {"difficulty", &l_difficulty},
    {"death_handler", &l_death_handler},
    {"title_screen", &l_title_screen},
    {"fields", &l_fields},
    {"FIRE", &l_FIRE},
    {"fire_object", &l_fire_object},
    {"cop_dead_parts", &l_cop_dead_parts},
    {"restart_player", &l_restart_player},
    {"help_screens", &l_help_screens},
    {"save_order", &l_save_order},
    {"next_song", &l_next_song},
    {"player_draw", &l_player_draw},
    {"sneaky_draw", &l_sneaky_draw},
    {"keep_backup", &l_keep_backup},
    {"level_loaded", &l_level_loaded},
    {"draw_fast", &l_draw_fast},
    {"player_tints", &l_player_tints},
    {"max_hp", &l_max_hp},
    {"max_power", &l_max_power},
    {"main_menu", &l_main_menu},
    {"statbar_ammo_x", &l_statbar_ammo_x},
    {"statbar_ammo_y", &l_statbar_ammo_y},
    {"statbar_ammo_w", &l_statbar_ammo_w},
    {"statbar_ammo_h", &l_statbar_ammo_h},
    {"statbar_ammo_bg_color", &l_statbar_ammo_bg_color},
    {"statbar_health_x", &l_statbar_health_x},
    {"statbar_health_y", &l_statbar_health_y},
    {"statbar_health_w", &l_statbar_health_w},
    {"statbar_health_h", &l_statbar_health_h},
    {"statbar_health_bg_color", &l_statbar_health_bg_color},
    {"statbar_logo_x", &l_statbar_logo_x},
    {"statbar_logo_y", &l_statbar_logo_y},
    {"object", &l_object},
    {"tile", &l_tile},
    {"logo", &l_zel_logo},
    {"switch_to_powerful", &l_switch_to_powerful},
    {"mouse_can_switch", &l_mouse_can_switch},
    {"ask_save_slot", &l_ask_save_slot},
    {"level_load_start", &l_level_load_start},
    {"level_load_end", &l_level_load_end},
    {"chat_input", &l_chat_input},
    {"player_text_color", &l_player_text_color},
    {"song_list", &l_song_list},
    {"post_render", &l_post_render},
};
// Taken from the array itself, so that a new row needs no second edit.
const int cached_symbol_count = static_cast<int>(sizeof cached_symbols / sizeof cached_symbols[0]);

// Numbers the start-up script gives to states, sounds, types and images. They hold -1 until
// compiled_init has read them, and keep -1 if the script leaves a name without a number, so test
// for that before using one as an index.
int32_t S_fall_start, S_falling, S_landing, S_pounce_wait, S_turn_around, S_fire_wait, S_ceil_fire, S_top_walk,
    S_jump_up, S_rotate, S_hiding, S_weapon_fire, S_climbing, S_climb_off, S_blown_back_dead, S_hanging,
    S_blocking, S_fly_stopped, S_fast_stopped, S_fast_running, S_fly_running, S_fly_start_run_jump,
    S_fly_run_jump, S_fly_run_jump_fall, S_fly_end_run_jump, S_fast_start_run_jump, S_fast_run_jump,
    S_fast_run_jump_fall, S_fast_end_run_jump, S_bright_tint, S_climb_on;
int32_t S_ALAND_SND, S_ASCREAM_SND, S_ASLASH_SND, S_LPING_SND, S_FLY_SND, S_SPEED_SND, S_LOW_HEALTH_SND,
    S_SCARE_SND, S_BUTTON_PRESS_SND, S_LINK_SND, S_DELETE_SND;
int32_t S_GRENADE_TOP, S_FIREBOMB_TOP, S_ANT_ROOF, S_MGUN_TOP, S_DFRIS_TOP, S_ROCKET_TOP, S_BFG_TOP, S_CLOUD,
    S_HIDDEN_ANT, S_EXPLODE5, S_EXPLODE3;
int32_t S_health_image, S_fly_image, S_sneaky_image, S_fast_image;
// Uses 0, not -1, for no number, and is read separately from the table below.
int32_t last_save_game_number = 0;

// The string is the name the script uses and may differ from the variable's: LINK_OBJECT_SND fills
// S_LINK_SND and DEL_OBJECT_SND fills S_DELETE_SND. Renaming a variable is therefore harmless, but
// changing a string breaks the tie to the script.
const cached_value cached_values[] = {
    {"fall_start", &S_fall_start},
    {"falling", &S_falling},
    {"landing", &S_landing},
    {"pounce_wait", &S_pounce_wait},
    {"turn_around", &S_turn_around},
    {"fire_wait", &S_fire_wait},
    {"ceil_fire", &S_ceil_fire},
    {"top_walk", &S_top_walk},
    {"jump_up", &S_jump_up},
    {"rotate", &S_rotate},
    {"hiding", &S_hiding},
    {"weapon_fire", &S_weapon_fire},
    {"climbing", &S_climbing},
    {"climb_off", &S_climb_off},
    {"blown_back_dead", &S_blown_back_dead},
    {"hanging", &S_hanging},
    {"blocking", &S_blocking},
    {"fly_stopped", &S_fly_stopped},
    {"fast_stopped", &S_fast_stopped},
    {"fast_running", &S_fast_running},
    {"fly_running", &S_fly_running},
    {"fly_start_run_jump", &S_fly_start_run_jump},
    {"fly_run_jump", &S_fly_run_jump},
    {"fly_run_jump_fall", &S_fly_run_jump_fall},
    {"fly_end_run_jump", &S_fly_end_run_jump},
    {"fast_start_run_jump", &S_fast_start_run_jump},
    {"fast_run_jump", &S_fast_run_jump},
    {"fast_run_jump_fall", &S_fast_run_jump_fall},
    {"fast_end_run_jump", &S_fast_end_run_jump},
    {"bright_tint", &S_bright_tint},
    {"climb_on", &S_climb_on},
    {"ALAND_SND", &S_ALAND_SND},
    {"ASCREAM_SND", &S_ASCREAM_SND},
    {"ASLASH_SND", &S_ASLASH_SND},
    {"LPING_SND", &S_LPING_SND},
    {"FLY_SND", &S_FLY_SND},
    {"SPEED_SND", &S_SPEED_SND},
    {"LOW_HEALTH_SND", &S_LOW_HEALTH_SND},
    {"SCARE_SND", &S_SCARE_SND},
    {"BUTTON_PRESS_SND", &S_BUTTON_PRESS_SND},
    {"LINK_OBJECT_SND", &S_LINK_SND},
    {"DEL_OBJECT_SND", &S_DELETE_SND},
    {"GRENADE_TOP", &S_GRENADE_TOP},
    {"FIREBOMB_TOP", &S_FIREBOMB_TOP},
    {"ANT_ROOF", &S_ANT_ROOF},
    {"MGUN_TOP", &S_MGUN_TOP},
    {"DFRIS_TOP", &S_DFRIS_TOP},
    {"ROCKET_TOP", &S_ROCKET_TOP},
    {"BFG_TOP", &S_BFG_TOP},
    {"CLOUD", &S_CLOUD},
    {"HIDDEN_ANT", &S_HIDDEN_ANT},
    {"EXPLODE5", &S_EXPLODE5},
    {"EXPLODE3", &S_EXPLODE3},
    {"ROCKET", &S_ROCKET},
    {"TRACK_GUN", &S_TRACK_GUN},
    {"SPRAY_GUN", &S_SPRAY_GUN},
    {"health_image", &S_health_image},
    {"fly_image", &S_fly_image},
    {"sneaky_image", &S_sneaky_image},
    {"fast_image", &S_fast_image},
};
const int cached_value_count = static_cast<int>(sizeof cached_values / sizeof cached_values[0]);

namespace {

// Until the first start-up script has run, no value names anything.
[[maybe_unused]] const bool cached_values_start_undefined = [] {
    // Runs during static initialisation. Without it the variables would start at 0, which is a
    // valid number for a type, sound or state.
    for (const cached_value &c : cached_values) *c.place = -1;
    return true;
}();

}  // namespace

namespace {

// Creates the symbol when the name is new, so it works before a script has mentioned it.
void bind_number(const char *name, int32_t value) { LSymbol::FindOrCreate(name)->SetNumber(value); }

// The number a symbol is bound to, or -1 when it does not exist, is
// unbound or holds something else (0 would name the first type, sound or
// state).
int32_t number_of(const char *name) {
    // Looks without creating, so asking for a name the script never used leaves the symbol table
    // as it was.
    LSymbol *s = LSymbol::Find(name);
    if (!s) return -1;
    LObject *v = s->value;
    return v && v->tag == LType::Number ? static_cast<LNumber *>(v)->num : -1;
}

// Nil counts as bound: only a missing symbol or the undefined marker gives false. An empty
// bad_guy_list therefore still gets a table, with nothing marked in it.
bool bound(LSymbol *s) { return s && s->value != l_undefined; }

}  // namespace

// Prepares a new interpreter for the start-up script. The symbols must be cached first, because
// the lines after it go through l_max_hp, l_difficulty and the difficulty symbols.
void clisp_init() {
    for (const cached_symbol &c : cached_symbols) *c.place = LSymbol::FindOrCreate(c.name);

    l_max_hp->SetNumber(200);
    l_max_power->SetNumber(999);
    // These are the game state numbers that ShellServices::game_state reports, so the two sets
    // must agree.
    bind_number("run_state", 0);
    bind_number("pause_state", 1);
    bind_number("menu_state", 6);
    bind_number("scene_state", 7);
    // A name's position in its array is the number scripts see: the entry at index 3 is bound to
    // 3. Reordering the array changes what scripts get.
    for (int i = 0; i < MAX_STATE; i++) bind_number(state_names[i], i);
    for (int i = 0; i < TOTAL_ABILITIES; i++) bind_number(ability_names[i], i);
    for (int i = 0; i < TOTAL_CFLAGS; i++) bind_number(cflag_names[i], i);

    const std::string &d = settings.gameplay.difficulty;
    // A setting that matches none of the three tested names gives hard. The value bound to
    // difficulty is itself a symbol, not a number or a string.
    LSymbol *level = d == "easy" ? l_easy : d == "medium" ? l_medium : d == "extreme" ? l_extreme : l_hard;
    l_difficulty->SetValue(level);

    language_reset();
    initCFuncs();
    initLispFuncs();
}

// Reads what the start-up script defined. It can run again, since the cached numbers are
// overwritten and the old table is freed before a new one is made.
void compiled_init() {
    for (const cached_value &v : cached_values) *v.place = number_of(v.name);

    // Pointer and size are cleared together and before the list is checked, so that a break below
    // leaves no table instead of a pointer to freed memory.
    std::free(bad_guy_array);
    bad_guy_array = nullptr;
    bad_guy_array_size = 0;
    LSymbol *list = LSymbol::Find("bad_guy_list");
    if (bound(list)) {
        // Checked before the table exists, so that a bad entry leaves none.
        LObject *l = list->value;
        for (LObject *p = l; p; p = lcdr(p)) {
            // With 40 object types the numbers 0 to 39 pass and 40 breaks the script. The second
            // loop relies on this check when it uses the numbers as indexes.
            int32_t n = lnumber_value(lcar(p));
            if (n < 0 || n >= total_objects) lbreak("objetc number out of range %d\n", n);
        }
        // One byte per object type, zeroed so that types not listed read as 0. The extra byte
        // keeps the request above zero when there are no types; the recorded size leaves it out.
        bad_guy_array = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(total_objects) + 1, 1));
        bad_guy_array_size = total_objects;
        // The list (3 7 3) sets bytes 3 and 7 to 1; a repeated number just writes the same byte
        // again.
        for (LObject *p = l; p; p = lcdr(p)) bad_guy_array[lnumber_value(lcar(p))] = 1;
    }

    LSymbol *last = LSymbol::Find("last_save_game");
    // A script that never set last_save_game gives 0. A bound value goes through lnumber_value,
    // without the fallback to -1 that number_of has.
    last_save_game_number = bound(last) ? lnumber_value(last->value) : 0;

    // Comes last, when the cached numbers and the table already belong to the new start-up script.
    behaviour::check_behaviours();
}

// Frees the table and clears its size with it. Calling it twice does no harm, because freeing null
// does nothing, and compiled_init can build a new table afterwards. The cached numbers keep their
// values.
void compiled_uninit() {
    std::free(bad_guy_array);
    bad_guy_array = nullptr;
    bad_guy_array_size = 0;
}

// The message goes to standard output through printf; the lbreak after it adds no text and is
// there to stop the script.
void lget_view(const char *builtin_name) {
    std::printf("%s : object does not have a view\n", builtin_name);
    lbreak("%s", "");
}

}  // namespace ferox
