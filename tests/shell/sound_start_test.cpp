// Start-up opens sound right after the version line, and a missing sound
// folder or device leaves the rest (here the Lisp prompt) working.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "child.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The tests run the built program as a child process on a tiny data folder, then judge it by its
// exit status and its two output streams.
class SoundStart : public testing::Test {
protected:
    void SetUp() override {
        // This script is all the data folder starts with, so a test that wants sfx or soundfonts
        // has to create them.
        write_text(dir / "data" / "ferox.lsp", "(setq started 1)\n");
        fs::create_directories(dir / "home");
    }
    std::map<std::string, std::string> env() const {
        // The dummy drivers let the child run with no screen or sound device, and the home and
        // save paths keep it inside the temporary directory.
        return {{"SDL_VIDEO_DRIVER", "dummy"},         {"SDL_AUDIO_DRIVER", "dummy"},
                {"DISPLAY", ""},                       {"WAYLAND_DISPLAY", ""},
                {"HOME", (dir / "home").string()},     {"XDG_DATA_HOME", (dir / "home").string()},
                {"FEROX_SAVE_PATH", (dir / "home").string()}, {"FEROX_PATH", (dir / "data").string()}};
    }
    // The slash at the end lets the expected messages append a name directly, as in data() +
    // "sfx".
    std::string data() const { return (dir / "data").string() + "/"; }
    TempDir dir;
};

}  // namespace

TEST_F(SoundStart, OpensSoundBeforeThePrompt) {
    // An unset variable gives null, which the && stops from reaching is_regular_file; the test
    // then fails rather than skips.
    const char *font = std::getenv("FEROX_SOUNDFONT");
    ASSERT_TRUE(font && fs::is_regular_file(font));
    fs::create_directories(dir / "data" / "sfx");
    fs::create_directories(dir / "data" / "soundfonts");
    fs::create_symlink(font, dir / "data" / "soundfonts" / "a.sf2");

    ChildResult r = run_child({FEROX_EXE, "-lisp"}, env());
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    // One string across the line break proves that the sound line directly follows the version
    // line.
    EXPECT_NE(r.out.find("Ferox version 1.0.9\nSound: Audio decoders: "), std::string::npos) << r.out;
    // The settings name a SoundFont that is not there: the folder's own is
    // taken instead.
    EXPECT_NE(r.out.find("Sound: Soundfont not found: " + data() + "soundfonts/MuseScore.sf3\n"
                         "Sound: Using SoundFont: " + data() + "soundfonts/a.sf2\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("Lisp> "), std::string::npos) << r.err;
}

TEST_F(SoundStart, WithoutTheSfxFolderTheGameGoesOnSilent) {
    ChildResult r = run_child({FEROX_EXE, "-lisp"}, env());
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Ferox version 1.0.9\nSound: Disabled (couldn't find the sfx directory " + data() +
                         "sfx)\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("Lisp> "), std::string::npos) << r.err;
}
