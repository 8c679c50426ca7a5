// Start-up of the platform layer: SDL, the save and data directories, the
// settings file, the command line and the framebuffer size.
#pragma once

#include <string>

struct SDL_Window;
struct Settings;

// Set at the end of setup: the framebuffer size in pixels and the two
// volumes (0 to 1).
extern int xres, yres;
extern float sfx_volume, music_volume;

// The game window, for parenting the error box; set by the video code
// while a window is open.
extern SDL_Window *video_window;

// Runs once per process before anything else starts; returns with
// everything set or ends the process (status 0 after the usage text,
// 1 after a start-up error).
void setup(int argc, char **argv);

// Applies the platform's options to `settings` and the data directory;
// ends the process with status 0 after the usage text when asked for help.
void parseCommandLine(int argc, char **argv);
void showHelp(const char *program);

// What the platform's options ask for, applied to `target` (the
// command-line snapshot is taken first).  Parsing stops at a help option.
// `quiet` leaves out the lines that report out-of-range sizes.
struct PlatformOptions {
    bool help = false;
    bool data_directory_given = false;
    std::string data_directory;
    // "-datadir" with no folder after it, or one of blanks only: parsing
    // stopped there.
    bool data_directory_missing = false;
};
PlatformOptions apply_platform_options(Settings &target, int argc, char **argv, bool quiet = false);

// Whether `dir` holds the start-up script "ferox.lsp" as a regular file.
bool is_ferox_data_directory(const std::string &dir);

// Writes the framed message to standard error and shows it in an error
// box titled "Error Starting Ferox"; the caller then ends the process.
void show_startup_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
void show_error_message(const char *title, const char *format, ...) __attribute__((format(printf, 2, 3)));
