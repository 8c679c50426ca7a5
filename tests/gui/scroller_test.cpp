#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/scroller.h"
#include "gui_fixture.h"

using namespace gui_test;

namespace {

// A scroller that records what it is asked to draw and what reaches its
// content.
class Probe : public scroller {
public:
    using scroller::scroller;
    void scroll_event(int p, image *screen) override {
        scrolls.push_back(p);
        scroller::scroll_event(p, screen);
    }
    void handle_inside_event(Event &ev, image *, InputManager *) override { inside.push_back(ev.type); }
    std::vector<int> scrolls;
    std::vector<int> inside;
};

// A picker of numbered items 10 x 6 pixels, recording what it notes.
class Numbers : public spicker {
public:
    Numbers(int n, int rows, int multiple, int vertical = 1)
        : spicker(20, 20, 7, vertical ? rows : 1, vertical ? 1 : rows, vertical, multiple, nullptr), n_(n) {
        reconfigure();
    }
    void draw_item(image *screen, int x, int y, int index, int selected) override {
        drawn.push_back(index);
        screen->Bar({x, y}, {x + 9, y + 5}, static_cast<unsigned char>(selected ? 90 : 91));
    }
    int total() override { return n_; }
    int item_width() override { return 10; }
    int item_height() override { return 6; }
    void note_selection(image *, InputManager *, int i) override { chosen.push_back(i); }
    void note_new_current(image *, InputManager *, int i) override { currents.push_back(i); }
    int ok_to_select(int i) override { return i != refused; }

    int n_;
    int refused = -1;
    std::vector<int> drawn, chosen, currents;
};

Event mouse_at(int type, int x, int y, int buttons = 0) {
    Event e;
    e.type = type;
    e.mouse_pos = {x, y};
    e.mouse_buttons = buttons;
    return e;
}
Event press(int x, int y) { return mouse_at(EVENT_MOUSE_BUTTON, x, y, MOUSE_LEFT); }
Event release(int x, int y) { return mouse_at(EVENT_MOUSE_BUTTON, x, y, 0); }
Event motion(int x, int y) { return mouse_at(EVENT_POINTER_MOTION, x, y); }
Event key_down(int k) {
    Event e;
    e.type = EVENT_KEY_DOWN;
    e.key = k;
    return e;
}
Event typed(const std::string &t) {
    Event e;
    e.type = EVENT_TEXT;
    e.text = t;
    return e;
}

class Scrollers : public GuiTest {
protected:
    image screen_{{320, 200}, nullptr, 2};
    void SetUp() override {
        GuiTest::SetUp();
        screen_.clear(1);
    }
    int px(int x, int y) { return screen_.Pixel({x, y}); }
};

}  // namespace

TEST_F(Scrollers, SliderGeometry) {
    // Vertical: h = 100, ten positions, one visible: a 70 pixel track and a
    // 7 pixel slider.
    Probe v(10, 10, 1, 40, 100, 1, 10, nullptr);
    EXPECT_EQ(v.slider_length(70), 7);
    for (int s : {0, 1, 4, 9}) {
        v.sx = s;
        int x1, y1, x2, y2;
        v.wig_area(x1, y1, x2, y2);
        EXPECT_EQ(x1, 10 + 40 + 1);
        EXPECT_EQ(x2, 10 + 40 + 10);
        EXPECT_EQ(y1, 10 + 15 + 63 * s / 9) << s;
        EXPECT_EQ(y2, y1 + 6);
    }
    // Horizontal: l = 129, a 100 pixel track, five positions.
    Probe hz(10, 10, 1, 129, 30, 0, 5, nullptr);
    hz.sx = 4;
    int x1, y1, x2, y2;
    hz.wig_area(x1, y1, x2, y2);
    EXPECT_EQ(x2 - x1 + 1, 20);
    EXPECT_EQ(x1, 10 + 15 + 80);
    EXPECT_EQ(y1, 10 + 30 + 1);
    EXPECT_EQ(y2, 10 + 30 + 10);

    struct Len {
        int n, t, want;
    } lens[] = {{0, 10, 0}, {-3, 10, 0}, {70, 1, 70}, {70, 1000, 4}, {3, 1000, 2}, {1, 50, 0}, {70, 2, 35}};
    for (const Len &c : lens) {
        Probe p(0, 0, 1, 10, 100, 1, c.t, nullptr);
        EXPECT_EQ(p.slider_length(c.n), c.want) << c.n << " " << c.t;
    }
    // The area takes the bar in.
    v.area(x1, y1, x2, y2);
    EXPECT_EQ(x1, 9);
    EXPECT_EQ(y1, 9);
    EXPECT_EQ(x2, 10 + 40 + 12);
    EXPECT_EQ(y2, 110);
    hz.area(x1, y1, x2, y2);
    EXPECT_EQ(x2, 10 + 129);
    EXPECT_EQ(y2, 10 + 30 + 12);
}

TEST_F(Scrollers, RestingLook) {
    Probe v(10, 10, 1, 40, 100, 1, 10, nullptr);
    v.sx = 20;  // beyond the end: clamped when drawn
    v.draw_first(&screen_);
    EXPECT_EQ(v.sx, 9);
    EXPECT_EQ(v.scrolls, std::vector<int>{9});
    EXPECT_EQ(px(9, 9), DARK);  // the frame
    EXPECT_EQ(px(62, 110), DARK);
    EXPECT_EQ(px(50, 10), BRIGHT);  // first button's light edge
    EXPECT_EQ(px(61, 23), DARK);    // and its dark edge
    // The up icon's first bright pixel: row 1, column 3.
    EXPECT_EQ(px(50 + 2 + 3, 10 + 2 + 1), BRIGHT);
    EXPECT_EQ(px(50 + 2 + 5, 10 + 2 + 1), DARK);
    EXPECT_EQ(px(50 + 2 + 0, 10 + 2 + 0), MEDIUM);
    EXPECT_EQ(px(50, 24), 0);  // the track's black edge
    int x1, y1, x2, y2;
    v.wig_area(x1, y1, x2, y2);
    EXPECT_EQ(y1, 25 + 63);
    EXPECT_EQ(px(x1, y1), BRIGHT);
    EXPECT_EQ(px(x1 + 2, y1 + 2), MEDIUM);
    EXPECT_EQ(px(x1 + 2, y1 - 1), MEDIUM);  // the track's inside above it
    // Base content: black with the position at (x + 5, y + 5).
    EXPECT_EQ(px(12, 12), 0);
    EXPECT_EQ(px(15, 15), BRIGHT);  // the glyph pixel of '9'
}

TEST_F(Scrollers, VerticalButtonsKeysAndWheel) {
    Probe v(10, 10, 1, 40, 100, 1, 4, nullptr);
    v.draw_first(&screen_);
    v.scrolls.clear();
    const int up_x = 50, down_y = 10 + 100 - 14;
    Event wheel = key_down(get_key_binding("b4", 0));
    wheel.wheel_step = -1;
    struct Step {
        Event ev;
        int sx;
        int inside;  // events that reached the content so far
    } steps[] = {
        {press(up_x, 10), 0, 0},             // first arrow at 0: nothing
        {press(up_x + 11, down_y), 1, 0},    // second arrow
        {press(up_x + 11, 10 + 100), 2, 0},  // its lowest row counts
        {press(up_x, 8), 1, 0},              // the first arrow reaches 2 above
        {key_down(257), 2, 0},
        {key_down(257), 3, 0},
        {press(up_x, down_y), 3, 0},  // at the end: nothing
        {key_down(257), 3, 0},
        {key_down(256), 2, 0},
        {key_down(258), 2, 0},  // left and right mean nothing here
        {key_down(259), 2, 0},
        {wheel, 2, 1},              // a wheel step is a key for the content
        {key_down('a'), 2, 2},
        {press(30, 50), 2, 3},      // inside the content
        {release(up_x, down_y), 2, 3},
        {motion(30, 50), 2, 4},
        {motion(50, 50), 2, 4},  // over the bar: not the content
        {typed("x"), 2, 5},
    };
    int k = 0;
    for (Step &s : steps) {
        v.handle_event(s.ev, &screen_, nullptr);
        EXPECT_EQ(v.sx, s.sx) << "step " << k;
        EXPECT_EQ(static_cast<int>(v.inside.size()), s.inside) << "step " << k;
        k++;
    }
    // Only changes drew: 1, 2, 1, 2, 3, 2.
    EXPECT_EQ(v.scrolls, (std::vector<int>{1, 2, 1, 2, 3, 2}));
}

TEST_F(Scrollers, HorizontalButtonsAndKeys) {
    Probe hz(10, 10, 1, 129, 30, 0, 3, nullptr);
    hz.draw_first(&screen_);
    const int bar_y = 10 + 30;
    // The bar below: the left arrow in the first button, the right arrow
    // in the second, the track's black edge and the slider at the left end.
    EXPECT_EQ(px(10 + 2, bar_y + 2 + 3), BRIGHT);         // left arrow, row 3, column 0
    EXPECT_EQ(px(10 + 129 - 12, bar_y + 2 + 4), DARK);    // right arrow, row 4, column 0
    EXPECT_EQ(px(10 + 129 - 12 + 5, bar_y + 2), BRIGHT);  // and row 0, column 5
    EXPECT_EQ(px(10 + 14, bar_y), 0);
    EXPECT_EQ(px(10 + 15, bar_y + 1), BRIGHT);
    struct Step {
        Event ev;
        int sx;
    } steps[] = {
        {press(10, bar_y), 0},
        {press(10 + 129 - 14, bar_y + 12), 1},
        {key_down(259), 2},
        {key_down(259), 2},
        {key_down(257), 2},
        {press(23, bar_y - 2), 1},
        {key_down(258), 0},
        {key_down(258), 0},
    };
    int k = 0;
    for (Step &s : steps) {
        hz.handle_event(s.ev, &screen_, nullptr);
        EXPECT_EQ(hz.sx, s.sx) << "step " << k++;
    }
}

TEST_F(Scrollers, TrackClicksAndDrags) {
    Qwindow *w = wm->CreateWindow({0, 0}, {200, 150}, new Probe(10, 10, 1, 40, 100, 1, 10, nullptr));
    auto *v = static_cast<Probe *>(w->inm->first);
    InputManager *im = w->inm;
    // Window-image coordinates of the widget's origin.
    const int ox = v->m_pos.x, oy = v->m_pos.y;
    image *img = w->m_surf;
    const int tx = ox + 40 + 5;
    struct Step {
        Event ev;
        int sx;
        bool grabbed;
    } steps[] = {
        // Track below the slider: jump to the position under the pointer.
        {press(tx, oy + 15 + 3 + 63), 9, false},
        {release(tx, oy + 15 + 3 + 63), 9, false},
        {press(tx, oy + 15 + 3 + 28), 4, false},
        {release(tx, oy + 15 + 3 + 28), 4, false},
        // On the slider (top at 15 + 28): the drag starts and holds the input.
        {press(tx, oy + 15 + 28), 4, true},
        {press(tx, oy + 200), 4, true},  // another press while dragging: ignored
        {motion(tx, oy + 15 + 3 + 14), 2, true},
        {motion(tx, oy + 1000), 9, true},  // far past the end: the last position
        {motion(tx, oy - 1000), 0, true},
        {motion(tx, oy + 15 + 3 + 21), 3, true},
        {release(0, 0), 3, false},  // released anywhere
        {motion(tx, oy + 1000), 3, false},
    };
    int k = 0;
    for (Step &s : steps) {
        v->handle_event(s.ev, img, im);
        EXPECT_EQ(v->sx, s.sx) << "step " << k;
        EXPECT_EQ(im->grab == v, s.grabbed) << "step " << k;
        EXPECT_EQ(v->drag != -1, s.grabbed) << "step " << k;
        k++;
    }
    // A one-position scroller ignores the track.
    Probe one(10, 10, 1, 40, 100, 1, 1, nullptr);
    one.handle_event(*std::make_unique<Event>(press(50 + 5, 80)), &screen_, nullptr);
    EXPECT_EQ(one.sx, 0);
    EXPECT_TRUE(one.scrolls.empty());
}

TEST_F(Scrollers, PickerWithoutBarWhenAllFit) {
    Numbers fits(3, 3, 0);
    int x1, y1, x2, y2;
    fits.area(x1, y1, x2, y2);
    EXPECT_EQ(fits.l, 14);
    EXPECT_EQ(fits.h, 3 * 6 + 4);
    EXPECT_EQ(x2, 20 + 14);
    EXPECT_EQ(y2, 20 + 22);
    EXPECT_EQ(fits.scrollbar_visible(), 0);

    Numbers more(5, 3, 0);
    more.area(x1, y1, x2, y2);
    EXPECT_EQ(more.max_scroll_position(), 2);
    EXPECT_EQ(x2, 20 + 14 + 12);

    // Drawing shows the visible items from the position down.
    more.draw_first(&screen_);
    EXPECT_EQ(more.drawn, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(px(22, 22), 90);  // item 0, current
    EXPECT_EQ(px(22, 28), 91);
    EXPECT_EQ(px(21, 21), DARK);  // background
    more.drawn.clear();
    more.scroll_event(7, &screen_);  // clamped
    EXPECT_EQ(more.sx, 2);
    EXPECT_EQ(more.drawn, (std::vector<int>{2, 3, 4}));
}

TEST_F(Scrollers, PickerKeysFollowTheCurrentItem) {
    Numbers p(6, 3, 0);
    p.draw_first(&screen_);
    struct Step {
        int key, cur, sx;
    } steps[] = {
        {256, 0, 0}, {257, 1, 0}, {257, 2, 0}, {257, 3, 1}, {257, 4, 2}, {257, 5, 3},
        {257, 5, 3}, {256, 4, 3}, {256, 3, 3}, {256, 2, 2}, {258, 2, 2}, {259, 2, 2},
    };
    for (const Step &s : steps) {
        Event e = key_down(s.key);
        p.handle_event(e, &screen_, nullptr);
        EXPECT_EQ(p.cur_sel, s.cur) << s.key;
        EXPECT_EQ(p.sx, s.sx) << s.key;
    }
    EXPECT_EQ(p.currents, (std::vector<int>{1, 2, 3, 4, 5, 4, 3, 2}));
    // set_x keeps the current item inside the list.
    p.set_x(50, &screen_);
    EXPECT_EQ(p.cur_sel, 5);
    EXPECT_EQ(p.sx, 3);
    p.set_x(1, &screen_);
    EXPECT_EQ(p.cur_sel, 1);
    EXPECT_EQ(p.sx, 1);
}

TEST_F(Scrollers, SinglePickerClicks) {
    Numbers p(6, 3, 0);
    p.refused = 4;
    p.draw_first(&screen_);
    p.set_x(2, &screen_);  // shows 2, 3, 4
    p.currents.clear();
    const int row = [](int k) { return 20 + k * 6 + 1; }(0);
    struct Step {
        Event ev;
        int cur;
        size_t currents, chosen;
    } steps[] = {
        {press(25, row + 6), 3, 1, 0},   // second row: item 3 becomes current
        {press(25, row + 6), 3, 1, 1},   // again: chosen
        {press(25, row + 12), 3, 1, 1},  // item 4 may not be selected
        {press(25, row + 60), 3, 1, 1},  // below the items
        {release(25, row), 3, 1, 1},     // releases reach no item
        {press(25, row), 2, 2, 1},
        {motion(25, row + 6), 3, 3, 1},  // a plain picker follows the pointer
        {motion(25, row + 7), 3, 3, 1},
    };
    int k = 0;
    for (Step &s : steps) {
        p.handle_event(s.ev, &screen_, nullptr);
        EXPECT_EQ(p.cur_sel, s.cur) << "step " << k;
        EXPECT_EQ(p.chosen.size(), s.chosen) << "step " << k;
        EXPECT_EQ(p.currents.size(), s.currents) << "step " << k;
        k++;
    }
    EXPECT_EQ(p.chosen, std::vector<int>{3});
    EXPECT_EQ(p.cur_sel, 3);
    EXPECT_EQ(p.first_selected(), 3);
    EXPECT_TRUE(p.get_select(3));
    EXPECT_FALSE(p.get_select(2));
}

TEST_F(Scrollers, MultiplePickerFlipsBitsAndHoldsTheInputUntilRelease) {
    Qwindow *w = wm->CreateWindow({0, 0}, {200, 150}, new Numbers(12, 4, 1));
    auto *p = static_cast<Numbers *>(w->inm->first);
    InputManager *im = w->inm;
    EXPECT_EQ(p->select.size(), 2u);
    EXPECT_EQ(p->first_selected(), -1);
    const int x = p->m_pos.x + 5, y = p->m_pos.y + 1;
    p->handle_event(*std::make_unique<Event>(press(x, y + 6)), w->m_surf, im);
    EXPECT_TRUE(p->get_select(1));
    EXPECT_EQ(im->grab, p);
    p->handle_event(*std::make_unique<Event>(release(x, y + 6)), w->m_surf, im);
    EXPECT_EQ(im->grab, nullptr);
    p->set_select(9, 1);
    p->handle_event(*std::make_unique<Event>(press(x, y + 6)), w->m_surf, im);
    EXPECT_FALSE(p->get_select(1));
    EXPECT_EQ(p->first_selected(), 9);
    p->set_select(9, 0);
    p->set_select(99, 1);  // beyond the items: ignored
    p->set_select(-1, 1);
    EXPECT_EQ(p->first_selected(), -1);
    p->reconfigure();
    EXPECT_FALSE(p->get_select(9));
}

TEST_F(Scrollers, HorizontalPicker) {
    Numbers p(5, 2, 0, 0);
    p.reconfigure();
    int x1, y1, x2, y2;
    p.area(x1, y1, x2, y2);
    EXPECT_EQ(p.l, 2 * 10 + 4);
    EXPECT_EQ(p.h, 10);
    EXPECT_EQ(y2, 20 + 10 + 12);
    p.draw_first(&screen_);
    p.handle_event(*std::make_unique<Event>(press(20 + 14, 22)), &screen_, nullptr);
    EXPECT_EQ(p.cur_sel, 1);
    // The arrow keys do not move a horizontal picker's current item.
    p.handle_event(*std::make_unique<Event>(key_down(259)), &screen_, nullptr);
    EXPECT_EQ(p.cur_sel, 1);
    EXPECT_EQ(p.sx, 0);
    // On a picker this narrow the first arrow's columns cover the second's
    // left part, and the first arrow wins there.
    p.handle_event(*std::make_unique<Event>(press(20 + 24 - 14, 20 + 10)), &screen_, nullptr);
    EXPECT_EQ(p.sx, 0);
    p.handle_event(*std::make_unique<Event>(press(20 + 24 - 1, 20 + 10)), &screen_, nullptr);
    EXPECT_EQ(p.sx, 1);
}

namespace {
std::vector<char *> name_array(std::vector<std::string> &names) {
    std::vector<char *> out;
    for (auto &n : names) out.push_back(n.data());
    return out;
}
std::vector<std::string> shown(const pick_list &l) {
    std::vector<std::string> out;
    for (auto &i : l.items()) out.emplace_back(i.name);
    return out;
}
}  // namespace

TEST_F(Scrollers, PickListSorting) {
    std::vector<std::string> names{"apple", "Banana", "cherry", "Apricot", "banana"};
    auto arr = name_array(names);
    pick_list plain(10, 10, 3, 3, arr.data(), 5, 0, nullptr);
    EXPECT_EQ(shown(plain), names);
    pick_list sorted(10, 10, 3, 3, arr.data(), 5, 0, nullptr, nullptr, true);
    EXPECT_EQ(shown(sorted), (std::vector<std::string>{"Apricot", "Banana", "apple", "banana", "cherry"}));
    EXPECT_EQ(sorted.items()[2].number, 0);
    EXPECT_EQ(sorted.get_selection(), 3);
    EXPECT_EQ(sorted.wid, 7);
    EXPECT_EQ(sorted.item_width(), 7 * CW);
    EXPECT_EQ(sorted.item_height(), CH + 1);
    EXPECT_EQ(sorted.read(), &sorted);
    int x1, y1, x2, y2;
    sorted.area(x1, y1, x2, y2);
    EXPECT_EQ(x2, 10 + 7 * CW + 4 + 12);
    EXPECT_EQ(y2, 10 + 3 * (CH + 1) + 4);

    // The start position is clamped and scrolled to.
    pick_list late(10, 10, 3, 2, arr.data(), 5, 40, nullptr);
    EXPECT_EQ(late.cur_sel, 4);
    EXPECT_EQ(late.sx, 3);
    pick_list empty(10, 10, 3, 2, nullptr, 0, 2, nullptr);
    EXPECT_EQ(empty.get_selection(), -1);
    empty.draw_first(&screen_);
    empty.handle_event(*std::make_unique<Event>(key_down(257)), &screen_, nullptr);
    empty.handle_event(*std::make_unique<Event>(typed("a")), &screen_, nullptr);
    EXPECT_EQ(empty.get_selection(), -1);
}

TEST_F(Scrollers, PickListCurrentItemIsSetOnlyToAnItem) {
    // The chosen entry is read through the current item, so an index
    // outside the list must not become current.
    std::vector<std::string> names{"c", "a", "b"};
    auto arr = name_array(names);
    pick_list l(5, 5, 1, 2, arr.data(), 3, 0, nullptr, nullptr, true);
    l.set_select(2, 1);
    EXPECT_EQ(l.get_selection(), 0);  // "c", shown last
    for (int bad : {3, 40, -1}) {
        l.set_select(bad, 1);
        EXPECT_EQ(l.first_selected(), 2) << bad;
        EXPECT_EQ(l.get_selection(), 0) << bad;
    }
}

TEST_F(Scrollers, PickListChoosingPostsItsMessage) {
    std::vector<std::string> names{"one", "two", "three", "four"};
    auto arr = name_array(names);
    Qwindow *w = wm->CreateWindow({0, 0}, {200, 150}, new pick_list(5, 5, 42, 3, arr.data(), 4, 0, nullptr));
    auto *l = static_cast<pick_list *>(w->inm->first);
    take_messages();
    const int x = l->m_pos.x + 4, y = l->m_pos.y + 2;
    const int ih = CH + 1;
    l->handle_event(*std::make_unique<Event>(press(x, y + ih)), w->m_surf, w->inm);
    EXPECT_EQ(l->get_selection(), 1);
    EXPECT_TRUE(take_messages().empty());
    // The pointer moving over a list does not change its current item.
    l->handle_event(*std::make_unique<Event>(motion(x, y + 2 * ih)), w->m_surf, w->inm);
    EXPECT_EQ(l->get_selection(), 1);
    l->handle_event(*std::make_unique<Event>(press(x, y + ih)), w->m_surf, w->inm);
    auto got = take_messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message_id, 42);
    EXPECT_EQ(got[0].message_data, l);
    l->handle_event(*std::make_unique<Event>(key_down(13)), w->m_surf, w->inm);
    got = take_messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message_id, 42);

    // The drawn list: the current item on a dark bar, names in bright.
    image *img = w->m_surf;
    const int ix = l->m_pos.x + 2, iy = l->m_pos.y + 2;
    EXPECT_EQ(img->Pixel({ix, iy}), BRIGHT);           // "one"'s first glyph
    EXPECT_EQ(img->Pixel({ix + 1, iy + 1}), 0);        // on black
    EXPECT_EQ(img->Pixel({ix + 1, iy + ih + 1}), DARK);  // "two" is current
    // The bar is as wide as the longest name.
    EXPECT_EQ(img->Pixel({ix + 5 * CW - 1, iy + ih + CH}), DARK);
    EXPECT_EQ(img->Pixel({ix + 5 * CW, iy + ih + 1}), 0);
    EXPECT_EQ(img->Pixel({ix + 1, iy + 2 * ih + 1}), 0);
}

TEST_F(Scrollers, PickListTypeToSearch) {
    std::vector<std::string> names{"alpha", "beta", "bravo", "charlie", "delta", "echo"};
    auto arr = name_array(names);
    pick_list l(5, 5, 1, 2, arr.data(), 6, 0, nullptr);
    l.draw_first(&screen_);
    struct Step {
        std::string text;
        int current, sx;
        std::string search;
    } steps[] = {
        {"b", 1, 1, "b"},
        {"r", 2, 2, "br"},
        {"x", 2, 2, ""},  // nothing matches: the search starts again
        {"e", 5, 4, "e"},
        {"\xc3\xa9\t", 5, 4, "e"},  // only printable ASCII is kept
        {"", 5, 4, "e"},
    };
    for (const Step &s : steps) {
        l.handle_event(*std::make_unique<Event>(typed(s.text)), &screen_, nullptr);
        EXPECT_EQ(l.cur_sel, s.current) << s.text;
        EXPECT_EQ(l.sx, s.sx) << s.text;
        EXPECT_EQ(l.search(), s.search) << s.text;
    }
    // At most 20 bytes are kept.
    l.handle_event(*std::make_unique<Event>(typed("dddddddddddddddddddddddddddd")), &screen_, nullptr);
    EXPECT_EQ(l.search(), "");
    std::vector<std::string> longs{std::string(30, 'q')};
    auto arr2 = name_array(longs);
    pick_list q(5, 5, 1, 2, arr2.data(), 1, 0, nullptr);
    q.handle_event(*std::make_unique<Event>(typed(std::string(30, 'q'))), &screen_, nullptr);
    EXPECT_EQ(q.search(), std::string(20, 'q'));
    EXPECT_EQ(q.cur_sel, 0);
}

TEST_F(Scrollers, PickListTexturedBackgroundStaysInside) {
    image tex({3, 2});
    tex.clear(0);
    tex.PutPixel({0, 0}, 33);
    tex.PutPixel({2, 1}, 34);
    std::vector<std::string> names{"ab"};
    auto arr = name_array(names);
    pick_list l(10, 10, 1, 1, arr.data(), 1, 0, nullptr, &tex);
    screen_.clear(1);
    l.area_config();
    l.draw_background(&screen_);
    // Tiled from the content's corner, opaque, clipped to the content.
    EXPECT_EQ(px(10, 10), 33);
    EXPECT_EQ(px(13, 12), 33);
    EXPECT_EQ(px(12, 11), 34);
    EXPECT_EQ(px(11, 10), 0);
    const int r = 10 + l.l - 1, b = 10 + l.h - 1;
    EXPECT_NE(px(r, b), 1);
    EXPECT_EQ(px(r + 1, b), 1);
    EXPECT_EQ(px(r, b + 1), 1);
    EXPECT_EQ(px(9, 10), 1);
    int x1, y1, x2, y2;
    screen_.GetClip(x1, y1, x2, y2);
    EXPECT_EQ(x2, 320);
    EXPECT_EQ(y2, 200);
}

TEST_F(Scrollers, IconsAreClippedAndMarkedDirty) {
    static const unsigned char icon[] = "B.D"
                                        "DDB";
    screen_.clear(1);
    screen_.SetClip(5, 5, 100, 100);
    show_icon(&screen_, 4, 4, 3, 2, icon);
    EXPECT_EQ(px(4, 4), 1);  // outside the clip
    EXPECT_EQ(px(5, 4), 1);
    EXPECT_EQ(px(4, 5), 1);
    EXPECT_EQ(px(5, 5), DARK);
    EXPECT_EQ(px(6, 5), BRIGHT);
    EXPECT_TRUE(dirty_covers(&screen_, {6, 5}));
    EXPECT_FALSE(screen_.IsLocked());
    show_icon(&screen_, 318, 199, 3, 2, icon);  // off the edge of the clip
    EXPECT_EQ(px(99, 99), 1);
}
