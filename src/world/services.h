#pragma once
// What the world asks of the code outside it (the sound layer, the game
// shell, the script bindings, the editor, network play).  This is the one
// table: whoever answers installs its entries when it starts; while an
// entry is empty the world behaves as it does without that service: no
// sound, no editor, no profiler, single play, no script-defined enemy
// rules.  Tests that install fakes put the table back.  (Progress of long
// work is reported through base/progress.h, which every module shares.)

#include <cstdint>

class image;
class sound_effect;

namespace ferox {

class game_object;
struct light_source;
struct view;

struct WorldServices {
    // Editor: told before an object or a light leaves the level.
    void (*notify_deleted_object)(game_object *) = nullptr;
    void (*notify_deleted_light)(light_source *) = nullptr;
    // Game shell: the help line (resize and cache messages), the per-type
    // profiler (only while `profiling` is set; it measures, never steers).
    void (*show_help)(const char *text) = nullptr;
    void (*profile_reset)() = nullptr;
    void (*profile_add_time)(int type, float seconds) = nullptr;
    // Game shell: the head of the game's view list; without a hook the
    // world uses `player_list`.
    view *(*game_views)() = nullptr;
    // Network play: a co-op game is running (co-op damage credit).
    bool (*coop_game)() = nullptr;
    // Script bindings: the built-in ant enemy rule.
    bool (*is_ant_enemy)(game_object *) = nullptr;
    // Script bindings: the localised text of a language symbol.
    const char *(*symbol_str)(const char *name) = nullptr;
    // Game shell: draws the built-in parts of an object (sprites, morphs);
    // nothing in the tick depends on it.
    void (*draw_object)(game_object *, int how, int a, int b) = nullptr;
    // Editor: writes the next screenshot of a series.
    void (*write_screenshot)(int number) = nullptr;
    // Sound layer: true when the sound device works (a missing WAV file is
    // then fatal); without an entry, no device.
    bool (*sound_is_initialized)() = nullptr;
    // Sound layer: builds a sound effect from a WAV file name, and deletes
    // one.  Without them sound ids are registered and checked but
    // `CacheList::sfx` hands out no effect (null) and nothing is played.
    sound_effect *(*load_sound_effect)(const char *filename) = nullptr;
    void (*free_sound_effect)(sound_effect *effect) = nullptr;
    // Game shell: the whole screen is redrawn at the next frame (a new
    // level was made).
    void (*request_full_redraw)() = nullptr;
    // Music: stops and frees the current song and plays the given MIDI
    // file at the music volume (the level's piece).
    void (*play_music)(const char *filename) = nullptr;
    // Video: the game's drawing image (the framebuffer) that objects and
    // the editor's overlays draw on; no drawing while it is not there.
    image *(*screen)() = nullptr;
    // Window manager: interface colour 0, 1 or 2 (bright, medium, dark).
    int (*interface_color)(int which) = nullptr;

    // Start-up (the data loader).  Script bindings: caches the constants
    // of the start-up script that the engine uses.
    void (*compiled_init)() = nullptr;
    // Network play: 1 when this machine starts as a network client (the
    // host then names the start-up script); without a hook, single play.
    int (*net_start)() = nullptr;
    // Network play, on a client: asks the host for its start-up script
    // name, written into `name` (room for `size` bytes with the zero);
    // 1 on success, 0 on failure.
    int (*get_remote_lsf)(char *name, int size) = nullptr;
    // Network play: the host's address as text (`size` bytes with the zero).
    void (*net_server_name)(char *buffer, int size) = nullptr;
    // Game shell: the status bar registers its images.
    void (*status_bar_load)() = nullptr;
    // Front-end screens: the save slots' number icons are registered.
    void (*load_number_icons)() = nullptr;
};

extern WorldServices world_services;

// The editor's flag word (0x1 edit mode, 0x40 lighting shown, 0x200 map
// mode) and its switches that the world reads.
extern int32_t dev;
extern bool view_shift_disabled;
extern int32_t sshot_fcount;   // -1 while no screenshot series runs
extern int32_t screen_shot_on; // number of the next screenshot
// The game shell's profiler switch.
extern bool profiling;
// The editor's outline colour of an active area controller.
extern int32_t morph_sel_frame_color;

// Script-defined constants cached by the script bindings (-1 when the
// script defines none), and the enemy table the script fills.
extern int32_t S_ROCKET;
extern int32_t S_TRACK_GUN;
extern int32_t S_SPRAY_GUN;
extern uint16_t current_start_type;
extern uint16_t start_position_type;
extern uint8_t *bad_guy_array;   // one byte per type number, or null
extern int32_t bad_guy_array_size;

}  // namespace ferox
