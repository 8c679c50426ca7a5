/*
 * Takes the program from its command line to the point where video and sound can start. setup
 * prepares signal handling and SDL, picks the save and data directories, loads the settings and
 * then has parseCommandLine lay the options over them, so the command line wins over the file and
 * -datadir over FEROX_PATH. The options are read by apply_platform_options, which works on
 * whichever Settings it is given; help_requested uses that to try the same words on a throwaway
 * object. Errors that prevent the start are shown in a box and end the process with status 1.
 */
#include "platform/setup.h"

#include <SDL3/SDL.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "media/file.h"
#include "platform/quit_signals.h"
#include "platform/settings.h"

// These values hold until setup reaches its end: code that runs earlier sees 320x200 and full
// volume, whatever the settings say.
int xres = 320, yres = 200;
float sfx_volume = 1.0f, music_volume = 1.0f;
SDL_Window *video_window = nullptr;

namespace {

const char *const kStartupTitle = "Error Starting Ferox";
const char *const kStartupFrame = "An error occurred which has prevented Ferox from starting:\n\n%s";
const size_t kMessageBytes = 1024;

// A -size number: decimal, leading blanks skipped, optional sign, trailing
// text ignored.  False when the word does not start with a number.  Values
// beyond the 16-bit field are reported and held at its limit.
bool read_size_number(const char *word, const char *what, bool quiet, int16_t &value) {
    errno = 0;
    char *end = nullptr;
    // strtoll stops at the first character that does not belong to the number and holds an
    // overflowing one at the long long limits, so the range checks below work for words of any
    // length. "640x" gives 640, "40000" gives 32767, and "abc" leaves end at word, which returns
    // false with value untouched.
    long long n = std::strtoll(word, &end, 10);
    if (end == word)
        return false;
    if (n > INT16_MAX) {
        if (!quiet)
            std::fprintf(stderr, "Config: -size %s %s is out of range; using %d\n", what, word, INT16_MAX);
        n = INT16_MAX;
    } else if (n < INT16_MIN) {
        n = INT16_MIN;  // raised to the minimum size, with its line, by validation
    }
    value = static_cast<int16_t>(n);
    return true;
}

// Turning widescreen off here makes the order of options count: "-widescreen -size 640 480" ends
// with widescreen off, "-size 640 480 -widescreen" with it on.
void set_size(Settings &s, int16_t width, int16_t height) {
    s.video.framebuffer_width = width;
    s.video.framebuffer_height = height;
    s.video.editor_framebuffer_width = width;
    s.video.editor_framebuffer_height = height;
    s.video.widescreen_support = false;
}

}  // namespace

// Walks the words from left to right, so a later option overrides an earlier one. Matching ignores
// case, and a word that matches no option is passed over without a message. Ending the process and
// moving the data directory are left to the caller.
PlatformOptions apply_platform_options(Settings &s, int argc, char **argv, bool quiet) {
    PlatformOptions result;
    // Has to come before the first option is written to s: a snapshot taken later would already
    // contain command-line values.
    s.BeginCommandLineOverrides();
    for (int i = 1; i < argc; ++i) {
        const char *word = argv[i];
        if (!word)
            continue;
        if (strcasecmp(word, "-remote_save") == 0) {
            s.general.local_save = false;
        } else if (strcasecmp(word, "-fullscreen") == 0) {
            s.video.fullscreen = true;
        } else if (strcasecmp(word, "-size") == 0) {
            // Defaults for a missing or non-numeric word: a final "-size" gives 320x200, a final
            // "-size 640" gives 640x200, and "-size wide 480" gives 320x480.
            int16_t width = 320, height = 200;
            if (i + 1 >= argc) {
                set_size(s, width, height);
                break;
            }
            read_size_number(argv[i + 1], "width", quiet, width);
            if (i + 2 >= argc) {
                set_size(s, width, height);
                break;
            }
            read_size_number(argv[i + 2], "height", quiet, height);
            set_size(s, width, height);
            // Both words are consumed even if one was no number, so "-size -mono 480" does not
            // switch to mono. With -size at index 1 the loop goes on at index 4.
            i += 2;
        } else if (strcasecmp(word, "-widescreen") == 0) {
            s.video.widescreen_support = true;
        } else if (strcasecmp(word, "-no-widescreen") == 0) {
            s.video.widescreen_support = false;
        } else if (strcasecmp(word, "-nosound") == 0) {
            s.no_sound = true;
        } else if (strcasecmp(word, "-antialias") == 0) {
            s.video.linear_filter = true;
        } else if (strcasecmp(word, "-mono") == 0) {
            s.audio.mono = true;
        } else if (strcasecmp(word, "-datadir") == 0) {
            // The whole argument is the folder, spaces and all.  None, or
            // one of blanks only, names no folder: that is an error, not the
            // working directory.
            const char *dir = i + 1 < argc ? argv[i + 1] : nullptr;
            // strspn counts the leading blanks, so the character after them is the terminator both
            // for an empty word and for one of blanks only. A name such as " data" passes and
            // keeps its blank.
            if (!dir || dir[std::strspn(dir, " \t\r\n")] == 0) {
                result.data_directory_missing = true;
                break;
            }
            result.data_directory_given = true;
            result.data_directory = dir;
            // The folder word is consumed here, so "-datadir -h" names a folder called "-h" and
            // does not ask for help.
            ++i;
        } else if (strcasecmp(word, "-h") == 0 || strcasecmp(word, "--help") == 0) {
            result.help = true;
            break;
        }
    }
    return result;
}

void parseCommandLine(int argc, char **argv) {
    PlatformOptions options = apply_platform_options(settings, argc, argv);
    // A missing folder and a help request are never both set, because parsing stops at whichever
    // comes first.
    if (options.data_directory_missing) {
        show_startup_error("The option -datadir needs the folder of the game data after it");
        std::exit(1);
    }
    if (options.data_directory_given)
        set_filename_prefix(options.data_directory.c_str());
    if (options.help) {
        showHelp(argc > 0 && argv[0] ? argv[0] : "ferox");
        std::exit(0);
    }
}

void showHelp(const char *program) {
    std::printf("\n");
    std::printf("Usage: %s [options]\n", program);
    std::printf("Options:\n\n");
    std::printf("** Ferox Options **\n");
    std::printf("  -size <arg>       Set the size of the screen\n");
    std::printf("  -a <arg>          Use addon named <arg>\n");
    std::printf("  -f <arg>          Load map file named <arg>\n");
    std::printf("  -lisp             Startup in lisp interpreter mode\n");
    std::printf("  -nodelay          Run at maximum speed\n");
    std::printf("\n");
    std::printf("** Ferox-SDL Options **\n");
    std::printf("  -datadir <arg>    Set the location of the game data to <arg>\n");
    std::printf("  -fullscreen       Enable borderless desktop fullscreen mode\n");
    std::printf("  -widescreen       Expand the framebuffer to the desktop aspect ratio\n");
    std::printf("  -no-widescreen    Use the configured framebuffer size exactly\n");
    std::printf("  -antialias        Enable anti-aliasing\n");
    std::printf("  -h, --help        Display this text\n");
    std::printf("  -mono             Disable stereo sound\n");
    std::printf("  -nosound          Disable sound\n");
}

// A separator is added only where the name lacks one: "/src/data" is tested as
// "/src/data/ferox.lsp". A directory called ferox.lsp does not count.
bool is_ferox_data_directory(const std::string &dir) {
    std::string path = dir;
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    path += "ferox.lsp";
    SDL_PathInfo info;
    return SDL_GetPathInfo(path.c_str(), &info) && info.type == SDL_PATHTYPE_FILE;
}

void show_error_message(const char *title, const char *format, ...) {
    char text[kMessageBytes];
    va_list args;
    va_start(args, format);
    // Text beyond 1023 bytes is cut. It goes to standard error, flushed, before the box opens,
    // because the box blocks until it is dismissed and may not appear at all without a display.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fputs(text, stderr);
    std::fflush(stderr);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, video_window);
}

void show_startup_error(const char *format, ...) {
    char message[kMessageBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // The finished message is passed as an argument for the frame's %s, so a percent sign inside
    // it is not read as a format a second time. The frame shares the 1024 bytes, so a very long
    // message loses its end.
    show_error_message(kStartupTitle, kStartupFrame, message);
}

namespace {

// Whether the command line asks for the usage text, read as
// parseCommandLine reads it.
bool help_requested(int argc, char **argv) {
    // A scratch object keeps the options out of settings, which is not loaded yet, and the quiet
    // flag prevents an out-of-range size from being reported both here and by parseCommandLine.
    Settings scratch;
    return apply_platform_options(scratch, argc, argv, true).help;
}

}  // namespace

void setup(int argc, char **argv) {
    // The program's own SIGTERM and SIGINT handling (platform/quit_signals.h)
    // replaces SDL's, which only queues a quit event that nothing may read.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    install_quit_signals();
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
        // Registered only after a successful start, so that the later std::exit calls also shut
        // SDL down.
        std::atexit(SDL_Quit);
    } else if (!help_requested(argc, argv)) {
        show_startup_error("Unable to initialize SDL: %s", SDL_GetError());
        SDL_Quit();
        std::exit(1);
    } else {
        // The usage text needs no window or sound: go on without them, as far
        // as the command line, which ends the process.
        SDL_Quit();
    }

    if (char *pref = SDL_GetPrefPath("ferox", ".")) {
        set_save_filename_prefix(pref);
        SDL_free(pref);
    } else {
        std::printf("WARNING: Unable to get save directory path: %s\n", SDL_GetError());
        std::printf("         Savegames will use current directory.\n");
        set_save_filename_prefix("");
    }
    // Read after the block above, so that the variable replaces whatever directory was set there.
    if (const char *env = std::getenv("FEROX_SAVE_PATH"))
        set_save_filename_prefix(env);

    // The variable is taken as it stands, without a look for ferox.lsp; the search below runs only
    // when it is unset.
    if (const char *env = std::getenv("FEROX_PATH")) {
        set_filename_prefix(env);
    } else {
        // Used when none of the three places holds the script. The same folder is still tested in
        // its turn below, since a hit there has to win over /src/data.
        const char *chosen = "/usr/local/.";
        const char *base = SDL_GetBasePath();
        if (base && is_ferox_data_directory(base))
            chosen = base;
        else if (is_ferox_data_directory("/usr/local/."))
            chosen = "/usr/local/.";
        else if (is_ferox_data_directory("/src/data"))
            chosen = "/src/data";
        set_filename_prefix(chosen);
    }

    std::printf("Save path %s\n", get_save_filename_prefix());
    std::printf("Data path %s\n", get_filename_prefix());

    settings.Load();
    parseCommandLine(argc, argv);

    // Comes after the command line, which can change both the size and the widescreen switch, and
    // before the copies below, so that xres and yres get the final size.
    if (!settings.ApplyWidescreen()) {
        show_startup_error("The desktop aspect ratio produces a framebuffer that is too large");
        std::exit(1);
    }
    std::printf("Video: Widescreen support %s; using %dx%d framebuffer\n",
                settings.video.widescreen_support ? "enabled" : "disabled", settings.video.framebuffer_width,
                settings.video.framebuffer_height);

    xres = settings.video.framebuffer_width;
    yres = settings.video.framebuffer_height;
    sfx_volume = static_cast<float>(settings.audio.sound_volume);
    music_volume = static_cast<float>(settings.audio.music_volume);
}
