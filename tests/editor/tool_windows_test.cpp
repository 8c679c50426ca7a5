// The editor's tool windows: where they open and what they keep, the tile
// grids as drawn and clicked, the keys over them, the layer switches, the
// object and palette lists, and the object search.
#include "editor/tile_picker.h"
#include "editor/tools_fixture.h"
#include "gui/scroller.h"
#include "gui/tools.h"
#include "gui/widgets.h"
#include "media/image.h"
#include "world/chars.h"

using namespace ferox;
using namespace tools_test;

namespace {

// The tests open and close windows through the toggle functions and watch three places: the window
// pointer in dc, null while closed; the matching on flag; and prop, where a closing window leaves
// its position.
class ToolWindows : public ToolsTest {
protected:
    // Looked up afresh on each call, because closing the window and opening it again makes a new
    // picker. The foreground window must be open, and the cast relies on the id belonging to a
    // tile picker.
    tile_picker *fg_picker() { return static_cast<tile_picker *>(dc->forew->inm->get(ID_FG_PICKER)); }
    // A key pressed over a window, as the editor's input pass sees it.
    bool key_over(Qwindow *w, int code) {
        // The event passes through the window manager first, so the window it names comes from the
        // pointer position. The result tells whether the tile windows used the key.
        Event e = key_at(code, inside(w));
        EXPECT_EQ(e.window, w);
        return tile_window_key(*dc, e);
    }
    // The smallest type definition these tests need: a single stopped state with one picture.
    std::string body() { return "(states \"art/sim.spe\" (stopped \"body\"))"; }
};

TEST_F(ToolWindows, OpenAtTheStoredPlaceAndKeepItOnClosing) {
    // Defaults count from the right edge: -30 leaves 29 pixels beside it,
    // -1 none.
    toggle_fgw(*dc);
    ASSERT_NE(dc->forew, nullptr);
    EXPECT_EQ(forew_on, 1);
    EXPECT_EQ(dc->forew->m_pos, (vx::Vec2<int>{320 - 29 - dc->forew->m_size.x, 0}));
    toggle_show_menu(*dc);
    EXPECT_EQ(dc->layer_win->m_pos,
              (vx::Vec2<int>{320 - dc->layer_win->m_size.x, 200 - dc->layer_win->m_size.y}));

    // Closing stores the position as it is. Values from zero up count from the top left, so 40, 50
    // brings the window back to exactly that spot.
    wm->move_window(dc->forew, 40, 50);
    toggle_fgw(*dc);
    EXPECT_EQ(dc->forew, nullptr);
    EXPECT_EQ(forew_on, 0);
    EXPECT_EQ(prop->get("fore x", 0), 40);
    EXPECT_EQ(prop->get("fore y", 0), 50);
    toggle_fgw(*dc);
    EXPECT_EQ(dc->forew->m_pos, (vx::Vec2<int>{40, 50}));

    // Its close box closes it the same way.
    wm->move_window(dc->forew, 60, 70);
    EXPECT_TRUE(close_tool_window(*dc, dc->forew));
    EXPECT_EQ(dc->forew, nullptr);
    EXPECT_EQ(prop->get("fore x", 0), 60);
    EXPECT_FALSE(close_tool_window(*dc, nullptr));
}

TEST_F(ToolWindows, ForegroundGridDrawsScaledTilesAndPicksByClick) {
    // Set before the window opens, as the grid starts at the current tile.
    cur_fg = 1;
    toggle_fgw(*dc);
    tile_picker *tp = fg_picker();
    ASSERT_NE(tp, nullptr);
    EXPECT_EQ(tp->total(), 6);
    EXPECT_EQ(tp->sx, 1);  // the first item shown is the current one
    image *im = dc->forew->m_surf;
    // The picker's position is relative to the window's surface. Reading pixels needs only this
    // offset, while a click on the screen also needs the window's own position.
    const vx::Vec2<int> o = tp->m_pos;
    // Items 1 (colour 5, outlined), 2 (colour 6) from the top, 16 pixels
    // each.
    EXPECT_EQ(im->Pixel(o + vx::Vec2<int>{0, 0}), shell_test::BRIGHT);
    EXPECT_EQ(im->Pixel(o + vx::Vec2<int>{5, 5}), 5);
    // Tile 1 covers rows 0 to 15 and tile 2 rows 16 to 31, so row 21 lies 5 pixels into tile 2,
    // clear of any outline.
    EXPECT_EQ(im->Pixel(o + vx::Vec2<int>{5, 21}), 6);

    Event e = click_at(dc->forew->m_pos + o + vx::Vec2<int>{5, 21}, MOUSE_LEFT);
    EXPECT_EQ(e.window, dc->forew);
    EXPECT_EQ(cur_fg, 2);
    // The click moves the outline: tile 2 gains it, and the corner of tile 1 shows its own colour
    // 5 again.
    EXPECT_EQ(im->Pixel(o + vx::Vec2<int>{0, 16}), shell_test::BRIGHT);
    EXPECT_EQ(im->Pixel(o + vx::Vec2<int>{0, 0}), 5);

    // The grid scrolls to a tile picked elsewhere.
    cur_fg = 4;
    recenter_fg_window();
    EXPECT_EQ(tp->sx, 4);
}

TEST_F(ToolWindows, KeysOverTheTileWindowsZoomCycleAndClose) {
    toggle_fgw(*dc);
    // The column count runs from 1 to 6 and then wraps. Seven presses leave it at 2, which the
    // checks further down rely on.
    for (int expect : {2, 3, 4, 5, 6, 1, 2}) {
        EXPECT_TRUE(key_over(dc->forew, 'F'));
        EXPECT_EQ(dc->fg_columns, expect);
    }
    EXPECT_TRUE(key_over(dc->forew, '-'));
    EXPECT_TRUE(key_over(dc->forew, '-'));
    EXPECT_EQ(dc->fg_zoom, 3);
    // The 16 pixel tile is divided by the zoom with the remainder dropped: 16 / 3 gives 5.
    EXPECT_EQ(fg_picker()->picw(), 5);
    EXPECT_EQ(fg_picker()->columns, 2);

    // Closing and opening again keeps zoom and columns.
    toggle_fgw(*dc);
    // The first toggle closes and the second opens. Zoom and columns survive in dc, from which the
    // new picker takes them.
    toggle_fgw(*dc);
    EXPECT_EQ(fg_picker()->zoom, 3);
    EXPECT_EQ(fg_picker()->columns, 2);

    // Both loops press more often than needed, to show that zoom stops at 1 and at 8 instead of
    // wrapping as the columns do.
    for (int i = 0; i < 10; i++) key_over(dc->forew, '+');
    EXPECT_EQ(dc->fg_zoom, 1);
    for (int i = 0; i < 20; i++) key_over(dc->forew, '-');
    EXPECT_EQ(dc->fg_zoom, 8);

    EXPECT_TRUE(key_over(dc->forew, 'i'));
    EXPECT_TRUE(fg_reversed);
    // The preference is written at the key press, without waiting for the window to close.
    EXPECT_EQ(prop->get("fg_reversed", 0), 1);
    EXPECT_TRUE(fg_picker()->look);

    // Other keys fall through to the editor's key table.
    EXPECT_FALSE(key_over(dc->forew, 'x'));
    EXPECT_TRUE(key_over(dc->forew, 'f'));
    EXPECT_EQ(dc->forew, nullptr);

    toggle_bgw(*dc);
    // The background window has its own letters: B for columns and b to close. F and i belong to
    // the foreground window and are left unused here.
    EXPECT_TRUE(key_over(dc->backw, 'B'));
    EXPECT_EQ(dc->bg_columns, 2);
    EXPECT_FALSE(key_over(dc->backw, 'F'));
    EXPECT_FALSE(key_over(dc->backw, 'i'));
    EXPECT_TRUE(key_over(dc->backw, 'b'));
    EXPECT_EQ(dc->backw, nullptr);
}

TEST_F(ToolWindows, LayerSwitchesShowTheFlagWord) {
    // Two layers on and four off, so the switches are checked in both states.
    dev = 0x2 | 0x40;
    toggle_show_menu(*dc);
    ASSERT_NE(dc->layer_win, nullptr);
    EXPECT_EQ(show_menu_on, 1);
    const struct {
        int id, bit;
    } rows[] = {{ID_LAYER_FORE, 0x2},  {ID_LAYER_BOUND, 0x80}, {ID_LAYER_BACK, 0x4},
                {ID_LAYER_CHAR, 0x8},  {ID_LAYER_LIGHT, 0x40}, {ID_LAYER_LINKS, 0x400}};
    int y = 0;
    for (const auto &r : rows) {
        auto *b = static_cast<button *>(dc->layer_win->inm->get(r.id));
        ASSERT_NE(b, nullptr) << r.id;
        // A button that is up stands for a layer that is off: with 0x2 set, the fore button has up
        // equal to 0.
        EXPECT_EQ(b->up, (dev & r.bit) ? 0 : 1) << r.id;
        // Taking off the window's border gives the row inside the client area: 0, 20, 40 and so on
        // to 100, in the order of the table.
        EXPECT_EQ(b->m_pos.y - dc->layer_win->m_deco.y, y);
        EXPECT_EQ(layer_bit(r.id), r.bit);
        y += 20;
    }
    EXPECT_EQ(std::string(dc->layer_win->name()), "SHOW");
}

TEST_F(ToolWindows, ObjectWindowListsListableTypesByName) {
    define_type("ZED", body().c_str());
    define_type("HIDDEN", ("(flags (unlistable T)) " + body()).c_str());
    const int alpha = define_type("ALPHA", body().c_str());
    toggle_omenu(*dc);
    ASSERT_NE(dc->omenu, nullptr);
    // Definition order, with the unlistable type left out. The list on screen is sorted by name
    // instead, so ALPHA is its first row but the second entry here.
    EXPECT_EQ(listable_objs, (std::vector<std::string>{"ZED", "ALPHA"}));
    auto *list = static_cast<pick_list *>(dc->omenu->inm->get(ID_OBJECT_PICK));
    ASSERT_EQ(list->items().size(), 2u);
    EXPECT_STREQ(list->items()[0].name, "ALPHA");
    list->cur_sel = 0;
    // The chosen row has to lead back to the type number through the name, as row numbers and
    // definition order differ.
    EXPECT_EQ(picked_object_type(*dc), alpha);
    toggle_omenu(*dc);
    EXPECT_TRUE(listable_objs.empty());
    // With the window closed there is no selection, and 0 is the answer.
    EXPECT_EQ(picked_object_type(*dc), 0);
}

TEST_F(ToolWindows, PaletteMenuNeedsPalettes) {
    // Without palettes the toggle opens nothing and puts up a message.
    toggle_pmenu(*dc);
    EXPECT_EQ(dc->pmenu_win, nullptr);
    EXPECT_EQ(help(), "no palettes");

    dc->pal_wins.push_back(new pal_win("walls", 1, 1, {0, 0}, 1, {1}));
    dc->pal_wins.push_back(new pal_win("floors", 1, 1, {0, 0}, 1, {2}));
    toggle_pmenu(*dc);
    ASSERT_NE(dc->pmenu_win, nullptr);
    EXPECT_EQ(pmenu_on, 1);
    auto *list = static_cast<pick_list *>(dc->pmenu_win->inm->get(ID_PALETTE_PICK));
    EXPECT_STREQ(list->items()[0].name, "floors");
    list->cur_sel = 0;
    // Row 0 is "floors" after sorting, yet it was added second, so the pick must give the second
    // palette window.
    EXPECT_EQ(picked_palette(*dc), dc->pal_wins[1]);
}

TEST_F(ToolWindows, ToolbarShowsTheCurrentMode) {
    edit_mode = ID_AREA_SELECT;
    toggle_toolbar(*dc);
    ASSERT_NE(dc->toolbar, nullptr);
    EXPECT_EQ(tbw_on, 1);
    auto *tp = static_cast<tool_picker *>(dc->toolbar->inm->first);
    EXPECT_EQ(tp->ids, (std::vector<int>{ID_PIXEL_MODE, ID_PICK_MODE, ID_AREA_SELECT}));
    // The selection is the index in ids, not the id itself: area select is the third tool, index
    // 2. The item width of 10 is that of the fixture's icons.
    EXPECT_EQ(tp->cur_sel, 2);
    EXPECT_EQ(tp->item_width(), 10);
    toggle_toolbar(*dc);
    EXPECT_EQ(tbw_on, 0);
}

TEST_F(ToolWindows, SearchStepsThroughTheObjectsOfATypeAndWraps) {
    const int a = define_type("ALPHA", body().c_str());
    const int b = define_type("BETA", body().c_str());
    // Alternating types give three ALPHA among five objects, so the count has to skip the BETA
    // ones between them.
    for (int t : {a, b, a, b, a}) add(t, 50, 50);
    prop->set("search name", "ALPHA");
    toggle_search_window(*dc);
    ASSERT_NE(dc->search_win, nullptr);
    // The fourth step goes back to the first match, which is also the first object of the level.
    for (const char *want : {"ALPHA : 1 of 3", "ALPHA : 2 of 3", "ALPHA : 3 of 3", "ALPHA : 1 of 3"}) {
        search_forward(*dc);
        EXPECT_EQ(help(), want);
    }
    EXPECT_EQ(search_object, lev->first);

    // The found object leaving the level closes the window and is forgotten.
    forget_search_object(*dc, lev->first);
    EXPECT_EQ(dc->search_win, nullptr);
    EXPECT_EQ(search_object, nullptr);
    // Only the pointer to the object is dropped; the name stays for the next search.
    EXPECT_STREQ(prop->get("search name", ""), "ALPHA");

    prop->set("search name", "GAMMA");
    // Leaving the level closed the window above, so this toggle opens it. An unknown type and a
    // known type with no objects give different messages, which is why GAMMA is defined only after
    // the first try.
    toggle_search_window(*dc);
    search_forward(*dc);
    EXPECT_EQ(help(), "Object type 'GAMMA' does not exist!\n");
    toggle_search_window(*dc);

    define_type("GAMMA", body().c_str());
    toggle_search_window(*dc);
    search_forward(*dc);
    EXPECT_EQ(help(), "No object matching name exists in level\n");
}

}  // namespace
