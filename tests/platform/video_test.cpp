// The framebuffer on SDL's dummy video driver: sizing rules, the copy of
// changed areas, presentation through the palette with gamma, resizing,
// fullscreen and window scale, coordinate mapping and screenshots.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "child.h"
#include "media/file.h"
#include "media/image.h"
#include "media/palette.h"
#include "platform/settings.h"
#include "platform/setup.h"
#include "platform/video.h"
#include "temp_dir.h"

namespace {

// ---------------------------------------------------------------- rules

TEST(VideoRules, PresentationHeight) {
    // The wanted heights are 6/5 of the framebuffer height, cut to a whole number, for 320 x 200,
    // 640 x 400 and the cases with the wide flag: 200 gives 240, and 267 gives 320.4, so 320. The
    // other cases keep their height, as 321 x 200 without the flag does.
    struct Case {
        int w, h;
        bool wide;
        int want;
    } cases[] = {
        {320, 200, false, 240}, {320, 240, false, 240}, {427, 200, true, 240}, {320, 267, true, 320},
        {640, 400, false, 480}, {640, 480, false, 480}, {320, 200, true, 240}, {321, 200, false, 200},
        {32767, 32767, true, 39320}, {32767, 32767, false, 32767},
    };
    for (const Case &c : cases)
        EXPECT_EQ(presentation_height(c.w, c.h, c.wide), c.want) << c.w << "x" << c.h << " wide " << c.wide;
}

TEST(VideoRules, WindowScaleOnDesktop) {
    // 320 x 200 is shown 240 high: on 1920 x 1080 scales 1 to 4 fit.
    for (int scale = -1; scale <= 22; ++scale) {
        // Height is the limit here: 4 * 240 = 960 fits in 1080, 5 * 240 = 1200 does not, while 5 *
        // 320 = 1600 would still fit in 1920.
        bool want = scale >= 1 && scale <= 4;
        EXPECT_EQ(window_scale_accepted(scale, 320, 240, 1920, 1080), want) << scale;
    }
    // The range 1 to 20 holds even on a desktop that would take more.
    EXPECT_TRUE(window_scale_accepted(20, 320, 240, 100000, 100000));
    // 21 * 320 = 6720 fits easily, so only the upper end of the range can refuse this one.
    EXPECT_FALSE(window_scale_accepted(21, 320, 240, 100000, 100000));
    // Width and height each have to fit.
    EXPECT_FALSE(window_scale_accepted(2, 640, 100, 1279, 10000));
    // An exact fit counts: 2 * 640 = 1280 and 2 * 100 = 200. One pixel less in either direction is
    // refused.
    EXPECT_TRUE(window_scale_accepted(2, 640, 100, 1280, 200));
    EXPECT_FALSE(window_scale_accepted(2, 640, 100, 1280, 199));
}

// The window moves by half the difference in size: 100 + (640 - 960) / 2 = -60 and 100 + (480 -
// 720) / 2 = -20. The second case undoes the first, so growing and shrinking by even amounts does
// not make the window drift.
TEST(VideoRules, CentreKeptOnResize) {
    struct Case {
        vx::Vec2<int> pos, old_size, new_size, want;
    } cases[] = {
        {{100, 100}, {640, 480}, {960, 720}, {-60, -20}},
        {{-60, -20}, {960, 720}, {640, 480}, {100, 100}},
        {{0, 0}, {641, 481}, {640, 480}, {0, 0}},     // half pixels truncate
        {{0, 0}, {640, 480}, {641, 483}, {0, -1}},    // towards zero
        {{10, 20}, {320, 240}, {320, 240}, {10, 20}},
    };
    for (const Case &c : cases) {
        vx::Vec2<int> got = keep_centre(c.pos, c.old_size, c.new_size);
        EXPECT_EQ(got.x, c.want.x);
        EXPECT_EQ(got.y, c.want.y);
    }
}

TEST(VideoRules, LogicalPointToFramebufferPixel) {
    // Each case scales a point of the lw x lh presentation to the framebuffer size, rounds it and
    // holds it inside the picture. With 200 rows shown 240 high, y = 120 becomes 120 * 200 / 240 =
    // 100, and 239.9 becomes 199.9, which rounds to 200 and is held at 199.
    struct Case {
        float rx, ry;
        vx::Vec2<int> size;
        int lw, lh;
        vx::Vec2<int> want;
    } cases[] = {
        {0, 0, {320, 200}, 320, 240, {0, 0}},
        {160, 120, {320, 200}, 320, 240, {160, 100}},
        {160, 3, {320, 200}, 320, 240, {160, 3}},        // 2.5 rounds away from zero
        {160, 2.9f, {320, 200}, 320, 240, {160, 2}},     // 2.41...
        {319.6f, 239.9f, {320, 200}, 320, 240, {319, 199}},  // held at the last pixel
        {-5, -1, {320, 200}, 320, 240, {0, 0}},
        {1000, 1000, {320, 200}, 320, 240, {319, 199}},
        {100, 100, {320, 240}, 320, 240, {100, 100}},
        {100, 100, {320, 200}, 0, 240, {0, 0}},          // no presentation size
        {10.5f, 10.5f, {640, 400}, 320, 240, {21, 18}},  // 21 and 17.5
    };
    for (const Case &c : cases) {
        vx::Vec2<int> got = logical_to_game(c.rx, c.ry, c.size, c.lw, c.lh);
        EXPECT_EQ(got.x, c.want.x) << c.rx << "," << c.ry;
        EXPECT_EQ(got.y, c.want.y) << c.rx << "," << c.ry;
    }
}

TEST(VideoRules, GammaClampAndTable) {
    // Gamma is held between 0.5 and 2.0. NaN compares false with both limits, so it needs an
    // answer of its own, 1.0.
    EXPECT_DOUBLE_EQ(effective_gamma(0.3), 0.5);
    EXPECT_DOUBLE_EQ(effective_gamma(3.0), 2.0);
    EXPECT_DOUBLE_EQ(effective_gamma(1.25), 1.25);
    EXPECT_DOUBLE_EQ(effective_gamma(std::nan("")), 1.0);

    uint8_t t[256];
    // At gamma 1 the table must be the identity, so that colours pass through unchanged.
    build_gamma_table(1.0, t);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(t[i], i);
    build_gamma_table(2.0, t);
    // 255 * sqrt(i / 255): above 1 brightens; the ends stay.
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[255], 255);
    EXPECT_EQ(t[64], 128);  // 127.75
    EXPECT_EQ(t[1], 16);    // 15.97
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(t[i], std::lround(255.0 * std::sqrt(i / 255.0))) << i;
    // Below 1 the picture darkens, since the exponent is 1 / gamma, here 2.
    build_gamma_table(0.5, t);
    EXPECT_EQ(t[128], 64);  // 255 * (128/255)^2 = 64.25
    EXPECT_EQ(t[255], 255);
}

// ------------------------------------------------------- with a window

struct SurfaceFree {
    // Lets unique_ptr release a surface through SDL, which allocated it, instead of with delete.
    void operator()(SDL_Surface *s) const { SDL_DestroySurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

// A palette whose colour i is (i, 255 - i, i / 2), 256 colours.
std::unique_ptr<palette> ramp_palette(int count = 256) {
    // The three channels run differently, so a swapped or repeated channel shows up in a
    // comparison: colour 200 is (200, 55, 100). Past 255 the colours start again, so entry 256
    // equals entry 0.
    auto p = std::make_unique<palette>(count);
    for (int i = 0; i < count; ++i)
        p->set(i, static_cast<unsigned char>(i % 256), static_cast<unsigned char>(255 - i % 256),
               static_cast<unsigned char>(i % 256 / 2));
    return p;
}

// Gives each test an open 320 x 200 framebuffer in a window at scale 2, with gamma 1 and without
// widescreen or grabbing. A test that needs another mode closes the framebuffer or all graphics,
// changes xres, yres or the settings, and calls open again.
class Video : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here ends SetUp, and googletest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
        // The copy is taken before the first change, so that TearDown can put back what other
        // tests expect.
        saved_ = settings;
        settings.video.fullscreen = false;
        settings.video.window_scale = 2;
        settings.video.widescreen_support = false;
        settings.video.gamma = 1.0;
        settings.general.grab_input = false;
        xres = 320;
        yres = 200;
        open();
    }
    void TearDown() override {
        // The window and renderer have to go while the video subsystem is still up. The globals
        // are reset last because the tests change them.
        close_graphics();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        settings = saved_;
        xres = 320;
        yres = 200;
    }

    // Runs set_mode and keeps what it prints for the tests to inspect. Its assertions return only
    // from this function, so a caller goes on after a failure here.
    void open() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        set_mode();
        open_out_ = testing::internal::GetCapturedStdout();
        open_err_ = testing::internal::GetCapturedStderr();
        ASSERT_NE(video_window, nullptr);
        ASSERT_NE(main_screen, nullptr);
    }

    SDL_Renderer *renderer() const { return SDL_GetRenderer(video_window); }

    vx::Vec2<int> window_size() const {
        int w = 0, h = 0;
        SDL_GetWindowSize(video_window, &w, &h);
        return {w, h};
    }

    // What the renderer shows, read back after presenting, bars included.
    SurfacePtr read_back() const {
        // With a logical presentation set, reading would cover only the picture area. It is
        // therefore saved, switched off for the read so that the whole output comes back in real
        // pixels, and then restored, since later presents depend on it.
        int w = 0, h = 0;
        SDL_RendererLogicalPresentation how;
        SDL_GetRenderLogicalPresentation(renderer(), &w, &h, &how);
        SDL_SetRenderLogicalPresentation(renderer(), 0, 0, SDL_LOGICAL_PRESENTATION_DISABLED);
        SDL_Surface *raw = SDL_RenderReadPixels(renderer(), nullptr);
        SDL_SetRenderLogicalPresentation(renderer(), w, h, how);
        // Null marks a failed read or conversion; callers have to check it before they use
        // pixel().
        if (!raw)
            return nullptr;
        // RGBA32 has its bytes in the order red, green, blue, alpha on every machine, which lets
        // pixel() index them directly.
        SDL_Surface *rgba = SDL_ConvertSurface(raw, SDL_PIXELFORMAT_RGBA32);
        SDL_DestroySurface(raw);
        return SurfacePtr(rgba);
    }
    static SDL_Color pixel(const SurfacePtr &s, int x, int y) {
        // Rows are stepped by pitch, as a surface may pad them beyond four bytes a pixel. The
        // coordinates are not checked.
        const uint8_t *p = static_cast<const uint8_t *>(s->pixels) + y * s->pitch + x * 4;
        return SDL_Color{p[0], p[1], p[2], p[3]};
    }

    // Window pixel at the middle of framebuffer pixel (x, y), for a picture
    // that fills an output of ow x oh.
    static vx::Vec2<int> middle_of(int x, int y, int ow, int oh) {
        // Aiming at the middle keeps the sample away from scaled pixel edges. With 320 x 200 shown
        // at 640 x 480, pixel (40, 50) gives 40.5 * 2 = 81 and 50.5 * 2.4 = 121.2, so (81, 121).
        // It reads the current xres and yres.
        return {static_cast<int>((x + 0.5) * ow / xres), static_cast<int>((y + 0.5) * oh / yres)};
    }

    Settings saved_;
    std::string open_out_, open_err_;
};

// Alpha is left out of the comparison; the text tells which sample failed.
void expect_colour(SDL_Color got, int r, int g, int b, const std::string &where) {
    EXPECT_EQ(got.r, r) << where;
    EXPECT_EQ(got.g, g) << where;
    EXPECT_EQ(got.b, b) << where;
}

TEST_F(Video, OpensScaledWindowWithFramebuffer) {
    // 320 * 2 = 640 across, but 240 * 2 = 480 down: the 200 rows are stretched to 240 only for
    // display, and the framebuffer itself stays 200 high.
    EXPECT_EQ(window_size().x, 640);
    EXPECT_EQ(window_size().y, 480);
    EXPECT_EQ(main_screen->Size().x, 320);
    EXPECT_EQ(main_screen->Size().y, 200);
    ASSERT_NE(video_present_screen(), nullptr);
    EXPECT_EQ(video_present_screen()->Size().x, 320);
    EXPECT_NE(open_out_.find("Renderer: "), std::string::npos) << open_out_;
    // The whole new framebuffer is dirty and black.
    ASSERT_NE(main_screen->descriptor(), nullptr);
    EXPECT_GT(main_screen->descriptor()->dirties.count(), 0);
    EXPECT_EQ(main_screen->Pixel({5, 5}), 0);

    int w = 0, h = 0;
    SDL_RendererLogicalPresentation how;
    ASSERT_TRUE(SDL_GetRenderLogicalPresentation(renderer(), &w, &h, &how));
    // SDL gets the stretched size as its logical size, so its letterboxing keeps the 4:3 shape.
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(how, SDL_LOGICAL_PRESENTATION_LETTERBOX);
}

TEST_F(Video, LaterModeKeepsWindowAndResizesIt) {
    SDL_Window *first = video_window;
    // Only the two images go; the window and its renderer stay for the next set_mode, which the
    // pointer comparison and the absent "Renderer: " line confirm.
    close_framebuffer();
    EXPECT_EQ(main_screen, nullptr);
    EXPECT_EQ(video_present_screen(), nullptr);
    xres = 640;
    yres = 480;
    settings.video.window_scale = 1;
    open();
    EXPECT_EQ(video_window, first);
    EXPECT_EQ(window_size().x, 640);
    EXPECT_EQ(window_size().y, 480);
    EXPECT_EQ(open_out_.find("Renderer: "), std::string::npos) << "renderer made once";
}

TEST_F(Video, DirtyRectanglesOnlyAreCopied) {
    image *shown = video_present_screen();
    // A new framebuffer starts wholly dirty. Emptying the list first means that later copies can
    // come only from the changes made below.
    update_dirty(main_screen);
    EXPECT_EQ(main_screen->descriptor()->dirties.count(), 0);

    // A change drawn with Bar is recorded; one written past the recording
    // is not, and must not reach the presented image.
    main_screen->Bar({10, 10}, {19, 14}, 7);
    // A direct write through scan_line leaves no dirty rectangle behind.
    main_screen->scan_line(100)[100] = 9;
    update_dirty(main_screen);
    EXPECT_EQ(main_screen->descriptor()->dirties.count(), 0);
    // The loop reaches two pixels beyond the bar on each side, to catch a copy that is too large.
    // The corners given to Bar are both inside it, hence x <= 19 and y <= 14.
    for (int y = 8; y < 17; ++y)
        for (int x = 8; x < 22; ++x) {
            bool inside = x >= 10 && x <= 19 && y >= 10 && y <= 14;
            ASSERT_EQ(shown->Pixel({x, y}), inside ? 7 : 0) << x << "," << y;
        }
    EXPECT_EQ(shown->Pixel({100, 100}), 0);

    // Marked dirty later, it is copied then.
    main_screen->AddDirty({100, 100}, {101, 101});
    update_dirty(main_screen);
    EXPECT_EQ(shown->Pixel({100, 100}), 9);
}

TEST_F(Video, DirtyRectanglesAtAnOffsetAreClipped) {
    image *shown = video_present_screen();
    // The third argument gives this image a dirty list; the images built without it are copied
    // whole.
    image part({30, 20}, nullptr, 2);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            part.scan_line(y)[x] = static_cast<unsigned char>(1 + x + y * 30 % 200);
    // The offsets cut different edges: (-5, 3) loses five columns on the left, (300, -4) ten on
    // the right and four rows at the top. (-29, -19) leaves the single source pixel (29, 19) at
    // the origin, and (310, 190) leaves a 10 x 10 corner.
    struct Case {
        int dx, dy;
    } cases[] = {{-5, 3}, {300, -4}, {-29, -19}, {310, 190}, {0, 0}};
    for (const Case &c : cases) {
        shown->clear(0);
        // The second corner lies just past the area, so {30, 20} covers the whole image.
        part.AddDirty({0, 0}, {30, 20});
        update_dirty(&part, c.dx, c.dy);
        EXPECT_EQ(part.descriptor()->dirties.count(), 0);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                // Each screen pixel is traced back to its source. The pattern runs from 1 to 220
                // and never holds 0, so a pixel that was not copied cannot pass for one that was.
                int sx = x - c.dx, sy = y - c.dy;
                int want = sx >= 0 && sx < 30 && sy >= 0 && sy < 20 ? part.Pixel({sx, sy}) : 0;
                ASSERT_EQ(shown->Pixel({x, y}), want) << "offset " << c.dx << "," << c.dy << " at " << x << "," << y;
            }
    }

    // Wholly right of or below the framebuffer: nothing copied, the
    // rectangles still go.
    shown->clear(0);
    part.AddDirty({0, 0}, {10, 10});
    part.AddDirty({20, 10}, {30, 20});
    // An offset of 320 is the first column past the right edge, and 200 below is the first row
    // past the bottom. The list must still be emptied, or old rectangles would be copied at the
    // next update.
    update_dirty(&part, 320, 0);
    EXPECT_EQ(part.descriptor()->dirties.count(), 0);
    part.AddDirty({0, 0}, {30, 20});
    update_dirty(&part, 0, 200);
    EXPECT_EQ(part.descriptor()->dirties.count(), 0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(shown->Pixel({x, y}), 0);
}

TEST_F(Video, ImageWithoutDirtyListIsCopiedWhole) {
    image *shown = video_present_screen();
    // Made without a dirty list, so update_dirty has no rectangles to go by and has to take the
    // full size.
    image plain({40, 30});
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            plain.scan_line(y)[x] = static_cast<unsigned char>(x + y + 1);
    // At this offset 30 of the 40 columns and 20 of the 30 rows fit. The check starts five pixels
    // before the image to see that its surroundings stay 0.
    update_dirty(&plain, 290, 180);
    for (int y = 175; y < 200; ++y)
        for (int x = 285; x < 320; ++x) {
            int sx = x - 290, sy = y - 180;
            int want = sx >= 0 && sy >= 0 ? plain.Pixel({sx, sy}) : 0;
            ASSERT_EQ(shown->Pixel({x, y}), want) << x << "," << y;
        }
}

TEST_F(Video, NoPresentationImageStillEmptiesTheList) {
    image part({30, 20}, nullptr, 2);
    // The framebuffer and the presentation image go, while part keeps its own list and can still
    // gather rectangles.
    close_framebuffer();
    part.AddDirty({0, 0}, {30, 20});
    update_dirty(&part);
    EXPECT_EQ(part.descriptor()->dirties.count(), 0);
    present_framebuffer();  // nothing to present: no effect
}

TEST_F(Video, PresentsThroughPaletteWithGamma) {
    // Gamma is set before the load, because loading the palette brings the table up to date.
    settings.video.gamma = 2.0;
    auto p = ramp_palette();
    p->load();
    ASSERT_NE(lastl, nullptr);
    // Loading keeps a separate copy, and that copy holds the colours before gamma: red 200 stays
    // 200, where the table for gamma 2 would give 226.
    EXPECT_NE(lastl, p.get());
    EXPECT_EQ(lastl->red(200), 200);

    // Four vertical stripes of colours 0, 64, 128, 255 over the top half,
    // colour 1 over the bottom half.
    const int stripe_colour[4] = {0, 64, 128, 255};
    for (int i = 0; i < 4; ++i)
        main_screen->Bar({i * 80, 0}, {i * 80 + 79, 99}, static_cast<unsigned char>(stripe_colour[i]));
    main_screen->Bar({0, 100}, {319, 199}, 1);
    // The order matters: update_dirty moves the changes to the presentation image, and
    // present_framebuffer shows only that image.
    update_dirty(main_screen);
    present_framebuffer();

    SurfacePtr out = read_back();
    ASSERT_NE(out, nullptr) << SDL_GetError();
    ASSERT_EQ(out->w, 640);
    ASSERT_EQ(out->h, 480);
    uint8_t g[256];
    build_gamma_table(2.0, g);
    for (int i = 0; i < 4; ++i) {
        int c = stripe_colour[i];
        vx::Vec2<int> at = middle_of(i * 80 + 40, 50, 640, 480);
        // Gamma applies to each channel after the palette lookup. Colour 64 is (64, 191, 32) and
        // must appear as (128, 221, 90).
        expect_colour(pixel(out, at.x, at.y), g[c], g[255 - c], g[c / 2], "stripe " + std::to_string(i));
    }
    vx::Vec2<int> low = middle_of(160, 150, 640, 480);
    // Blue is g[0] because 1 / 2 is 0 in whole numbers.
    expect_colour(pixel(out, low.x, low.y), g[1], g[254], g[0], "bottom half");
}

TEST_F(Video, LetterboxBarsAreBlack) {
    auto p = ramp_palette();
    p->load();
    main_screen->Bar({0, 0}, {319, 199}, 200);
    update_dirty(main_screen);
    // A wider window: the 4:3 picture is centred with black bars beside it.
    SDL_SetWindowSize(video_window, 800, 480);
    // Resizing may be asynchronous, so the test waits for it before drawing at the new size.
    SDL_SyncWindow(video_window);
    present_framebuffer();
    SurfacePtr out = read_back();
    ASSERT_NE(out, nullptr) << SDL_GetError();
    ASSERT_EQ(out->w, 800);
    // The picture stays 640 wide in 800, which leaves (800 - 640) / 2 = 80 pixels on each side. x
    // = 40 and x = 760 fall in the bars, and x = 82 is just inside the picture.
    expect_colour(pixel(out, 40, 240), 0, 0, 0, "left bar");
    expect_colour(pixel(out, 760, 240), 0, 0, 0, "right bar");
    expect_colour(pixel(out, 400, 240), 200, 55, 100, "picture");
    expect_colour(pixel(out, 82, 2), 200, 55, 100, "picture corner");
}

TEST_F(Video, HiddenWindowIsNotDrawn) {
    auto p = ramp_palette();
    p->load();
    main_screen->Bar({0, 0}, {319, 199}, 10);
    update_dirty(main_screen);
    present_framebuffer();
    SDL_HideWindow(video_window);
    ASSERT_TRUE(SDL_GetWindowFlags(video_window) & SDL_WINDOW_HIDDEN);
    // The new colour reaches the presentation image but must not reach the output. Reading back
    // therefore still gives colour 10, which is (10, 245, 5).
    main_screen->Bar({0, 0}, {319, 199}, 20);
    update_dirty(main_screen);
    testing::internal::CaptureStderr();
    present_framebuffer();
    testing::internal::GetCapturedStderr();
    SurfacePtr out = read_back();
    ASSERT_NE(out, nullptr) << SDL_GetError();
    expect_colour(pixel(out, 320, 240), 10, 245, 5, "hidden: old picture");

    // Nothing shown: no waiting for the display either.
    int vsync = -1;
    ASSERT_TRUE(SDL_GetRenderVSync(renderer(), &vsync));
    EXPECT_EQ(vsync, 0);

    SDL_ShowWindow(video_window);
    testing::internal::CaptureStderr();
    present_framebuffer();
    testing::internal::GetCapturedStderr();
    // VSync is held again only while the window has the input focus.
    ASSERT_TRUE(SDL_GetRenderVSync(renderer(), &vsync));
    // Whether a shown window gets the focus depends on the driver, so the expected value is worked
    // out from the window's flags.
    EXPECT_EQ(vsync, (SDL_GetWindowFlags(video_window) & SDL_WINDOW_INPUT_FOCUS) ? 1 : 0);
    out = read_back();
    ASSERT_NE(out, nullptr) << SDL_GetError();
    expect_colour(pixel(out, 320, 240), 20, 235, 10, "shown again");
}

TEST_F(Video, PaletteLoadingRules) {
    // The counter runs on across tests, so only the increase since this point is compared.
    int builds = video_gamma_table_builds();
    settings.video.gamma = 0.3;
    auto p = ramp_palette();
    p->load();
    // The cached value is the clamped gamma, 0.5, not the 0.3 in the settings.
    EXPECT_DOUBLE_EQ(video_cached_gamma(), 0.5);
    EXPECT_EQ(video_gamma_table_builds(), builds + 1);
    auto q = ramp_palette();
    q->load_nice();
    EXPECT_EQ(video_gamma_table_builds(), builds + 1) << "same gamma, table kept";
    // A change of gamma alone builds nothing; the table follows at the next load.
    settings.video.gamma = 3.0;
    p->load();
    EXPECT_DOUBLE_EQ(video_cached_gamma(), 2.0);
    EXPECT_EQ(video_gamma_table_builds(), builds + 2);
    EXPECT_EQ(video_gamma_channels()[64], 128);

    // Loading the copy that is current is safe.
    lastl->load();
    ASSERT_NE(lastl, nullptr);
    // 255 - 3 = 252 shows that the colours survived although the source of the load was the copy
    // being replaced.
    EXPECT_EQ(lastl->green(3), 252);

    // 300 colours: the palette itself is cut to the 256 that reach the
    // display; the copy keeps what was given.
    settings.video.gamma = 1.0;
    auto big = ramp_palette(300);
    // The ramp would give (255, 0, 127) here. A distinct colour in the last entry that reaches the
    // display proves that the cut does not drop it.
    big->set(255, 1, 2, 3);
    big->load();
    EXPECT_EQ(lastl->pal_size(), 300);
    EXPECT_EQ(big->pal_size(), 256);
    main_screen->Bar({0, 0}, {319, 199}, 255);
    update_dirty(main_screen);
    present_framebuffer();
    SurfacePtr out = read_back();
    ASSERT_NE(out, nullptr);
    expect_colour(pixel(out, 320, 240), 1, 2, 3, "colour 255");
}

TEST(VideoNoWindow, PaletteWithoutFramebufferReportsAndKeepsCopy) {
    auto p = ramp_palette();
    testing::internal::CaptureStderr();
    p->load();
    std::string err = testing::internal::GetCapturedStderr();
    // A search from the end limited to position 0 succeeds only if the text begins with this
    // message.
    EXPECT_EQ(err.rfind("Video: Unable to set palette: ", 0), 0u) << err;
    ASSERT_NE(lastl, nullptr);
    EXPECT_EQ(lastl->blue(100), 50);
    // Closing the graphics also drops the palette copy, even when no window was ever made.
    close_graphics();
    EXPECT_EQ(lastl, nullptr);
    // Nothing exists: the operations that need a window do nothing.
    EXPECT_FALSE(video_set_fullscreen(true));
    EXPECT_FALSE(resize_framebuffer(640, 400));
    EXPECT_FALSE(video_start_text_input());
    video_stop_text_input();
    EXPECT_EQ(video_window_to_game(10, 10).x, 0);
    // Without a window there is no scaling, but each side is still raised to at least 1: (0, 7)
    // gives (1, 7).
    vx::Vec2<int> size = video_game_to_window_size({0, 7});
    EXPECT_EQ(size.x, 1);
    EXPECT_EQ(size.y, 7);
    video_warp_mouse({1, 1});
    EXPECT_FALSE(video_save_screenshot("screen.bmp"));
    present_framebuffer();
}

TEST_F(Video, ResizeFramebuffer) {
    testing::internal::CaptureStderr();
    // The smallest size is 320 x 200 and the largest side 32767; each of these calls is one pixel
    // outside. A refusal reports the size and leaves xres and yres alone.
    EXPECT_FALSE(resize_framebuffer(319, 200));
    EXPECT_FALSE(resize_framebuffer(320, 199));
    EXPECT_FALSE(resize_framebuffer(32768, 200));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Video: Invalid framebuffer size 319x200\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Video: Invalid framebuffer size 320x199\n"), std::string::npos) << err;
    EXPECT_EQ(xres, 320);

    // The same size changes nothing, not even the picture.
    main_screen->Bar({0, 0}, {9, 9}, 5);
    // An unchanged pointer and the pixel drawn before show that the images were not made anew.
    image *before = main_screen;
    EXPECT_TRUE(resize_framebuffer(320, 200));
    EXPECT_EQ(main_screen, before);
    EXPECT_EQ(main_screen->Pixel({5, 5}), 5);

    auto p = ramp_palette();
    p->load();
    // At scale 1 the window has the size of the presentation. 400 x 300 is not one of the
    // stretched shapes and widescreen is off, so the height stays 300.
    settings.video.window_scale = 1;
    EXPECT_TRUE(resize_framebuffer(400, 300));
    EXPECT_EQ(xres, 400);
    EXPECT_EQ(yres, 300);
    EXPECT_EQ(main_screen->Size().x, 400);
    EXPECT_EQ(video_present_screen()->Size().y, 300);
    EXPECT_EQ(main_screen->Pixel({5, 5}), 0);
    EXPECT_EQ(window_size().x, 400);
    EXPECT_EQ(window_size().y, 300);
    int w = 0, h = 0;
    SDL_RendererLogicalPresentation how;
    ASSERT_TRUE(SDL_GetRenderLogicalPresentation(renderer(), &w, &h, &how));
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);

    // The new framebuffer shows the colours that were current.
    main_screen->Bar({0, 0}, {399, 299}, 77);
    update_dirty(main_screen);
    present_framebuffer();
    SurfacePtr out = read_back();
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->w, 400);
    // At one window pixel per framebuffer pixel the last corner can be read directly. Colour 77 is
    // (77, 255 - 77, 77 / 2) = (77, 178, 38), although no palette was loaded after the resize.
    expect_colour(pixel(out, 399, 299), 77, 178, 38, "after resize");
}

TEST_F(Video, WindowScaleSteps) {
    // The dummy desktop is 1024 x 768: a 320 x 200 picture shown 240 high
    // fits three times, not four.
    const SDL_DisplayMode *mode = SDL_GetDesktopDisplayMode(SDL_GetPrimaryDisplay());
    ASSERT_NE(mode, nullptr);
    // Taken from the actual desktop instead of a fixed 3: min(1024 / 320, 768 / 240) = min(3, 3) =
    // 3.
    int fits = std::min(mode->w / 320, mode->h / 240);
    while (settings.video.window_scale < fits) {
        video_change_settings(1, false);
    }
    EXPECT_EQ(settings.video.window_scale, fits);
    EXPECT_EQ(window_size().x, 320 * fits);
    EXPECT_EQ(window_size().y, 240 * fits);
    // One step past the limit must leave both the setting and the window as they were.
    video_change_settings(1, false);
    EXPECT_EQ(settings.video.window_scale, fits) << "refused step";
    EXPECT_EQ(window_size().x, 320 * fits);
    while (settings.video.window_scale > 1)
        video_change_settings(-1, false);
    // Scale 1 is the lowest, so this step is refused as well.
    video_change_settings(-1, false);
    EXPECT_EQ(settings.video.window_scale, 1);
    EXPECT_EQ(window_size().x, 320);
    EXPECT_EQ(window_size().y, 240);
}

TEST_F(Video, FullscreenAndBack) {
    // A known position lets the end of the test check that leaving fullscreen restores the place
    // as well as the size.
    SDL_SetWindowPosition(video_window, 40, 30);
    SDL_SyncWindow(video_window);
    bool entered = video_set_fullscreen(true);
    if (!entered)
        GTEST_SKIP() << "this video driver has no fullscreen";
    EXPECT_TRUE(SDL_GetWindowFlags(video_window) & SDL_WINDOW_FULLSCREEN);
    // Scale steps do nothing while fullscreen.
    video_change_settings(-1, false);
    EXPECT_EQ(settings.video.window_scale, 2);

    // The toggle key leaves it and records the state in the settings.
    settings.video.fullscreen = true;
    // The setting was put to true by hand just before, so the false found afterwards can only come
    // from this toggle.
    video_change_settings(0, true);
    EXPECT_FALSE(SDL_GetWindowFlags(video_window) & SDL_WINDOW_FULLSCREEN);
    EXPECT_FALSE(settings.video.fullscreen);
    EXPECT_EQ(window_size().x, 640);
    EXPECT_EQ(window_size().y, 480);
    int x = 0, y = 0;
    SDL_GetWindowPosition(video_window, &x, &y);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
    // Windowed and asked to stay windowed: done.
    EXPECT_TRUE(video_set_fullscreen(false));
}

TEST_F(Video, FullscreenSettingAppliesToNewWindow) {
    // The window has to go too, because the fullscreen setting is tried here on a window made from
    // nothing.
    close_graphics();
    settings.video.fullscreen = true;
    open();
    if (!(SDL_GetWindowFlags(video_window) & SDL_WINDOW_FULLSCREEN))
        GTEST_SKIP() << "this video driver has no fullscreen";
    // The window size from before fullscreen comes back when it ends.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(video_set_fullscreen(false));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(window_size().x, 640);
    EXPECT_EQ(window_size().y, 480);
    // A later cycle keeps a fullscreen window as it is.
    ASSERT_TRUE(video_set_fullscreen(true));
    int w = 0, h = 0;
    SDL_GetWindowSize(video_window, &w, &h);
    // Closing only the framebuffer keeps the fullscreen window. The new mode of 400 x 300 at scale
    // 2 would ask for 800 x 600 in a window, but the size read above must stay.
    close_framebuffer();
    xres = 400;
    yres = 300;
    open();
    EXPECT_TRUE(SDL_GetWindowFlags(video_window) & SDL_WINDOW_FULLSCREEN);
    EXPECT_EQ(window_size().x, w);
    EXPECT_EQ(window_size().y, h);
}

TEST_F(Video, WindowAndFramebufferCoordinates) {
    // 640 x 480 window, 320 x 240 presentation of a 320 x 200 picture.
    struct Case {
        // Window points are first brought to the 320 x 240 presentation, then to the framebuffer.
        // (101, 25) becomes (50.5, 12.5) and then (50.5, 10.42), rounded to (51, 10). Points
        // outside the window are held at the nearest edge.
        float wx, wy;
        int gx, gy;
    } cases[] = {
        {0, 0, 0, 0}, {320, 240, 160, 100}, {639, 479, 319, 199}, {2000, -50, 319, 0}, {101, 25, 51, 10},
    };
    for (const Case &c : cases) {
        vx::Vec2<int> got = video_window_to_game(c.wx, c.wy);
        EXPECT_EQ(got.x, c.gx) << c.wx << "," << c.wy;
        EXPECT_EQ(got.y, c.gy) << c.wx << "," << c.wy;
    }
    // Sizes go the other way, 2 window pixels across and 2.4 down for each framebuffer pixel: 10 x
    // 10 gives 20 x 24, and 5 rows give 12. An empty size still becomes 1 x 1.
    struct Size {
        vx::Vec2<int> in, want;
    } sizes[] = {{{10, 10}, {20, 24}}, {{320, 200}, {640, 480}}, {{0, 0}, {1, 1}}, {{1, 5}, {2, 12}}};
    for (const Size &s : sizes) {
        vx::Vec2<int> got = video_game_to_window_size(s.in);
        EXPECT_EQ(got.x, s.want.x) << s.in.x << "x" << s.in.y;
        EXPECT_EQ(got.y, s.want.y) << s.in.x << "x" << s.in.y;
    }
    // Run only to see that the call works with a window open; the pointer position is not checked.
    video_warp_mouse({160, 100});
}

TEST(VideoRules, ConfinementArea) {
    struct Case {
        // The edges are rounded inwards, so that partly covered pixels stay out. Left 80.25
        // becomes 81 and right 719.75 becomes 719, which is 638 wide; -3.5 becomes -3, so up to
        // 100 it is 103 wide.
        float x0, y0, x1, y1;
        VideoArea want;
    } cases[] = {
        {0, 0, 640, 480, {0, 0, 640, 480}},
        {80.25f, 0.5f, 719.75f, 480, {81, 1, 638, 479}},
        {10, 10, 10.5f, 10, {10, 10, 1, 1}},  // at least one pixel
        {-3.5f, -0.5f, 100, 100, {-3, 0, 103, 100}},
    };
    for (const Case &c : cases) {
        VideoArea got = confinement_area(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(got.x, c.want.x);
        EXPECT_EQ(got.y, c.want.y);
        EXPECT_EQ(got.w, c.want.w);
        EXPECT_EQ(got.h, c.want.h);
    }
}

TEST_F(Video, MouseConfinementFollowsGrabSetting) {
    // Where the driver cannot confine the pointer, the failure is one line.
    settings.general.grab_input = true;
    testing::internal::CaptureStderr();
    video_update_mouse_confinement();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("calculate"), std::string::npos) << err;
    // SDL returns null when no area is set. The test then accepts the driver's refusal, provided
    // that it was reported.
    const SDL_Rect *area = SDL_GetWindowMouseRect(video_window);
    if (area) {
        // At 640 x 480 the picture fills the window without bars, so the area is the whole window.
        EXPECT_EQ(area->x, 0);
        EXPECT_EQ(area->y, 0);
        EXPECT_EQ(area->w, 640);
        EXPECT_EQ(area->h, 480);
    } else {
        EXPECT_NE(err.find("Video: Unable to confine mouse to game area: "), std::string::npos) << err;
    }

    settings.general.grab_input = false;
    testing::internal::CaptureStderr();
    video_update_mouse_confinement();
    err = testing::internal::GetCapturedStderr();
    // Switching the setting off must lift the confinement, and do so without an error message.
    EXPECT_EQ(SDL_GetWindowMouseRect(video_window), nullptr);
    EXPECT_EQ(err.find("confine mouse"), std::string::npos) << err;
}

TEST_F(Video, TextInputSwitching) {
    EXPECT_TRUE(video_start_text_input()) << SDL_GetError();
    EXPECT_TRUE(SDL_TextInputActive(video_window));
    video_stop_text_input();
    EXPECT_FALSE(SDL_TextInputActive(video_window));
    video_stop_text_input();  // already stopped
}

// Adds a temporary save directory to the open window, so screenshots land where the test can
// inspect them and are removed afterwards.
class VideoScreenshot : public Video {
protected:
    void SetUp() override {
        Video::SetUp();
        // The prefix may be null, which a string cannot hold. It is kept as an empty string and
        // turned back into null in TearDown.
        previous_save_ = get_save_filename_prefix() ? get_save_filename_prefix() : "";
        set_save_filename_prefix((dir_.path().string() + "/").c_str());
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the save prefix first, then the window and the
        // settings.
        set_save_filename_prefix(previous_save_.empty() ? nullptr : previous_save_.c_str());
        Video::TearDown();
    }

    // Pillow's view of a file: the first line and one colour per point.
    std::vector<std::string> pillow(const std::filesystem::path &file, const std::vector<std::string> &points) {
        std::vector<std::string> argv = {FEROX_PYTHON, FEROX_TEST_DIR "/video_screenshot_check.py", file.string()};
        argv.insert(argv.end(), points.begin(), points.end());
        ChildResult r = run_child(argv, {});
        // A failed check is recorded but does not stop the test, so callers assert the number of
        // lines before they index them.
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> lines;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    TempDir dir_;
    std::string previous_save_;
};

TEST_F(VideoScreenshot, WritesPresentedPictureAsBmp) {
    settings.video.gamma = 2.0;
    auto p = ramp_palette();
    p->load();
    main_screen->Bar({0, 0}, {159, 199}, 64);
    main_screen->Bar({160, 0}, {319, 199}, 250);
    // A single odd pixel in the top left corner shows whether the rows were written the right way
    // up, since BMP files usually store them from the bottom.
    main_screen->PutPixel({0, 0}, 3);
    update_dirty(main_screen);

    // An older file of the same name must be replaced, and no temporary file may stay beside it.
    write_text(dir_ / "screen.bmp", "old");
    ASSERT_TRUE(video_save_screenshot("screen.bmp")) << SDL_GetError();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "screen.tmp"));
    std::vector<std::string> got = pillow(dir_ / "screen.bmp", {"0,0", "10,10", "300,199"});
    // One line describes the image and one follows for each of the three points.
    ASSERT_EQ(got.size(), 4u);
    // P is Pillow's mode for images with a palette. The size is that of the framebuffer, not the
    // stretched 640 x 480 of the window.
    EXPECT_EQ(got[0], "BMP P 320 200");
    uint8_t g[256];
    build_gamma_table(2.0, g);
    // The file's palette must hold the colours after gamma, as the display shows them: colour 64
    // reads "128 221 90".
    auto colour = [&](int c) {
        return std::to_string(g[c]) + " " + std::to_string(g[255 - c]) + " " + std::to_string(g[c / 2]);
    };
    EXPECT_EQ(got[1], colour(3));
    EXPECT_EQ(got[2], colour(64));
    EXPECT_EQ(got[3], colour(250));
}

TEST_F(VideoScreenshot, RefusesNamesOutsideTheSaveDirectory) {
    auto p = ramp_palette();
    p->load();
    // A step up to the parent, an absolute path elsewhere and an empty name each have to fail and
    // leave an SDL error text.
    for (const char *name : {"../screen.bmp", "/tmp/ferox-video-outside.bmp", ""}) {
        EXPECT_FALSE(video_save_screenshot(name)) << name;
        EXPECT_NE(std::string(SDL_GetError()), "") << name;
    }
    // Null is tried apart from the loop, because its failure messages print the name.
    EXPECT_FALSE(video_save_screenshot(nullptr));
    EXPECT_FALSE(std::filesystem::exists("/tmp/ferox-video-outside.bmp"));
    EXPECT_FALSE(std::filesystem::exists(dir_.path().parent_path() / "screen.bmp"));
    // A name inside the save directory, given absolute, is fine.
    EXPECT_TRUE(video_save_screenshot((dir_ / "shot.bmp").string().c_str())) << SDL_GetError();
    EXPECT_TRUE(std::filesystem::exists(dir_ / "shot.bmp"));
}

TEST(VideoStart, WindowFailureEndsThroughStartupError) {
    // With a video driver that does not exist no window can be made.
    settings.video.fullscreen = false;
    // The block runs in a child process, so neither the changed environment nor SDL_Quit affects
    // the other tests. Quitting SDL first makes set_mode start video again and read the driver
    // name. The child has to end with status 1 and print the message on stderr.
    EXPECT_EXIT(
        {
            SDL_setenv_unsafe("SDL_VIDEO_DRIVER", "none-such", 1);
            SDL_Quit();
            set_mode();
        },
        testing::ExitedWithCode(1), "Video: Unable to create window : ");
}

}  // namespace
