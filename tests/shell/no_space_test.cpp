// A write that comes up short ends the program through the out-of-space
// handler, with the message on standard error and a failure status.

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include <SDL3/SDL.h>

#include "gui/window.h"
#include "media/file.h"
#include "media/font.h"
#include "media/image.h"
#include "media/palette.h"
#include "platform/event.h"
#include "platform/settings.h"
#include "platform/setup.h"
#include "platform/video.h"
#include "shell/no_space.h"

namespace {

TEST(NoSpace, HandlerTellsThePlayerAndFails) {
    EXPECT_EXIT(handle_no_space(), testing::ExitedWithCode(1),
                "You are out of disk space or the game\nwas unable to write to disk");
}

// The real road: a stream on a full device, with the handler installed as
// the entry function installs it.
TEST(NoSpace, AShortWriteThroughAStreamEndsTheProgram) {
    FILE *full = std::fopen("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full here";
    std::fclose(full);
    EXPECT_EXIT(
        {
            set_no_space_handler(handle_no_space);
            qFILE f(std::fopen("/dev/full", "wb"));
            std::vector<unsigned char> block(64 * 1024, 7);
            f.write(block.data(), block.size());
            f.flush_writes();
            std::_Exit(3);  // not reached when the handler runs
        },
        testing::ExitedWithCode(1), "The game cannot continue");
}

// Once the window manager is there the player reads it in a window and
// leaves with its Quit button; the status is a failure all the same.
TEST(NoSpace, WithAWindowManagerTheQuitButtonEndsTheProgram) {
    EXPECT_EXIT(
        {
            SDL_InitSubSystem(SDL_INIT_VIDEO);
            settings.video.fullscreen = false;
            settings.video.widescreen_support = false;
            xres = 320;
            yres = 200;
            set_mode();
            palette p(256);
            image glyphs({6 * 32, 8 * 8});
            glyphs.clear(0);
            KTFont font(&glyphs);
            new WindowManager(main_screen, &p, 250, 128, 60, &font);
            Event key;
            key.type = EVENT_KEY_DOWN;
            key.key = 'a';
            wm->event_source()->Push(key);
            wm->event_source()->Push(Event(3302, nullptr));
            handle_no_space();
            std::_Exit(3);
        },
        testing::ExitedWithCode(1), "");
}

}  // namespace
