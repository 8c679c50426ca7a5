#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gui/menu.h"
#include "gui_fixture.h"

using namespace gui_test;

namespace {

constexpr int OPEN_ID = 101, SAVE_ID = 102, GRID_ID = 103, ZOOM_IN = 201, ZOOM_OUT = 202, HELP_ID = 301;

class Menus : public GuiTest {
protected:
    // File: Open, separator, Save; View: Grid (on/off), Zoom > (In, Out);
    // Help: About.
    void build(int y = 0) {
        auto *zoom = new psub_menu(new pmenu_item(ZOOM_IN, "In", nullptr, 'i', new pmenu_item(ZOOM_OUT, "Out", nullptr, -1, nullptr)));
        auto *file = new psub_menu(new pmenu_item(
            OPEN_ID, "Open", nullptr, 'o',
            new pmenu_item(0, nullptr, nullptr, -1, new pmenu_item(SAVE_ID, "Save", nullptr, 's', nullptr))));
        auto *view = new psub_menu(
            new pmenu_item(GRID_ID, "Grid", &grid_, 'g', new pmenu_item("Zoom", zoom, nullptr)));
        auto *help = new psub_menu(new pmenu_item(HELP_ID, "About", nullptr, -1, nullptr));
        menu_ = std::make_unique<pmenu>(
            20, y, new pmenu_item("File", file, new pmenu_item("View", view, new pmenu_item("Help", help, nullptr))),
            main_screen);
        file_ = file;
        view_ = view;
        zoom_ = zoom;
    }
    void TearDown() override {
        menu_.reset();
        GuiTest::TearDown();
    }
    // An event as the window manager would hand it on: with the window
    // under the pointer.
    Event at(int type, int x, int y, int buttons = 0) {
        Event e = mouse(type, {x, y}, buttons);
        e.window = window_at(x, y);
        return e;
    }
    static Qwindow *window_at(int x, int y) {
        Qwindow *found = nullptr;
        for (Qwindow *w = wm->first_window(); w; w = w->next)
            if (x >= w->x() && x < w->x() + w->m_size.x && y >= w->y() && y < w->y() + w->m_size.y) found = w;
        return found;
    }
    int feed(Event e) { return menu_->handle_event(e, main_screen); }
    std::vector<int> posted() {
        std::vector<int> ids;
        while (wm->event_source()->QueueSize() > 0) {
            Event e;
            wm->event_source()->Get(e);
            if (e.type == EVENT_WIDGET_MESSAGE) ids.push_back(e.message_id);
        }
        return ids;
    }
    // Screen position of the middle of a pull-down's row.
    static vx::Vec2<int> row(psub_menu *m, int index) {
        return {m->win->x() + m->item_x0() + 2, m->win->y() + 3 + index * (CH + 1) + CH / 2};
    }
    void open_file() { ASSERT_EQ(feed(at(EVENT_POINTER_MOTION, menu_->bar->x() + 40, 5)), 1); }

    char grid_ = 1;
    std::unique_ptr<pmenu> menu_;
    psub_menu *file_ = nullptr, *view_ = nullptr, *zoom_ = nullptr;
};

}  // namespace

TEST_F(Menus, BarAcrossTheScreenWithEvenlySpacedEntries) {
    build();
    Qwindow *bar = menu_->bar;
    EXPECT_EQ(bar->m_size.x, 300);
    EXPECT_EQ(bar->m_size.y, T() + 3);
    EXPECT_FALSE(bar->movable);
    std::vector<int> xs;
    for (pmenu_item *p = menu_->top; p; p = p->next) xs.push_back(menu_->itemx(p));
    EXPECT_EQ(xs, (std::vector<int>{37, 112, 187}));
    // Names in bright on the medium bar.
    EXPECT_EQ(bar->m_surf->Pixel({38, 2}), BRIGHT);
    EXPECT_EQ(bar->m_surf->Pixel({39, 2}), MEDIUM);
    // The entry under the pointer: the last one starting at or before it.
    struct Case {
        int x;
        const char *name;
    } cases[] = {{20 + 0, "File"}, {20 + 111, "File"}, {20 + 112, "View"}, {20 + 299, "Help"}};
    for (const Case &c : cases) {
        pmenu_item *p = menu_->inarea(c.x, 3, main_screen);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->name(), c.name);
    }
    EXPECT_EQ(menu_->inarea(19, 3, main_screen), nullptr);
    EXPECT_EQ(menu_->inarea(25, bar->m_size.y, main_screen), nullptr);
    EXPECT_EQ(menu_->top->find_id(SAVE_ID)->name(), std::string("Save"));
    EXPECT_EQ(menu_->top->next->find_key('i')->id, ZOOM_IN);
    EXPECT_EQ(menu_->top->find_key('i'), nullptr);
}

TEST_F(Menus, OpeningChoosingAndClosing) {
    build();
    Qwindow *bar = menu_->bar;
    // Events elsewhere do not concern a closed menu.
    EXPECT_EQ(feed(at(EVENT_POINTER_MOTION, 100, 150)), 0);
    open_file();
    ASSERT_NE(file_->win, nullptr);
    EXPECT_EQ(menu_->active, menu_->top);
    EXPECT_EQ(file_->win->x(), bar->x() + 37);
    EXPECT_EQ(file_->win->y(), bar->y() + CH + 3);
    int w, h;
    file_->calc_size(w, h);
    EXPECT_EQ(w, 4 * CW + 8);
    EXPECT_EQ(h, 3 * (CH + 1) + 8);
    EXPECT_EQ(file_->win->m_size.x, w);
    EXPECT_EQ(file_->win->m_size.y, h);
    EXPECT_FALSE(file_->win->movable);
    // The first entry is highlighted on first opening: dark behind it.
    EXPECT_EQ(file_->win->m_surf->Pixel({4, 5}), DARK);
    EXPECT_EQ(file_->win->m_surf->Pixel({4, 5 + (CH + 1)}), MEDIUM);

    // Moving down the pull-down highlights as it goes; still open.
    auto save = row(file_, 2);
    EXPECT_EQ(feed(at(EVENT_POINTER_MOTION, save.x, save.y)), 1);
    EXPECT_EQ(file_->active, 2);
    EXPECT_EQ(file_->win->m_surf->Pixel({4, 5}), MEDIUM);
    EXPECT_EQ(file_->win->m_surf->Pixel({4, 5 + 2 * (CH + 1)}), DARK);
    // In the margin below the last entry nothing is highlighted, and a
    // press there chooses nothing and leaves the pull-down open.
    const vx::Vec2<int> margin{file_->win->x() + 5, file_->win->y() + 3 + 3 * (CH + 1) + 2};
    EXPECT_EQ(feed(at(EVENT_POINTER_MOTION, margin.x, margin.y)), 1);
    EXPECT_EQ(file_->active, -1);
    EXPECT_EQ(file_->win->m_surf->Pixel({4, 5 + 2 * (CH + 1)}), MEDIUM);
    EXPECT_EQ(feed(at(EVENT_MOUSE_BUTTON, margin.x, margin.y, MOUSE_LEFT)), 0);
    EXPECT_TRUE(posted().empty());
    EXPECT_NE(file_->win, nullptr);
    EXPECT_EQ(feed(at(EVENT_POINTER_MOTION, save.x, save.y)), 1);
    // The press chooses once and closes; the release finds nothing open.
    EXPECT_EQ(feed(at(EVENT_MOUSE_BUTTON, save.x, save.y, MOUSE_LEFT)), 1);
    EXPECT_EQ(posted(), std::vector<int>{SAVE_ID});
    EXPECT_EQ(menu_->active, nullptr);
    EXPECT_EQ(file_->win, nullptr);
    EXPECT_EQ(feed(at(EVENT_MOUSE_BUTTON, save.x, save.y, 0)), 0);
    EXPECT_TRUE(posted().empty());

    // It opens on the last highlighted entry.
    open_file();
    EXPECT_EQ(file_->active, 2);
    // Over another bar entry: that one opens instead.
    EXPECT_EQ(feed(at(EVENT_POINTER_MOTION, bar->x() + 120, 5)), 1);
    EXPECT_EQ(file_->win, nullptr);
    ASSERT_NE(view_->win, nullptr);
    // Off the bar and every pull-down: closed, not used.
    EXPECT_EQ(feed(at(EVENT_POINTER_MOTION, 300, 190)), 0);
    EXPECT_EQ(view_->win, nullptr);
    EXPECT_EQ(menu_->active, nullptr);
    EXPECT_EQ(window_at(300, 190), nullptr);
}

TEST_F(Menus, SeparatorAndBarEntryClicksCloseWithoutMessages) {
    build();
    open_file();
    // A separator is a sunken line across the middle of its row: its upper
    // edge dark, its lower edge bright.
    const int sep_y = 3 + (CH + 1) + CH / 2 - 1;
    EXPECT_EQ(file_->win->m_surf->Pixel({4, sep_y - 1}), MEDIUM);
    EXPECT_EQ(file_->win->m_surf->Pixel({4, sep_y}), DARK);
    EXPECT_EQ(file_->win->m_surf->Pixel({4, sep_y + 1}), BRIGHT);
    auto sep = row(file_, 1);
    EXPECT_EQ(feed(at(EVENT_POINTER_MOTION, sep.x, sep.y)), 1);
    EXPECT_EQ(feed(at(EVENT_MOUSE_BUTTON, sep.x, sep.y, MOUSE_LEFT)), 1);
    EXPECT_TRUE(posted().empty());
    EXPECT_EQ(menu_->active, nullptr);

    open_file();
    // A click on the open bar entry closes it.
    EXPECT_EQ(feed(at(EVENT_MOUSE_BUTTON, menu_->bar->x() + 40, 5, MOUSE_LEFT)), 1);
    EXPECT_EQ(menu_->active, nullptr);
    EXPECT_TRUE(posted().empty());
    // A click beside an open pull-down is not the menu's.
    open_file();
    EXPECT_EQ(feed(at(EVENT_MOUSE_BUTTON, 300, 150, MOUSE_LEFT)), 0);
    EXPECT_NE(file_->win, nullptr);
}

TEST_F(Menus, NestedPullDownsAndOnOffMarks) {
    build();
    ASSERT_EQ(feed(at(EVENT_POINTER_MOTION, menu_->bar->x() + 120, 5)), 1);
    ASSERT_NE(view_->win, nullptr);
    // The Grid entry is on: an asterisk one cell left of its name.
    int w, h;
    view_->calc_size(w, h);
    EXPECT_EQ(w, 4 * CW + 8 + 4 * CW);
    EXPECT_EQ(view_->item_x0(), 3 + CW);
    image *s = view_->win->m_surf;
    const int nx = 3 + CW + 1, ny = 3 + 1;
    EXPECT_EQ(s->Pixel({nx - CW, ny}), MEDIUM);  // highlighted: texts in medium
    EXPECT_EQ(s->Pixel({nx, ny}), MEDIUM);
    EXPECT_EQ(s->Pixel({nx + 1, ny}), DARK);
    EXPECT_EQ(s->Pixel({nx - CW + 1, ny}), DARK);
    // Zoom opens its pull-down to the right.
    auto zoom = row(view_, 1);
    EXPECT_EQ(feed(at(EVENT_POINTER_MOTION, zoom.x, zoom.y)), 1);
    ASSERT_NE(zoom_->win, nullptr);
    EXPECT_EQ(zoom_->win->x(), view_->win->x() + view_->item_x0() + w - 6);
    EXPECT_EQ(zoom_->win->y(), view_->win->y() + 3 + (CH + 1));
    // Grid drawn normal: its mark and name in bright.
    EXPECT_EQ(s->Pixel({nx - CW, ny}), BRIGHT);
    EXPECT_EQ(s->Pixel({nx, ny}), BRIGHT);
    EXPECT_EQ(s->Pixel({nx - CW + 1, ny}), MEDIUM);
    grid_ = 0;
    // Into the nested pull-down and a click on its second entry.
    auto out = row(zoom_, 1);
    EXPECT_EQ(feed(at(EVENT_POINTER_MOTION, out.x, out.y)), 1);
    EXPECT_EQ(zoom_->active, 1);
    EXPECT_EQ(feed(at(EVENT_MOUSE_BUTTON, out.x, out.y, MOUSE_LEFT)), 1);
    EXPECT_EQ(posted(), std::vector<int>{ZOOM_OUT});
    EXPECT_EQ(zoom_->win, nullptr);
    EXPECT_EQ(view_->win, nullptr);
    EXPECT_EQ(wm->first_window(), menu_->bar);
    EXPECT_EQ(menu_->bar->next, nullptr);

    // Reopened with the mark off: no asterisk, and Zoom still highlighted
    // opens its pull-down at once.
    ASSERT_EQ(feed(at(EVENT_POINTER_MOTION, menu_->bar->x() + 120, 5)), 1);
    EXPECT_EQ(view_->win->m_surf->Pixel({nx - CW, ny}), MEDIUM);
    EXPECT_EQ(view_->win->m_surf->Pixel({nx, ny}), BRIGHT);
    EXPECT_NE(zoom_->win, nullptr);

    // Deleting the menu closes the bar and every open pull-down.
    menu_.reset();
    EXPECT_EQ(wm->first_window(), nullptr);
}

TEST_F(Menus, PressesWhereTheWindowManagerSeesACloseBoxAreMenuPresses) {
    // The window manager makes a left press near the left end of a
    // window's title strip a close request; the menu's windows have no
    // close box there, but a pull-down's first entry and the bar's own
    // left end.
    build();
    Qwindow *bar = menu_->bar;
    Event e = route(mouse(EVENT_POINTER_MOTION, {bar->x() + 40, 5}));
    ASSERT_EQ(feed(e), 1);
    ASSERT_NE(file_->win, nullptr);
    const vx::Vec2<int> open{file_->win->x() + 5, file_->win->y() + 5};
    ASSERT_LT(open.y - file_->win->y(), T());
    // Escape over the pull-down stays the window manager's close request.
    e = route(key(EVENT_KEY_DOWN, 27, open));
    ASSERT_EQ(e.type, EVENT_CLOSE_WINDOW);
    EXPECT_EQ(menu_->handle_event(e, main_screen), 0);
    EXPECT_EQ(e.type, EVENT_CLOSE_WINDOW);
    // A press on the first entry chooses it.
    e = route(mouse(EVENT_MOUSE_BUTTON, open, MOUSE_LEFT));
    EXPECT_EQ(feed(e), 1);
    EXPECT_EQ(posted(), std::vector<int>{OPEN_ID});
    EXPECT_EQ(menu_->active, nullptr);
    // A press on the left end of the closed bar is no request to close it.
    e = route(mouse(EVENT_MOUSE_BUTTON, {bar->x() + 5, 5}, MOUSE_LEFT));
    EXPECT_EQ(menu_->handle_event(e, main_screen), 0);
    EXPECT_EQ(e.type, EVENT_MOUSE_BUTTON);
    EXPECT_EQ(e.window, bar);
}

TEST_F(Menus, HotKeys) {
    build();
    Event key = mouse(EVENT_KEY_DOWN, {150, 150});
    key.key = 'i';
    key.window = nullptr;
    // Closed, pointer away from the bar: not the menu's.
    EXPECT_EQ(feed(key), 0);
    EXPECT_TRUE(posted().empty());
    // Closed, pointer over the bar.
    key.window = menu_->bar;
    EXPECT_EQ(feed(key), 1);
    EXPECT_EQ(posted(), std::vector<int>{ZOOM_IN});
    // Open: anywhere.
    open_file();
    key.window = nullptr;
    key.key = 'g';
    EXPECT_EQ(feed(key), 1);
    EXPECT_EQ(posted(), std::vector<int>{GRID_ID});
    key.key = 'q';
    EXPECT_EQ(feed(key), 0);
    key.key = -1;  // entries without a hot key are never found
    EXPECT_EQ(feed(key), 0);
    EXPECT_TRUE(posted().empty());
}

TEST_F(Menus, PullDownsStayOnTheScreen) {
    // Right edge: a bar entry placed near the edge.
    auto *wide = new psub_menu(new pmenu_item(1, "A long command name", nullptr, -1, nullptr));
    menu_ = std::make_unique<pmenu>(0, 0, new pmenu_item("Far", wide, nullptr, 290), main_screen);
    EXPECT_EQ(menu_->itemx(menu_->top), 290);
    ASSERT_EQ(feed(at(EVENT_POINTER_MOTION, 295, 5)), 1);
    ASSERT_NE(wide->win, nullptr);
    int w, h;
    wide->calc_size(w, h);
    EXPECT_EQ(wide->win->x() + w, 320 - 1);
    // The entry placed by hand shows its highlight inverted, and loses it.
    EXPECT_NE(menu_->bar->m_surf->Pixel({292, 5}), MEDIUM);
    EXPECT_EQ(feed(at(EVENT_POINTER_MOTION, 5, 150)), 0);
    EXPECT_EQ(menu_->bar->m_surf->Pixel({292, 5}), MEDIUM);
    menu_.reset();

    // A nested pull-down that would pass the bottom edge, beside a parent
    // with room below it, is lifted to end a few pixels below its row.
    pmenu_item *deep_items = nullptr;
    for (int k = 0; k < 6; k++) deep_items = new pmenu_item(400 + k, "Deep", nullptr, -1, deep_items);
    auto *deep = new psub_menu(deep_items);
    pmenu_item *outer_items = new pmenu_item("More", deep, nullptr);
    for (int k = 0; k < 7; k++) outer_items = new pmenu_item(300 + k, "Cmd", nullptr, -1, outer_items);
    auto *outer = new psub_menu(outer_items, 7);  // "More" highlighted: it opens with its parent
    menu_ = std::make_unique<pmenu>(0, 60, new pmenu_item("Outer", outer, nullptr), main_screen);
    ASSERT_EQ(feed(at(EVENT_POINTER_MOTION, 100, 65)), 1);
    ASSERT_NE(outer->win, nullptr);
    ASSERT_NE(deep->win, nullptr);
    deep->calc_size(w, h);
    const int more_row = 3 + 7 * (CH + 1);
    ASSERT_GE(outer->win->y() + more_row + h, 200);
    EXPECT_EQ(deep->win->y(), outer->win->y() + more_row + CH - h + 5);
    menu_.reset();

    // A bar at the bottom opens upwards, right above the bar.
    build(200 - (T() + 3));
    ASSERT_EQ(feed(at(EVENT_POINTER_MOTION, menu_->bar->x() + 40, menu_->bar->y() + 5)), 1);
    ASSERT_NE(file_->win, nullptr);
    file_->calc_size(w, h);
    EXPECT_EQ(file_->win->y(), menu_->bar->y() - h);
}
