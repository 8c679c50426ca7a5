// The editor core: its states and keys, moving and dropping objects,
// lights moved with their keys, snapping, linking with Left Control, the
// overlay as drawn, panning, painting, screenshots, and the preferences of
// a cycle.

#include <filesystem>

#include "editor/tool_windows.h"
#include "editor_fixture.h"
#include "shell/profiler.h"
#include "gui/window.h"
#include "media/pcx.h"
#include "world/crc.h"

namespace editor_test {
namespace {

namespace fs = std::filesystem;

using Core = EditorTest;

// The steps run in order on one object, and a step starts from the state the one before it left,
// so reordering the table changes what is tested.
TEST_F(Core, StatesFollowTheButtonsAndKeys) {
    game_object *o = add(body, 100, 100);  // picture 95..104 x 81..100
    struct Step {
        const char *what;
        std::function<void()> act;
        int state;
        bool edited;
    };
    const std::vector<Step> steps = {
        {"hover selects", [this] { hover(100, 90); }, DEV_SELECT, false},
        {"space carries it", [this] { type_key(' '); }, DEV_MOVING, true},
        {"it follows the pointer", [this] { move(150, 120); }, DEV_MOVING, true},
        {"a left press drops it", [this] { button(150, 120, MOUSE_LEFT); }, DEV_MOUSE_RELEASE, false},
        {"moving with the button held waits", [this] { move(160, 120, MOUSE_LEFT); }, DEV_MOUSE_RELEASE, false},
        {"the release ends it", [this] { button(160, 120, 0); }, DEV_SELECT, false},
    };
    for (const Step &s : steps) {
        s.act();
        // The press that drops the object clears edit_object at once, but the state goes back to
        // DEV_SELECT only at the release. Checking both after a step tells "dropped, button still
        // down" apart from "idle".
        EXPECT_EQ(ed->state, s.state) << s.what;
        EXPECT_EQ(ed->edit_object != nullptr, s.edited) << s.what;
    }
    // The object stays at 150, where the button went down. The later motion to 160 with the button
    // held must not carry it along.
    EXPECT_EQ(o->x, 150);
    EXPECT_EQ(o->y, 120);
}

// The click at (220, 45) lies within the window opened at (200, 20) with a size of 60 x 40. Its
// press and release belong to that window, so the carried object stays in hand.
TEST_F(Core, ALeftClickOverAToolWindowDoesNotDropTheObject) {
    game_object *o = add(body, 100, 100);
    Qwindow *w = wm->CreateWindow({200, 20}, {60, 40}, nullptr, "tool");
    hover(100, 90);
    type_key(' ');
    ASSERT_EQ(ed->state, DEV_MOVING);
    button(220, 45, MOUSE_LEFT);
    button(220, 45, 0);
    EXPECT_EQ(ed->state, DEV_MOVING);
    EXPECT_EQ(ed->edit_object, o);
    wm->close_window(w);
}

// The drop is tried from two heights: 30 above y 319 starts at 289, within reach of the floor, and
// 200 above starts at 119, too far for one drop.
TEST_F(Core, DroppingFallsOntoTheFloorOrAtMostAHundredPixels) {
    for (int x = 0; x < 40; x++) lev->put_fg(x, 20, 1);  // floor at y 320
    int on_floor = 0;
    for (int above : {30, 200}) {
        game_object *o = add(body, 100, 319 - above);
        // The carrying state is set by hand, so the 'd' key is tested without the pointer having
        // to find the object first.
        ed->edit_object = o;
        ed->state = DEV_MOVING;
        type_key('d');
        EXPECT_EQ(ed->state, DEV_SELECT);
        EXPECT_EQ(ed->edit_object, nullptr);
        if (above == 30) {
            // The exact resting height is left open within three pixels of the floor, 317 to 319.
            // What the second drop must keep is the height the first one reached.
            on_floor = o->y;
            EXPECT_GE(o->y, 317);
            EXPECT_LT(o->y, 320);
            // Dropped again, it stays where it stands.
            ed->edit_object = o;
            ed->state = DEV_MOVING;
            type_key('d');
            EXPECT_EQ(o->y, on_floor);
        } else {
            // 119 + 100 gives 219, still 101 pixels short of the floor's top, so the limit ended
            // this fall and not the floor.
            EXPECT_EQ(o->y, 319 - above + 100);
        }
        // The object is removed before the next pass, which drops another one at the same x.
        lev->delete_object(o);
    }
}

// The point 37 lies in the tile from 32 to 47. Control gives the tile's left edge, 32, for x and
// the pixel just above its top, 31, for y. Alt gives values eight pixels further on, 40 and 39.
// Without a modifier the point is kept.
TEST_F(Core, SnappingToTheTileGrid) {
    struct Case {
        int key;
        int x, y;
    } cases[] = {{0, 37, 37}, {JK_CTRL_L, 32, 31}, {JK_CTRL_R, 32, 31}, {JK_ALT_L, 40, 39}, {JK_ALT_R, 40, 39}};
    for (const Case &c : cases) {
        // A key set by an earlier case would still count as held, so the whole table is cleared
        // before a case sets its own key.
        for (uint8_t &k : wm->key_state) k = 0;
        if (c.key) wm->key_state[c.key] = 1;
        EXPECT_EQ(ed->snap_x(37), c.x) << c.key;
        EXPECT_EQ(ed->snap_y(37), c.y) << c.key;
    }
    // Snapping follows the grid below zero too.
    wm->key_state[JK_CTRL_L] = 1;
    // -5 lies in the tile from -16 to -1, so the edge is -16; a division that rounds toward zero
    // would give 0. The right Alt key is still set from the last case, so this also shows that
    // Control wins over Alt.
    EXPECT_EQ(ed->snap_x(-5), -16);
    // A carried object lands on the grid while Control is held.
    game_object *o = add(body, 100, 100);
    // move() goes through the normal input pass, so this checks that carrying applies the
    // snapping, not just that snap_x and snap_y compute it: the pointer at 37 puts the object at
    // (32, 31).
    ed->edit_object = o;
    ed->state = DEV_MOVING;
    move(37, 37);
    EXPECT_EQ(o->x, 32);
    EXPECT_EQ(o->y, 31);
}

// The cases share two lights and build on one another. Four minus keys take the round light's r2
// from 13 to 12, where it stops, and the next case's two plus keys start from there and reach 14.
TEST_F(Core, MovingALightAndItsKeys) {
    light_source *round = add_light(0, 100, 100, 10, 13);
    light_source *rect = add_light(9, 200, 100, 62, 80);
    struct Case {
        light_source *l;
        std::vector<int> keys;
        int r1, r2, xshift, yshift;
    };
    // The rectangle's shifts are read back after it is made, and the cases expect changes relative
    // to them. Its r2 is likewise copied into the table before a key is typed, so those cases also
    // require that r2 does not change.
    const int rx = rect->xshift, ry = rect->yshift;
    const std::vector<Case> cases = {
        // R2 stops one above R1 + 1.
        {round, {'-', '-', '-', '-'}, 10, 12, 0, 0},
        {round, {'+', '+'}, 10, 14, 0, 0},
        {round, {JK_DOWN, JK_DOWN, JK_UP, JK_LEFT, JK_RIGHT, JK_RIGHT}, 10, 14, 0, 1},
        // The rectangle's inner value stops at 64.
        {rect, {'+', '+', '+', '+'}, 64, rect->r2, rx, ry},
        {rect, {JK_RIGHT, JK_UP, JK_UP}, 64, rect->r2, rx + 1, ry + 2},
    };
    for (const Case &c : cases) {
        ed->edit_light = c.l;
        ed->state = DEV_MOVE_LIGHT;
        // need_arrows() has to be true while a light is carried, as the arrow keys then change its
        // shifts. It turns false once the light is put down.
        EXPECT_TRUE(ed->need_arrows());
        for (int k : c.keys) type_key(k);
        EXPECT_EQ(c.l->r1, c.r1);
        EXPECT_EQ(c.l->r2, c.r2);
        EXPECT_EQ(c.l->xshift, c.xshift);
        EXPECT_EQ(c.l->yshift, c.yshift);
    }
    // The light follows the pointer; a left click on the field puts it down.
    ed->edit_light = round;
    move(60, 70);
    EXPECT_EQ(round->x, 60);
    EXPECT_EQ(round->y, 70);
    button(60, 70, MOUSE_LEFT);
    EXPECT_EQ(ed->state, DEV_MOUSE_RELEASE);
    EXPECT_FALSE(ed->need_arrows());
}

// Pressing Left Control remembers the object under the pointer in link_object, and releasing it
// links that object to the one then under the pointer. The link runs one way, from the first to
// the second.
TEST_F(Core, LeftControlLinksTheObjectUnderThePointerToTheFirst) {
    game_object *a = add(body, 100, 100), *b = add(body, 200, 100);
    // Nothing selected: nothing happens.
    hover(20, 20);
    key_down(JK_CTRL_L);
    key_up(JK_CTRL_L);
    EXPECT_EQ(a->object_link_count, 0);
    // The second round repeats the same link on purpose. The count must still be 1 afterwards, so
    // a duplicate is dropped and not added.
    for (int round = 0; round < 2; round++) {
        hover(100, 90);
        key_down(JK_CTRL_L);
        EXPECT_EQ(ed->link_object, a);
        hover(200, 90);
        key_up(JK_CTRL_L);
        EXPECT_EQ(ed->link_object, nullptr);
    }
    // Linked once, however often.
    ASSERT_EQ(a->object_link_count, 1);
    EXPECT_EQ(a->get_object(0), b);
    // Releasing over the same object links nothing.
    hover(200, 90);
    key_down(JK_CTRL_L);
    key_up(JK_CTRL_L);
    EXPECT_EQ(b->object_link_count, 0);
}

// With b and c linked in that order, 'K' leaves b, so it takes off the last link. With c added
// again, 'k' leaves c, so it takes off the first.
TEST_F(Core, UnlinkKeysAndFacing) {
    game_object *a = add(body, 100, 100), *b = add(body, 200, 100), *c = add(body, 250, 100);
    hover(100, 90);
    type_key('k');  // no links: nothing, and no script error
    type_key('K');
    a->add_object(b);
    a->add_object(c);
    type_key('K');
    ASSERT_EQ(a->object_link_count, 1);
    EXPECT_EQ(a->get_object(0), b);
    a->add_object(c);
    type_key('k');
    ASSERT_EQ(a->object_link_count, 1);
    EXPECT_EQ(a->get_object(0), c);
    const int facing = a->direction;
    type_key('x');
    // A direction of 0 counts as facing left. From 0 the first 'x' gives 1 and the second gives
    // -1, so two presses need not bring back the starting value.
    EXPECT_EQ(a->direction, facing <= 0 ? 1 : -1);
    type_key('x');
    EXPECT_EQ(a->direction, facing <= 0 ? -1 : 1);
}

TEST_F(Core, DigitKeysSetTheAiTypeAndNineDoesOnlyThat) {
    game_object *a = add(body, 100, 100);
    hover(100, 90);
    const int before = dev;
    type_key('9');
    EXPECT_EQ(a->aitype, 9);
    // Only bit 0x20 is compared, because that is the bit the game's own handling of '9' would
    // flip.
    EXPECT_EQ(dev & 0x20, before & 0x20) << "the game's own switch on 9 stays out of the editor";
    // type_key puts '!' straight into the event. That a real keyboard delivers the shifted
    // character depends on menu_state, which is why that callback is checked separately below.
    type_key('!');
    EXPECT_EQ(a->aitype, 11);
    // Character keys carry Shift in edit mode (the input layer asks).
    ASSERT_TRUE(input_services.menu_state);
    EXPECT_TRUE(input_services.menu_state());
    dev_cont->toggle_edit_mode();
    EXPECT_FALSE(input_services.menu_state());
}

TEST_F(Core, LeavingEditModeEndsMapModeAndDeletingForgets) {
    // Bit 1 of dev is edit mode and 0x200 is map mode. Map mode must not outlast the editor, so
    // one toggle has to clear both.
    dev |= 0x200;
    ed->toggle_edit_mode();
    EXPECT_FALSE(dev & 1);
    EXPECT_FALSE(dev & 0x200);
    ed->toggle_edit_mode();
    EXPECT_TRUE(dev & 1);

    game_object *a = add(body, 100, 100);
    // Four pointers are aimed at one object, so a single deletion shows whether they are all
    // cleared. One that was missed would point at freed memory.
    ed->edit_object = ed->selected_object = ed->link_object = a;
    copy_object = a;
    ed->state = DEV_MOVING;
    lev->delete_object(a);
    EXPECT_EQ(ed->edit_object, nullptr);
    EXPECT_EQ(ed->selected_object, nullptr);
    EXPECT_EQ(ed->link_object, nullptr);
    EXPECT_EQ(copy_object, nullptr);
    EXPECT_EQ(ed->state, DEV_SELECT);

    light_source *l = add_light(0, 50, 50, 5, 20);
    ed->selected_light = l;
    dev_tools.open_light_edit(*ed, l);  // its window open, as a click opens it
    // This must hold before the light is deleted, or the later check that ledit is null would pass
    // without a window ever having been closed.
    ASSERT_NE(ed->ledit, nullptr);
    ed->state = DEV_MOVE_LIGHT;
    delete_light(l);
    EXPECT_EQ(ed->edit_light, nullptr);
    EXPECT_EQ(ed->selected_light, nullptr);
    EXPECT_EQ(ed->ledit, nullptr);

    // An area of a level that went is not used.
    lev->area_list = new area_controller(10, 10, 50, 50, nullptr);
    // live_area() returns current_area only while that area belongs to the level's list.
    // current_area itself may go stale, so code that wants the area has to ask live_area().
    ed->current_area = lev->area_list;
    EXPECT_EQ(ed->live_area(), lev->area_list);
    area_controller *gone = lev->area_list;
    // The area is taken off the list but not yet freed, and current_area still points to it. Once
    // unhooked it is no longer reached through the level, so the test deletes it itself.
    lev->area_list = nullptr;
    EXPECT_EQ(ed->live_area(), nullptr);
    delete gone;
}

TEST_F(Core, LosingTheEditedOrSelectedObjectReturnsToIdle) {
    // Whatever the editor was doing with it, an object that leaves the
    // level puts the editor back to selecting.
    struct Case {
        const char *what;
        bool edited;
        int state;
    } cases[] = {
        {"edited, waiting for the buttons", true, DEV_MOUSE_RELEASE},
        {"edited, while a light is carried", true, DEV_MOVE_LIGHT},
        {"selected, waiting for the buttons", false, DEV_MOUSE_RELEASE},
        {"selected, while an area is dragged", false, DEV_DRAG_AREA_TOP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        game_object *o = add(body, 100, 100);
        (c.edited ? ed->edit_object : ed->selected_object) = o;
        ed->state = c.state;
        lev->delete_object(o);
        EXPECT_EQ(ed->edit_object, nullptr);
        EXPECT_EQ(ed->selected_object, nullptr);
        EXPECT_EQ(ed->state, DEV_SELECT);
    }
}

TEST_F(Core, TheCycleEndFreesTheObjectListAndForgetsFileNumbers) {
    // A name is registered first so that there is something to forget. If the table survived the
    // cleanup, the other name below would get number 1 instead of 0.
    crc_manager.get_filenumber("levels/kept.spe");
    listable_objs = {"BODY"};
    dev_cleanup();
    EXPECT_TRUE(listable_objs.empty());
    EXPECT_EQ(crc_manager.total(), 0);
    // The next cycle numbers its files from 0 again.
    EXPECT_EQ(crc_manager.get_filenumber("levels/other.spe"), 0);
}

// The view moves against the pointer, as if the level were dragged. Measured from the press at
// (150, 100), the pointer at (145, 80) gives 100 + 5 = 105 and 50 + 20 = 70.
TEST_F(Core, MiddleButtonPansByThePointersMovement) {
    cam->pan_x = cam->last_pan_x = 100;
    cam->pan_y = cam->last_pan_y = 50;
    button(150, 100, MOUSE_MIDDLE);
    EXPECT_TRUE(ed->panning);
    move(140, 90, MOUSE_MIDDLE);
    EXPECT_EQ(cam->pan_x, 110);
    EXPECT_EQ(cam->pan_y, 60);
    move(145, 80, MOUSE_MIDDLE);
    EXPECT_EQ(cam->pan_x, 105);
    EXPECT_EQ(cam->pan_y, 70);
    game_object *a = add(body, 200, 200);
    // Letting go ends the panning but keeps the view where it was dragged. It must not act as a
    // click either: no link is made and the editor is still selecting.
    button(145, 80, 0);
    EXPECT_FALSE(ed->panning);
    EXPECT_EQ(cam->pan_x, 105);
    EXPECT_EQ(a->object_link_count, 0);
    EXPECT_EQ(ed->state, DEV_SELECT);
}

// The left button paints foreground tiles of 16 pixels and the right one background tiles of 32.
// So x 40 falls in foreground column 2 and x 60 in column 3, while x 70 falls in background column
// 2.
TEST_F(Core, PaintingStaysInsideTheLevel) {
    cur_fg = 2;
    cur_bg = 5;
    button(40, 40, MOUSE_LEFT);  // foreground cell (2, 2)
    move(60, 40, MOUSE_LEFT);    // (3, 2)
    button(60, 40, 0);
    EXPECT_EQ(lev->get_fg(2, 2), 2);
    EXPECT_EQ(lev->get_fg(3, 2), 2);
    button(70, 70, MOUSE_RIGHT);  // background cell (2, 2)
    button(70, 70, 0);
    EXPECT_EQ(lev->get_bg(2, 2), 5);
    raise_all = true;
    click(100, 40);
    // With raise_all on, the tile is stored with bit 0x4000 added to its number; column 6 is 100 /
    // 16.
    EXPECT_EQ(lev->get_fg(6, 2), 2 | 0x4000);
    // Past the level's right edge nothing is written.
    cam->pan_x = cam->last_pan_x = 40 * 16 - 100;
    click(150, 40);
    EXPECT_EQ(lev->get_fg(39, 2), 0);
    // Layers that are off are not painted.
    cam->pan_x = cam->last_pan_x = 0;
    dev &= ~2;
    click(200, 40);
    EXPECT_EQ(lev->get_fg(12, 2), 0);
}

TEST_F(Core, OverlayShowsSelectionLinksAndLights) {
    game_object *a = add(body, 100, 100), *b = add(body, 200, 150);
    a->add_object(b);
    light_source *l = add_light(0, 60, 160, 5, 20);
    a->add_light(l);
    hover(100, 90);
    ASSERT_EQ(ed->selected_object, a);
    // The screen is filled with FIELD before a drawing, so a pixel with another colour was put
    // there by the overlay.
    main_screen->clear(FIELD);
    dev &= ~0x400;
    ed->dev_draw(cam);
    int32_t x1, y1, x2, y2;
    a->picture_space(x1, y1, x2, y2);
    EXPECT_EQ(pixel(x1, y1), BRIGHT) << "the selection's corner";
    EXPECT_EQ(pixel(x2, y2), BRIGHT);
    // The points on links are midpoints: (100, 100) to (200, 150) passes (150, 125), and the light
    // at (60, 160) gives (80, 130).
    EXPECT_EQ(pixel(150, 125), morph_sel_frame_color) << "the selection's link, half way";
    EXPECT_EQ(pixel(60, 160), FIELD) << "no markers without the links switch";

    dev |= 0x400;
    // The selection is dropped first, because the selected object's links have a colour of their
    // own. The same point now has to be BRIGHT.
    hover(20, 20);
    ASSERT_EQ(ed->selected_object, nullptr);
    main_screen->clear(FIELD);
    ed->dev_draw(cam);
    EXPECT_EQ(pixel(150, 125), BRIGHT) << "every link with the switch";
    EXPECT_EQ(pixel(80, 130), morph_sel_frame_color) << "the light link, half way";
    // The marker is 8 x 8 and centred on the light, so it covers 56 to 63 across and 156 to 163
    // down. That is also why hovering at (62, 158) finds the light, and why its box has a corner
    // at (56, 156).
    EXPECT_EQ(pixel(57, 163), MARKER) << "the light's marker";
    EXPECT_EQ(pixel(l->x1, l->y1), MEDIUM) << "the light's box";

    // Selecting the light by its marker; a link being drawn.
    hover(62, 158);
    EXPECT_EQ(ed->selected_light, l);
    ed->link_object = b;
    main_screen->clear(FIELD);
    ed->dev_draw(cam);
    EXPECT_EQ(pixel(56, 156), BRIGHT) << "the selected light's box";
    // A link in progress runs from link_object to the pointer, here from (200, 150) to (62, 158).
    EXPECT_EQ(pixel((200 + 62) / 2, (150 + 158) / 2), ed->link_color);
    ed->link_object = nullptr;
    // Nothing outside edit mode.
    dev &= ~1;
    main_screen->clear(FIELD);
    ed->dev_draw(cam);
    EXPECT_EQ(pixel(60, 160), FIELD);
}

TEST_F(Core, LinksThatCrossTheViewAreDrawnWithBothEndsOutside) {
    // The view is the screen, 320 x 200, at world (0, 0).  Each link has
    // both ends off the field; the point is on the part that crosses it.
    struct Case {
        vx::Vec2<int> from, to, seen;
    } cases[] = {
        {{-100, 100}, {420, 100}, {160, 100}},  // straight across
        {{150, -60}, {150, 260}, {150, 40}},    // top to bottom
        {{-20, 30}, {30, -20}, {5, 5}},         // across the top-left corner
        {{270, 240}, {350, 160}, {315, 195}},   // across the bottom-right corner
    };
    // This switch draws the links of objects that are not selected; the cases below select
    // nothing.
    dev |= 0x400;
    for (const Case &c : cases) {
        game_object *a = add(body, c.from.x, c.from.y), *b = add(body, c.to.x, c.to.y);
        a->add_object(b);
        main_screen->clear(FIELD);
        ed->dev_draw(cam);
        EXPECT_EQ(pixel(c.seen.x, c.seen.y), BRIGHT) << c.from.x << "," << c.from.y;
        // The link is removed after its case, so a line from an earlier case cannot colour the
        // next one's point.
        a->remove_object(b);
    }
    // A light link across the view, and the selection's links.
    game_object *a = add(body, -50, 20), *b = add(body, 370, 180);
    light_source *l = add_light(0, 370, 20, 5, 20);
    a->add_light(l);
    main_screen->clear(FIELD);
    ed->dev_draw(cam);
    EXPECT_EQ(pixel(160, 20), morph_sel_frame_color) << "the light link";
    a->add_object(b);
    // The switch goes off so that only the selection's links are drawn. Both links have a midpoint
    // at x 160: the light's at y 20 and the object's, from (-50, 20) to (370, 180), at y 100.
    dev &= ~0x400;
    ed->selected_object = a;
    main_screen->clear(FIELD);
    ed->dev_draw(cam);
    EXPECT_EQ(pixel(160, 100), morph_sel_frame_color) << "the selection's link";
    ed->selected_object = nullptr;
}

TEST_F(Core, NamesUnderObjectsAndHalfSizeDrawing) {
    add(body, 100, 100);
    show_names = true;
    main_screen->clear(FIELD);
    ed->dev_draw(cam);
    // "BODY" in the 6-pixel test font, centred on x 100, 2 pixels below:
    // the first glyph's marked corner.
    EXPECT_EQ(pixel(100 - 12, 102), shell_test::GLYPH);
    show_names = false;
    main_screen->clear(FIELD);
    ed->dev_draw(cam);
    EXPECT_EQ(pixel(100 - 12, 102), FIELD);

    // "-2": entering play halves the first view and makes the half-size
    // image, once.
    ASSERT_EQ(player_list, cam);
    start_doubled = true;
    ed->set_state(run_state);
    ASSERT_NE(small_render, nullptr);
    EXPECT_TRUE(small_render_on);
    EXPECT_EQ(cam->cx2, 160);
    EXPECT_EQ(cam->cy2, 100);
    // View bounds are inclusive, so 0 to 160 and 0 to 100 make an image of 161 x 101.
    EXPECT_EQ(small_render->Size(), vx::Vec2<int>(161, 101));
    image *made = small_render;
    ed->set_state(run_state);
    // Entering play again must keep the image already made. The pointer is compared, so a new
    // image of the same size would fail.
    EXPECT_EQ(small_render, made);
    start_doubled = small_render_on = false;
}

TEST_F(Core, ScreenshotKeysNumberTheirPictures) {
    type_key(JK_F3);
    type_key(JK_F3);
    type_key(JK_F2);
    for (const char *name : {"shot0001.pcx", "shot0002.pcx", "scrnshot.pcx"}) {
        EXPECT_TRUE(fs::exists(save / name)) << name;
        palette *p = nullptr;
        std::unique_ptr<image> back(read_PCX((save / name).c_str(), p));
        delete p;
        ASSERT_NE(back, nullptr) << name;
        EXPECT_EQ(back->Size(), main_screen->Size());
    }
    // The counter starts at 1 and names the next numbered picture. Two F3 presses bring it to 3,
    // and F2, which writes to a fixed name, does not advance it.
    EXPECT_EQ(screen_shot_on, 3);
    type_key(JK_F5);
    // sshot_fcount is the sequence's frame count, and -1 means that no sequence is running.
    EXPECT_EQ(sshot_fcount, 0);
    EXPECT_EQ(help(), "sequence on");
    type_key(JK_F5);
    EXPECT_EQ(sshot_fcount, -1);
    EXPECT_EQ(help(), "sequence off");
}

TEST_F(Core, MouseAtTextThatIsNoFormatIsShownAsItIs) {
    dlast = {30, 40};
    type_key('w');
    EXPECT_EQ(help(), "pointer at 30 40");
    LSpace *previous = LSpace::Current;
    LSpace::Current = &LSpace::Perm;
    // The text comes from a script and is used as a format for two numbers. %s and %n would take
    // those numbers as addresses, so such a text has to be shown without formatting.
    LSymbol::FindOrCreate("mouse_at")->SetValue(LString::Create("at %s%n"));
    LSpace::Current = previous;
    type_key('w');
    EXPECT_EQ(help(), "at %s%n");
}

TEST_F(Core, PreferencesAreSavedWhenTheEditorWasUsedInTheCycle) {
    type_key('i');  // flips fg_reversed and stores it
    EXPECT_TRUE(fg_reversed);
    // Leaving the editor before the cycle ends still saves.
    editor_services.set_editing_started(false);
    dev_cleanup();
    std::string text = data_test::slurp(save / "defaults.prp");
    EXPECT_NE(text.find("fg_reversed = 1\n"), std::string::npos) << text;
    // The next cycle reads it back.
    char arg0[] = "ferox";
    char *argv[] = {arg0, nullptr};
    // The value is turned off by hand, so finding it on after dev_init proves that it came from
    // the file.
    fg_reversed = false;
    dev_init(1, argv);
    EXPECT_TRUE(fg_reversed);
    // A cycle without the editor leaves the file alone.
    fs::remove(save / "defaults.prp");
    dev_cleanup();
    EXPECT_FALSE(fs::exists(save / "defaults.prp"));
}

TEST_F(Core, WindowPlacesStoredOutsideTheEditorReachTheFile) {
    // A cycle that never enters the editor.
    dev_cont->toggle_edit_mode();
    editor_services.set_editing_started(false);
    // This ends the cycle the fixture began in edit mode. Only the one started by the dev_init
    // below never enters the editor.
    dev_cleanup();
    char arg0[] = "ferox";
    char *argv[] = {arg0, nullptr};
    dev_init(1, argv);
    // With the old file gone, what is read below can only have been written by the set_preference
    // calls themselves, before a cleanup has run.
    fs::remove(save / "defaults.prp");

    // The audio dialog's place is written when stored.
    editor_services.set_preference("volume_x", 40);
    editor_services.set_preference("volume_y", 12);
    std::string text = data_test::slurp(save / "defaults.prp");
    EXPECT_NE(text.find("volume_x = 40\n"), std::string::npos) << text;
    EXPECT_NE(text.find("volume_y = 12\n"), std::string::npos) << text;

    // The profiler stores where its window was moved to when it closes.
    profile_toggle();
    ASSERT_NE(profile_window(), nullptr);
    wm->move_window(profile_window(), 57, 33);
    profile_toggle();
    ASSERT_EQ(profile_window(), nullptr);
    text = data_test::slurp(save / "defaults.prp");
    EXPECT_NE(text.find("profile x = 57\n"), std::string::npos) << text;
    EXPECT_NE(text.find("profile y = 33\n"), std::string::npos) << text;

    // Both are there for the next cycle, and the profiler opens there.
    dev_cleanup();
    dev_init(1, argv);
    // The fallback is -1, which differs from the stored 40, so a lost preference cannot pass for a
    // kept one.
    EXPECT_EQ(editor_services.get_preference("volume_x", -1), 40);
    profile_toggle();
    ASSERT_NE(profile_window(), nullptr);
    EXPECT_EQ(profile_window()->m_pos, vx::Vec2<int>(57, 33));
    profile_toggle();
}

TEST_F(Core, TheConsoleComesAndGoesWithItsMessageAndCloseBox) {
    ASSERT_NE(dev_console, nullptr);
    EXPECT_FALSE(dev_console->shown());
    send(Event(ID_TOGGLE_CONSOLE, nullptr));
    ASSERT_TRUE(dev_console->shown());
    Event close;
    close.type = EVENT_CLOSE_WINDOW;
    close.window = dev_console->window();
    // The close event goes straight to the editor. Closing by the box must leave the toggle in
    // step: of the two toggles that follow, the first has to show the console and the second hide
    // it.
    ed->handle_event(close);
    EXPECT_FALSE(dev_console->shown());
    send(Event(ID_TOGGLE_CONSOLE, nullptr));
    send(Event(ID_TOGGLE_CONSOLE, nullptr));
    EXPECT_FALSE(dev_console->shown());
}

TEST_F(Core, EditScriptIsReadOnEntryAndItsErrorsDoNotEndTheEditor) {
    // None yet: nothing is said.
    testing::internal::CaptureStderr();
    ed->load_stuff();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    data_test::spit(save / "edit.lsp", "(setq edit_probe 7)\n");
    ed->load_stuff();
    LSymbol *probe = LSymbol::Find("edit_probe");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(lnumber_value(probe->GetValue()), 7);
    // The good line comes before the bad one, so the value 8 shows that expressions ahead of an
    // error keep their effect, while the error is reported on stderr and edit mode stays on.
    data_test::spit(save / "edit.lsp", "(setq edit_probe 8)\n(no_such_function)\n");
    testing::internal::CaptureStderr();
    ed->load_stuff();
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(lnumber_value(probe->GetValue()), 8);
    EXPECT_TRUE(dev & 1);
    // Outside edit mode it is not read.
    data_test::spit(save / "edit.lsp", "(setq edit_probe 9)\n");
    // The file now says 9, so the value staying at 8 shows that load_stuff() did not read it
    // outside edit mode.
    ed->toggle_edit_mode();
    ed->load_stuff();
    EXPECT_EQ(lnumber_value(probe->GetValue()), 8);
}

TEST_F(Core, CommandLineOptions) {
    struct Case {
        std::vector<std::string> args;
        bool fwin, bwin, owin, nodelay, doubled;
    } cases[] = {
        {{"-fwin", "-owin"}, true, false, true, false, false},
        {{"-bwin", "-nodelay", "-2"}, false, true, false, true, true},
        // The start level's name is not an option.
        {{"-f", "-fwin"}, false, false, false, false, false},
        {{"-f"}, false, false, false, false, false},
    };
    // dev_init runs again for every case, so options must be reset and not only set: fwin is true
    // after the first case and has to be false after the second.
    for (const Case &c : cases) {
        std::vector<std::string> words = {"ferox"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char *> argv;
        // The pointers refer to the strings in words, which is complete by now, so they stay valid
        // during the call. No null follows the last one, so the options are bounded by argc, which
        // matters for the lone "-f" with no name after it.
        for (std::string &w : words) argv.push_back(w.data());
        dev_init(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(dev_options.fwin, c.fwin);
        EXPECT_EQ(dev_options.bwin, c.bwin);
        EXPECT_EQ(dev_options.owin, c.owin);
        EXPECT_EQ(dev_options.nodelay, c.nodelay);
        EXPECT_EQ(start_doubled, c.doubled);
        EXPECT_EQ(dev, 0);
    }
    start_doubled = false;
}

}  // namespace
}  // namespace editor_test
