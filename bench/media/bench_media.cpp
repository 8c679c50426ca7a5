// Drawing speed against memcpy of the same bytes, the dirty-rectangle list
// near its cap, building a colour cube, and the text path.
//
// Each blit benchmark has a memcpy twin that moves the same bytes to the
// same places; compare their times (or bytes per second) for the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "media/filter.h"
#include "media/font.h"
#include "media/image.h"
#include "media/palette.h"
#include "media/timage.h"

namespace {

// Counts calls to the operator new below; BM_PutString takes the difference around its loop.
// Relaxed order is enough, since only the total matters.
std::atomic<long> allocations{0};

}  // namespace

// Replaces the allocator for the whole program, so it has to stand outside the unnamed namespace.
// A request for 0 bytes becomes 1, because malloc(0) may return null, which would be taken here
// for a failure.
void *operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Both forms must go to free, as the memory came from malloc; the compiler may call the sized one
// where it knows the type.
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

using V = vx::Vec2<int>;

// Framebuffers: the classic one and a 16:9 desktop at 200 lines.
const V screens[] = {V(320, 200), V(356, 200)};

// The first benchmark argument is an index into screens, so only 0 and 1 are valid.
V screen_size(const benchmark::State &state) { return screens[state.range(0)]; }

// The caller owns the result. Pixels lie in 1 to 250, never 0: with seed 1 the corner (0, 0) gets
// 1 + 1 = 2, and (31, 15) of a 32 x 16 tile gets 1 + 169 = 170.
image *tile(V size, int seed) {
    auto *im = new image(size);
    for (int y = 0; y < size.y; y++)
        for (int x = 0; x < size.x; x++) im->scan_line(y)[x] = static_cast<unsigned char>(1 + (x * 3 + y * 5 + seed) % 250);
    return im;
}

// A 32 x 32 sprite: a disc with a ring of holes, about 60% opaque.
image *sprite_image() {
    auto *im = new image(V(32, 32));
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            // d is the squared distance from (16, 16), which saves a root. Pixel (25, 17) has d =
            // 82, inside the ring between 64 and 100, and 25 + 17 = 42 divides by 3, so it is a
            // hole; its neighbour (25, 16) stays opaque.
            int dx = x - 16, dy = y - 16, d = dx * dx + dy * dy;
            bool opaque = d < 15 * 15 && !(d > 8 * 8 && d < 10 * 10 && (x + y) % 3 == 0);
            // Holes are 0, so opaque pixels start at 1; x + y is at most 62, which makes 63 the
            // highest.
            im->scan_line(y)[x] = opaque ? static_cast<unsigned char>(1 + (x + y) % 200) : 0;
        }
    return im;
}

// ---- full-screen tile blits -------------------------------------------

constexpr V TILE(32, 16);

void BM_TileBlits(benchmark::State &state) {
    const V s = screen_size(state);
    // The dirty argument changes nothing but this last constructor argument, so the two runs
    // differ just by its cost.
    image screen(s, nullptr, state.range(1) ? 2 : 1);
    image *t = tile(TILE, 1);
    for (auto _ : state) {
        // 200 lines are 12.5 tiles, so the 13th row is cut to 8 lines; at width 356 the 12th
        // column shows 4 pixels. PutImage has to clip these.
        for (int y = 0; y < s.y; y += TILE.y)
            for (int x = 0; x < s.x; x += TILE.x) screen.PutImage(t, V(x, y));
        // Each frame starts with an empty list; otherwise rectangles left from one frame would
        // change the cost of the next.
        screen.descriptor()->ClearDirties();
        // Makes the compiler assume the pixels are read, so it can't drop the writes.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * s.x * s.y);
    delete t;
}
BENCHMARK(BM_TileBlits)->ArgsProduct({{0, 1}, {1, 0}})->ArgNames({"screen", "dirty"});

void BM_TileBlits_memcpy(benchmark::State &state) {
    const V s = screen_size(state);
    std::vector<unsigned char> screen(static_cast<size_t>(s.x) * s.y);
    image *t = tile(TILE, 1);
    for (auto _ : state) {
        for (int y = 0; y < s.y; y += TILE.y)
            for (int x = 0; x < s.x; x += TILE.x) {
                // Clipping by hand for the right and bottom edges: at x = 352 on the 356 screen w
                // is 4. Nothing starts at a negative position here.
                int w = std::min(TILE.x, s.x - x), h = std::min(TILE.y, s.y - y);
                for (int j = 0; j < h; j++) std::memcpy(&screen[static_cast<size_t>(y + j) * s.x + x], t->scan_line(j), w);
            }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * s.x * s.y);
    delete t;
}
BENCHMARK(BM_TileBlits_memcpy)->Arg(0)->Arg(1);

// A scrolled background: the grid starts off the screen's corner, so tiles
// are cut on the screen's edges and none lines up with another grid.
constexpr V SCROLL(-13, -5);

void BM_TileBlitsScrolled(benchmark::State &state) {
    const V s = screen_size(state);
    image screen(s, nullptr, state.range(1) ? 2 : 1);
    image *t = tile(TILE, 1);
    for (auto _ : state) {
        // Columns start at -13, 19 and so on up to 307 on the 320 screen: 11 columns instead of
        // 10, with the first and last cut.
        for (int y = SCROLL.y; y < s.y; y += TILE.y)
            for (int x = SCROLL.x; x < s.x; x += TILE.x) screen.PutImage(t, V(x, y));
        screen.descriptor()->ClearDirties();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * s.x * s.y);
    delete t;
}
BENCHMARK(BM_TileBlitsScrolled)->ArgsProduct({{0, 1}, {1, 0}})->ArgNames({"screen", "dirty"});

void BM_TileBlitsScrolled_memcpy(benchmark::State &state) {
    const V s = screen_size(state);
    std::vector<unsigned char> screen(static_cast<size_t>(s.x) * s.y);
    image *t = tile(TILE, 1);
    for (auto _ : state) {
        for (int y = SCROLL.y; y < s.y; y += TILE.y)
            for (int x = SCROLL.x; x < s.x; x += TILE.x) {
                // Clips on all four sides. At x = -13, x1 is 0 and x2 is 19, so the copy skips 13
                // source bytes and moves 19.
                const int x1 = std::max(x, 0), x2 = std::min(x + TILE.x, s.x);
                const int y1 = std::max(y, 0), y2 = std::min(y + TILE.y, s.y);
                for (int j = y1; j < y2; j++)
                    std::memcpy(&screen[static_cast<size_t>(j) * s.x + x1], t->scan_line(j - y) + (x1 - x), x2 - x1);
            }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * s.x * s.y);
    delete t;
}
BENCHMARK(BM_TileBlitsScrolled_memcpy)->Arg(0)->Arg(1);

// The whole screen as one block, the bound for any blit.
void BM_FullScreen_memcpy(benchmark::State &state) {
    const V s = screen_size(state);
    // Filling both vectors here touches their memory before the timing begins.
    std::vector<unsigned char> a(static_cast<size_t>(s.x) * s.y, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * s.x * s.y);
}
BENCHMARK(BM_FullScreen_memcpy)->Arg(0)->Arg(1);

// ---- transparent sprites ----------------------------------------------

constexpr int SPRITES = 200;

// Positions spread over the screen; the clipped set sticks out on every
// side.
std::vector<V> sprite_positions(V s, bool clipped) {
    std::vector<V> out;
    uint32_t seed = 7;
    for (int i = 0; i < SPRITES; i++) {
        // The fixed seed gives BM_Sprites and its memcpy twin the same positions. The shift by 8
        // drops the low bits, which repeat quickly in such a generator.
        seed = seed * 1103515245u + 12345u;
        // Taking 32 off the range keeps an unclipped sprite wholly on the screen: at width 320, x
        // is 0 to 287.
        int x = static_cast<int>((seed >> 8) % static_cast<uint32_t>(s.x - 32));
        seed = seed * 1103515245u + 12345u;
        int y = static_cast<int>((seed >> 8) % static_cast<uint32_t>(s.y - 32));
        if (clipped) {
            // Every fourth sprite goes to the same side, in the order left, right, top, bottom,
            // with 16 of its 32 pixels outside. The other coordinate stays as drawn, so exactly
            // half of each clipped sprite is visible.
            x = (i % 4 == 0) ? -16 : (i % 4 == 1) ? s.x - 16 : x;
            y = (i % 4 == 2) ? -16 : (i % 4 == 3) ? s.y - 16 : y;
        }
        out.push_back(V(x, y));
    }
    return out;
}

// These values are benchmark arguments, so reports show the kind as 0, 1 or 2.
enum { PLAIN, REMAP, CLIPPED };

void BM_Sprites(benchmark::State &state) {
    const V s = screen_size(state);
    const int kind = static_cast<int>(state.range(1));
    image screen(s, nullptr, state.range(2) ? 2 : 1);
    screen.clear();
    image *si = sprite_image();
    // Built once outside the loop, so the times hold drawing and not the conversion of the sprite.
    TransImage t(si);
    unsigned char remap[256];
    for (int i = 0; i < 256; i++) remap[i] = static_cast<unsigned char>(255 - i);
    const std::vector<V> pos = sprite_positions(s, kind == CLIPPED);
    for (auto _ : state) {
        for (const V &p : pos) {
            if (kind == REMAP)
                t.PutRemap(&screen, p, remap);
            else
                t.PutImage(&screen, p);
        }
        screen.descriptor()->ClearDirties();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SPRITES);
    // Counts the full 32 x 32 even for holes and clipped parts. The twin uses the same formula, so
    // compare rates only within one kind.
    state.SetBytesProcessed(state.iterations() * SPRITES * 32 * 32);
    delete si;
}
BENCHMARK(BM_Sprites)
    ->ArgsProduct({{0, 1}, {PLAIN, REMAP, CLIPPED}, {1, 0}})
    ->ArgNames({"screen", "kind", "dirty"});

// memcpy of each sprite's visible rectangle, row by row.
void BM_Sprites_memcpy(benchmark::State &state) {
    const V s = screen_size(state);
    const int kind = static_cast<int>(state.range(1));
    std::vector<unsigned char> screen(static_cast<size_t>(s.x) * s.y);
    image *si = sprite_image();
    const std::vector<V> pos = sprite_positions(s, kind == CLIPPED);
    for (auto _ : state) {
        for (const V &p : pos) {
            int x1 = std::max(p.x, 0), x2 = std::min(p.x + 32, s.x);
            int y1 = std::max(p.y, 0), y2 = std::min(p.y + 32, s.y);
            for (int y = y1; y < y2; y++)
                std::memcpy(&screen[static_cast<size_t>(y) * s.x + x1], si->scan_line(y - p.y) + (x1 - p.x), x2 - x1);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SPRITES);
    state.SetBytesProcessed(state.iterations() * SPRITES * 32 * 32);
    delete si;
}
// REMAP has no twin, since memcpy can't translate pixels.
BENCHMARK(BM_Sprites_memcpy)->ArgsProduct({{0, 1}, {PLAIN, CLIPPED}})->ArgNames({"screen", "kind"});

// ---- dirty rectangles near the cap ------------------------------------

void BM_AddDirtyNearCap(benchmark::State &state) {
    const int fill = static_cast<int>(state.range(0));
    image screen(V(356, 200), nullptr, 2);
    image_descriptor &d = *screen.descriptor();
    // fill disjoint 8 x 8 rectangles on a grid, then one addition that
    // overlaps a few of them.
    auto refill = [&] {
        d.ClearDirties();
        // Cells are 8 wide and 10 high with a gap between neighbours: i = 0 spans x 1 to 7, i = 1
        // starts at 9. The last of 200, i = 199, is column 39, row 4.
        for (int i = 0; i < fill; i++) d.AddDirty(V((i % 40) * 8 + 1, (i / 40) * 10 + 1), V((i % 40) * 8 + 7, (i / 40) * 10 + 9));
    };
    refill();
    for (auto _ : state) {
        // Crosses columns 37 to 39 of the first two rows: six rectangles once 80 or more are
        // filled, but three with 50, whose second row ends at column 9.
        d.AddDirty(V(300, 3), V(330, 14));
        state.PauseTiming();
        // The addition changes the list, so it is rebuilt, untimed, for every iteration to meet
        // the same one.
        refill();
        state.ResumeTiming();
    }
    state.counters["rects"] = static_cast<double>(fill);
}
BENCHMARK(BM_AddDirtyNearCap)->Arg(50)->Arg(150)->Arg(199)->Arg(200);

// ---- colour cube ------------------------------------------------------

void BM_ColorCube32(benchmark::State &state) {
    palette pal;
    // The casts wrap at 256: entry 10 is (114, 142, 18). The odd factors make each channel take
    // all 256 values once.
    for (int i = 0; i < 256; i++)
        pal.set(i, static_cast<unsigned char>(i * 37), static_cast<unsigned char>(i * 91), static_cast<unsigned char>(i * 53));
    for (auto _ : state) {
        ColorFilter cf(&pal, 5);
        benchmark::DoNotOptimize(cf.table());
    }
    state.SetLabel("goal < 50 ms");
}
BENCHMARK(BM_ColorCube32)->Unit(benchmark::kMillisecond);

// ---- text -------------------------------------------------------------

void BM_PutString(benchmark::State &state) {
    image *fi = new image(V(192, 104));
    // Runs on past the first row, so it needs the rows to lie one after another in memory. Every
    // third pixel is 15, and as 192 divides by 3 this makes vertical stripes.
    for (int i = 0; i < 192 * 104; i++) fi->scan_line(0)[i] = static_cast<unsigned char>((i * 7) % 3 ? 0 : 15);
    KTFont font(fi);
    image screen(V(320, 200), nullptr, 2);
    // Holds two-byte UTF-8 characters. The literal is split before the last e, which would
    // otherwise be read as another digit of the hex escape.
    const char *text = "Health 100  Ammo 35  \xC3\xA9t\xC3\xA9 Stra\xC3\x9F" "e";
    // Read after the font and screen are made, so their allocations don't count.
    long before = allocations.load();
    for (auto _ : state) {
        font.PutString(&screen, V(4, 100), text);
        font.PutString(&screen, V(4, 120), text, 7);
        screen.descriptor()->ClearDirties();
    }
    // Each iteration makes two PutString calls, hence the 2.
    state.counters["allocs_per_call"] =
        static_cast<double>(allocations.load() - before) / static_cast<double>(2 * state.iterations());
    delete fi;
}
BENCHMARK(BM_PutString);

}  // namespace
