#include "interpreter/lisp.h"
#include "shell/entry.h"

// A script error that nothing else takes ends the program here, with its
// message and status 1.
int main(int argc, char **argv) {
    return lisp_run_or_exit([&] { return ferox_main(argc, argv); });
}
