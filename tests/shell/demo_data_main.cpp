// Writes the small data set of the game's own tests.
//
//     demo_data DATA_DIR
#include <cstdio>

#include "shell/demo_data.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: demo_data DATA_DIR\n");
        return 2;
    }
    if (!write_demo_data(argv[1])) {
        std::fprintf(stderr, "demo_data: could not write the data set into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
