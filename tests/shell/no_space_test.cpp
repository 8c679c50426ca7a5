// A write that comes up short ends the program through the out-of-space
// handler, with the message on standard error and a failure status.

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "media/file.h"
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

}  // namespace
