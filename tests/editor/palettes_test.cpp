// User tile palettes: what add_palette's argument list makes, resizing,
// stamping and the keys and clicks of a palette window, the flood fill of
// the foreground map, and "edit.lsp" read back by the interpreter's own
// reader, hostile names included.
#include <random>

#include "editor/tools_fixture.h"
#include "media/image.h"
#include "media/keys.h"

using namespace ferox;
using namespace tools_test;

namespace {

// Reads a script text and gives the list of each expression.
std::vector<LObject *> read_all(const std::string &text) {
    std::vector<LObject *> forms;
    // LObject::Compile moves this pointer past the expression it has read, which is what brings
    // the loop to its end.
    const char *s = text.c_str();
    while (!end_of_program(s)) forms.push_back(LObject::Compile(s));
    return forms;
}

// A palette built from argument-list text, as the script built-in hands
// it on: "(name w h ...)".
pal_win *from_args(const std::string &args) {
    const char *s = args.c_str();
    LObject *list = LObject::Compile(s);
    // The caller owns the palette and has to delete it, which also takes its window away.
    return new pal_win(list);
}

// Gives the text of the script error that the arguments raise, or "(no break)" when a palette
// could be built. That palette is deleted at once, so no window stays behind.
std::string break_of(const std::string &args) {
    try {
        delete from_args(args);
    } catch (const LispBreak &e) {
        return e.what();
    }
    return "(no break)";
}

class Palettes : public ToolsTest {};

// The size of a window's client area.
vx::Vec2<int> inner(Qwindow *w) { return w->m_corner - w->m_deco + vx::Vec2<int>{1, 1}; }

TEST_F(Palettes, ArgumentListDefaultsClampsAndTileChecks) {
    // A number can lie inside the table and still have no tile. The third row uses it: of 0, -3,
    // 6, 4 and 2 just the 2 survives.
    foretiles[4] = -1;  // number 4 names no tile
    // The arguments run name, width, height, x, y, zoom and then the tile numbers row by row. The
    // other fields are what the palette must hold after defaults and limits.
    struct Case {
        const char *args;
        int w, h, x, y, zoom;
        std::vector<uint16_t> tiles;
    } cases[] = {
        {"(\"p\")", 1, 1, 0, 0, 1, {0}},
        {"(\"p\" 2 2 30 40 2 1 2 3 5)", 2, 2, 30, 40, 2, {1, 2, 3, 5}},
        // Zero, negative, past the table and unnamed tile numbers become 0.
        {"(\"p\" 5 1 0 0 1 0 -3 6 4 2)", 5, 1, 0, 0, 1, {0, 0, 0, 0, 2}},
        // Fewer numbers than cells leave the rest 0.
        {"(\"p\" 3 1 0 0 1 2)", 3, 1, 0, 0, 1, {2, 0, 0}},
        // Sizes and zooms that would leave no cell, or a huge window.
        {"(\"p\" 0 -4 0 0 0)", 1, 1, 0, 0, 1, {0}},
        {"(\"p\" 100000 1 0 0 99)", kMaxPaletteSide, 1, 0, 0, 16, std::vector<uint16_t>(kMaxPaletteSide, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        pal_win *p = from_args(c.args);
        EXPECT_EQ(p->name, "p");
        EXPECT_EQ(p->w, c.w);
        EXPECT_EQ(p->h, c.h);
        EXPECT_EQ(p->position(), (vx::Vec2<int>{c.x, c.y}));
        EXPECT_EQ(p->zoom, c.zoom);
        EXPECT_EQ(p->tiles, c.tiles);
        ASSERT_NE(p->me, nullptr);
        // A cell is 16 / zoom pixels a side, by whole-number division. Two cells at zoom 2 are 8
        // pixels each and give 16, and at the largest zoom of 16 a cell is one pixel.
        EXPECT_EQ(inner(p->me), (vx::Vec2<int>{c.w * (16 / c.zoom), c.h * (16 / c.zoom)}));
        delete p;
    }
}

TEST_F(Palettes, ArgumentListErrorsBreakTheScript) {
    // Two cells but three tile numbers. Too few are filled up with 0, while one too many stops the
    // script.
    EXPECT_EQ(break_of("(\"p\" 2 1 0 0 1 1 2 3)"), "to many parameters to add_palette ");
    EXPECT_NE(break_of("(p 1 1)").find("name must be a string"), std::string::npos);
    // Checks just that an empty list breaks, without fixing the wording of the error.
    EXPECT_EQ(break_of("()").find("no break"), std::string::npos);
}

TEST_F(Palettes, ResizeKeepsTheArrayOrderAndRefusesEmptyOrHugeSides) {
    pal_win p("p", 2, 2, {0, 0}, 1, {1, 2, 3, 5});
    // Old cells are looked up as x + y * old width without regard to the old row's end. The new
    // cell (2, 0) therefore reads index 2, a 3, and the second row reads indices 2, 3 and 4,
    // giving 3, 5 and, past the end, 0.
    ASSERT_TRUE(p.resize(1, 0));
    EXPECT_EQ(p.w, 3);
    EXPECT_EQ(p.tiles, (std::vector<uint16_t>{1, 2, 3, 3, 5, 0}));
    // From three columns to one: the cells read are indices 0 and 3, which hold 1 and 3.
    ASSERT_TRUE(p.resize(-2, 0));
    EXPECT_EQ(p.tiles, (std::vector<uint16_t>{1, 3}));
    // The palette is 1 by 2 now, so these ask for a width of 0, a height of 0 and a width one past
    // the limit. A refusal must leave size, tiles and window as they were.
    EXPECT_FALSE(p.resize(-1, 0));
    EXPECT_FALSE(p.resize(0, -2));
    EXPECT_FALSE(p.resize(kMaxPaletteSide, 0));
    EXPECT_EQ(p.w, 1);
    EXPECT_EQ(p.h, 2);
    EXPECT_EQ(inner(p.me), (vx::Vec2<int>{16, 32}));
}

TEST_F(Palettes, SpaceStampsUnderTheWindowCornerAndSkipsCellsOutsideTheLevel) {
    // Tile (10, 3) lies at screen (160, 48) in the fixture's view.
    pal_win p("p", 2, 2, {160, 48}, 1, {1, 2, 3, 5});
    Event e = key_at(' ', inside(p.me));
    // The event has to name the palette's window, since the palette ignores keys meant for others.
    ASSERT_EQ(e.window, p.me);
    p.handle_event(e);
    EXPECT_EQ(lev->get_fg(10, 3), 1);
    EXPECT_EQ(lev->get_fg(11, 3), 2);
    EXPECT_EQ(lev->get_fg(10, 4), 3);
    EXPECT_EQ(lev->get_fg(11, 4), 5);
    EXPECT_EQ(lev->get_fg(12, 3), 0);

    // With raise_all the tiles go in raised; at the map's last column only
    // the cells inside are written.
    raise_all = true;
    // The map is 40 by 30, so (39, 29) is its last cell and takes the palette's first tile. The
    // other three cells fall outside.
    p.stamp(lev, 39, 29, raise_all);
    EXPECT_EQ(lev->get_fg(39, 29), 0x4000 | 1);
    lev->put_fg(0, 0, 2);
    // Here the palette's last cell, a 5, is the one that lands on the map, at (0, 0). The 2 put
    // there first makes the write visible.
    p.stamp(lev, -1, -1, false);
    EXPECT_EQ(lev->get_fg(0, 0), 5);
}

TEST_F(Palettes, ArrowKeysResizeUnlessLocked) {
    pal_win p("p", 2, 2, {100, 100}, 1, {1, 2, 3, 5});
    const struct {
        // The size expected after the key, counted from the step before and starting at 2 by 2.
        // The last step repeats Up at a height of 1, where the palette can shrink no further.
        int key, w, h;
    } steps[] = {{JK_RIGHT, 3, 2}, {JK_DOWN, 3, 3}, {JK_LEFT, 2, 3}, {JK_UP, 2, 2}, {JK_UP, 2, 1}, {JK_UP, 2, 1}};
    for (const auto &s : steps) {
        Event e = key_at(s.key, inside(p.me));
        p.handle_event(e);
        EXPECT_EQ(p.w, s.w) << s.key;
        EXPECT_EQ(p.h, s.h) << s.key;
    }
    palettes_locked = true;
    Event e = key_at(JK_RIGHT, inside(p.me));
    p.handle_event(e);
    EXPECT_EQ(p.w, 2);
    EXPECT_EQ(help(), "palettes locked");
    // Keys over another window are not the palette's.
    palettes_locked = false;
    // A point away from the palette at (100, 100). The lock is off again by now, so the unchanged
    // width is due to the window alone.
    Event elsewhere = key_at(JK_RIGHT, {5, 5});
    p.handle_event(elsewhere);
    EXPECT_EQ(p.w, 2);
}

TEST_F(Palettes, ZoomKeysStayWithinTheTileSize) {
    pal_win p("p", 1, 1, {100, 100}, 1, {1});
    auto press = [&](int key) {
        Event e = key_at(key, inside(p.me));
        p.handle_event(e);
    };
    press('+');
    EXPECT_EQ(p.zoom, 1);
    // A larger zoom number means smaller cells, so '-' counts up. Far more presses than needed
    // show that it stops: the keys end at 8, although an argument list may ask for 16.
    for (int i = 0; i < 20; i++) press('-');
    EXPECT_EQ(p.zoom, 8);  // half the tile height: cells of 2 pixels
    EXPECT_EQ(inner(p.me), (vx::Vec2<int>{2, 2}));
    press('+');
    EXPECT_EQ(p.zoom, 7);
}

TEST_F(Palettes, ClicksPickAndSetCells) {
    pal_win p("p", 2, 1, {100, 100}, 1, {1, 2});
    // 20 pixels across lies in the second 16-pixel cell, which holds tile 2.
    Event left = click_at(inside(p.me, 20, 3), MOUSE_LEFT);
    p.handle_event(left);
    EXPECT_EQ(cur_fg, 2);

    cur_fg = 5;
    Event right = click_at(inside(p.me, 3, 3), MOUSE_RIGHT);
    // The right button works the other way round from the left: the current tile goes into the
    // cell under the pointer, here the first.
    p.handle_event(right);
    EXPECT_EQ(p.tiles, (std::vector<uint16_t>{5, 2}));

    palettes_locked = true;
    cur_fg = 3;
    Event locked = click_at(inside(p.me, 3, 3), MOUSE_RIGHT);
    p.handle_event(locked);
    EXPECT_EQ(p.tiles, (std::vector<uint16_t>{5, 2}));
    EXPECT_EQ(help(), "palettes locked");
}

TEST_F(Palettes, DrawnCellsShowTheirTilesAndOutlineTheCurrentOne) {
    cur_fg = 2;
    pal_win p("p", 3, 1, {50, 50}, 2, {1, 2, 0});
    image *im = p.me->m_surf;
    // Pixels are read from the whole window's surface, so the border's size is added to reach the
    // client area.
    const vx::Vec2<int> o = p.me->m_deco;
    // Cells of 8 x 8: tile 1 (colour 5), tile 2 outlined, tile 0 black.
    EXPECT_EQ(im->Pixel(o + vx::Vec2<int>{3, 3}), 5);
    EXPECT_EQ(im->Pixel(o + vx::Vec2<int>{11, 3}), 6);
    // With 8-pixel cells the second one covers x 8 to 15 and y 0 to 7. Both of its far corners are
    // bright, while x 7 still belongs to the first cell and keeps its colour.
    EXPECT_EQ(im->Pixel(o + vx::Vec2<int>{8, 0}), shell_test::BRIGHT);
    EXPECT_EQ(im->Pixel(o + vx::Vec2<int>{15, 7}), shell_test::BRIGHT);
    EXPECT_EQ(im->Pixel(o + vx::Vec2<int>{7, 0}), 5);
    EXPECT_EQ(im->Pixel(o + vx::Vec2<int>{19, 3}), 0);

    // The outline follows cur_fg on the next event.
    cur_fg = 1;
    // A blank event is enough: the palette compares with cur_fg whatever it is sent, and the old
    // outline must go as the new one appears.
    Event none;
    p.handle_event(none);
    EXPECT_EQ(im->Pixel(o + vx::Vec2<int>{0, 0}), shell_test::BRIGHT);
    EXPECT_EQ(im->Pixel(o + vx::Vec2<int>{8, 0}), 6);
}

// A naive fill: breadth first from the start over equal numbers.
std::vector<uint16_t> reference_fill(const level &l, int tile, int x, int y, const pal_win *pattern) {
    // Works on a copy, so the level stays as it was for the real fill to run on afterwards.
    std::vector<uint16_t> map(l.map_fg, l.map_fg + l.fg_width * l.fg_height);
    const uint16_t old = map[x + y * l.fg_width] & 0x3fff;
    // A plain fill with the number already there has nothing to do. A pattern goes ahead, as its
    // cells may hold other numbers.
    if (!pattern && old == tile) return map;
    std::vector<bool> seen(map.size());
    std::vector<std::pair<int, int>> todo{{x, y}};
    // Cells are marked when they are put on the list, not when taken off, so none is listed twice.
    seen[x + y * l.fg_width] = true;
    std::vector<std::pair<int, int>> region;
    while (!todo.empty()) {
        auto [cx, cy] = todo.back();
        todo.pop_back();
        region.push_back({cx, cy});
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            int nx = cx + dx, ny = cy + dy;
            // Must come before the index is worked out: without it, x = -1 would land on the last
            // cell of the row above.
            if (nx < 0 || ny < 0 || nx >= l.fg_width || ny >= l.fg_height) continue;
            size_t i = nx + ny * l.fg_width;
            if (seen[i] || (map[i] & 0x3fff) != old) continue;
            seen[i] = true;
            todo.push_back({nx, ny});
        }
    }
    // Writing starts after the whole region is known. Done during the walk, a pattern cell equal
    // to the old number could not be told from one not yet reached.
    for (auto [cx, cy] : region) {
        uint16_t t = static_cast<uint16_t>(tile);
        if (pattern) {
            // The % of a negative number is negative in C++, so the width is added and the
            // remainder taken again. One column left of the start with a width of 3: -1, then 2,
            // the pattern's last column.
            int c = ((cx - x) % pattern->w + pattern->w) % pattern->w;
            int r = ((cy - y) % pattern->h + pattern->h) % pattern->h;
            t = pattern->tile(c, r);
        }
        // The whole cell is replaced, so a raised flag in the region is lost, as in the real fill.
        map[cx + cy * l.fg_width] = t;
    }
    return map;
}

TEST_F(Palettes, FillCases) {
    pal_win two("p", 2, 1, {0, 0}, 1, {1, 2});
    // A region three tiles wide on row 5, walled at both ends.
    auto reset = [&] {
        for (int y = 0; y < 30; y++)
            for (int x = 0; x < 40; x++) lev->put_fg(x, y, 3);
        for (int x = 10; x <= 12; x++) lev->put_fg(x, 5, 0);
    };
    reset();
    // The tile number given equals the one in the region, yet the fill goes ahead because a
    // pattern is given. Counted from x 10, the cells become 1, 2 and 1 again.
    EXPECT_TRUE(fg_fill(lev, 0, 10, 5, &two));
    EXPECT_EQ(lev->get_fg(10, 5), 1);
    EXPECT_EQ(lev->get_fg(11, 5), 2);
    EXPECT_EQ(lev->get_fg(12, 5), 1);
    EXPECT_EQ(lev->get_fg(13, 5), 3);

    // Started on the new tile, outside the map: nothing changes.
    reset();
    EXPECT_FALSE(fg_fill(lev, 3, 0, 0, nullptr));
    // Row 30 is one past the last, 29.
    EXPECT_FALSE(fg_fill(lev, 1, 5, 30, nullptr));
    EXPECT_FALSE(fg_fill(lev, 1, -1, 0, nullptr));
    EXPECT_EQ(lev->get_fg(0, 0), 3);

    // Flag bits do not split the region, and are cleared by the fill.
    reset();
    // Number 0 with a flag set, between two plain 0 cells. Starting at x 12, the fill has to pass
    // through it to reach x 10.
    lev->put_fg(11, 5, 0x4000);
    EXPECT_TRUE(fg_fill(lev, 2, 12, 5, nullptr));
    EXPECT_EQ(lev->get_fg(10, 5), 2);
    EXPECT_EQ(lev->get_fg(11, 5), 2);
}

TEST_F(Palettes, FillMatchesANaiveFillOnRandomMaps) {
    // A fixed seed gives the same 60 maps on each run, so a failing round can be repeated.
    std::mt19937 rng(7);
    pal_win pattern("p", 3, 2, {0, 0}, 1, {1, 2, 3, 5, 1, 2});
    for (int round = 0; round < 60; round++) {
        for (int y = 0; y < 30; y++)
            for (int x = 0; x < 40; x++) {
                // Three tile numbers keep regions large enough to branch, and about one cell in
                // seven also carries the flag that the fill must look past.
                uint16_t t = static_cast<uint16_t>(rng() % 3);
                if (rng() % 7 == 0) t |= 0x4000;
                lev->put_fg(x, y, t);
            }
        const int x = static_cast<int>(rng() % 40), y = static_cast<int>(rng() % 30);
        const pal_win *pat = round % 2 ? &pattern : nullptr;
        const int tile = static_cast<int>(rng() % 3);
        // Worked out first, because fg_fill changes the map it is given.
        std::vector<uint16_t> want = reference_fill(*lev, tile, x, y, pat);
        fg_fill(lev, tile, x, y, pat);
        // Compares the raw cells, flags included, so a write outside the region or a flag left
        // inside it fails too.
        ASSERT_EQ(std::vector<uint16_t>(lev->map_fg, lev->map_fg + 40 * 30), want) << "round " << round;
    }
}

TEST_F(Palettes, TKeyFillsWithThePaletteAsPattern) {
    // A full row of another tile closes off rows 0 to 5, so the fill from row 5 cannot get below
    // it.
    for (int x = 0; x < 40; x++) lev->put_fg(x, 6, 3);
    pal_win p("p", 2, 1, {0, 80}, 1, {1, 2});  // corner over tile (0, 5)
    Event e = key_at('t', inside(p.me));
    p.handle_event(e);
    EXPECT_EQ(lev->get_fg(0, 5), 1);
    EXPECT_EQ(lev->get_fg(1, 5), 2);
    EXPECT_EQ(lev->get_fg(0, 4), 1);  // the row above repeats from the start
    EXPECT_EQ(lev->get_fg(1, 4), 2);
    EXPECT_EQ(lev->get_fg(0, 6), 3);
}

TEST_F(Palettes, EditLspWithoutPalettesIsTheZoomLineAndAnEmptyLine) {
    EXPECT_EQ(edit_lsp_text(15, {}), "(set_zoom 15)\n\n");
    pal_win p("a", 2, 1, {7, 9}, 2, {1, 2});
    // The numbers follow the order the argument list is read in: size, position, zoom, tiles. Each
    // tile is followed by a space, the last one too.
    EXPECT_EQ(edit_lsp_text(3, {&p}), "(set_zoom 3)\n(add_palette \"a\" 2 1 7 9 2 1 2 )\n\n");
}

TEST_F(Palettes, EditLspReadsBackToTheSamePalettesWhateverTheNames) {
    // Each name tries to upset the script's string syntax, such as a quote, a trailing backslash,
    // or text that would close the call and start another. The empty name must come back as well.
    const std::vector<std::string> names = {
        "plain", "quote\" inside", "ends in backslash\\", "\\\"", "\") (quit) (\"", "two\"\"quotes", "semi;colon",
        "line\nbreak", "",
    };
    std::vector<pal_win *> written;
    int i = 0;
    for (const std::string &n : names) {
        // The remainders vary size, place and zoom from one palette to the next. The largest is 3
        // by 2, so six tile numbers are enough for each of them.
        written.push_back(new pal_win(n, 1 + i % 3, 1 + i % 2, {i * 10, i * 5}, 1 + i % 4,
                                      {static_cast<uint16_t>(1 + i % 5), 2, 3, 5, 1, 2}));
        i++;
    }
    // save_edit_lsp writes what this list holds, so the palettes go in before the call.
    dc->pal_wins = written;
    ASSERT_TRUE(save_edit_lsp(*dc));
    const std::string text = files_test::slurp(save / "edit.lsp");
    EXPECT_EQ(text, edit_lsp_text(game->zoom, written));

    std::vector<LObject *> forms = read_all(text);
    // One form for the zoom line and one for each palette. A name that broke out of its quotes
    // would add forms or swallow them and change the count.
    ASSERT_EQ(forms.size(), names.size() + 1);
    EXPECT_EQ(static_cast<LSymbol *>(lcar(forms[0]))->name->Text(), std::string("set_zoom"));
    for (size_t k = 0; k < names.size(); k++) {
        SCOPED_TRACE(names[k]);
        LObject *f = forms[k + 1];
        ASSERT_EQ(static_cast<LSymbol *>(lcar(f))->name->Text(), std::string("add_palette"));
        // Dropping the leading add_palette symbol leaves the list "(name w h ...)" that the
        // palette is built from.
        pal_win back(lcdr(f));
        EXPECT_EQ(back.name, written[k]->name);
        EXPECT_EQ(back.w, written[k]->w);
        EXPECT_EQ(back.h, written[k]->h);
        EXPECT_EQ(back.position(), written[k]->position());
        EXPECT_EQ(back.zoom, written[k]->zoom);
        EXPECT_EQ(back.tiles, written[k]->tiles);
    }
}

TEST_F(Palettes, EditLspThatCannotBeWrittenSaysSo) {
    // A non-empty directory under the temporary file's name makes the write fail, which must show
    // both in the result and in the help line.
    std::filesystem::create_directories(save / "edit.lsp.tmp" / "in the way");
    EXPECT_FALSE(save_edit_lsp(*dc));
    EXPECT_EQ(help(), "cannot write edit.lsp");
}

TEST_F(Palettes, FreeingBeforeAReadLeavesOneCopyOfEachPalette) {
    const char *args = "(\"a\" 1 1 0 0 1 2)";
    auto load = [&] {
        free_palettes(*dc);
        // Taken afresh on each load, since Compile moves the pointer and a second read would
        // otherwise start at the end of the text.
        const char *s = args;
        add_palette(*dc, LObject::Compile(s));
    };
    load();
    load();
    // Two loads, one palette: without the freeing step the second read would add a copy beside the
    // first.
    ASSERT_EQ(dc->pal_wins.size(), 1u);
    EXPECT_TRUE(is_pal_win(*dc, dc->pal_wins[0]->me));
    EXPECT_FALSE(is_pal_win(*dc, nullptr));
}

}  // namespace
