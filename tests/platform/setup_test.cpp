// The platform's command line, and start-up in a child process.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "child.h"
#include "platform/settings.h"
#include "platform/setup.h"
#include "temp_dir.h"

namespace {

// A row's words are what follows the program name. Since expected_stderr defaults to an empty
// text, a row that leaves it out also demands that the parser writes nothing to stderr.
struct CommandLineCase {
    std::vector<const char *> words;
    std::function<bool(const Settings &, const PlatformOptions &)> check;
    std::string expected_stderr = "";
};

// One -size has to reach both the game and the editor framebuffer, and it has to switch widescreen
// off, even when no number follows it.
bool size_is(const Settings &s, int w, int h) {
    return s.video.framebuffer_width == w && s.video.framebuffer_height == h &&
           s.video.editor_framebuffer_width == w && s.video.editor_framebuffer_height == h &&
           !s.video.widescreen_support;
}

TEST(CommandLine, OptionsTable) {
    // In these rows -size takes up to two following words, whatever they look like, and a word
    // that gives no number leaves that side at its default of 320 or 200. So "-size 640 -nosound"
    // gives 640x200 with the sound still on, because "-nosound" was used up as the height. Blanks
    // before a number and text after it are ignored: "  800x" reads as 800. The -scale row shows
    // the parser stepping over words it does not act on, as window_scale stays 2 despite the "3".
    const CommandLineCase cases[] = {
        {{}, [](const Settings &s, const PlatformOptions &o) {
             return !o.help && !o.data_directory_given && s.video.widescreen_support && !s.video.fullscreen;
         }},
        {{"-SIZE", "640", "480"}, [](const Settings &s, const PlatformOptions &) { return size_is(s, 640, 480); }},
        {{"-size", "640"}, [](const Settings &s, const PlatformOptions &) { return size_is(s, 640, 200); }},
        {{"-size"}, [](const Settings &s, const PlatformOptions &) { return size_is(s, 320, 200); }},
        {{"-size", "640", "-nosound"},
         [](const Settings &s, const PlatformOptions &) { return size_is(s, 640, 200) && !s.no_sound; }},
        {{"-size", "wide", "300", "-mono"},
         [](const Settings &s, const PlatformOptions &) { return size_is(s, 320, 300) && s.audio.mono; }},
        {{"-size", "  800x", " +600px"}, [](const Settings &s, const PlatformOptions &) { return size_is(s, 800, 600); }},
        {{"-size", "100", "100"}, [](const Settings &s, const PlatformOptions &) { return size_is(s, 100, 100); }},
        {{"-size", "70000", "99999999999999999999"},
         [](const Settings &s, const PlatformOptions &) { return size_is(s, 32767, 32767); },
         "Config: -size width 70000 is out of range; using 32767\n"
         "Config: -size height 99999999999999999999 is out of range; using 32767\n"},
        {{"-size", "-70000", "480"}, [](const Settings &s, const PlatformOptions &) {
             // The low end is clamped as well, -70000 to -32768. The row names no stderr text, so
             // this clamp is expected to be silent, unlike the one at 32767.
             return s.video.framebuffer_width == -32768 && s.video.framebuffer_height == 480;
         }},
        {{"-size", "640", "480", "-widescreen"}, [](const Settings &s, const PlatformOptions &) {
             // Options take effect in the order given, so a later -widescreen turns back on what
             // -size has just switched off.
             return s.video.framebuffer_width == 640 && s.video.widescreen_support;
         }},
        {{"-no-widescreen", "-antialias", "-Mono", "-NOSOUND"}, [](const Settings &s, const PlatformOptions &) {
             // Upper and lower case are not told apart in option names.
             return !s.video.widescreen_support && s.video.linear_filter && s.audio.mono && s.no_sound;
         }},
        {{"-datadir", "/games/my data"}, [](const Settings &, const PlatformOptions &o) {
             return o.data_directory_given && o.data_directory == "/games/my data";
         }},
        // No folder, or blanks only, is an error that stops the parsing.
        {{"-datadir", "", "-mono"}, [](const Settings &s, const PlatformOptions &o) {
             // The -mono after the failed option is what proves the stop: had parsing gone on,
             // mono would be set.
             return !o.data_directory_given && o.data_directory_missing && !s.audio.mono;
         }},
        {{"-datadir", " \t "}, [](const Settings &, const PlatformOptions &o) {
             return !o.data_directory_given && o.data_directory_missing;
         }},
        {{"-datadir"}, [](const Settings &, const PlatformOptions &o) {
             return !o.data_directory_given && o.data_directory_missing;
         }},
        {{"-datadir", "-fullscreen"}, [](const Settings &s, const PlatformOptions &o) {
             // The word after -datadir is taken as the folder even when it reads like an option,
             // so fullscreen must stay off.
             return o.data_directory == "-fullscreen" && s.video.fullscreen == false;
         }},
        {{"-scale", "3", "-a", "addon", "-f", "level.spe"},
         [](const Settings &s, const PlatformOptions &o) { return s.video.window_scale == 2 && !o.help; }},
        {{"-mono", "--HELP", "-nosound"}, [](const Settings &s, const PlatformOptions &o) {
             // Help ends the parsing where it stands: -mono before it is applied, -nosound after
             // it is not.
             return o.help && s.audio.mono && !s.no_sound;
         }},
        {{"-h"}, [](const Settings &, const PlatformOptions &o) { return o.help; }},
        {{"-remote_save"}, [](const Settings &s, const PlatformOptions &) { return !s.general.local_save; }},
    };
    for (const CommandLineCase &c : cases) {
        Settings s;
        // Both values are fixed before the call, so that the snapshot checks below compare against
        // known settings and not against defaults.
        s.video.fullscreen = false;
        s.general.local_save = true;
        // The first element stands for the program name, which the parser must skip. The list has
        // no closing null pointer; its length goes in as the count.
        std::vector<char *> argv = {const_cast<char *>("ferox")};
        std::string words;
        for (const char *w : c.words) {
            argv.push_back(const_cast<char *>(w));
            words += std::string(" ") + w;
        }
        // Capturing starts right before the call and ends right after it, so the comparison sees
        // the parser's messages and nothing else.
        testing::internal::CaptureStderr();
        PlatformOptions o = apply_platform_options(s, static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected_stderr) << words;
        EXPECT_TRUE(c.check(s, o)) << words;
        // The snapshot holds what the file had.
        EXPECT_TRUE(s.command_line_snapshot.active) << words;
        // The snapshot must be taken before any option is applied. After "-size 640 480", for
        // example, the live width is 640 while the snapshot still says 320.
        EXPECT_FALSE(s.command_line_snapshot.fullscreen) << words;
        EXPECT_EQ(s.command_line_snapshot.framebuffer_width, 320) << words;
        EXPECT_TRUE(s.command_line_snapshot.local_save) << words;
        // Just the row that begins with -remote_save may change local_save. The test looks at the
        // first word alone, so a new row with that option further back would fail here.
        if (std::string(c.words.empty() ? "" : c.words[0]) != "-remote_save") {
            EXPECT_TRUE(s.general.local_save) << words;
        }
    }
    // Fullscreen starts switched off here, so the check after the call can pass only if the
    // mixed-case option was recognised.
    Settings s;
    s.video.fullscreen = false;
    const char *argv[] = {"ferox", "-FullScreen"};
    apply_platform_options(s, 2, const_cast<char **>(argv));
    EXPECT_TRUE(s.video.fullscreen);
}

TEST(CommandLine, DataDirectoryMarker) {
    TempDir dir;
    EXPECT_FALSE(is_ferox_data_directory(dir.path().string()));
    std::filesystem::create_directories(dir / "ferox.lsp");
    EXPECT_FALSE(is_ferox_data_directory(dir.path().string()));  // a directory is not the marker
    std::filesystem::remove(dir / "ferox.lsp");
    write_text(dir / "ferox.lsp", "(print 1)\n");
    EXPECT_TRUE(is_ferox_data_directory(dir.path().string()));
    // A slash at the end of the folder must not change the answer.
    EXPECT_TRUE(is_ferox_data_directory(dir.path().string() + "/"));
    EXPECT_FALSE(is_ferox_data_directory(""));  // the working directory has none
}

// The help test compares the whole output with this text, so a change to a blank or a line in the
// program's usage has to be repeated here.
const char *const kUsage =
    "\n"
    "Usage: %s [options]\n"
    "Options:\n\n"
    "** Ferox Options **\n"
    "  -size <arg>       Set the size of the screen\n"
    "  -a <arg>          Use addon named <arg>\n"
    "  -f <arg>          Load map file named <arg>\n"
    "  -lisp             Startup in lisp interpreter mode\n"
    "  -nodelay          Run at maximum speed\n"
    "\n"
    "** Ferox-SDL Options **\n"
    "  -datadir <arg>    Set the location of the game data to <arg>\n"
    "  -fullscreen       Enable borderless desktop fullscreen mode\n"
    "  -widescreen       Expand the framebuffer to the desktop aspect ratio\n"
    "  -no-widescreen    Use the configured framebuffer size exactly\n"
    "  -antialias        Enable anti-aliasing\n"
    "  -h, --help        Display this text\n"
    "  -mono             Disable stereo sound\n"
    "  -nosound          Disable sound\n";

// Fills in the program name as the child was started with it, since the usage line repeats that
// name in full.
std::string usage_for(const std::string &program) {
    std::string text = kUsage;
    // The 2 is the length of "%s". The marker must stay in the text: without it find returns npos
    // and replace throws.
    text.replace(text.find("%s"), 2, program);
    return text;
}

// Each test gets a fresh object, and so its own folder tree. The "save" folder is not made here;
// the child has to create it when a test leaves it out.
class Startup : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "data");
        std::filesystem::create_directories(dir / "home");
    }
    // Returned by value, so a test can change single entries in its own copy before it starts a
    // child.
    std::map<std::string, std::string> env() const {
        // No display either, so that an error box cannot wait for a click.
        return {{"SDL_VIDEO_DRIVER", "dummy"},
                {"SDL_AUDIO_DRIVER", "dummy"},
                {"DISPLAY", ""},
                {"WAYLAND_DISPLAY", ""},
                {"HOME", (dir / "home").string()},
                {"XDG_DATA_HOME", (dir / "home" / "share").string()},
                {"FEROX_SAVE_PATH", (dir / "save").string()},
                {"FEROX_PATH", (dir / "data").string()}};
    }
    TempDir dir;
};

TEST_F(Startup, HelpPrintsUsageAndExitsZero) {
    ChildResult r = run_child({FEROX_EXE, "-nosound", "-h"}, env());
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    // The whole of stdout is compared, which also fixes the order: paths first, then the note
    // about the new settings file, then the usage.
    const std::string expected = "Save path " + (dir / "save").string() + "/\n" + "Data path " +
                                 (dir / "data").string() + "/\n" + "Default \"settings.toml\" created\n" +
                                 usage_for(FEROX_EXE);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::exists(dir / "save" / "settings.toml"));
    // The option before the help was not saved.
    EXPECT_NE(read_text(dir / "save" / "settings.toml").find("sound_enabled = true"), std::string::npos);
}

TEST_F(Startup, PathsAndFramebufferLines) {
    // With a settings file already there, the note about creating a default one must not appear,
    // so the video line follows directly on the path lines.
    write_text(dir / "save" / "settings.toml", "[multiplayer]\nplayer_id = \"0123456789abcdef0123456789abcdef\"\n");
    ChildResult r = run_child({FEROX_EXE, "-SIZE", "640", "480"}, env());
    ASSERT_FALSE(r.timed_out);
    // Searching backwards from position 0 can match at the very start alone, so a result of 0
    // means "begins with". What the program prints after this text is left open.
    EXPECT_EQ(r.out.rfind("Save path " + (dir / "save").string() + "/\nData path " + (dir / "data").string() +
                              "/\nVideo: Widescreen support disabled; using 640x480 framebuffer\n"
                              "Ferox version 1.0.9\n",
                          0),
              0u)
        << r.out;

    // The parser accepts 100x100, but the later range check of the settings puts 320x200 back.
    // There are four messages because -size had filled both the game and the editor pair.
    r = run_child({FEROX_EXE, "-size", "100", "100"}, env());
    EXPECT_NE(r.out.find("Video: Widescreen support disabled; using 320x200 framebuffer\n"), std::string::npos);
    EXPECT_EQ(r.err.rfind("Config: video.framebuffer_width is out of range; using 320\n"
                          "Config: video.framebuffer_height is out of range; using 200\n"
                          "Config: video.editor_framebuffer_width is out of range; using 320\n"
                          "Config: video.editor_framebuffer_height is out of range; using 200\n",
                          0),
              0u)
        << r.err;

    // The dummy display is 4:3.
    r = run_child({FEROX_EXE}, env());
    // 320x200 has a ratio of 1.6, already wider than 4:3 at about 1.33, so the size stays as it
    // is. That widescreen is on again also shows that the -size of the earlier runs was not kept
    // in the settings file they share.
    EXPECT_NE(r.out.find("Video: Widescreen support enabled; using 320x200 framebuffer\n"), std::string::npos)
        << r.out;
}

TEST_F(Startup, DataDirectoryFromTheCommandLine) {
    std::filesystem::create_directories(dir / "other data");
    // The blank in the folder name checks that the child receives the path as one word.
    ChildResult r = run_child({FEROX_EXE, "-datadir", (dir / "other data").string(), "-h"}, env());
    EXPECT_EQ(r.status, 0);
    // The path lines come before the command line is read.
    EXPECT_NE(r.out.find("Data path " + (dir / "data").string() + "/\n"), std::string::npos) << r.out;

    // A blank folder does not quietly become the working directory.
    for (const char *blank : {"", "   "}) {
        // The run has to end by itself with status 1, and the message must name the option at
        // fault.
        r = run_child({FEROX_EXE, "-datadir", blank}, env());
        EXPECT_EQ(r.status, 1) << "'" << blank << "'";
        EXPECT_NE(r.err.find("The option -datadir needs the folder of the game data after it"), std::string::npos)
            << r.err;
    }
}

TEST_F(Startup, SavePathFromThePreferenceDirectory) {
    auto e = env();
    e["FEROX_SAVE_PATH"] = "";
    ChildResult r = run_child({FEROX_EXE, "-h"}, e);
    EXPECT_EQ(r.status, 0);
    // The path is built with a last part of "." and then gets a slash, so the printed line ends in
    // "/ferox/./".
    EXPECT_EQ(r.out.rfind("Save path " + (dir / "home" / "share" / "ferox" / ".").string() + "/\n", 0), 0u)
        << r.out;
    EXPECT_TRUE(std::filesystem::exists(dir / "home" / "share" / "ferox" / "settings.toml"));
}

TEST_F(Startup, NoPreferenceDirectoryUsesTheWorkingDirectory) {
    // The preference folder cannot be made below a regular file.
    write_text(dir / "blocker", "x");
    // The child runs in this folder, because the settings file lands in its working directory and
    // should not end up where the tests were started.
    std::filesystem::create_directories(dir / "work");
    auto e = env();
    e["FEROX_SAVE_PATH"] = "";
    e["XDG_DATA_HOME"] = (dir / "blocker" / "share").string();
    ChildResult r = run_child({FEROX_EXE, "-h"}, e, 60, (dir / "work").string());
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string warning = "WARNING: Unable to get save directory path: ";
    ASSERT_EQ(r.out.rfind(warning, 0), 0u) << r.out;
    // The reason SDL gives can differ between systems. The first line is therefore only checked
    // for having some text after the warning, and the exact comparison begins on the line after
    // it.
    const size_t end = r.out.find('\n');
    EXPECT_GT(end, warning.size()) << "no SDL error text";
    EXPECT_EQ(r.out.substr(end + 1).rfind("         Savegames will use current directory.\n"
                                          "Save path \n"
                                          "Data path " + (dir / "data").string() + "/\n",
                                          0),
              0u)
        << r.out;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "work" / "settings.toml"));
    EXPECT_EQ(read_text(dir / "blocker"), "x");
}

TEST_F(Startup, DataDirectoryBesideTheProgram) {
    // A copy of the program, so that its own folder is one we control.
    std::filesystem::create_directories(dir / "bin");
    const std::filesystem::path program = dir / "bin" / "ferox";
    std::filesystem::copy_file(FEROX_EXE, program);
    // Adds the execute bit for the owner and leaves the other permission bits alone.
    std::filesystem::permissions(program, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    auto e = env();
    e["FEROX_PATH"] = "";

    ChildResult r = run_child({program.string(), "-h"}, e);
    EXPECT_EQ(r.status, 0) << r.err;
    // This half makes sense just on machines where neither compiled-in folder holds the marker
    // file; elsewhere the child would find its data there.
    if (!is_ferox_data_directory("/usr/local/.") && !is_ferox_data_directory("/src/data")) {
        // Nothing qualifies: the first compiled-in folder all the same.
        EXPECT_NE(r.out.find("\nData path /usr/local/"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("\nData path " + (dir / "bin").string()), std::string::npos) << r.out;
    }

    // The marker file is all that changes between the two runs, so it alone must move the data
    // path to the program's folder.
    write_text(dir / "bin" / "ferox.lsp", "(print 1)\n");
    r = run_child({program.string(), "-h"}, e);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nData path " + (dir / "bin").string() + "/\n"), std::string::npos) << r.out;
}

TEST_F(Startup, BrokenVideoDriverGivesTheStartupError) {
    auto e = env();
    // SDL knows no driver of this name, so its initialisation fails and the program has to report
    // that.
    e["SDL_VIDEO_DRIVER"] = "nonexistent";
    ChildResult r = run_child({FEROX_EXE}, e, 30);
    ASSERT_FALSE(r.timed_out) << "the error box blocked";
    EXPECT_EQ(r.status, 1);
    const std::string frame = "An error occurred which has prevented Ferox from starting:\n\n"
                              "Unable to initialize SDL: ";
    EXPECT_EQ(r.err.rfind(frame, 0), 0u) << r.err;
    // Some text from SDL must follow the fixed part of the message.
    EXPECT_GT(r.err.size(), frame.size());
    // Nothing on stdout means the failure came before the path lines were printed.
    EXPECT_EQ(r.out, "");

    // The usage text needs no display.
    r = run_child({FEROX_EXE, "-size", "640", "-h", "-h"}, e, 30);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(usage_for(FEROX_EXE)), std::string::npos) << r.out;

    // Words that an option takes are not options: "-h" here is a height.
    r = run_child({FEROX_EXE, "-size", "640", "-h"}, e, 30);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(frame, 0), 0u) << r.err;
}

}  // namespace
