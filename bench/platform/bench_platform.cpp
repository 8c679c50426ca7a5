// One frame of presentation: copying the changed areas into the image
// behind the paletted surface, converting it through the palette into the
// texture and rendering it letterboxed.  Runs on SDL's dummy video driver
// unless another one is chosen.
#include <benchmark/benchmark.h>

#include <SDL3/SDL.h>

#include <cstdlib>

#include "media/image.h"
#include "media/palette.h"
#include "platform/settings.h"
#include "platform/setup.h"
#include "platform/video.h"

namespace {

// Opens a window and framebuffer of the given size for one benchmark.
class Screen {
public:
    Screen(int width, int height, bool widescreen) {
        setenv("SDL_VIDEO_DRIVER", "dummy", 0);
        ok_ = SDL_InitSubSystem(SDL_INIT_VIDEO);
        settings.video.fullscreen = false;
        settings.video.window_scale = 2;
        settings.video.widescreen_support = widescreen;
        xres = width;
        yres = height;
        if (!ok_)
            return;
        set_mode();
        // Measure the frame, not the wait for the display.
        SDL_SetRenderVSync(SDL_GetRenderer(video_window), 0);
        palette colours;
        for (int i = 0; i < 256; ++i)
            colours.set(i, static_cast<unsigned char>(i), static_cast<unsigned char>(255 - i),
                        static_cast<unsigned char>(i / 2));
        colours.load();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                main_screen->scan_line(y)[x] = static_cast<unsigned char>(x ^ y);
    }
    ~Screen() {
        close_graphics();
        if (ok_)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// A whole new picture every frame: the worst case of the copy.
void present_full(benchmark::State &state, int width, int height, bool widescreen) {
    Screen screen(width, height, widescreen);
    if (!screen.ok()) {
        state.SkipWithError("no video driver");
        return;
    }
    for (auto _ : state) {
        main_screen->AddDirty({0, 0}, {width, height});
        update_dirty(main_screen);
        present_framebuffer();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(width) * height);
}

// A frame where only a sprite-sized area changed.
void present_small_change(benchmark::State &state, int width, int height, bool widescreen) {
    Screen screen(width, height, widescreen);
    if (!screen.ok()) {
        state.SkipWithError("no video driver");
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        int x = (frame * 7) % (width - 32), y = (frame * 3) % (height - 32);
        main_screen->Bar({x, y}, {x + 31, y + 31}, static_cast<unsigned char>(frame));
        update_dirty(main_screen);
        present_framebuffer();
        ++frame;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(present_full, classic_320x200, 320, 200, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(present_full, widescreen_427x240, 427, 240, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(present_small_change, classic_320x200, 320, 200, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(present_small_change, widescreen_427x240, 427, 240, true)->Unit(benchmark::kMicrosecond);

}  // namespace
