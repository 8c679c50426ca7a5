// The archive directory reader, the directory cache's loader and the
// reads of entry data that follow a directory.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "media/file.h"
#include "media/specs.h"
#include "mem_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    {
        fuzz_mem_stream in(data, size);
        spec_directory sd(&in);
        long file_bytes = in.file_size();
        for (int i = 0; i < sd.total; i++) {
            spec_entry *e = sd.entries[i];
            if (std::strlen(e->name) > SPEC_MAX_NAME) std::abort();
            if (static_cast<long>(e->offset) + static_cast<long>(e->size) > file_bytes && e->size) std::abort();
            sd.find(e->name);
            sd.find(e->name, e->type);
            sd.type_total(e->type);
        }
        sd.FullyLoad(&in);
        // A directory that was read writes out again.
        fuzz_mem_stream sink(nullptr, 0);
        sd.calc_offsets();
        sd.write(&sink);
    }
    {
        // The same bytes as a saved directory cache.
        fuzz_mem_stream in(data, size);
        spec_directory_cache cache;
        cache.load(&in);
        cache.clear();
    }
    return 0;
}
