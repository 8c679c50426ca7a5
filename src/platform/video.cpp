/*
 * Carries an 8-bit picture from the game's drawing to the window. Drawing goes into main_screen;
 * update_dirty copies the changed parts of an image into presentation_screen, whose pixels the
 * paletted surface shares; present_framebuffer converts that surface through its palette into the
 * streaming texture and renders it, scaled and letterboxed. palette::load sets the surface's
 * colours, which show at the next present. set_mode has to run first, as it makes the window,
 * renderer and framebuffer that the rest test for or use. A change of size or fullscreen state
 * also recomputes the mouse confinement.
 */
#include "platform/video.h"

#include <SDL3/SDL.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "media/file.h"
#include "media/image.h"
#include "media/palette.h"
#include "platform/settings.h"
#include "platform/setup.h"

image *main_screen = nullptr;

namespace {

image *presentation_screen = nullptr;
// Made over presentation_screen's pixels without a copy, so it must be destroyed before those
// pixels are freed or replaced.
SDL_Surface *surface = nullptr;
SDL_Texture *game_texture = nullptr;
SDL_Renderer *renderer = nullptr;
SDL_Window *window = nullptr;

// The window's last known place and size outside fullscreen, restored when fullscreen ends.
// `valid` stays false unless both SDL queries succeeded.
struct WindowedBounds {
    int x = 0, y = 0, w = 0, h = 0;
    bool valid = false;
} windowed_bounds;

// The interval last asked for, not the one in force: present_framebuffer compares against it, so a
// request the driver refuses is not repeated every frame.
int requested_renderer_vsync = 0;

// The gamma that gamma_channels was built for. Starting at 0.0 makes the first palette load with
// any other gamma build the table.
double cached_gamma = 0.0;
uint8_t gamma_channels[256];
int gamma_builds = 0;

// Appends SDL's current error text, so call it straight after the SDL call that failed, before
// another one can replace the text.
[[noreturn]] void fatal(const char *what) {
    show_startup_error("%s%s", what, SDL_GetError());
    std::exit(1);
}

int current_presentation_height(int width, int height) {
    return presentation_height(width, height, settings.video.widescreen_support);
}

bool is_fullscreen() { return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN); }

// Does nothing in fullscreen, where the window's size is the desktop's and would overwrite the
// bounds worth restoring.
void remember_windowed_bounds() {
    if (!window || is_fullscreen())
        return;
    WindowedBounds b;
    b.valid = SDL_GetWindowPosition(window, &b.x, &b.y) && SDL_GetWindowSize(window, &b.w, &b.h);
    windowed_bounds = b;
}

// Gives a windowed window the client size w x h around its old centre.
void resize_keeping_centre(int w, int h) {
    int x = 0, y = 0, old_w = 0, old_h = 0;
    bool placed = SDL_GetWindowPosition(window, &x, &y);
    bool sized = SDL_GetWindowSize(window, &old_w, &old_h);
    // The old position and size are read before this call, since keep_centre needs both. If either
    // query failed, the window is resized but not moved.
    SDL_SetWindowSize(window, w, h);
    if (placed && sized) {
        vx::Vec2<int> p = keep_centre({x, y}, {old_w, old_h}, {w, h});
        SDL_SetWindowPosition(window, p.x, p.y);
    }
    // Window requests may complete later; waiting here lets the bounds remembered next be the new
    // ones.
    SDL_SyncWindow(window);
    remember_windowed_bounds();
}

SDL_ScaleMode scale_mode() { return settings.video.linear_filter ? SDL_SCALEMODE_LINEAR : SDL_SCALEMODE_NEAREST; }

void set_vsync(int wanted) {
    requested_renderer_vsync = wanted;
    if (!SDL_SetRenderVSync(renderer, wanted))
        std::fprintf(stderr, "Video: Unable to change VSync: %s\n", SDL_GetError());
}

// Copies rows [sy, sy + h) x [sx, sx + w) of `src` to (tx, ty) of the
// presentation image, with (tx, ty) already inside it.
void copy_block(image *src, int sx, int sy, int w, int h, int tx, int ty) {
    for (int row = 0; row < h; ++row)
        std::memcpy(presentation_screen->scan_line(ty + row) + tx, src->scan_line(sy + row) + sx,
                    static_cast<size_t>(w));
}

// One source rectangle with inclusive corners, placed at offset (dx, dy)
// and clipped to the presentation image.  The source corners are held
// inside the source image too, so a stray rectangle cannot read past it.
void copy_rect(image *src, int x1, int y1, int x2, int y2, int dx, int dy) {
    vx::Vec2<int> ssize = src->Size(), tsize = presentation_screen->Size();
    // The sums are done in long long so that a large corner plus a large offset cannot overflow an
    // int.
    long long sx1 = std::max(x1, 0), sy1 = std::max(y1, 0);
    long long sx2 = std::min(x2, ssize.x - 1), sy2 = std::min(y2, ssize.y - 1);
    long long tx = sx1 + dx, ty = sy1 + dy;
    if (tx >= tsize.x || ty >= tsize.y)
        return;
    // What hangs over the left or top edge is cut from the source by the same amount. Columns 0 to
    // 9 at dx = -4 give tx = -4, so sx1 becomes 4, tx becomes 0 and the width is 9 - 4 + 1 = 6.
    if (tx < 0) {
        sx1 -= tx;
        tx = 0;
    }
    if (ty < 0) {
        sy1 -= ty;
        ty = 0;
    }
    long long w = std::min(sx2 - sx1 + 1, tsize.x - tx);
    long long h = std::min(sy2 - sy1 + 1, tsize.y - ty);
    // An empty or inverted rectangle, or one wholly left of or above the image, ends here with a
    // width or height of zero or less.
    if (w <= 0 || h <= 0)
        return;
    copy_block(src, static_cast<int>(sx1), static_cast<int>(sy1), static_cast<int>(w), static_cast<int>(h),
               static_cast<int>(tx), static_cast<int>(ty));
}

}  // namespace

// Can be called again: the framebuffer is torn down and rebuilt for the current xres and yres,
// while an existing window and renderer are kept.
void set_mode() {
    if (main_screen || presentation_screen || surface || game_texture)
        close_framebuffer();

    int scale = settings.video.window_scale;
    // The shown height can exceed yres. A 320x200 framebuffer is presented at 320x240, so a scale
    // of 2 asks for a 640x480 window.
    int present_h = current_presentation_height(xres, yres);
    int window_w = static_cast<int>(std::min<long long>(static_cast<long long>(xres) * scale, INT32_MAX));
    int window_h = static_cast<int>(std::min<long long>(static_cast<long long>(present_h) * scale, INT32_MAX));

    bool created = false;
    if (!window) {
        window = SDL_CreateWindow("Ferox", window_w, window_h, settings.video.borderless ? SDL_WINDOW_BORDERLESS : 0);
        if (!window)
            fatal("Video: Unable to create window : ");
        created = true;
        video_window = window;
        if (!SDL_SetWindowResizable(window, true))
            std::fprintf(stderr, "Video: Unable to make the window resizable: %s\n", SDL_GetError());
        std::string icon = std::string(get_filename_prefix() ? get_filename_prefix() : "") + "icon.bmp";
        // A missing or unreadable icon is passed over without a message. SDL keeps its own copy of
        // the picture, so it can be destroyed at once.
        if (SDL_Surface *picture = SDL_LoadBMP(icon.c_str())) {
            SDL_SetWindowIcon(window, picture);
            SDL_DestroySurface(picture);
        }
    } else if (!is_fullscreen()) {
        resize_keeping_centre(window_w, window_h);
    }

    if (!renderer) {
        renderer = SDL_CreateRenderer(window, nullptr);
        if (!renderer)
            fatal("Video: Unable to create renderer : ");
        const char *name = SDL_GetRendererName(renderer);
        std::printf("Renderer: %s\n", name ? name : "");
        if (!SDL_SetRenderVSync(renderer, 1))
            std::fprintf(stderr, "Video: Unable to enable VSync: %s\n", SDL_GetError());
        requested_renderer_vsync = 1;
        int interval = 0;
        // The driver may accept the request and still not synchronise, so the interval is read
        // back and the result reported.
        if (!SDL_GetRenderVSync(renderer, &interval))
            std::fprintf(stderr, "Video: Unable to query VSync state: %s\n", SDL_GetError());
        else if (interval != 0)
            std::printf("Video: VSync enabled (interval %d)\n", interval);
        else
            std::fprintf(stderr, "Video: VSync is disabled; using the configured frame-rate limit\n");
        std::fflush(stdout);
    }

    // From here on, render coordinates are in an xres x present_h space that SDL scales to the
    // window with bars. Present, confinement and mouse mapping all rely on this space.
    if (!SDL_SetRenderLogicalPresentation(renderer, xres, present_h, SDL_LOGICAL_PRESENTATION_LETTERBOX))
        fatal("Video: Unable to configure logical presentation: ");

    // The texture has the framebuffer's own yres rows; the stretch to the presentation height
    // happens when it is rendered.
    game_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, xres, yres);
    if (!game_texture)
        fatal("Video: Unable to create texture: ");
    SDL_SetTextureScaleMode(game_texture, scale_mode());

    main_screen = new image(vx::Vec2<int>(xres, yres), nullptr, 2);
    presentation_screen = new image(vx::Vec2<int>(xres, yres));
    // Passing xres as the pitch requires the image's rows to lie one after another with no
    // padding.
    surface = SDL_CreateSurfaceFrom(xres, yres, SDL_PIXELFORMAT_INDEX8, presentation_screen->scan_line(0), xres);
    if (!surface)
        fatal("Video: Unable to create 8-bit surface: ");

    main_screen->clear(0);
    presentation_screen->clear(0);
    SDL_ShowCursor();

    // The setting is applied only to a window just made. A later call leaves the window in
    // whatever fullscreen state it has.
    if (created && settings.video.fullscreen)
        video_set_fullscreen(true);
    video_update_mouse_confinement();
}

// Everything that can fail is made and tried before the old framebuffer is touched, so a false
// return leaves the old picture, xres and yres in use.
bool resize_framebuffer(int width, int height) {
    if (!window || !main_screen || !presentation_screen)
        return false;
    if (width < 320 || width > 32767 || height < 200 || height > 32767) {
        std::fprintf(stderr, "Video: Invalid framebuffer size %dx%d\n", width, height);
        return false;
    }
    if (width == xres && height == yres)
        return true;

    size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
    auto *drawing = static_cast<unsigned char *>(std::calloc(bytes, 1));
    auto *shown = static_cast<unsigned char *>(std::calloc(bytes, 1));
    SDL_Surface *new_surface = nullptr;
    SDL_Texture *new_texture = nullptr;
    // Frees whatever has been made so far, for the failure paths. It must not run once the buffers
    // have been handed to the images below.
    auto release = [&]() {
        if (new_texture)
            SDL_DestroyTexture(new_texture);
        if (new_surface)
            SDL_DestroySurface(new_surface);
        std::free(drawing);
        std::free(shown);
    };
    bool made = drawing && shown;
    if (!made)
        SDL_OutOfMemory();
    if (made) {
        new_surface = SDL_CreateSurfaceFrom(width, height, SDL_PIXELFORMAT_INDEX8, shown, width);
        made = new_surface != nullptr;
    }
    // Without a renderer new_texture stays null and the resize still goes on.
    if (made && renderer) {
        new_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        made = new_texture != nullptr;
    }
    if (!made) {
        std::fprintf(stderr, "Video: Unable to resize framebuffer to %dx%d: %s\n", width, height, SDL_GetError());
        release();
        return false;
    }

    // The colours on show stay with the picture: the new surface takes the
    // old surface's palette.
    bool presented = true;
    SDL_Palette *old_colours = surface ? SDL_GetSurfacePalette(surface) : nullptr;
    if (old_colours) {
        SDL_Palette *colours = SDL_GetSurfacePalette(new_surface);
        if (!colours)
            colours = SDL_CreateSurfacePalette(new_surface);
        // Copies the colour entries rather than sharing the palette object, because the old
        // surface is destroyed further down.
        presented = colours && SDL_SetPaletteColors(colours, old_colours->colors, 0, old_colours->ncolors);
        if (!presented)
            std::fprintf(stderr, "Video: Unable to resize framebuffer to %dx%d: %s\n", width, height, SDL_GetError());
    }
    if (!presented) {
        release();
        return false;
    }

    int present_h = current_presentation_height(width, height);
    if (renderer) {
        if (new_texture)
            SDL_SetTextureScaleMode(new_texture, scale_mode());
        // The last step that can fail. It changes the renderer's state, so its failure path also
        // sets the old logical size again.
        if (!SDL_SetRenderLogicalPresentation(renderer, width, present_h, SDL_LOGICAL_PRESENTATION_LETTERBOX)) {
            std::fprintf(stderr, "Video: Unable to resize presentation to %dx%d: %s\n", width, present_h,
                         SDL_GetError());
            release();
            // Keep the old picture's presentation.
            SDL_SetRenderLogicalPresentation(renderer, xres, current_presentation_height(xres, yres),
                                             SDL_LOGICAL_PRESENTATION_LETTERBOX);
            return false;
        }
    }

    // Past this point nothing returns false. The old surface goes before SetSize replaces the
    // pixels it points into.
    if (game_texture)
        SDL_DestroyTexture(game_texture);
    if (surface)
        SDL_DestroySurface(surface);
    main_screen->SetSize(vx::Vec2<int>(width, height), drawing);
    // new_surface was created over `shown`, so the image has to draw into this same buffer for its
    // pixels to reach the screen.
    presentation_screen->SetSize(vx::Vec2<int>(width, height), shown);
    surface = new_surface;
    game_texture = new_texture;
    // Updated only after the swap, because the failure path above still needs the old size.
    xres = width;
    yres = height;
    main_screen->clear(0);
    presentation_screen->clear(0);

    // A fullscreen window keeps its size; the new logical presentation alone fits the picture to
    // it.
    if (!is_fullscreen()) {
        int scale = settings.video.window_scale;
        resize_keeping_centre(static_cast<int>(std::min<long long>(static_cast<long long>(width) * scale, INT32_MAX)),
                              static_cast<int>(std::min<long long>(static_cast<long long>(present_h) * scale, INT32_MAX)));
    }
    video_update_mouse_confinement();
    return true;
}

// The surface goes before presentation_screen, whose pixels it uses. Setting the pointers to null
// makes a second call harmless and lets set_mode tell that nothing is left to close.
void close_framebuffer() {
    if (surface)
        SDL_DestroySurface(surface);
    if (game_texture)
        SDL_DestroyTexture(game_texture);
    delete main_screen;
    delete presentation_screen;
    surface = nullptr;
    game_texture = nullptr;
    main_screen = nullptr;
    presentation_screen = nullptr;
}

void close_graphics() {
    delete lastl;
    lastl = nullptr;
    // The texture belongs to the renderer, and destroying a renderer frees its textures, so the
    // framebuffer has to go first.
    close_framebuffer();
    if (renderer)
        SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    if (window)
        SDL_DestroyWindow(window);
    window = nullptr;
    video_window = nullptr;
    requested_renderer_vsync = 0;
    // Forgotten with the window, so that a window made later does not return to the old one's
    // place on leaving fullscreen.
    windowed_bounds = WindowedBounds();
}

// Copies pixels only; nothing reaches the window until present_framebuffer runs. An image that
// keeps dirty rectangles but has none listed copies nothing.
void update_dirty(image *im, int dx, int dy) {
    if (!im)
        return;
    image_descriptor *d = im->descriptor();
    if (d && d->keep_dirt) {
        // Each rectangle is unlinked before it is deleted, so the list never points at freed
        // memory. The list is emptied even when there is no presentation image to copy to.
        while (linked_node *node = d->dirties.first()) {
            auto *r = static_cast<dirty_rect *>(node);
            if (presentation_screen)
                copy_rect(im, r->dx1, r->dy1, r->dx2, r->dy2, dx, dy);
            d->dirties.unlink_member(r);
            delete r;
        }
        return;
    }
    if (presentation_screen)
        copy_rect(im, 0, 0, im->Size().x - 1, im->Size().y - 1, dx, dy);
}

void present_framebuffer() {
    if (!surface || !game_texture || !renderer || !window)
        return;
    SDL_WindowFlags flags = SDL_GetWindowFlags(window);
    // A window that cannot be seen gets no frame, and VSync is switched off once. The loop calling
    // this is then not paced by the display.
    if (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED | SDL_WINDOW_OCCLUDED)) {
        if (requested_renderer_vsync != 0)
            set_vsync(0);
        return;
    }
    // VSync follows the keyboard focus: on for the focused window, off for a visible one in the
    // background. Regaining focus makes the values differ again and switches it back on.
    int wanted = (flags & SDL_WINDOW_INPUT_FOCUS) ? 1 : 0;
    if (requested_renderer_vsync != wanted)
        set_vsync(wanted);

    SDL_Surface *target = nullptr;
    if (!SDL_LockTextureToSurface(game_texture, nullptr, &target)) {
        std::fprintf(stderr, "Video: Unable to lock framebuffer texture: %s\n", SDL_GetError());
        return;
    }
    // The conversion from palette indexes to 32-bit colour happens in this blit, using the
    // surface's palette as it stands now. The whole picture is written every frame, since a locked
    // texture's old contents cannot be relied on.
    bool converted = SDL_BlitSurface(surface, nullptr, target, nullptr);
    if (!converted)
        std::fprintf(stderr, "Video: Unable to convert framebuffer: %s\n", SDL_GetError());
    // Unlocked before the result is tested, so that a failed blit does not leave the texture
    // locked.
    SDL_UnlockTexture(game_texture);
    if (!converted)
        return;

    // The render colour also fills the bars beside the picture, which would otherwise keep old
    // contents.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    // In logical units: a 320x200 texture is drawn over 320x240, which gives the taller pixels.
    SDL_FRect where{0.0f, 0.0f, static_cast<float>(xres), static_cast<float>(current_presentation_height(xres, yres))};
    SDL_RenderTexture(renderer, game_texture, nullptr, &where);
    SDL_RenderPresent(renderer);
}

image *video_present_screen() { return presentation_screen; }

// Returns whether the window ended up in the wanted state, which the window system may refuse even
// when the calls succeed. Asking for windowed mode when already windowed changes nothing and gives
// true.
bool video_set_fullscreen(bool wanted) {
    if (!window)
        return false;
    bool fullscreen = is_fullscreen();
    if (fullscreen && !wanted) {
        if (!SDL_SetWindowFullscreen(window, false)) {
            std::fprintf(stderr, "Video: Unable to leave fullscreen mode: %s\n", SDL_GetError());
            return false;
        }
        SDL_SyncWindow(window);
        // The flags are read again after the sync, so the old bounds are not applied to a window
        // that is still fullscreen.
        if (!is_fullscreen() && windowed_bounds.valid) {
            SDL_SetWindowSize(window, windowed_bounds.w, windowed_bounds.h);
            SDL_SetWindowPosition(window, windowed_bounds.x, windowed_bounds.y);
            SDL_SyncWindow(window);
        }
    } else if (wanted) {
        // Taken just before the switch, which also picks up any move or resize the user made by
        // hand.
        if (!fullscreen)
            remember_windowed_bounds();
        // A null mode selects borderless fullscreen at the desktop's resolution instead of a
        // display mode change.
        if (!SDL_SetWindowFullscreenMode(window, nullptr)) {
            std::fprintf(stderr, "Video: Unable to select borderless desktop fullscreen mode: %s\n", SDL_GetError());
            return false;
        }
        if (!SDL_SetWindowFullscreen(window, true)) {
            std::fprintf(stderr, "Video: Unable to enter fullscreen mode: %s\n", SDL_GetError());
            return false;
        }
        SDL_SyncWindow(window);
    }
    video_update_mouse_confinement();
    return is_fullscreen() == wanted;
}

void video_change_settings(int scale_step, bool toggle_fullscreen) {
    if (toggle_fullscreen) {
        bool wanted = window ? !is_fullscreen() : true;
        // The setting changes only if the switch took effect, so it keeps matching the window.
        if (video_set_fullscreen(wanted))
            settings.video.fullscreen = wanted;
    }
    // Tested after the toggle: a step given together with a switch to fullscreen is ignored, and
    // one given with a switch back to a window applies.
    if (scale_step != 0 && !is_fullscreen()) {
        long long scale = static_cast<long long>(settings.video.window_scale) + scale_step;
        SDL_DisplayID display = window ? SDL_GetDisplayForWindow(window) : SDL_GetPrimaryDisplay();
        const SDL_DisplayMode *mode = display ? SDL_GetDesktopDisplayMode(display) : nullptr;
        // Stands in for the desktop size when SDL gives no display mode; a mode without a positive
        // size rejects the step instead.
        int desktop_w = 320, desktop_h = 240;
        bool usable = true;
        if (!mode) {
            std::fprintf(stderr, "Video: Unable to get current display size: %s\n", SDL_GetError());
        } else if (mode->w <= 0 || mode->h <= 0) {
            std::fprintf(stderr, "Video: Unable to get current display size: %s\n", SDL_GetError());
            usable = false;
        } else {
            desktop_w = mode->w;
            desktop_h = mode->h;
        }
        int present_h = current_presentation_height(xres, yres);
        if (usable && scale >= 1 && scale <= 20 &&
            window_scale_accepted(static_cast<int>(scale), xres, present_h, desktop_w, desktop_h)) {
            // Stored only once the scale has passed both the 1 to 20 range and the desktop check.
            // Without a window the setting still changes and is used when set_mode makes one.
            settings.video.window_scale = static_cast<int16_t>(scale);
            if (window)
                resize_keeping_centre(static_cast<int>(xres * scale), static_cast<int>(present_h * scale));
        }
    }
    video_update_mouse_confinement();
}

// Sets two separate things: the grab, from the setting alone, and the rectangle, used with the
// grab or in fullscreen. The rectangle is in window coordinates, so it has to be computed again
// whenever the window or the presentation changes size.
void video_update_mouse_confinement() {
    if (!window)
        return;
    bool grab = settings.general.grab_input;
    if (!SDL_SetWindowMouseGrab(window, grab))
        std::fprintf(stderr, "Video: Unable to change mouse grab: %s\n", SDL_GetError());
    if (renderer && (grab || is_fullscreen())) {
        int lw = 0, lh = 0;
        SDL_RendererLogicalPresentation how;
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool ok = SDL_GetRenderLogicalPresentation(renderer, &lw, &lh, &how);
        if (ok && (lw <= 0 || lh <= 0)) {
            // The query itself succeeded and left no error text, so one is supplied for the shared
            // message below.
            SDL_SetError("The presentation has no size");
            ok = false;
        }
        // Maps the picture's two opposite corners to the window, which leaves the bars out. With
        // 320x240 shown on a 1920x1080 window the scale is 4.5, so the pointer may move from x =
        // 240 to x = 1680.
        ok = ok && SDL_RenderCoordinatesToWindow(renderer, 0.0f, 0.0f, &x0, &y0) &&
             SDL_RenderCoordinatesToWindow(renderer, static_cast<float>(lw), static_cast<float>(lh), &x1, &y1);
        if (!ok) {
            std::fprintf(stderr, "Video: Unable to calculate mouse confinement: %s\n", SDL_GetError());
            // Lifts the confinement rather than leaving a rectangle worked out for an earlier
            // size.
            SDL_SetWindowMouseRect(window, nullptr);
            return;
        }
        VideoArea a = confinement_area(x0, y0, x1, y1);
        SDL_Rect area{a.x, a.y, a.w, a.h};
        if (!SDL_SetWindowMouseRect(window, &area))
            std::fprintf(stderr, "Video: Unable to confine mouse to game area: %s\n", SDL_GetError());
        return;
    }
    if (!SDL_SetWindowMouseRect(window, nullptr))
        std::fprintf(stderr, "Video: Unable to remove mouse confinement: %s\n", SDL_GetError());
}

namespace {

// The logical presentation size when mapping is possible.
bool logical_size(int &lw, int &lh) {
    if (!renderer || !main_screen)
        return false;
    SDL_RendererLogicalPresentation how;
    if (!SDL_GetRenderLogicalPresentation(renderer, &lw, &lh, &how))
        return false;
    return lw > 0 && lh > 0;
}

}  // namespace

// Undoes the window's scaling and bars first, then the presentation's stretch. A point that cannot
// be mapped gives (0, 0), which looks the same as the top left pixel.
vx::Vec2<int> video_window_to_game(float x, float y) {
    int lw = 0, lh = 0;
    if (!logical_size(lw, lh))
        return {0, 0};
    float rx = 0, ry = 0;
    if (!SDL_RenderCoordinatesFromWindow(renderer, x, y, &rx, &ry))
        return {0, 0};
    return logical_to_game(rx, ry, main_screen->Size(), lw, lh);
}

vx::Vec2<int> video_game_to_window_size(vx::Vec2<int> size) {
    int lw = 0, lh = 0;
    // The fallback when nothing can be mapped: the size unscaled, but at least one pixel each way.
    vx::Vec2<int> plain(std::max(size.x, 1), std::max(size.y, 1));
    if (!logical_size(lw, lh))
        return plain;
    vx::Vec2<int> fb = main_screen->Size();
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float lx = static_cast<float>(static_cast<double>(size.x) * lw / fb.x);
    float ly = static_cast<float>(static_cast<double>(size.y) * lh / fb.y);
    // Mapping the origin as well and taking the difference cancels the offset of the bars. A 16x16
    // size on a 320x200 framebuffer is 16 x 19.2 in logical units, and in a 960x720 window 48 x
    // 57.6, rounded to 48x58.
    if (!SDL_RenderCoordinatesToWindow(renderer, 0.0f, 0.0f, &x0, &y0) ||
        !SDL_RenderCoordinatesToWindow(renderer, lx, ly, &x1, &y1))
        return plain;
    auto side = [](float a, float b) {
        double d = std::round(std::fabs(static_cast<double>(b) - a));
        // Compared as a double before the cast, because converting a value beyond int's range is
        // undefined.
        return d >= INT32_MAX ? INT32_MAX : std::max(static_cast<int>(d), 1);
    };
    return {side(x0, x1), side(y0, y1)};
}

// The reverse of video_window_to_game: framebuffer pixel to logical point to window point. Row 100
// of 200 becomes logical y = 120 of 240. Nothing moves if a step fails.
void video_warp_mouse(vx::Vec2<int> pos) {
    int lw = 0, lh = 0;
    if (!window || !logical_size(lw, lh))
        return;
    vx::Vec2<int> fb = main_screen->Size();
    float lx = static_cast<float>(static_cast<double>(pos.x) * lw / fb.x);
    float ly = static_cast<float>(static_cast<double>(pos.y) * lh / fb.y);
    float wx = 0, wy = 0;
    if (SDL_RenderCoordinatesToWindow(renderer, lx, ly, &wx, &wy))
        SDL_WarpMouseInWindow(window, wx, wy);
}

bool video_start_text_input() {
    if (!window)
        return false;
    return SDL_StartTextInput(window);
}

void video_stop_text_input() {
    if (window && SDL_TextInputActive(window))
        SDL_StopTextInput(window);
}

// Saves the surface, so the picture holds what update_dirty last copied and whatever was drawn
// into the presentation image, with its gamma-corrected colours.
bool video_save_screenshot(const char *path) {
    if (!path || !*path) {
        SDL_SetError("No screenshot file name");
        return false;
    }
    if (!surface) {
        SDL_SetError("No framebuffer to save");
        return false;
    }
    if (!check_written_name(path, "wb")) {
        SDL_SetError("The file name %s is outside the save directory", path);
        return false;
    }
    std::filesystem::path target(path);
    const char *save_dir = get_save_filename_prefix();
    if (target.is_relative() && save_dir && *save_dir)
        target = std::filesystem::path(save_dir) / target;
    std::filesystem::path temporary = target;
    // "shot.bmp" is written through "shot.tmp". A target already named "shot.tmp" would be its own
    // temporary, so it gets "shot.tmp.tmp".
    temporary.replace_extension(".tmp");
    if (temporary == target)
        temporary += ".tmp";
    // The picture is made in memory and written through the file layer's
    // temporary, which never follows a link planted under its name.
    SDL_IOStream *picture = SDL_IOFromDynamicMem();
    if (!picture)
        return false;
    bool made = SDL_SaveBMP_IO(surface, picture, false);
    // Asked for after the save, since the stream's memory can move as it grows. The stream owns
    // it, so the file must be written before SDL_CloseIO.
    const void *bytes = SDL_GetPointerProperty(SDL_GetIOProperties(picture),
                                               SDL_PROP_IOSTREAM_DYNAMIC_MEMORY_POINTER, nullptr);
    const Sint64 size = SDL_GetIOSize(picture);
    int error = 0;
    ReplaceStep failed = ReplaceStep::none;
    if (made && bytes && size > 0) {
        failed = replace_file_contents(target.c_str(), temporary.c_str(), bytes, static_cast<size_t>(size), error);
        if (failed == ReplaceStep::write || failed == ReplaceStep::move)
            ::unlink(temporary.c_str());
    }
    SDL_CloseIO(picture);
    if (!made)
        return false;
    if (!bytes || size <= 0) {
        SDL_SetError("No picture was made");
        return false;
    }
    // The message is set after the stream is closed, from the error number kept earlier, so that
    // later calls cannot replace it.
    if (failed != ReplaceStep::none) {
        SDL_SetError("%s", std::strerror(error));
        return false;
    }
    return true;
}

// Keeps a copy of this palette in lastl, then sends its gamma-corrected colours to the surface.
// Loading lastl itself skips the copy, since deleting lastl would destroy the object in use.
void palette::load() {
    // A copy taken before anything below changes this palette.
    if (this != lastl) {
        palette *current = copy();
        delete lastl;
        lastl = current;
    }
    // The colour array below and an 8-bit surface hold 256 entries at most. This shortens the
    // palette itself, while the copy in lastl keeps its full size.
    if (pal_size() > 256) cut_size(256);
    int count = pal_size();

    double g = effective_gamma(settings.video.gamma);
    // The table is rebuilt only when the effective gamma differs from the cached one, so repeated
    // loads, as in a fade, reuse it.
    if (g != cached_gamma) {
        build_gamma_table(g, gamma_channels);
        cached_gamma = g;
        ++gamma_builds;
    }

    SDL_Color colours[256];
    for (int i = 0; i < count; ++i)
        colours[i] = SDL_Color{gamma_channels[red(i)], gamma_channels[green(i)], gamma_channels[blue(i)], 255};

    // By now lastl and the gamma table are already updated; only the display step is given up.
    if (!surface) {
        SDL_SetError("No framebuffer");
        std::fprintf(stderr, "Video: Unable to set palette: %s\n", SDL_GetError());
        return;
    }
    SDL_Palette *shown = SDL_GetSurfacePalette(surface);
    if (!shown)
        shown = SDL_CreateSurfacePalette(surface);
    // Sets entries 0 to count - 1 and leaves the rest as they were: a 16-colour palette changes
    // entries 0 to 15 only.
    if (!shown || !SDL_SetPaletteColors(shown, colours, 0, count))
        std::fprintf(stderr, "Video: Unable to set palette: %s\n", SDL_GetError());
}

void palette::load_nice() { load(); }

double video_cached_gamma() { return cached_gamma; }
// Gives the live table, not a copy: its contents change when a load rebuilds it, and are all zero
// before the first build.
const uint8_t *video_gamma_channels() { return gamma_channels; }
int video_gamma_table_builds() { return gamma_builds; }
