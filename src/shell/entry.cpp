#include "shell/entry.h"

#include <cstdio>

#include "media/file.h"
#include "media/random.h"
#include "platform/setup.h"
#include "shell/lisp_prompt.h"
#include "shell/no_space.h"

namespace {
const char *const kVersion = "1.0.9";
char stdout_buffer[512];
}  // namespace

int ferox_main(int argc, char **argv) {
    std::setvbuf(stdout, stdout_buffer, _IOLBF, sizeof stdout_buffer);
    set_no_space_handler(handle_no_space);
    setup(argc, argv);
    std::printf("Ferox version %s\n", kVersion);
    std::fflush(stdout);
    qrand_init();
    rtable_draw();  // one step of rand_on after seeding
    set_spec_main_file("ferox.spe", 2);
    check_for_lisp(argc, argv);
    std::fprintf(stderr, "ferox: the game itself is not built yet; there is nothing more to run\n");
    return 1;
}
