// The replay reader on arbitrary bytes: the header, then every tick record
// with its embedded snapshot skipped, as playback reads them.  What it
// accepts must stay inside the limits playback relies on.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mem_stream.h"
#include "shell/demo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_mem_stream in(data, size);
    ferox::ReplayHeader h;
    std::string why;
    if (!ferox::read_replay_header(in, h, why)) {
        if (why.empty()) std::abort();
        return 0;
    }
    if (h.version < 2 || h.version > 5 || !ferox::replay_snapshot_name_ok(h.snapshot) ||
        h.snapshot.size() >= static_cast<size_t>(ferox::kMaxReplayNameBytes))
        std::abort();
    uint8_t buffer[ferox::kMaxReplayTickBytes];
    std::vector<uint8_t> sink(16384);
    for (;;) {
        int n = -1;
        uint32_t snapshot = 0;
        const ferox::ReplayTick t = ferox::read_replay_tick(in, h.version == 5, buffer, n, snapshot);
        if (t != ferox::ReplayTick::ok) break;
        if (n < 0 || n > ferox::kMaxReplayTickBytes || snapshot > ferox::kMaxReplaySnapshotBytes) std::abort();
        bool cut = false;
        while (snapshot > 0 && !cut) {
            const size_t part = snapshot < sink.size() ? snapshot : sink.size();
            cut = in.read(sink.data(), part) != part;
            snapshot -= static_cast<uint32_t>(part);
        }
        if (cut) break;
    }
    return 0;
}
