// The automap drawn into its window and checked by pixels: seen cells as
// their tiles' overview pictures, unseen ones black, the centre point, the
// map's edges, redrawing only when the centre moved to another overview
// pixel, and its keys and close box through the game's input pass.
#include <algorithm>

#include "shell/automap.h"
#include "shell/shell_fixture.h"
#include "world/items.h"
#include "world/tiles.h"

using namespace ferox;
using namespace shell_test;

namespace {

constexpr int W = 10, H = 6;  // the map's size in tiles
constexpr int JUNK = 99;

class Automap : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        make_level(30, 20);
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 30; x++) lev->put_fg(x, y, 0);
        // Overview pictures the test can tell apart pixel by pixel.
        for (int t = 1; t <= 2; t++) {
            image *o = cache.foret(foretiles[static_cast<size_t>(t)])->overview;
            ASSERT_EQ(o->Size(), vx::Vec2<int>(6, 3));
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 6; c++) o->scan_line(r)[c] = static_cast<unsigned char>(t * 100 + r * 10 + c);
        }
        body = define_type("BODY", "(states \"art/sim.spe\" (stopped \"body\"))");
        player = add_player(body, 160, 96);  // the top-left corner of cell (10, 6)
        game->set_state(run_state);
    }
    void TearDown() override {
        delete current_automap;
        ShellTest::TearDown();
    }

    void seen(int x, int y, int tile) { lev->put_fg(x, y, static_cast<uint16_t>(tile | 0x8000)); }

    struct Area {
        int left, top, right, bottom, mx, my;
    };
    static Area area(const automap &m) {
        Qwindow *w = m.window();
        return {w->m_deco.x, w->m_deco.y, w->m_corner.x, w->m_corner.y,
                (w->m_deco.x + w->m_corner.x) / 2, (w->m_deco.y + w->m_corner.y) / 2};
    }
    static unsigned char at(const automap &m, int x, int y) { return m.window()->m_surf->Pixel({x, y}); }

    // The 6 x 3 block whose top-left corner is (x, y) shows tile `tile`'s
    // overview (0: black); pixels outside the client area are not looked at.
    static void expect_block(const automap &m, int x, int y, int tile, const char *what) {
        SCOPED_TRACE(what);
        const Area a = area(m);
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 6; c++) {
                const int px = x + c, py = y + r;
                if (px < a.left || px > a.right || py < a.top || py > a.bottom) continue;
                if (px == a.mx && py == a.my) continue;  // the centre point
                const int want = tile ? tile * 100 + r * 10 + c : 0;
                EXPECT_EQ(at(m, px, py), want) << "pixel " << c << "," << r;
            }
    }
    static int count(const automap &m, int colour) {
        const Area a = area(m);
        int n = 0;
        for (int y = a.top; y <= a.bottom; y++)
            for (int x = a.left; x <= a.right; x++) n += at(m, x, y) == colour;
        return n;
    }

    int body = -1;
    view *player = nullptr;
};

TEST_F(Automap, SeenCellsShowTheirTilesAroundTheCentre) {
    seen(10, 6, 1);
    seen(11, 6, 2);
    seen(9, 7, 2);
    seen(14, 8, 1);
    seen(5, 3, 1);                    // the first column and row: cut by the area's edges
    lev->put_fg(12, 6, 1);            // solid but never seen
    seen(4, 6, 2);                    // left of the first column
    seen(10, 20 - 1, 1);              // further down than the map shows
    automap m(lev, W, H);
    ASSERT_NE(m.window(), nullptr);
    EXPECT_STREQ(m.window()->name(), "Map");
    EXPECT_EQ(m.window()->m_pos, vx::Vec2<int>(0, 0));
    const Area a = area(m);
    ASSERT_EQ(a.right - a.left + 1, 6 * W);
    ASSERT_EQ(a.bottom - a.top + 1, 3 * H);

    // The centre (160, 96) is the top-left pixel of cell (10, 6), drawn at
    // the middle of the area; cell (c, r) then starts 6 (c - 10), 3 (r - 6)
    // pixels from it.
    auto cell_x = [&](int c) { return a.mx + 6 * (c - 10); };
    auto cell_y = [&](int r) { return a.my + 3 * (r - 6); };
    EXPECT_EQ(at(m, a.mx, a.my), 255);
    expect_block(m, cell_x(10), cell_y(6), 1, "the centre's cell");
    expect_block(m, cell_x(11), cell_y(6), 2, "right of it");
    expect_block(m, cell_x(9), cell_y(7), 2, "below left");
    expect_block(m, cell_x(14), cell_y(8), 1, "the right edge");
    expect_block(m, cell_x(5), cell_y(3), 1, "the top-left corner, cut");
    expect_block(m, cell_x(12), cell_y(6), 0, "unseen");
    // Everything else is black: five cells of 18 pixels (one cut to 10,
    // one holding the centre point) and the point are not.
    EXPECT_EQ(count(m, 0), 6 * W * 3 * H - (18 * 3 + 10 + 17) - 1);
    EXPECT_EQ(count(m, 255), 1);

    // The title strip (its right end held to the window), and the title's
    // first character (the test font marks a character's top-left pixel).
    EXPECT_EQ(at(m, 17, 1), MEDIUM);
    EXPECT_EQ(at(m, std::min(68, m.window()->m_size.x - 1), 6), MEDIUM);
    EXPECT_EQ(at(m, 20, 2), DARK);
}

TEST_F(Automap, TheMapsEdgesLeaveTheRestOfTheAreaBlack) {
    struct Row {
        const char *what;
        int x, y;                  // the centre in the world
        int cell_x, cell_y, tile;  // the one seen cell
        int dx, dy;                // where its block starts, from the middle
        int lit;                   // pixels not black (the block and the centre point)
    };
    const Row rows[] = {
        // Near the top-left the first column and row are 0: the map starts
        // left of and above the middle by the centre's own offset.
        {"top-left", 8, 5, 0, 0, 1, -3, 0, 18},
        {"top-left, the next cell", 8, 5, 1, 0, 2, 3, 0, 19},
        // Near the bottom-right the last cells end inside the area.
        {"bottom-right", 29 * 16 + 8, 19 * 16 + 15, 29, 19, 2, -3, -2, 18},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 30; x++) lev->put_fg(x, y, 0);
        seen(r.cell_x, r.cell_y, r.tile);
        player->focus->x = r.x;
        player->focus->y = r.y;
        automap m(lev, W, H);
        const Area a = area(m);
        expect_block(m, a.mx + r.dx, a.my + r.dy, r.tile, "the seen cell");
        EXPECT_EQ(count(m, 0), 6 * W * 3 * H - r.lit);
    }

    // A move by a whole tile redraws the map (the first cell drawn lands
    // where it did, one cell further on), and the redrawn map keeps
    // nothing of what the window held beyond its last column.
    player->focus->x = 29 * 16 + 8;
    player->focus->y = 96;
    automap m(lev, W, H);
    const Area a = area(m);
    m.window()->m_surf->Bar({a.left, a.top}, {a.right, a.bottom}, JUNK);
    player->focus->x -= 16;
    m.draw();
    EXPECT_EQ(count(m, JUNK), 0);
}

TEST_F(Automap, OnlyAMoveToAnotherOverviewPixelRedrawsTheMap) {
    seen(11, 6, 2);
    automap m(lev, W, H);
    const Area a = area(m);
    const vx::Vec2<int> junk(a.left + 2, a.top + 2);
    m.window()->m_surf->PutPixel(junk, JUNK);

    // A tile is 16 pixels wide and 6 overview pixels: 2 pixels right is
    // still the same overview pixel, 3 is the next.
    player->focus->x = 162;
    m.draw();
    EXPECT_EQ(at(m, junk.x, junk.y), JUNK) << "only the centre point was drawn";
    expect_block(m, a.mx + 6, a.my, 2, "not moved");
    player->focus->x = 163;
    m.draw();
    EXPECT_EQ(at(m, junk.x, junk.y), 0) << "redrawn";
    expect_block(m, a.mx + 5, a.my, 2, "one pixel left");

    // The centre point blinks: four draws 255, four 27.
    std::string colours;
    for (int i = 0; i < 10; i++) {
        m.draw();
        colours += at(m, a.mx, a.my) == 255 ? 'w' : at(m, a.mx, a.my) == 27 ? 'd' : '?';
    }
    // Three draws so far: when the window opened, then two more.
    EXPECT_EQ(colours, "wddddwwwwd");

    // A level that is no longer the current one is not drawn.
    m.window()->m_surf->PutPixel(junk, JUNK);
    player->focus->x = 200;
    current_level = nullptr;
    m.draw();
    current_level = lev;
    EXPECT_EQ(at(m, junk.x, junk.y), JUNK);
}

TEST_F(Automap, TheGameHandsItKeysAndFramesAndItsCloseBoxClosesIt) {
    seen(11, 6, 2);
    current_automap = new automap(lev, W, H);
    ASSERT_NE(current_automap->window(), nullptr);
    const Area a = area(*current_automap);

    // A frame draws it: moved a tile right, the seen cell is 6 pixels
    // further left.
    player->focus->x += 16;
    game->update_screen(0);
    expect_block(*current_automap, a.mx, a.my, 2, "after a frame");

    struct Row {
        const char *what;
        int key;
        vx::Vec2<int> pointer;
        bool open_after;
    };
    Qwindow *other = wm->CreateWindow({200, 150}, {40, 20}, nullptr, "other");
    const Row rows[] = {
        {"'a' over the map closes it", 'a', {5, 5}, false},
        {"'A' on the play field opens it", 'A', {150, 100}, true},
        {"'a' over another window is that window's", 'a', {210, 160}, true},
        {"'a' on the play field closes it", 'a', {150, 100}, false},
        {"'b' does nothing", 'b', {150, 100}, false},
        {"'a' opens it", 'a', {150, 100}, true},
        {"Escape over the map is its close box", 27, {5, 5}, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        Event e = press(r.key);
        e.mouse_pos = r.pointer;
        push(e);
        Event up = release(r.key);
        up.mouse_pos = r.pointer;
        push(up);
        game->get_input();
        EXPECT_EQ(current_automap->window() != nullptr, r.open_after);
    }
    wm->close_window(other);
    game->update_screen(0);  // closed: nothing to draw
    EXPECT_EQ(current_automap->window(), nullptr);
}

}  // namespace
