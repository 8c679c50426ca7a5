#pragma once
// Start-up shared by the fuzz targets that run a small game: a scratch
// directory with the stand-in game's art as the data directory and a save
// directory beside it, the game's hooks, the interpreter, a fixed random
// table and the art registered.  Standard output goes to /dev/null (the
// targets' own messages are not what is fuzzed).

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/lockstep_random.h"
#include "world/sim_game.h"

namespace fuzz_world {

// The scratch directory, or an empty text when the game could not start.
inline std::string start_small_game(const char *tag) {
    std::string tmpl = std::string("/tmp/ferox-fuzz-") + tag + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) return {};
    std::string data = tmpl + "/data";
    if (!sim_game::write_art(data)) return {};
    set_filename_prefix(data.c_str());
    set_save_filename_prefix((tmpl + "/save").c_str());
    sim_game::install_hooks();
    std::FILE *quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    Lisp::Init();
    for (int i = 0; i < RAND_TABLE_SIZE; i++) rtable[i] = static_cast<uint16_t>((i * 7919 + 13) & 0xffff);
    sim_game::setup_art();
    return tmpl;
}

}  // namespace fuzz_world
