/*
 * Defines the palette, colour filter and service hooks, which start null, so a caller has to test
 * one before using it.
 */
#include "world/hooks.h"

#include "world/game_palette.h"

palette *pal = nullptr;
ColorFilter *color_table = nullptr;

bool (*world_sound_is_initialized)() = nullptr;
sound_effect *(*world_load_sound_effect)(const char *filename) = nullptr;
void (*world_free_sound_effect)(sound_effect *effect) = nullptr;
void (*world_show_help)(const char *text) = nullptr;
const char *(*world_symbol_str)(const char *name) = nullptr;
WorldProgress world_progress;
