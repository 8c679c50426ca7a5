// The "lights" entry reader on arbitrary archives, followed by one
// lighting pass over the lights it made: every light read must be
// normalised, the count must fit the bytes, and the pass must stay inside
// its tables whatever the stored fields are.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/image.h"
#include "media/specs.h"
#include "base/wrap.h"
#include "world/light.h"
#include "../media/mem_stream.h"

using namespace ferox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::vector<uint8_t> table = [] {
        std::vector<uint8_t> t(64 * 256);
        for (size_t i = 0; i < t.size(); i++) t[i] = static_cast<uint8_t>(i * 5);
        return t;
    }();
    if (light_tint_table.empty()) {
        light_tint_table.resize(9 * 17 * 256);
        for (size_t i = 0; i < light_tint_table.size(); i++) light_tint_table[i] = static_cast<uint8_t>(i);
    }

    fuzz_mem_stream stream(data, size);
    spec_directory sd(&stream);
    read_lights(&sd, &stream, "fuzz");

    int32_t n = count_lights();
    if (n && static_cast<size_t>(n) > size / 25) std::abort();
    for (light_source *l = first_light_source; l; l = l->next) {
        if (l->r1 < 0 || l->r2 <= l->r1 || l->color < 0 || l->color > 8 || l->intensity != 63) std::abort();
    }

    // Place the view over the first light so that the pass meets it.
    int32_t wx = first_light_source ? first_light_source->x : 0;
    int32_t wy = first_light_source ? first_light_source->y : 0;
    image im({24, 16}, nullptr, 0);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 24; x++) im.scan_line(y)[x] = static_cast<uint8_t>(x * 11 + y);
    light_detail = size % 3;
    light_screen(&im, wx, wy, table.data(), 10);
    image out({48, 32}, nullptr, 0);
    double_light_screen(&im, wrap_sub(wx, 7), wrap_add(wy, 3), table.data(), 0, &out, 0, 0);

    delete_all_lights();
    return 0;
}
