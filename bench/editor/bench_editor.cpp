// Flood fills of the foreground map on a level of the largest size a
// level may have: one region covering the whole map (plain and with a
// 3 x 2 pattern), and a comb of one-tile walls whose region winds through
// every row, which gives the fill the most seeds.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "editor/palettes.h"
#include "world/level.h"

using namespace ferox;

namespace {

constexpr int kW = 500, kH = 400;  // kMaxLevelCells tiles

void clear(level &lev, uint16_t t) {
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) lev.put_fg(x, y, t);
}

void BM_FillWholeMap(benchmark::State &state) {
    level lev(kW, kH, "bench.spe");
    uint16_t t = 0;
    clear(lev, t);
    for (auto _ : state) {
        const uint16_t next = static_cast<uint16_t>(t ^ 1);
        fg_fill(&lev, next, kW / 2, kH / 2, nullptr);
        t = next;
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_FillWholeMap)->Unit(benchmark::kMillisecond);

void BM_FillWholeMapWithPattern(benchmark::State &state) {
    level lev(kW, kH, "bench.spe");
    clear(lev, 0);
    pal_win pattern("bench", 3, 2, {0, 0}, 1, {});
    for (auto _ : state) {
        clear(lev, 0);
        fg_fill(&lev, 0, 7, 5, &pattern);
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_FillWholeMapWithPattern)->Unit(benchmark::kMillisecond);

void BM_FillWindingComb(benchmark::State &state) {
    level lev(kW, kH, "bench.spe");
    clear(lev, 0);
    // Walls on every other column, open alternately at the top and bottom.
    for (int x = 1; x < kW; x += 2)
        for (int y = 0; y < kH; y++)
            if (!((x / 2) % 2 == 0 ? y == 0 : y == kH - 1)) lev.put_fg(x, y, 1);
    uint16_t t = 0;
    for (auto _ : state) {
        const uint16_t next = t == 0 ? 2 : 0;
        fg_fill(&lev, next, 0, 0, nullptr);
        t = next;
    }
}
BENCHMARK(BM_FillWindingComb)->Unit(benchmark::kMillisecond);

}  // namespace
