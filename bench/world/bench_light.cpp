// One lighting pass over a 320 x 200 view: a few radial lights (one of
// them tinted), a line and a rectangle, at each sample cell size; and the
// same view with white lights only.
#include <benchmark/benchmark.h>

#include <vector>

#include "media/image.h"
#include "world/light.h"

using namespace ferox;

namespace {

// The lights and light_tint_table are globals rather than members, so only one scene may exist at
// a time. The destructor empties the light list but leaves the tint table filled.
struct LightScene {
    std::vector<uint8_t> table = std::vector<uint8_t>(64 * 256);
    image view{{320, 200}, nullptr, 1};

    explicit LightScene(bool colored) {
        // Row l scales a colour index by l/64, rounding down: colour 200 becomes 100 in row 32 and
        // 196 in row 63, so even the top row darkens slightly.
        for (int l = 0; l < 64; l++)
            for (int c = 0; c < 256; c++) table[l * 256 + c] = static_cast<uint8_t>((c * l) >> 6);
        light_tint_table.assign(9 * 17 * 256, 0);
        for (size_t i = 0; i < light_tint_table.size(); i++) light_tint_table[i] = static_cast<uint8_t>(i * 7);
        delete_all_lights();
        add_light_source(0, 1100, 560, 10, 120, 0, 0, colored ? 1 : 0);
        add_light_source(0, 1300, 600, 0, 80, 1, 0);
        add_light_source(2, 1200, 500, 20, 150, 0, 1, colored ? 7 : 0);
        add_line_light_source(1000, 650, 1280, 640, 5, 40);
        add_light_source(9, 1250, 520, 50, 51, 30, 20);
    }
    ~LightScene() { delete_all_lights(); }

    void paint() {
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) view.scan_line(y)[x] = static_cast<uint8_t>(x + y * 3);
    }
};

void BM_LightScreen(benchmark::State &state) {
    LightScene scene(state.range(1) != 0);
    light_detail = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        // Repainting with the clock stopped gives every measured pass the same starting pixels
        // instead of those the previous pass left in the view.
        state.PauseTiming();
        scene.paint();
        state.ResumeTiming();
        light_screen(&scene.view, 1013, 487, scene.table.data(), 20);
        benchmark::ClobberMemory();
    }
    // light_detail is global, so it goes back to 1 here; otherwise a run at 0 or 2 would carry its
    // setting into whatever runs next.
    light_detail = 1;
    state.SetItemsProcessed(state.iterations() * 320 * 200);
}

BENCHMARK(BM_LightScreen)
    ->ArgNames({"detail", "colored"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({1, 0});

}  // namespace
