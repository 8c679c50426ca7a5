#include "shell/no_space.h"

#include <cstdio>
#include <cstdlib>

namespace {
const char *const no_space_message =
    "\nYou are out of disk space or the game\n"
    "was unable to write to disk for some reason\n"
    "The game cannot continue, please check this out\n"
    "and try again.\n";
}  // namespace

// Until the window manager exists the message goes to standard error.
// A failed write ends the program as a failure (status 1) in every case:
// a script or a caller watching the status must not take it for success.
void handle_no_space() {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", no_space_message);
    std::exit(1);
}
