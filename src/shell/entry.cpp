#include "shell/entry.h"

#include <cstdio>

#include "platform/setup.h"
#include "shell/lisp_prompt.h"

namespace {
const char *const kVersion = "1.0.9";
char stdout_buffer[512];
}  // namespace

int ferox_main(int argc, char **argv) {
    std::setvbuf(stdout, stdout_buffer, _IOLBF, sizeof stdout_buffer);
    setup(argc, argv);
    std::printf("Ferox version %s\n", kVersion);
    std::fflush(stdout);
    check_for_lisp(argc, argv);
    std::fprintf(stderr, "ferox: the game itself is not built yet; there is nothing more to run\n");
    return 1;
}
