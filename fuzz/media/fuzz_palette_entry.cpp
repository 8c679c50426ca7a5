// The "Palette" entry reader, on entries of an archive directory read from
// the same bytes and on the bytes as a bare stream, followed by the lookups
// the game makes on a palette.
#include <cstdint>
#include <cstdlib>

#include "media/filter.h"
#include "media/palette.h"
#include "media/specs.h"
#include "mem_stream.h"

namespace {

void use(palette &p) {
    if (p.pal_size() < 256) std::abort();  // always padded to 256
    p.find_closest(10, 200, 30);
    p.darkest(1, 1);
    p.brightest(1);
    palette other;
    Filter f(&p, &other);
    for (int i = 0; i < 256; i++) p.getquad(i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_mem_stream in(data, size);
    spec_directory sd(&in);
    for (int i = 0; i < sd.total; i++) {
        palette p(sd.entries[i], &in);
        use(p);
    }
    fuzz_mem_stream bare(data, size);
    palette p(&bare);
    use(p);
    return 0;
}
