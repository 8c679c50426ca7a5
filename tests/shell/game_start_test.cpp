// The real executable on the tests' own data set: start-ups that cannot
// give a game end the program with a failure status and say why.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "child.h"
#include "shell/demo_data.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Cuts only the first exact match of the form. A form that is not found leaves the script whole,
// so its text must match kDemoScript character for character or the row tests nothing missing.
std::string without(std::string script, const std::string &form) {
    const size_t at = script.find(form);
    if (at != std::string::npos) script.erase(at, form.size());
    return script;
}

TEST(GameStart, WhatCannotStartFailsWithItsReason) {
    const struct {
        const char *what;
        std::string script;
        // Placed straight after the program name, ahead of the arguments common to the rows.
        std::vector<std::string> first_args;
        const char *message;
    } rows[] = {
        {"no font named", without(kDemoScript, "(setq default_font \"font\")"), {},
         "No font defined, set symbol default-font to an image name"},
        {"no players made", without(kDemoScript, "(create_players PLAYER)"), {},
         "Players have not been created\ncall create_players"},
        {"-2 on a small screen", kDemoScript, {"-2"}, "Resolution must be > 640x400 to use -2 option"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        TempDir dir;
        const fs::path data = dir / "data", save = dir / "save";
        // The data directory is made by write_demo_data; the save directory has to be made here.
        fs::create_directories(save);
        ASSERT_TRUE(write_demo_data(data.string(), r.script));
        std::vector<std::string> argv = {FEROX_EXE};
        argv.insert(argv.end(), r.first_args.begin(), r.first_args.end());
        for (const char *a : {"-datadir", data.c_str(), "-f", "levels/demo.spe", "-no-widescreen"}) argv.push_back(a);
        // The dummy drivers and blank display names let the child run without a screen or sound
        // device, and its home and saves stay in the row's temporary directory.
        const std::map<std::string, std::string> env = {
            {"SDL_VIDEO_DRIVER", "dummy"}, {"SDL_AUDIO_DRIVER", "dummy"}, {"HOME", save.string()},
            {"FEROX_SAVE_PATH", save.string()}, {"LANG", "C"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
        ChildResult c = run_child(argv, env, 60);
        // Checked first, since a child that had to be stopped has no exit status worth comparing.
        ASSERT_FALSE(c.timed_out);
        EXPECT_EQ(c.status, 1) << c.out << c.err;
        EXPECT_NE(c.err.find(r.message), std::string::npos) << c.err;
    }
}

}  // namespace
