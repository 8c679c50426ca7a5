// The "Color table" entry reader on the entries of an archive directory
// read from the same bytes, followed by the lookups that fades make.
#include <cstdint>
#include <cstdlib>

#include "media/filter.h"
#include "media/specs.h"
#include "mem_stream.h"

namespace {

void use(ColorFilter &cf) {
    if (cf.size() < 1 || cf.size() > 32) std::abort();
    for (int c = 0; c < 256; c += 17) cf.LookupColour(c, 255 - c, c);
    cf.Lookup(cf.size() - 1, cf.size() - 1, cf.size() - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_mem_stream in(data, size);
    spec_directory sd(&in);
    for (int i = 0; i < sd.total; i++) {
        ColorFilter cf(sd.entries[i], &in);
        use(cf);
    }
    fuzz_mem_stream bare(data, size);
    ColorFilter cf(nullptr, &bare);
    use(cf);
    return 0;
}
