// Draws a known pattern on the game's screen with a known palette and has
// the script built-in screen_shot write it, for screen_shot_pillow.py.
//
// usage: screen_shot_writer <scratch directory> <picture name> <width> <height>
// The picture lands in <scratch>/save/<picture name>.

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bindings/install.h"
#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/image.h"
#include "media/palette.h"
#include "platform/settings.h"
#include "platform/setup.h"
#include "platform/video.h"
#include "world/game_palette.h"

// Exits with 2 for a wrong number of arguments, with 1 when there is no video or no screen, and
// otherwise with 0. The result of the screenshot itself is not checked here, so a caller has to
// look at the picture.
int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s scratch name width height\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path scratch = argv[1];
    fs::create_directories(scratch / "data");
    fs::create_directories(scratch / "save");
    set_filename_prefix((scratch / "data").string().c_str());
    set_save_filename_prefix((scratch / "save").string().c_str());
    if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) {
        std::fprintf(stderr, "no video: %s\n", SDL_GetError());
        return 1;
    }
    // These settings and the size below must be in place before set_mode, which makes the screen.
    settings.video.fullscreen = false;
    settings.video.window_scale = 1;
    settings.video.widescreen_support = false;
    xres = std::atoi(argv[3]);
    yres = std::atoi(argv[4]);
    set_mode();
    if (!main_screen) return 1;

    palette game_palette(256);
    // The channels follow different rules, so swapped ones are noticeable. Blue wraps: colour 60
    // is (60, 195, 44).
    for (int i = 0; i < 256; i++)
        game_palette.set(i, static_cast<unsigned char>(i), static_cast<unsigned char>(255 - i),
                         static_cast<unsigned char>(i * 5));
    pal = &game_palette;
    const vx::Vec2<int> size = main_screen->Size();
    // The steps differ across and down, 7 and 13, so a turned or mirrored picture does not match.
    for (int y = 0; y < size.y; y++)
        for (int x = 0; x < size.x; x++) main_screen->PutPixel({x, y}, static_cast<unsigned char>((x * 7 + y * 13) % 256));

    ferox::install_bindings();
    Lisp::Init();
    // The name goes between the quotes as it is, so it must not contain a double quote.
    const std::string text = std::string("(screen_shot \"") + argv[2] + "\")";
    const char *s = text.c_str();
    LObject *form = LObject::Compile(s);
    leval(form);
    Lisp::Uninit();

    // pal points at a local object and must not outlive it.
    pal = nullptr;
    close_graphics();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return 0;
}
