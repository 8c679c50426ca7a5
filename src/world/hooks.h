#pragma once
// Services that the game world uses from the layers above it (the sound
// layer, the progress windows, the game shell, the script bindings).  The
// world cannot link against them, so each is a function pointer that the
// owning module installs at start-up; a pointer left null means the service
// is not there (no sound device, no window system yet), and the world then
// behaves as it would without it.

class sound_effect;

// True when the sound device works (missing WAV files are then fatal).
extern bool (*world_sound_is_initialized)();

// Builds a sound effect from a WAV file name and deletes one.  Installed by
// the sound-effect module; until it is, sound ids are registered and checked
// but `CacheList::sfx` hands out no effect (null) and nothing is played.
extern sound_effect *(*world_load_sound_effect)(const char *filename);
extern void (*world_free_sound_effect)(sound_effect *effect);

// The game's help line (shows a short message to the player).
extern void (*world_show_help)(const char *text);

// The localised text of a language symbol; null when none.
extern const char *(*world_symbol_str)(const char *name);

// Progress of long work: push a named task, update its percentage, pop.
// All three are installed together by the progress-window module.
struct WorldProgress {
    void (*push)(const char *name) = nullptr;
    void (*update)(int percent) = nullptr;
    void (*pop)() = nullptr;
};
extern WorldProgress world_progress;
