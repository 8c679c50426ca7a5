// Reading and saving a settings file that holds n keys the program does not
// know: the time per key stays the same as n grows (a file of many keys must
// not take minutes to start).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "media/file.h"
#include "platform/settings.h"

namespace {

// A save directory holding a settings file of n unknown keys.
class KeyFile {
public:
    explicit KeyFile(int n) {
        std::string pattern = (std::filesystem::temp_directory_path() / "ferox-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        dir_ = pattern;
        std::ofstream out(dir_ / "settings.toml", std::ios::binary);
        out << "[multiplayer]\nplayer_id = \"0123456789abcdef0123456789abcdef\"\n[extra]\n";
        for (int i = 0; i < n; ++i)
            out << "k" << (i * 7919) % n << "=" << i % 10 << "\n";
        set_save_filename_prefix(dir_.c_str());
        set_filename_prefix(dir_.c_str());
    }
    ~KeyFile() {
        set_save_filename_prefix(nullptr);
        set_filename_prefix(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    bool ok() const { return !dir_.empty(); }

private:
    std::filesystem::path dir_;
};

void read_keys(benchmark::State &state) {
    KeyFile file(static_cast<int>(state.range(0)));
    if (!file.ok()) {
        state.SkipWithError("no scratch directory");
        return;
    }
    for (auto _ : state) {
        Settings s;
        benchmark::DoNotOptimize(s.ReadTomlFile());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void save_keys(benchmark::State &state) {
    KeyFile file(static_cast<int>(state.range(0)));
    if (!file.ok()) {
        state.SkipWithError("no scratch directory");
        return;
    }
    Settings s;
    s.ReadTomlFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.Save());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(read_keys)->RangeMultiplier(4)->Range(1000, 16000)->Unit(benchmark::kMillisecond);
BENCHMARK(save_keys)->RangeMultiplier(4)->Range(1000, 16000)->Unit(benchmark::kMillisecond);
