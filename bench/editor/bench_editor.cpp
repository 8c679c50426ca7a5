// Flood fills of the foreground map on a level of the largest size a
// level may have: one region covering the whole map (plain and with a
// 3 x 2 pattern), and a comb of one-tile walls whose region winds through
// every row, which gives the fill the most seeds.  And the editor's
// overlay over one view of such a level full of linked objects and lights.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "editor/editor.h"
#include "editor/palettes.h"
#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/image.h"
#include "platform/setup.h"
#include "platform/video.h"
#include "shell/game.h"
#include "shell/wiring.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/level.h"
#include "world/light.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/sim_game.h"
#include "world/view.h"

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

// A level of the largest size, 16-pixel tiles, with objects spread over
// all of it, each linked to two others and every fourth one to a light,
// and one editor view of 640 x 400 (the editor's screen) on it.
struct Overlay {
    std::filesystem::path root;
    level *lev = nullptr;
    view *camera = nullptr;
    Game *game = nullptr;
    int links = 0;

    explicit Overlay(int objects) {
        char tmpl[] = "/tmp/ferox-bench-editor-XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        root = tmpl;
        std::filesystem::create_directories(root / "data" / "art");
        set_filename_prefix((root / "data").c_str());
        set_save_filename_prefix(root.c_str());
        sim_game::install_hooks();
        Lisp::Init();
        if (!sim_game::write_art((root / "data").string())) std::abort();
        sim_game::setup_art();
        xres = 640;
        yres = 400;
        main_screen = new image({xres, yres}, nullptr, 2);
        install_shell_services();
        game = new Game();
        const int body = sim_game::define_type("BODY", "(states \"art/sim.spe\" (stopped \"body\"))");
        lev = new level(kW, kH, "bench");
        current_level = lev;
        camera = new view(nullptr, nullptr, 0);
        camera->cx1 = camera->cy1 = 0;
        camera->cx2 = xres - 1;
        camera->cy2 = yres - 1;
        camera->pan_x = camera->last_pan_x = kW * 16 / 2;
        camera->pan_y = camera->last_pan_y = kH * 16 / 2;
        player_list = camera;
        game->set_first_view(camera);

        // A fixed scatter (a linear congruence) over the whole map.
        uint32_t seed = 12345;
        auto next = [&seed](int n) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
        };
        std::vector<game_object *> all;
        for (int i = 0; i < objects; i++) {
            game_object *o = create(body, next(kW * 16), next(kH * 16));
            lev->add_object(o);
            all.push_back(o);
        }
        for (int i = 0; i < objects; i++) {
            for (int k = 0; k < 2; k++) {
                all[static_cast<size_t>(i)]->add_object(all[static_cast<size_t>(next(objects))]);
                links++;
            }
            if (i % 4 == 0) {
                light_source *l = add_light_source(0, next(kW * 16), next(kH * 16), 10, 60, 0, 0);
                all[static_cast<size_t>(i)]->add_light(l);
                links++;
            }
        }
        dev = 0x45e & ~0x40;
        new dev_controll();
        dev_cont->toggle_edit_mode();
    }

    ~Overlay() {
        delete dev_cont;
        dev_cont = nullptr;
        dev = 0;
        delete_all_lights();
        player_list = nullptr;
        game->set_first_view(nullptr);
        current_level = nullptr;
        delete lev;
        delete camera;
        cache.empty();
        delete main_screen;
        main_screen = nullptr;
        delete game;
        delete_object_types();
        sim_game::free_art();
        Lisp::Uninit();
        set_filename_prefix(nullptr);
        set_save_filename_prefix(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

// One overlay of the view: items are the links the level holds.  With
// map mode (the whole level shrunk into the view) every link shows.
void BM_OverlayLinks(benchmark::State &state) {
    Overlay o(static_cast<int>(state.range(0)));
    if (state.range(1)) dev |= 0x200;
    for (auto _ : state) {
        dev_cont->dev_draw(o.camera);
        benchmark::DoNotOptimize(main_screen->scan_line(0)[0]);
    }
    state.SetItemsProcessed(state.iterations() * o.links);
}
BENCHMARK(BM_OverlayLinks)
    ->ArgNames({"objects", "map"})
    ->Args({2000, 0})
    ->Args({20000, 0})
    ->Args({2000, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
