// The object-type profiler: the chart's order and bars drawn into its
// window, time credited to the right type whatever the chart's order, type
// numbers outside the list, a chart of zeros, and the profiler as the game
// runs it (the world timing a tick's scripts, the key in edit mode, the
// close box, the window's place from the editor's preferences).
#include <map>
#include <string>

#include "shell/profiler.h"
#include "shell/shell_fixture.h"
#include "world/chars.h"

using namespace ferox;
using namespace shell_test;

namespace {

class Profiler : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        make_level(20, 20);
        game->set_state(run_state);
    }
    void TearDown() override {
        profile_uninit();
        ShellTest::TearDown();
    }

    // The window's client area.
    struct Area {
        int left, top, right, bottom, middle;
    };
    static Area area() {
        Qwindow *w = profile_window();
        return {w->m_deco.x, w->m_deco.y, w->m_corner.x, w->m_corner.y, (w->m_deco.x + w->m_corner.x) / 2};
    }
    // Row i of the chart: the bar's length (bright pixels left of the
    // middle, on the row's second line) and the name's length (glyphs right
    // of the middle; the test font marks each character with one pixel).
    static int bar_length(int row) {
        const Area a = area();
        image *im = profile_window()->m_surf;
        const int y = a.top + row * (CH + 1) + 1;
        int n = 0;
        for (int x = a.left; x <= a.middle - 1; x++) n += im->Pixel({x, y}) == BRIGHT;
        return n;
    }
    static int name_length(int row) {
        const Area a = area();
        image *im = profile_window()->m_surf;
        const int y = a.top + row * (CH + 1);
        int n = 0;
        for (int x = a.middle + 1; x <= a.right; x++) n += im->Pixel({x, y}) == GLYPH;
        return n;
    }
    static std::vector<unsigned char> client_pixels() {
        const Area a = area();
        std::vector<unsigned char> px;
        for (int y = a.top; y <= a.bottom; y++)
            for (int x = a.left; x <= a.right; x++) px.push_back(profile_window()->m_surf->Pixel({x, y}));
        return px;
    }
};

TEST_F(Profiler, TheChartRanksTypesByTheirTotalsWithBarsInProportion) {
    const int two = define_type("TWO_2", "(states \"art/sim.spe\" (stopped \"body\"))");
    const int four = define_type("FOUR_4", "(states \"art/sim.spe\" (stopped \"body\"))");
    const int nine = define_type("NINE_9999", "(states \"art/sim.spe\" (stopped \"body\"))");
    const int one = define_type("O", "(states \"art/sim.spe\" (stopped \"body\"))");
    define_type("ZERO", "(states \"art/sim.spe\" (stopped \"body\"))");
    profile_init();
    ASSERT_NE(profile_window(), nullptr);
    EXPECT_TRUE(profiling);
    ASSERT_EQ(profile_totals().size(), static_cast<size_t>(total_objects));
    profile_add_time(two, 1.0f);
    profile_add_time(four, 2.0f);
    profile_add_time(nine, 4.0f);
    profile_add_time(one, 0.5f);
    profile_add_time(four, 2.0f);  // totals add up: 4.0, level with NINE
    profile_add_time(nine, 4.0f);  // 8.0
    std::vector<unsigned char> frame_column;
    for (int y = area().top; y <= area().bottom; y++)
        frame_column.push_back(profile_window()->m_surf->Pixel({area().left - 1, y}));
    profile_update();

    const std::vector<profile_entry> order = profile_ranking();
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(order[0].type, nine);
    EXPECT_EQ(order[1].type, four);
    EXPECT_EQ(order[2].type, two);
    EXPECT_EQ(order[3].type, one);
    for (size_t i = 1; i < order.size(); i++) EXPECT_GE(order[i - 1].total, order[i].total);

    // Bars end one pixel left of the middle and start at
    // middle - 1 - (middle - left) x total / largest; the longest would
    // start on the frame and is held to the area.
    const Area a = area();
    const int half = a.middle - a.left;
    struct Row {
        int row, bar, name;
    };
    const Row rows[] = {
        {0, half, 9},                  // NINE_9999, 8.0
        {1, half / 2 + 1, 6},          // FOUR_4, 4.0
        {2, half / 8 + 1, 5},          // TWO_2, 1.0
        {3, half / 16 + 1, 1},         // O, 0.5
        {4, 1, -1},                    // a type at 0
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(bar_length(r.row), r.bar);
        if (r.name >= 0) {
            EXPECT_EQ(name_length(r.row), r.name);
        }
    }
    // The bar leaves the row's first and last lines to the spacing.
    image *im = profile_window()->m_surf;
    EXPECT_EQ(im->Pixel({a.middle - 2, a.top}), 0);
    EXPECT_EQ(im->Pixel({a.middle - 2, a.top + CH}), 0);
    EXPECT_EQ(im->Pixel({a.middle - 2, a.top + CH - 1}), BRIGHT);
    // Nothing of the chart on the frame.
    for (int y = a.top; y <= a.bottom; y++)
        EXPECT_EQ(im->Pixel({a.left - 1, y}), frame_column[static_cast<size_t>(y - a.top)]) << y;
}

TEST_F(Profiler, TimeAddedAfterAChartIsDrawnGoesToItsOwnType) {
    const int slow = define_type("SLOW", "(states \"art/sim.spe\" (stopped \"body\"))");
    const int quick = define_type("QUICK", "(states \"art/sim.spe\" (stopped \"body\"))");
    profile_init();
    profile_add_time(slow, 3.0f);
    profile_add_time(quick, 1.0f);
    profile_update();  // SLOW first in the chart
    // Drawing calls are timed between frames: with the totals sorted in
    // place these would land on whatever type now sits at QUICK's index.
    profile_add_time(quick, 4.0f);
    EXPECT_FLOAT_EQ(profile_totals()[static_cast<size_t>(slow)].total, 3.0f);
    EXPECT_FLOAT_EQ(profile_totals()[static_cast<size_t>(quick)].total, 5.0f);
    for (size_t i = 0; i < profile_totals().size(); i++) EXPECT_EQ(profile_totals()[i].type, static_cast<int>(i));
    profile_update();
    EXPECT_EQ(profile_ranking()[0].type, quick);
    EXPECT_EQ(name_length(0), 5);
    EXPECT_EQ(name_length(1), 4);

    profile_reset();
    for (const profile_entry &e : profile_totals()) EXPECT_EQ(e.total, 0.0f);
}

TEST_F(Profiler, TypeNumbersOutsideTheListAndChartsOfZerosChangeNothing) {
    const int known = define_type("KNOWN", "(states \"art/sim.spe\" (stopped \"body\"))");
    profile_init();
    const size_t size = profile_totals().size();
    // A type defined after the profiler started has no entry yet.
    const int later = define_type("LATER", "(states \"art/sim.spe\" (stopped \"body\"))");
    ASSERT_GE(static_cast<size_t>(later), size);
    for (int type : {later, later + 100, -1, INT32_MIN, INT32_MAX}) profile_add_time(type, 1.0f);
    EXPECT_EQ(profile_totals().size(), size);
    for (const profile_entry &e : profile_totals()) EXPECT_EQ(e.total, 0.0f);

    // Every total at zero: the window keeps what it showed.
    profile_window()->m_surf->PutPixel({area().left + 3, area().top + 3}, 99);
    const std::vector<unsigned char> before = client_pixels();
    profile_update();
    EXPECT_EQ(client_pixels(), before);

    // Stopped, nothing is added.
    profile_uninit();
    EXPECT_FALSE(profiling);
    EXPECT_EQ(profile_window(), nullptr);
    profile_add_time(known, 1.0f);
    profile_update();
    EXPECT_TRUE(profile_totals().empty());
}

TEST_F(Profiler, TheGameRunsItAKeyInEditModeTheCloseBoxAndTheWorldsTiming) {
    run("(defun thinking () T)");
    const int thinker = define_type("THINKER", "(funs (ai_fun thinking)) (states \"art/sim.spe\" (stopped \"body\"))");
    const int idle = define_type("IDLE", "(states \"art/sim.spe\" (stopped \"body\"))");
    add_player(idle, 40, 40);
    add(thinker, 60, 40);
    static std::vector<std::string> asked;
    asked.clear();
    editor_services.get_preference = [](const char *name, int fallback) {
        asked.push_back(name);
        return std::string(name) == "profile x" ? 30 : std::string(name) == "profile y" ? 40 : fallback;
    };

    // Outside edit mode 'P' is a game key.
    push(press('P'));
    push(release('P'));
    game->get_input();
    EXPECT_EQ(profile_window(), nullptr);

    // In edit mode it starts the profiler, in its place from the
    // preferences, 20 x 11 characters of the console font.
    dev = 0x45e | 1;
    push(press('P'));
    push(release('P'));
    game->get_input();
    ASSERT_NE(profile_window(), nullptr);
    EXPECT_EQ(asked, (std::vector<std::string>{"profile x", "profile y"}));
    EXPECT_EQ(profile_window()->m_pos, vx::Vec2<int>(30, 40));
    EXPECT_EQ(profile_window()->m_corner - profile_window()->m_deco + 1, vx::Vec2<int>(20 * CW, 11 * CH));
    EXPECT_STREQ(profile_window()->name(), "PROFILE");

    // A tick times the thinker's script; the frame draws its bar.
    dev = 0x45e;
    game->Step();
    EXPECT_GT(profile_totals()[static_cast<size_t>(thinker)].total, 0.0f);
    EXPECT_EQ(profile_ranking()[0].type, thinker);
    game->update_screen(0);
    EXPECT_EQ(bar_length(0), area().middle - area().left);
    EXPECT_EQ(name_length(0), 7);
    // The next tick starts from zero.
    profile_add_time(idle, 1000.0f);
    game->Step();
    EXPECT_EQ(profile_totals()[static_cast<size_t>(idle)].total, 0.0f);

    // Escape over another window is that window's close request; over the
    // profiler's it stops the profiler.
    Qwindow *other = wm->CreateWindow({200, 150}, {40, 20}, nullptr, "other");
    Event esc = press(27);
    esc.mouse_pos = {210, 160};
    push(esc);
    game->get_input();
    EXPECT_NE(profile_window(), nullptr);
    wm->close_window(other);
    esc.mouse_pos = profile_window()->m_pos + vx::Vec2<int>(5, 20);
    push(esc);
    game->get_input();
    EXPECT_EQ(profile_window(), nullptr);
    EXPECT_FALSE(profiling);

    // 'P' again in edit mode starts it, and once more stops it.
    dev = 0x45e | 1;
    push(press('P'));
    push(release('P'));
    game->get_input();
    EXPECT_NE(profile_window(), nullptr);
    push(press('P'));
    game->get_input();
    EXPECT_EQ(profile_window(), nullptr);
}

TEST_F(Profiler, ClosingItKeepsItsPlaceInThePreferences) {
    static std::map<std::string, int> kept;
    kept.clear();
    editor_services.set_preference = [](const char *name, int value) { kept[name] = value; };
    editor_services.get_preference = [](const char *name, int fallback) {
        const auto it = kept.find(name);
        return it == kept.end() ? fallback : it->second;
    };
    profile_toggle();
    ASSERT_NE(profile_window(), nullptr);
    wm->move_window(profile_window(), 50, 60);
    profile_toggle();  // closed by the key or the menu
    EXPECT_EQ(kept["profile x"], 50);
    EXPECT_EQ(kept["profile y"], 60);
    profile_toggle();
    ASSERT_NE(profile_window(), nullptr);
    EXPECT_EQ(profile_window()->m_pos, vx::Vec2<int>(50, 60));
    wm->move_window(profile_window(), 70, 20);
    Event close;
    close.type = EVENT_CLOSE_WINDOW;
    close.window = profile_window();
    EXPECT_TRUE(profile_handle_event(close));  // or by its close box
    EXPECT_EQ(kept["profile x"], 70);
}

}  // namespace
