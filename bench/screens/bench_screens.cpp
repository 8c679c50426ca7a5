// A shown text console taking bulk output: 1000 lines printed into a
// 50 x 18 console, each scrolled line redrawing the whole grid and
// flushing the screen at once (the Lisp prompt printing a long value into
// the editor's console does this).  Headless, on SDL's dummy video driver.
#include <benchmark/benchmark.h>

#include <SDL3/SDL.h>

#include <cstdlib>

#include "gui/window.h"
#include "media/font.h"
#include "media/image.h"
#include "media/palette.h"
#include "platform/setup.h"
#include "platform/video.h"
#include "screens/console.h"
#include "world/game_palette.h"

using namespace ferox;

namespace {

KTFont *make_font() {
    image pict({6 * 32, 8 * 8});
    pict.clear(0);
    for (int c = 33; c < 127; c++)
        for (int y = 0; y < 6; y++) pict.PutPixel({(c % 32) * 6 + 1 + y % 4, (c / 32) * 8 + y}, 200);
    return new KTFont(&pict);
}

struct Screen {
    KTFont *font = nullptr;
    Screen() {
        setenv("SDL_VIDEO_DRIVER", "dummy", 0);
        if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) std::abort();
        xres = 640;
        yres = 480;
        set_mode();
        if (!main_screen) std::abort();
        if (!pal) pal = new palette(256);
        for (int i = 0; i < 256; i++) pal->set(i, static_cast<unsigned char>(i), static_cast<unsigned char>(i), 0);
        pal->load();
        font = make_font();
        new WindowManager(main_screen, pal, 250, 128, 60, font);
    }
    ~Screen() {
        delete wm;
        wm = nullptr;
        delete font;
        delete pal;
        pal = nullptr;
        close_graphics();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

void BM_ConsoleThousandLines(benchmark::State &state) {
    Screen screen;
    console con(screen.font, 50, 18, "bench");
    con.show();
    for (auto _ : state) {
        for (int i = 0; i < 1000; i++) con.print_f("line %d of the output, long enough to fill a row\n", i);
        benchmark::DoNotOptimize(con.cursor());
    }
    con.hide();
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ConsoleThousandLines)->Unit(benchmark::kMillisecond);

// The same output while the console is hidden: only the grid is written.
void BM_HiddenConsoleThousandLines(benchmark::State &state) {
    Screen screen;
    console con(screen.font, 50, 18, "bench");
    for (auto _ : state) {
        for (int i = 0; i < 1000; i++) con.print_f("line %d of the output, long enough to fill a row\n", i);
        benchmark::DoNotOptimize(con.cursor());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_HiddenConsoleThousandLines)->Unit(benchmark::kMicrosecond);

}  // namespace
