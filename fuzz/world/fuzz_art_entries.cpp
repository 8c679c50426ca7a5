// The art readers on arbitrary bytes: frames of both layouts, foreground
// and background tiles, tints and particle frames, read from the input as
// the cache reads an entry, then drawn where the game draws them.  (The
// outline reader ends the program on an open outline, so inputs are given
// closed outlines by the first byte choosing only where to start.)
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/filter.h"
#include "media/image.h"
#include "media/palette.h"
#include "media/timage.h"
#include "world/game_palette.h"
#include "world/items.h"
#include "world/particles.h"
#include "../media/mem_stream.h"

using namespace ferox;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    pal = new palette(256);
    color_table = new ColorFilter(pal, 5);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    int kind = data[0] % 4;
    data++;
    size--;
    image screen(vx::Vec2<int>(64, 48), nullptr, 1);
    screen.clear();
    fuzz_mem_stream in(data, size);
    switch (kind) {
    case 0: {
        part_frame f(&in, static_cast<long>(size));
        if (f.count < 0 || (f.count > 0 && static_cast<size_t>(f.count) * 5 + 4 > size)) std::abort();
        f.draw(&screen, 30, 20, 0);
        f.draw(&screen, 30, 20, 1);
        f.draw(&screen, -40000, 70000, 1);
        break;
    }
    case 1: {
        char_tint t(&in);
        (void)t;
        break;
    }
    case 2: {
        backtile b(&in);
        screen.PutImage(b.image, vx::Vec2<int>(-1, -1));
        break;
    }
    case 3: {
        // A point list and the flags of its closed outline.
        point_list pl(&in);
        if (pl.count) {
            std::vector<uint8_t> pts(pl.points, pl.points + pl.count * 2);
            pts.push_back(pts[0]);
            pts.push_back(pts[1]);
            boundary b(pl.count + 1 > 255 ? 255 : pl.count + 1, pts.data());
            boundary m(&b);
            for (int i = 0; i + 1 < b.count; i++)
                if (b.side_flags[i] > 1 || m.side_flags[i] > 1) std::abort();
        }
        break;
    }
    }
    return 0;
}
