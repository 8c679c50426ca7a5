// The drawing built-ins on the game's real (dummy-driver) screen with a
// window manager: what each draws and where, the font and interface
// colours, the pointer image, and that nothing is drawn (and the random
// counter is left alone) unless a view of the game is being drawn.

#include <SDL3/SDL.h>

#include <climits>
#include <memory>
#include <string>

#include "bindings/bindings_support.h"
#include "bindings/handles.h"
#include "gui/window.h"
#include "media/filter.h"
#include "media/font.h"
#include "media/image.h"
#include "media/palette.h"
#include "media/lockstep_random.h"
#include "media/specs.h"
#include "platform/event.h"
#include "platform/settings.h"
#include "platform/setup.h"
#include "platform/video.h"
#include "world/cache.h"
#include "world/crc.h"
#include "world/game_palette.h"
#include "world/chars.h"
#include "world/light.h"
#include "world/loader.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/sim_game.h"
#include "world/view.h"

using namespace ferox;
using namespace data_test;

namespace {

constexpr int kBright = 250, kMedium = 128, kDark = 60;
constexpr int kGlyph = 77;
constexpr int kCellW = 4, kCellH = 6;

class BINDINGS_SUITE(Drawing) : public BindingsTest {
protected:
    void SetUp() override {
        BindingsTest::SetUp();
        ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
        saved_settings = settings;
        settings.video.fullscreen = false;
        settings.video.window_scale = 1;
        settings.video.widescreen_support = false;
        xres = 320;
        yres = 200;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        set_mode();
        game_pal = std::make_unique<palette>(256);
        game_pal->load();
        pal = game_pal.get();
        color_table = new ColorFilter(pal, 3);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        ASSERT_NE(main_screen, nullptr);
        // Every glyph is one pixel at its cell's corner.
        image pict({kCellW * 32, kCellH * 8});
        pict.clear(0);
        for (int c = 33; c < 127; c++) pict.PutPixel({(c % 32) * kCellW, (c / 32) * kCellH}, kGlyph);
        font = std::make_unique<KTFont>(&pict);
        manager = std::make_unique<WindowManager>(main_screen, game_pal.get(), kBright, kMedium, kDark, font.get());

        write_archive(data / "art/pics.spe", {{SPEC_IMAGE, "ring", ring_bytes()}});
        ASSERT_TRUE(sim_game::write_art(data.string()));
        world_services.screen = [] { return main_screen; };
        the_view = new view(nullptr, nullptr, 0);
        player_list = the_view;
        current_view = the_view;
        current_vxadd = 100;
        current_vyadd = 50;
        main_screen->clear(0);
    }
    void TearDown() override {
        current_view = nullptr;
        current_vxadd = current_vyadd = 0;
        current_object = nullptr;
        player_list = nullptr;
        delete the_view;
        delete_all_lights();
        delete_object_types();
        cache.empty();
        crc_manager.clean_up();
        c_target = -1;
        manager.reset();
        font.reset();
        close_graphics();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        pal = nullptr;
        delete color_table;
        color_table = nullptr;
        game_pal.reset();
        settings = saved_settings;
        BindingsTest::TearDown();
    }

    // A 3 x 3 picture: colour 9 around a transparent centre.
    static Bytes ring_bytes() { return image_bytes(3, 3, {9, 9, 9, 9, 0, 9, 9, 9, 9}); }
    // Binds the symbol main_font to the window manager's font (as
    // get_main_font gives it), in the permanent space.
    static void bind_main_font() {
        LSpace *saved = LSpace::Current;
        perm_space();
        LSymbol::FindOrCreate("main_font")->SetValue(main_font_value());
        LSpace::Current = saved;
    }
    static int px(int x, int y) { return main_screen->Pixel({x, y}); }
    // The number of pixels of the colour in the rectangle, edges included.
    static int count(int colour, int x1 = 0, int y1 = 0, int x2 = 319, int y2 = 199) {
        int n = 0;
        for (int y = y1; y <= y2; y++)
            for (int x = x1; x <= x2; x++) n += px(x, y) == colour;
        return n;
    }

    Settings saved_settings;
    std::unique_ptr<palette> game_pal;
    std::unique_ptr<KTFont> font;
    std::unique_ptr<WindowManager> manager;
    view *the_view = nullptr;
};

TEST_F(BINDINGS_SUITE(Drawing), ScreenBuiltInsDrawWhereTheyAreTold) {
    const int ring = lnumber_value(run("(def_image \"art/pics.spe\" \"ring\")"));
    const std::string put = "(put_image 30 40 " + std::to_string(ring) + ")";
    const struct {
        std::string text, result;
        int colour, x1, y1, x2, y2, pixels;  // where the colour lands, and how much of it
    } cases[] = {
        // Screen coordinates, corners included; the colour's low 8 bits.
        {"(bar 10 10 12 11 300)", "0", 44, 10, 10, 12, 11, 6},
        {"(draw_bar 10 10 12 11 3)", "nil", 3, 10, 10, 12, 11, 6},
        {"(draw_rect 10 10 14 13 5)", "nil", 5, 10, 10, 14, 13, 14},
        {put, "nil", 9, 30, 40, 32, 42, 8},
        // World coordinates: the view's offsets come off.
        {"(draw_line 110 60 114 60 6)", "T", 6, 10, 10, 14, 10, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        main_screen->clear(0);
        EXPECT_EQ(print(c.text.c_str()), c.result);
        EXPECT_EQ(count(c.colour, c.x1, c.y1, c.x2, c.y2), c.pixels);
        EXPECT_EQ(count(0), 320 * 200 - c.pixels) << "drawn outside the rectangle";
    }
}

TEST_F(BINDINGS_SUITE(Drawing), NothingIsDrawnUnlessAViewIsBeingDrawn) {
    const int ring = lnumber_value(run("(def_image \"art/pics.spe\" \"ring\")"));
    const int body = sim_game::define_type("BODY", "(states \"art/sim.spe\" (stopped \"body\"))");
    game_object *o = create(body, 120, 80);
    current_object = o;
    const std::string all =
        "(bar 1 1 5 5 3) (draw_bar 1 1 5 5 3) (draw_rect 1 1 5 5 3) (put_image 1 1 " + std::to_string(ring) +
        ") (draw_line 101 51 105 55 3) (scatter_line 101 51 150 60 3 2) (ascatter_line 101 51 150 60 3 4 2)"
        " (draw_laser 200 80 0 3 4) (draw) (draw_predator) (draw_transparent 3 8) (draw_above) (dev_draw)";
    const int32_t saved_dev = dev;
    dev |= 1;  // dev_draw draws only in edit mode
    // During a tick (no view), with a view the game no longer has, and
    // with a view but no screen.
    view stale(nullptr, nullptr, 0);
    for (int how = 0; how < 3; how++) {
        SCOPED_TRACE(how);
        current_view = how == 0 ? nullptr : how == 1 ? &stale : the_view;
        if (how == 2) world_services.screen = nullptr;
        run(all.c_str());
        EXPECT_EQ(count(0), 320 * 200);
    }
    // The same calls while the view is drawn do draw (the body's sprite
    // among them: 10 x 20 of colour 7 with its foot at the object).
    world_services.screen = [] { return main_screen; };
    current_view = the_view;
    run("(draw)");
    EXPECT_EQ(count(7, 15, 11, 24, 30), 200);
    main_screen->clear(0);
    run("(dev_draw)");
    EXPECT_EQ(count(7, 15, 11, 24, 30), 200) << "in edit mode the editor's drawing is the normal one";
    main_screen->clear(0);
    dev &= ~1;
    run("(dev_draw)");
    EXPECT_EQ(count(0), 320 * 200) << "outside edit mode it draws nothing";
    dev = saved_dev;
    run(all.c_str());
    EXPECT_GT(count(3), 0);
    // Tints are checked as ids of tints, drawn or not.
    const std::string tint_with_image = "(draw_tint " + std::to_string(ring) + ")";
    EXPECT_EQ(break_of(tint_with_image.c_str()), "draw_tint : " + std::to_string(ring) + " is not the id of a tint\n");
    current_object = o;
    EXPECT_EQ(break_of("(draw_double_tint -1 -1)"), "draw_double_tint : -1 is not the id of a tint\n");
    current_object = nullptr;
    delete o;
}

TEST_F(BINDINGS_SUITE(Drawing), TextIsDrawnWithTheFontsOwnOrAGivenColour) {
    bind_main_font();
    EXPECT_EQ(print("(font_width main_font)"), std::to_string(kCellW));
    EXPECT_EQ(print("(font_height main_font)"), std::to_string(kCellH));
    EXPECT_EQ(print("(put_string main_font 10 20 \"ab c\")"), "nil");
    EXPECT_EQ(px(10, 20), kGlyph);
    EXPECT_EQ(px(10 + kCellW, 20), kGlyph);
    EXPECT_EQ(px(10 + 3 * kCellW, 20), kGlyph);
    EXPECT_EQ(count(kGlyph), 3) << "a space draws nothing";
    main_screen->clear(0);
    run("(put_string main_font 10 20 \"ab\" 12)");
    EXPECT_EQ(px(10, 20), 12);
    EXPECT_EQ(px(10 + kCellW, 20), 12);
    EXPECT_EQ(count(12), 2);
    // Only the engine's fonts are fonts.
    EXPECT_EQ(break_of("(put_string 5 1 1 \"x\")"), " : put_string expected a font\n");
    EXPECT_EQ(break_of("(font_width nil)"), "font_width : expected a font, got nil\n");
}

TEST_F(BINDINGS_SUITE(Drawing), ScatteredLinesLeaveTheRandomCounterAsItWas) {
    rand_on = 321;
    run("(scatter_line 110 60 200 90 3 4)");
    EXPECT_GT(count(3), 40);
    run("(ascatter_line 110 100 200 130 5 6 3)");
    EXPECT_GT(count(5), 10);
    EXPECT_GT(count(6), 40);
    EXPECT_EQ(rand_on, 321);
}

TEST_F(BINDINGS_SUITE(Drawing), TheLaserIsAtMostTwentyPixelsAndCarriesItsLineLights) {
    const int body = sim_game::define_type("BODY", "(states \"art/sim.spe\" (stopped \"body\"))");
    game_object *o = create(body, 150, 100);
    current_object = o;
    light_source *line = add_line_light_source(0, 0, 1, 1, 5, 20);
    light_source *round = add_light_source(0, 7, 8, 5, 20, 0, 0);
    o->add_light(line);
    o->add_light(round);
    // (x, y) - L (cos a, -sin a): angle 180 points right, 90 down.
    const struct {
        const char *text;
        int ex, ey;
    } cases[] = {
        {"(draw_laser 155 100 180 3 4)", 155, 100},  // 5 pixels away: 5 long
        {"(draw_laser 400 100 180 3 4)", 170, 100},  // farther: 20 long
        {"(draw_laser 150 100 180 3 4)", 150, 100},  // on the object: no length
        {"(draw_laser 0 0 90 3 4)", 150, 120},
        {"(draw_laser 153 104 0 3 4)", 145, 100},    // 3-4-5: 5 long, pointing left
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        main_screen->clear(0);
        EXPECT_EQ(print(c.text), "T");
        EXPECT_EQ(line->x, 150);
        EXPECT_EQ(line->y, 100);
        EXPECT_EQ(line->xshift, c.ex);
        EXPECT_EQ(line->yshift, c.ey);
        // The centre line in colour 2 runs from the object to the end, on
        // the screen (offsets 100, 50).
        EXPECT_EQ(px(50, 50), 4);
        EXPECT_EQ(px(c.ex - 100, c.ey - 50), 4);
        EXPECT_EQ(count(4), std::max(std::abs(c.ex - 150), std::abs(c.ey - 100)) + 1);
        EXPECT_GT(count(3), 0);
    }
    EXPECT_EQ(round->x, 7) << "only line lights follow the beam";
    EXPECT_EQ(round->y, 8);
    // A target as far away as coordinates go is still 20 pixels away: its
    // distance is never squared past what the arithmetic holds.
    o->x = INT32_MIN;
    EXPECT_EQ(print("(draw_laser 2147483647 0 180 3 4)"), "T");
    EXPECT_EQ(line->xshift, INT32_MIN + 20);
    EXPECT_EQ(line->yshift, 100);
    current_object = nullptr;
    delete o;
}

TEST_F(BINDINGS_SUITE(Drawing), InterfaceColoursAndThePointerImage) {
    EXPECT_EQ(print("(dark_color)"), std::to_string(kDark));
    EXPECT_EQ(print("(medium_color)"), std::to_string(kMedium));
    EXPECT_EQ(print("(bright_color)"), std::to_string(kBright));
    const int ring = lnumber_value(run("(def_image \"art/pics.spe\" \"ring\")"));
    EXPECT_EQ(print(("(set_cursor_shape " + std::to_string(ring) + " 1 1)").c_str()), "nil");
    EXPECT_EQ(c_target, ring);
    image *shown = wm->event_source()->MouseSprite()->visual;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Size(), vx::Vec2<int>(3, 3));
    EXPECT_EQ(shown->Pixel({0, 0}), 9);
}

}  // namespace
