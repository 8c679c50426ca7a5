// Drawing the play field into the 8-bit framebuffer with small fixture art:
// the layers in their order, two views side by side, interpolation that
// leaves the simulation alone, the one-frame fill, map mode, the transient
// message's fade, and placing sounds.
#include "bindings/symbols.h"
#include "interpreter/lisp.h"
#include "media/specs.h"
#include "shell/effects.h"
#include "shell/render.h"
#include "shell/shell_fixture.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/light.h"
#include "world/tiles.h"

using namespace ferox;
using namespace shell_test;

namespace {

constexpr int BG = 9;        // the background tile's colour
constexpr int TILE = 5;      // foreground tile 1 (the simulation art)
constexpr int BODY = 7;      // the object frames
constexpr int OUTSIDE = 200; // what the screen held before

// A background tile of one colour, as the world's tile reader takes it.
bool write_background_art(const std::string &data_dir) {
    spec_directory sd;
    data_test::Bytes empty = data_test::backtile_bytes(16, 16, 0), tile = data_test::backtile_bytes(16, 16, BG);
    sd.add_by_hand(new spec_entry(SPEC_BACKTILE, "0", nullptr, static_cast<uint32_t>(empty.size()), 0));
    sd.add_by_hand(new spec_entry(SPEC_BACKTILE, "1", nullptr, static_cast<uint32_t>(tile.size()), 0));
    sd.calc_offsets();
    qFILE *fp = sd.write((data_dir + "/art/back.spe").c_str());
    if (!fp) return false;
    fp->write(empty.data(), empty.size());
    fp->write(tile.data(), tile.size());
    delete fp;
    return true;
}

class Render : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(write_background_art(data.string()));
        resize_backtiles(2);
        backtiles[0] = cache.reg("art/back.spe", "0", SPEC_BACKTILE);
        backtiles[1] = cache.reg("art/back.spe", "1", SPEC_BACKTILE);
        b_wid = b_hi = 16;
        make_level(40, 30);
        for (int y = 0; y < lev->bg_height; y++)
            for (int x = 0; x < lev->bg_width; x++) lev->put_bg(x, y, 1);
        for (int y = 0; y < 30; y++)
            for (int x = 0; x < 40; x++) lev->put_fg(x, y, 0);
        body = define_type("BODY", "(states \"art/sim.spe\" (stopped \"body\"))");
        dev = 0x45e & ~0x40;  // no light tables in these tests
        game->set_state(run_state);
        main_screen->clear(OUTSIDE);
    }
    void TearDown() override {
        l_post_render = nullptr;
        ShellTest::TearDown();
    }
    // A drawn view without a player object: its camera is its pan.
    view *camera(int x1, int y1, int x2, int y2, int pan_x, int pan_y) {
        view *v = add_player(-1, 0, 0);
        v->cx1 = x1;
        v->cy1 = y1;
        v->cx2 = x2;
        v->cy2 = y2;
        v->pan_x = v->last_pan_x = pan_x;
        v->pan_y = v->last_pan_y = pan_y;
        return v;
    }
    static int at(int x, int y) { return main_screen->Pixel({x, y}); }
    int body = 0;
};

TEST_F(Render, LayersInTheirOrder) {
    view *v = camera(10, 20, 169, 119, 0, 0);
    lev->put_fg(1, 1, 1);                        // world 16..31
    lev->put_fg(3, 3, 1 | 0x4000);               // a front tile, world 48..63
    game_object *o = add(body, 60, 60);          // world 55..64 x 41..60
    activate_all();
    game->draw_map(v, false, 0);

    EXPECT_EQ(at(15, 25), BG) << "background where nothing else is";
    EXPECT_EQ(at(10 + 20, 20 + 20), TILE) << "a foreground tile";
    EXPECT_EQ(at(10 + 64, 20 + 55), BODY) << "the object beside the front tile";
    EXPECT_EQ(at(10 + 58, 20 + 45), BODY) << "the object above the front tile";
    EXPECT_EQ(at(10 + 58, 20 + 55), TILE) << "the front tile covers the object";
    EXPECT_EQ(at(5, 5), OUTSIDE) << "nothing outside the view";
    EXPECT_EQ(at(170, 60), OUTSIDE);

    // Outside the editor every drawn cell is seen, the empty ones not.
    EXPECT_TRUE(lev->get_fg(1, 1) & 0x8000);
    EXPECT_TRUE(lev->get_fg(3, 3) & 0x8000);
    EXPECT_FALSE(lev->get_fg(2, 2) & 0x8000);

    // In the editor cells stay unseen and a front cell is crossed.
    lev->put_fg(3, 3, 1 | 0x4000);
    dev |= 1;
    game->draw_map(v, false, 0);
    EXPECT_FALSE(lev->get_fg(3, 3) & 0x8000);
    EXPECT_EQ(at(10 + 48, 20 + 48), BRIGHT);
    EXPECT_EQ(at(10 + 63, 20 + 63), BRIGHT);
    (void)o;
}

TEST_F(Render, TwoViewsSideBySide) {
    camera(0, 0, 159, 99, 0, 0);
    camera(160, 0, 319, 99, 200, 0);
    lev->put_fg(0, 0, 1);   // world 0..15: the left view's corner
    lev->put_fg(12, 0, 2);  // world 192..207: the right view's first pixels
    game->update_screen(0);
    EXPECT_EQ(at(3, 3), TILE);
    EXPECT_EQ(at(155, 3), BG) << "world 155 in the left view";
    EXPECT_EQ(at(160, 3), 6) << "world 200 in the right view";
    EXPECT_EQ(at(167, 3), 6);
    EXPECT_EQ(at(168, 3), BG);
    EXPECT_EQ(at(3, 150), OUTSIDE);
}

TEST_F(Render, DrawingLeavesTheRandomCounterAlone) {
    run("(defun noisy () (rnd 5) (rnd 5) (rnd 5) (rnd 5) (rnd 5) (set_aistate 9))");
    run("(defun after_frame () (rnd 3))");
    l_post_render = LSymbol::FindOrCreate("after_frame");
    const int noisy = define_type("NOISY", "(funs (draw_fun noisy)) (states \"art/sim.spe\" (stopped \"body\"))");
    game_object *o = add(noisy, 40, 40);
    camera(0, 0, 159, 99, 0, 0);
    activate_all();
    rand_on = 321;
    game->update_screen(0);
    EXPECT_EQ(o->aistate, 9) << "the drawing function ran";
    EXPECT_EQ(rand_on, 321);
}

TEST_F(Render, TheViewIsForgottenOnEveryWayOutOfDrawing) {
    // Drawing the objects makes the view current; a script run in the next
    // tick must not find it.
    view *right = camera(160, 0, 319, 99, 200, 0);
    add(body, 250, 50);
    activate_all();
    game->draw_map(right, false, 0);
    EXPECT_EQ(current_view, nullptr) << "after a whole frame";

    current_view = right;
    right->draw_solid = 3;
    game->draw_map(right, false, 0);
    EXPECT_EQ(current_view, nullptr) << "after a solid fill";
    current_view = right;
    game->set_state(menu_state);
    game->draw_map(right, false, 0);
    EXPECT_EQ(current_view, nullptr) << "in the menu";
}

TEST_F(Render, InterpolationDrawsBetweenTicksAndPutsPositionsBack) {
    view *v = camera(0, 0, 159, 99, 0, 0);
    game_object *o = add(body, 60, 60);
    activate_all();
    o->last_x = 40;
    o->last_y = 60;
    o->interpolate = 1;
    auto drawn_left = [&] {
        for (int x = 0; x < 160; x++)
            if (at(x, 50) == BODY) return x;
        return -1;
    };
    const struct {
        unsigned ms;
        int left;  // sprite's left column: position less the centre 5
    } rows[] = {{0, 35}, {32, 45}, {65, 55}, {98, 65}, {6500, 75}};
    for (const auto &r : rows) {
        main_screen->clear(0);
        game->draw_map(v, true, r.ms);
        EXPECT_EQ(drawn_left(), r.left) << r.ms << " ms after the tick";
        EXPECT_EQ(o->x, 60) << "the simulation's position is back";
    }
}

TEST_F(Render, ASolidViewIsOneFrameOfColourAndTheClipSurvivesEveryExit) {
    view *v = camera(10, 10, 99, 59, 0, 0);
    main_screen->SetClip(5, 6, 300, 190);
    v->draw_solid = 44;
    game->draw_map(v, false, 0);
    EXPECT_EQ(at(10, 10), 44);
    EXPECT_EQ(at(99, 59), 44);
    EXPECT_EQ(at(100, 60), OUTSIDE);
    EXPECT_EQ(v->draw_solid, -1);
    game->draw_map(v, false, 0);
    EXPECT_EQ(at(12, 12), BG);

    for (int state : {run_state, menu_state}) {
        game->set_state(state);
        game->draw_map(v, false, 0);
        int x1, y1, x2, y2;
        main_screen->GetClip(x1, y1, x2, y2);
        EXPECT_EQ(std::vector<int>({x1, y1, x2, y2}), std::vector<int>({5, 6, 300, 190})) << state;
    }
}

TEST_F(Render, MapModeShowsTheTilesOverviewAndNothingOnTop) {
    view *v = camera(0, 0, 159, 99, 0, 0);
    lev->put_fg(2, 1, 1 | 0x4000);
    add(body, 8, 30);
    activate_all();
    dev |= 0x200;
    game->draw_map(v, false, 0);
    image *overview = cache.foret(foretiles[1])->overview;
    // Cell (2, 1) lies at (12, 3) in cells of 6 x 3 pixels.
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 6; x++) EXPECT_EQ(at(12 + x, 3 + y), overview->Pixel({x, y}));
    EXPECT_FALSE(lev->get_fg(2, 1) & 0x8000) << "map mode marks nothing seen";

    // Tile outlines are not drawn over the map.
    dev |= 0x80;
    game->draw_map(v, false, 0);
    int bright = 0;
    for (int y = 0; y <= 99; y++)
        for (int x = 0; x <= 159; x++) bright += at(x, y) == BRIGHT;
    EXPECT_EQ(bright, 0);
    dev &= ~0x200;
    game->draw_map(v, false, 0);
    EXPECT_EQ(at(32, 16), BRIGHT) << "but they are outside map mode";
}

TEST_F(Render, TheTransientMessageFadesFromColour2To31) {
    view *v = camera(0, 0, 159, 99, 0, 0);
    game->show_message("hi", 1000);
    const uint64_t t0 = fake_ms;
    const struct {
        uint64_t after;
        int colour;  // -1: not drawn
    } rows[] = {{500, 2}, {1000, 2}, {1500, 16}, {1999, 30}, {2000, -1}};
    for (const auto &r : rows) {
        fake_ms = t0 + r.after;
        main_screen->clear(0);
        game->draw_map(v, false, 0);
        const int top = at(40, 0);
        if (r.colour < 0) {
            EXPECT_NE(top, 2) << r.after;
            EXPECT_FALSE(game->message_visible());
        } else {
            EXPECT_EQ(top, r.colour) << r.after;
            EXPECT_EQ(at(5, 5), r.colour) << "the text's first glyph, " << r.after;
        }
    }
}

TEST_F(Render, PositionalSoundAsATable) {
    const float saved_volume = sfx_volume;
    sfx_volume = 1.0f;
    view *listener = add_player(body, 1000, 500);
    const struct {
        int x, y;
        float volume;
        bool plays;
        float loudness;
        int pan;
    } rows[] = {
        {1000, 500, 1.0f, true, 1.0f, 128},
        {1100, 500, 1.0f, true, 1.0f, 78},    // 100 away: still full
        {700, 500, 1.0f, true, 0.5f, 255},    // 300 to the left: half, full left
        {1300, 500, 1.0f, true, 0.5f, 0},
        {1499, 500, 1.0f, true, 0.0025f, 0},  // just audible
        {1500, 500, 1.0f, false, 0, 0},       // 500: silent
        {1200, 700, 1.0f, true, 0.5f, 28},    // 200 + 200 - 100 = 300
        {1000, 500, 3.0f, true, 1.0f, 128},   // volume counts up to 1
        {1000, 500, 0.0f, false, 0, 0},
    };
    for (const auto &r : rows) {
        float loudness = -1;
        int pan = -1;
        EXPECT_EQ(place_sound(r.x, r.y, r.volume, loudness, pan), r.plays) << r.x << "," << r.y;
        if (!r.plays) continue;
        EXPECT_NEAR(loudness, r.loudness, 1e-6) << r.x << "," << r.y;
        EXPECT_EQ(pan, r.pan) << r.x << "," << r.y;
    }

    // The nearer of two listeners is heard; of two as near, the first.
    add_player(body, 1600, 500);
    float loudness;
    int pan;
    ASSERT_TRUE(place_sound(1500, 500, 1.0f, loudness, pan));
    EXPECT_EQ(pan, 178) << "the second listener, 100 away";
    ASSERT_TRUE(place_sound(1300, 500, 1.0f, loudness, pan));
    EXPECT_EQ(pan, 0) << "300 from each: the first listener, to its right";
    (void)listener;
    sfx_volume = saved_volume;
}

}  // namespace

namespace {

TEST_F(Render, ScreenPositionsToTheWorldAndBack) {
    view *v = camera(10, 20, 169, 119, 100, 50);
    EXPECT_EQ(game->MouseToGame({30, 40}), vx::Vec2<int>(120, 70));
    EXPECT_EQ(game->GameToMouse({120, 70}, v), vx::Vec2<int>(30, 40));
    EXPECT_EQ(game->GetView({30, 40}), v);
    EXPECT_EQ(game->GetView({5, 5}), nullptr);
    EXPECT_EQ(game->MouseToGame({300, 150}), vx::Vec2<int>(390, 180)) << "off every view: the first player's";
    EXPECT_EQ(game->GetFgTile({30, 40}), vx::Vec2<int>(7, 4));
    EXPECT_EQ(game->GetBgTile({30, 40}), vx::Vec2<int>(2, 1)) << "the background scrolls at an eighth";
    EXPECT_EQ(game->GetBgTile({5, 5}), vx::Vec2<int>(-1, -1));

    // The editor's map mode: 6 x 3 pixels a tile from the map's origin.
    dev |= 0x201;
    map_xoff = 3;
    map_yoff = 2;
    EXPECT_EQ(game->MouseToGame({16, 26}), vx::Vec2<int>(64, 64));
    EXPECT_EQ(game->GameToMouse({64, 64}, v), vx::Vec2<int>(16, 26));

    dev &= ~0x201;
    game->set_first_view(nullptr);
    while (view *x = player_list) {
        player_list = x->next;
        delete x;
    }
    EXPECT_EQ(game->MouseToGame({30, 40}), vx::Vec2<int>(-1, -1));
    EXPECT_EQ(game->GetFgTile({30, 40}), vx::Vec2<int>(0, 0));
}

TEST_F(Render, ValueBars) {
    main_screen->clear(0);
    game->draw_value(main_screen, 10, 10, 20, 6, 5, 10);
    EXPECT_EQ(at(10, 10), DARK);
    EXPECT_EQ(at(10, 11), BRIGHT);
    EXPECT_EQ(at(19, 14), BRIGHT);
    EXPECT_EQ(at(20, 11), DARK);
    EXPECT_EQ(at(29, 15), DARK);
    EXPECT_EQ(at(30, 15), 0);
    // A maximum of 0 is an empty bar.
    game->draw_value(main_screen, 10, 30, 20, 6, 5, 0);
    EXPECT_EQ(at(10, 31), DARK);
    EXPECT_EQ(at(29, 34), DARK);
}

TEST_F(Render, FadesKeepThePaletteObject) {
    palette *before = pal;
    const unsigned char red = pal->red(100);
    const uint64_t t0 = fake_ms;
    fade_in(nullptr, 4);
    EXPECT_EQ(pal, before);
    EXPECT_EQ(pal->red(100), red);
    EXPECT_GE(fake_ms - t0, 100u) << "four steps of 25 ms";
    main_screen->clear(OUTSIDE);
    fade_out(4);
    EXPECT_EQ(pal, before);
    EXPECT_EQ(pal->red(100), red);
    EXPECT_EQ(at(10, 10), 0) << "the screen ends cleared";
}

}  // namespace

namespace {

TEST_F(Render, TheRightStickAimsTheCrosshair) {
    auto &pad = settings.input.gamepad;
    pad.enabled = true;
    pad.aim_dead_zone = 5000;
    pad.aim_sensitivity = 10;
    pad.crosshair_distance = 90;
    pad.aim_correction_x = 0;
    pad.aim_invert_y = false;
    view *v = add_player(body, 100, 100);  // its camera stays at (0, 0)
    v->cx1 = v->cy1 = 0;
    v->cx2 = 319;
    v->cy2 = 199;
    ASSERT_EQ(v->xoff(), 0);
    ASSERT_EQ(v->yoff(), 0);
    EventHandler *eh = wm->event_source();

    // Inside the dead zone nothing moves.
    settings.right_stick_x = 1000;
    settings.right_stick_y = 0;
    eh->SetMousePos({5, 5});
    controller_aim(v);
    EXPECT_EQ(eh->GetMousePos(), vx::Vec2<int>(5, 5));

    // The first push points the crosshair along the stick, 90 pixels out
    // (13 above the object's feet).
    settings.right_stick_x = 20000;
    controller_aim(v);
    EXPECT_EQ(eh->GetMousePos(), vx::Vec2<int>(190, 87));

    // Then the aim turns toward the stick by its strength and the time.
    fake_ms += 200;
    settings.right_stick_x = 0;
    settings.right_stick_y = 20000;
    controller_aim(v);
    EXPECT_EQ(eh->GetMousePos(), vx::Vec2<int>(126, 173));

    // A stick pushed while the gamepad is switched off moves nothing.
    pad.enabled = false;
    eh->SetMousePos({5, 5});
    controller_aim(v);
    EXPECT_EQ(eh->GetMousePos(), vx::Vec2<int>(5, 5));
    settings.right_stick_x = settings.right_stick_y = 0;
}

}  // namespace

namespace {

TEST_F(Render, LightingCoversTheWholeView) {
    std::vector<uint8_t> table(64 * 256, 1);  // every lit pixel becomes colour 1
    uint8_t *saved = white_light;
    white_light = table.data();
    dev |= 0x40;
    for (int right : {318, 319, 300, 157}) {
        main_screen->clear(OUTSIDE);
        view *v = camera(0, 0, right, 199, 0, 0);
        game->draw_map(v, false, 0);
        int unlit = 0;
        for (int y = 0; y <= 199; y++)
            for (int x = 0; x <= right; x++) unlit += at(x, y) != 1;
        EXPECT_EQ(unlit, 0) << "view 0.." << right;
        game->set_first_view(nullptr);
        player_list = nullptr;
        delete v;
    }
    white_light = saved;
}

}  // namespace
