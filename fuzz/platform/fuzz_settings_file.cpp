// A settings file of any bytes, as a damaged disk or a careless script may
// leave it: the checks made before the parser, the parser, the reading of
// every key, and a save that merges the file into what it writes.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "media/file.h"
#include "platform/settings.h"

namespace {

// A save directory of this process's own, in memory where the system has
// such a place.
const std::filesystem::path &save_directory() {
    static const std::filesystem::path dir = [] {
        std::string pattern = std::filesystem::exists("/dev/shm") ? "/dev/shm/ferox-fuzz-XXXXXX"
                                                                  : "/tmp/ferox-fuzz-XXXXXX";
        std::filesystem::path made = mkdtemp(pattern.data()) ? pattern : std::string(".");
        set_save_filename_prefix(made.c_str());
        set_filename_prefix(made.c_str());
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(save_directory(), ec);
        });
        return made;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::filesystem::path file = save_directory() / "settings.toml";
    if (FILE *f = std::fopen(file.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    // Copied from one made once: making one asks the system for the login
    // name, which costs more than the rest of the run.
    static const Settings fresh;
    Settings s = fresh;
    if (s.ReadTomlFile()) s.Save();
    return 0;
}
