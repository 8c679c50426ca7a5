#pragma once
// Internal consistency checks.  A failed check means the program's own
// state is wrong (not the user's data), so it reports where and stops.

#include <cstdio>
#include <unistd.h>

namespace ferox {

[[noreturn]] inline void check_failed(int line, const char *file, const char *reason) {
    std::fflush(stdout);
    std::printf("Error on line %d of %s : %s\n", line, file, reason);
    std::fflush(nullptr);
    // The state is broken: running exit handlers and static destructors
    // over it could crash or corrupt files on the way out, so end at once
    // with the streams flushed.
    _exit(1);
}

}  // namespace ferox

#define FEROX_CHECK(cond, reason)                                   \
    do {                                                            \
        if (!(cond)) ::ferox::check_failed(__LINE__, __FILE__, reason); \
    } while (0)
