/*
 * Drives buttons, button boxes, text fields and info fields with made-up input and compares their
 * state, painted pixels and posted messages with expected values. Some tests hand events straight
 * to handle_event with an image and a null input manager, then collect what was posted with
 * take_messages. Others put the widget in a window and route events through the window manager,
 * which also exercises which widget is active, in focus or left by the pointer. Widgets handed to
 * CreateWindow are not deleted by the test; it closes the window instead.
 */
#include <SDL3/SDL_clipboard.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/widgets.h"
#include "gui_fixture.h"
#include "media/filter.h"

using namespace gui_test;

namespace {

// Google Test builds a new fixture object for each TEST_F, so messages collected in one test are
// not seen by the next.
class Widgets : public GuiTest {
protected:
    // Client coordinates of a window made at (0, 0) to screen coordinates.
    static vx::Vec2<int> at(int x, int y) { return {3 + x, T() + y}; }
    // A left click (press and release) through the window manager; the
    // widget messages that come out are kept in `clicked`.
    void click(vx::Vec2<int> p) {
        // Press and release travel in one batch, since a button posts on release: a lone press
        // would yield no message. Results are appended, so several clicks in a test add up in
        // order.
        for (Event &e : messages_after({mouse(EVENT_MOUSE_BUTTON, p, MOUSE_LEFT), mouse(EVENT_MOUSE_BUTTON, p, 0)}))
            clicked.push_back(e);
    }
    std::vector<Event> clicked;
    // Routes events and returns the widget messages that come out.
    std::vector<Event> messages_after(std::vector<Event> in) {
        // Other events that come out of routing are dropped here, so a size check on the result
        // counts widget posts alone.
        std::vector<Event> got;
        for (Event &e : route_all(std::move(in)))
            if (e.type == EVENT_WIDGET_MESSAGE) got.push_back(e);
        return got;
    }
};

// One flat colour lets a single pixel tell which image a button has drawn. The caller owns the
// returned image; the tests wrap it in a unique_ptr.
image *solid(vx::Vec2<int> size, int c) {
    auto *im = new image(size);
    im->clear(static_cast<short>(c));
    return im;
}

}  // namespace

TEST_F(Widgets, ButtonAreas) {
    // The resting face is smaller than the other two images, so the three-image case shows which
    // size counts: x2 is 5 + 12 - 1 = 16, from the 12-wide images, not the 10-wide face. A text or
    // single-picture button instead adds 6 for its border, giving x2 = 5 + 10 + 6 = 21 for the
    // picture.
    std::unique_ptr<image> face(solid({10, 6}, 40)), hi(solid({12, 9}, 41)), down(solid({12, 9}, 42));
    button text(5, 7, 1, "OK!", nullptr);
    button pict(5, 7, 2, face.get(), nullptr);
    button three(5, 7, 3, face.get(), hi.get(), down.get(), nullptr);
    struct Case {
        button *b;
        int x2, y2;
    } cases[] = {
        {&text, 5 + 3 * CW + 6, 7 + CH + 6},
        {&pict, 5 + 10 + 6, 7 + 6 + 6},
        {&three, 5 + 12 - 1, 7 + 9 - 1},
    };
    for (const Case &c : cases) {
        int x1, y1, x2, y2;
        c.b->area(x1, y1, x2, y2);
        EXPECT_EQ(x1, 5);
        EXPECT_EQ(y1, 7);
        EXPECT_EQ(x2, c.x2);
        EXPECT_EQ(y2, c.y2);
        EXPECT_EQ(c.b->up, 1);
        EXPECT_EQ(c.b->momentary, 1);
        EXPECT_EQ(c.b->pressed, 0);
        // A button's read gives the address of its up flag, not the value, so a caller sees later
        // changes through the same pointer.
        EXPECT_EQ(c.b->read(), &c.b->up);
    }
}

TEST_F(Widgets, TextButtonLooksRaisedThenSunken) {
    image screen({100, 50}, nullptr, 2);
    // Colour 1 marks pixels nothing has touched, which keeps them apart from the black (0) that
    // the button paints.
    screen.clear(1);
    button b(10, 10, 1, "A", nullptr);
    int x1, y1, x2, y2;
    b.area(x1, y1, x2, y2);
    b.draw_first(&screen);
    EXPECT_EQ(screen.Pixel({x1, y1}), 0);  // black edge
    EXPECT_EQ(screen.Pixel({x2, y2}), 0);
    EXPECT_EQ(screen.Pixel({x1 + 1, y1 + 1}), BRIGHT);
    EXPECT_EQ(screen.Pixel({x2 - 1, y2 - 1}), DARK);
    EXPECT_EQ(screen.Pixel({x1 + 2, y2 - 2}), MEDIUM);
    // The label's first glyph pixel lies 3 right and 4 down from the button's corner at (10, 10);
    // the shadow is the same glyph moved one pixel right and down.
    EXPECT_EQ(screen.Pixel({13, 14}), GLYPH);  // label in the font's colours
    EXPECT_EQ(screen.Pixel({14, 15}), 0);      // and its black shadow

    // Drawing with 1 gives the active look: act is set and the face turns from MEDIUM to BRIGHT,
    // and drawing with 0 restores it. Neither counts as a press.
    b.draw(1, &screen);
    EXPECT_EQ(b.act, 1);
    EXPECT_EQ(screen.Pixel({x1 + 2, y1 + 2}), BRIGHT);
    b.draw(0, &screen);
    EXPECT_EQ(screen.Pixel({x1 + 2, y1 + 2}), MEDIUM);

    Event press = mouse(EVENT_MOUSE_BUTTON, {12, 12}, MOUSE_LEFT);
    b.handle_event(press, &screen, nullptr);
    EXPECT_EQ(b.pressed, 1);
    // Pressing swaps the light: the top and left edges go dark and the right and bottom ones
    // bright, so the button seems sunk.
    EXPECT_EQ(screen.Pixel({x1, y1}), DARK);
    EXPECT_EQ(screen.Pixel({x2, y2}), BRIGHT);
    EXPECT_EQ(screen.Pixel({x2, y1 + 1}), BRIGHT);
    EXPECT_EQ(screen.Pixel({x1 + 1, y1 + 1}), MEDIUM);
    take_messages();
}

TEST_F(Widgets, ThreeImageButtonShowsItsImages) {
    std::unique_ptr<image> face(solid({12, 9}, 40)), hi(solid({12, 9}, 41)), down(solid({12, 9}, 42));
    image screen({100, 50}, nullptr, 2);
    button b(10, 10, 1, face.get(), hi.get(), down.get(), nullptr);
    b.draw_first(&screen);
    EXPECT_EQ(screen.Pixel({10, 10}), 40);
    b.draw(1, &screen);
    EXPECT_EQ(screen.Pixel({10, 10}), 41);
    b.draw(0, &screen);
    EXPECT_EQ(screen.Pixel({10, 10}), 40);
    // Enter works a button as the mouse does: key down shows the third image, key up brings back
    // the first and posts the one message counted below.
    Event ev = key(EVENT_KEY_DOWN, 13);
    b.handle_event(ev, &screen, nullptr);
    EXPECT_EQ(screen.Pixel({10, 10}), 42);
    ev = key(EVENT_KEY_UP, 13);
    b.handle_event(ev, &screen, nullptr);
    EXPECT_EQ(screen.Pixel({10, 10}), 40);
    EXPECT_EQ(take_messages().size(), 1u);
}

TEST_F(Widgets, ImageButtonRemapsItsImages) {
    std::unique_ptr<image> face(solid({4, 4}, 40)), hi(solid({4, 4}, 41)), down(solid({4, 4}, 42));
    Filter f(256);
    // The filter is the identity except for the three image colours, so a changed pixel can come
    // only from those entries. remap writes into the caller's own images, not into copies, which
    // is why they are inspected directly.
    for (int i = 0; i < 256; i++) f.Set(i, i);
    f.Set(40, 50);
    f.Set(41, 51);
    f.Set(42, 52);
    button b(0, 0, 1, face.get(), hi.get(), down.get(), nullptr);
    b.remap(&f);
    EXPECT_EQ(face->Pixel({0, 0}), 50);
    EXPECT_EQ(hi->Pixel({0, 0}), 51);
    EXPECT_EQ(down->Pixel({0, 0}), 42);  // the down image stays
}

TEST_F(Widgets, MomentaryAndToggleButtonsPostOnEveryRelease) {
    // The last constructor argument is the next widget in the list, so the second button has to
    // exist before the first. Handing the first to CreateWindow brings both into the window.
    auto *toggle = new button(0, 30, 2, "T", nullptr);
    toggle->momentary = 0;
    auto *plain = new button(0, 0, 1, "M", toggle);
    Qwindow *w = wm->CreateWindow({0, 0}, {100, 100}, plain);
    for (int i = 0; i < 3; i++) {
        auto got = messages_after({mouse(EVENT_MOUSE_BUTTON, at(3, 3), MOUSE_LEFT),
                                   mouse(EVENT_MOUSE_BUTTON, at(3, 3), 0)});
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].message_id, 1);
        EXPECT_EQ(got[0].message_data, plain);
        // Routed like any other event: to the window under (0, 0).
        EXPECT_EQ(got[0].window, w);
        EXPECT_EQ(got[0].key, -1);
        EXPECT_EQ(plain->up, 1);
    }
    for (int i = 0; i < 4; i++) {
        auto got = messages_after({mouse(EVENT_MOUSE_BUTTON, at(3, 33), MOUSE_LEFT),
                                   mouse(EVENT_MOUSE_BUTTON, at(3, 33), 0)});
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].message_id, 2);
        // The toggle starts up, so releases 0 to 3 leave up at 0, 1, 0, 1. It posts on each of
        // them, whichever way it flips.
        EXPECT_EQ(toggle->up, i % 2 ? 1 : 0);
    }
    wm->close_window(w);
}

TEST_F(Widgets, EnterAndMouseMixInOnePress) {
    auto *b = new button(0, 0, 1, "M", nullptr);
    Qwindow *w = wm->CreateWindow({0, 0}, {100, 100}, b);
    // Moving the pointer over the button first makes it the active widget, so Enter reaches it
    // without a click.
    route(mouse(EVENT_POINTER_MOTION, at(3, 3)));
    // Either device may finish a press the other began: pressed is a single state, not one per
    // input, so each mixed pair gives one message.
    auto got = messages_after({key(EVENT_KEY_DOWN, 13, at(3, 3)), mouse(EVENT_MOUSE_BUTTON, at(3, 3), 0)});
    EXPECT_EQ(got.size(), 1u);
    got = messages_after({mouse(EVENT_MOUSE_BUTTON, at(3, 3), MOUSE_LEFT), key(EVENT_KEY_UP, 13, at(3, 3))});
    EXPECT_EQ(got.size(), 1u);
    // A second press without a release in between is one press.
    got = messages_after({key(EVENT_KEY_DOWN, 13, at(3, 3)), key(EVENT_KEY_DOWN, 13, at(3, 3)),
                          key(EVENT_KEY_UP, 13, at(3, 3)), key(EVENT_KEY_UP, 13, at(3, 3))});
    EXPECT_EQ(got.size(), 1u);
    wm->close_window(w);
}

TEST_F(Widgets, LeavingAPressedButtonCancelsThePress) {
    auto *b = new button(0, 0, 1, "M", nullptr);
    Qwindow *w = wm->CreateWindow({0, 0}, {100, 100}, b);
    // The left button stays held while the pointer moves off. That move already ends the press, so
    // the release at (60, 60) finds nothing to complete and posts nothing.
    auto got = messages_after({mouse(EVENT_MOUSE_BUTTON, at(3, 3), MOUSE_LEFT),
                               mouse(EVENT_POINTER_MOTION, at(60, 60), MOUSE_LEFT),
                               mouse(EVENT_MOUSE_BUTTON, at(60, 60), 0)});
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(b->pressed, 0);
    EXPECT_EQ(b->up, 1);
    int x1, y1, x2, y2;
    b->area(x1, y1, x2, y2);
    EXPECT_EQ(w->m_surf->Pixel({x1, y1}), 0);  // raised again
    wm->close_window(w);
}

TEST_F(Widgets, ButtonBoxLayoutAndOwnership) {
    // Built back to front because each constructor takes its successor. The box gets the chain b,
    // c, and add_button then puts a in front of it.
    auto *c = new button(0, 0, 3, "CCC", nullptr);
    auto *b = new button(0, 0, 2, "B", c);
    auto *box = new button_box(10, 5, 9, 1, b, nullptr);
    auto *a = new button(0, 0, 1, "AA", nullptr);
    box->add_button(a);
    EXPECT_EQ(box->buttons(), a);
    // The box clears momentary on its members, both those given at construction and those added
    // later, since they must hold their state between clicks.
    EXPECT_EQ(a->momentary, 0);
    EXPECT_EQ(c->momentary, 0);
    // The first member at construction starts down.
    EXPECT_EQ(b->up, 0);
    EXPECT_EQ(box->read(), b);
    // All members were made at (0, 0), so without this call they would overlap and the box's area
    // would mean little.
    box->arrange_left_right();
    EXPECT_EQ(a->m_pos, vx::Vec2<int>(10, 5));
    // A member's right edge is inclusive and the next starts 2 beyond it, which leaves one empty
    // column. With "AA" at x = 10 the edge is 10 + 2 * CW + 6 and "B" starts at 10 + 2 * CW + 8.
    EXPECT_EQ(b->m_pos, vx::Vec2<int>(10 + 2 * CW + 6 + 2, 5));
    EXPECT_EQ(c->m_pos, vx::Vec2<int>(10 + 2 * CW + 6 + 2 + CW + 6 + 2, 5));
    int x1, y1, x2, y2;
    box->area(x1, y1, x2, y2);
    EXPECT_EQ(x1, 10);
    EXPECT_EQ(y1, 5);
    EXPECT_EQ(x2, c->m_pos.x + 3 * CW + 6);
    EXPECT_EQ(y2, 5 + CH + 6);

    // In a window the members move with the box.
    Qwindow *w = wm->CreateWindow({0, 0}, {-2, -2}, box);
    EXPECT_EQ(box->m_pos, vx::Vec2<int>(13, 5 + T()));
    EXPECT_EQ(a->m_pos, vx::Vec2<int>(13, 5 + T()));
    EXPECT_EQ(c->m_pos.x, 13 + 2 * CW + 6 + 2 + CW + 6 + 2);
    // Only the box was given to the window, yet a member is found by its own id through it, while
    // reading the box's id yields the member that is down.
    EXPECT_EQ(w->inm->get(3), c);
    EXPECT_EQ(w->inm->get(9), box);
    EXPECT_EQ(w->read(9), b);

    // Arranging again starts from where the box is now, (13, 5 + T()), not from the coordinates it
    // was constructed with.
    box->arrange_up_down();
    EXPECT_EQ(b->m_pos, vx::Vec2<int>(13, 5 + T() + CH + 6 + 2));
    wm->close_window(w);  // deletes the members with the box
}

TEST_F(Widgets, ButtonBoxRadioRule) {
    auto *c = new button(0, 0, 3, "C", nullptr);
    auto *b = new button(0, 0, 2, "B", c);
    auto *a = new button(0, 0, 1, "A", b);
    auto *box = new button_box(0, 0, 9, 1, a, nullptr);
    box->arrange_left_right();
    Qwindow *w = wm->CreateWindow({0, 0}, {-2, -2}, box);
    // Taken from area after the window exists, because creating it shifts the members. The window
    // sits at (0, 0), so these positions also serve as screen coordinates for click.
    auto centre = [](button *m) {
        int x1, y1, x2, y2;
        m->area(x1, y1, x2, y2);
        return vx::Vec2<int>((x1 + x2) / 2, (y1 + y2) / 2);
    };
    // Inverts up, so 1 means down, and reads the buttons anew on each call.
    auto downs = [&] { return std::vector<int>{!a->up, !b->up, !c->up}; };
    EXPECT_EQ(downs(), (std::vector<int>{1, 0, 0}));
    click(centre(b));
    EXPECT_EQ(downs(), (std::vector<int>{0, 1, 0}));
    // The only member down stays down.
    click(centre(b));
    EXPECT_EQ(downs(), (std::vector<int>{0, 1, 0}));
    click(centre(c));
    EXPECT_EQ(downs(), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(box->read(), c);
    // Between the members: nothing.
    click({centre(a).x, centre(a).y + 40});
    EXPECT_EQ(downs(), (std::vector<int>{0, 0, 1}));
    // Every click on a member posts its message.
    ASSERT_EQ(clicked.size(), 3u);
    // The clicks were on b, b and c, so the ids run 2, 2, 3: the second click on b posts although
    // it changes nothing, and the one between the members adds no entry.
    EXPECT_EQ(clicked[0].message_id, 2);
    EXPECT_EQ(clicked[2].message_id, 3);
    wm->close_window(w);
}

TEST_F(Widgets, ButtonBoxWithoutAMaximumKeepsNothingDown) {
    auto *b = new button(0, 0, 2, "B", nullptr);
    auto *a = new button(0, 0, 1, "A", b);
    auto *box = new button_box(0, 0, 9, 0, a, nullptr);
    box->arrange_up_down();
    EXPECT_EQ(a->up, 1);
    image screen({100, 100}, nullptr, 2);
    // Hitting a twice shows that no earlier click left it down. With a maximum of 0 the box lets
    // members post but raises them again.
    for (auto *m : {a, b, a}) {
        Event press = mouse(EVENT_MOUSE_BUTTON, m->m_pos + 2, MOUSE_LEFT);
        box->handle_event(press, &screen, nullptr);
        Event release = mouse(EVENT_MOUSE_BUTTON, m->m_pos + 2, 0);
        box->handle_event(release, &screen, nullptr);
        EXPECT_EQ(a->up, 1);
        EXPECT_EQ(b->up, 1);
    }
    EXPECT_EQ(box->read(), nullptr);
    // Keys are not a box's business.
    Event k = key(EVENT_KEY_DOWN, 13);
    box->handle_event(k, &screen, nullptr);
    EXPECT_EQ(a->pressed, 0);
    // Messages carry a pointer to their widget, so the queue is emptied before the box and its
    // members go away.
    take_messages();
    // No window took this box, so the test has to delete it.
    delete box;
}

TEST_F(Widgets, ButtonBoxWithTwoDown) {
    auto *c = new button(0, 0, 3, "C", nullptr);
    auto *b = new button(0, 0, 2, "B", c);
    auto *a = new button(0, 0, 1, "A", b);
    // The members are on the heap although the box is on the stack; the box deletes them when it
    // goes out of scope.
    button_box box(0, 0, 9, 2, a, nullptr);
    box.arrange_left_right();
    image screen({200, 100}, nullptr, 2);
    auto hit = [&](button *m) {
        for (int bits : {int(MOUSE_LEFT), 0}) {
            Event e = mouse(EVENT_MOUSE_BUTTON, m->m_pos + 2, bits);
            box.handle_event(e, &screen, nullptr);
        }
    };
    hit(b);
    // a was down from the start and b joins it, so only c is still up and the sum is 1. Two down
    // is within the maximum, so nothing is released.
    EXPECT_EQ(a->up + b->up + c->up, 1);
    // A third one down releases the first down member that is not the hit one.
    hit(c);
    // With c down there would be three. The search runs in list order a, b, c, so a is the one let
    // go.
    EXPECT_EQ(a->up, 1);
    EXPECT_EQ(b->up, 0);
    EXPECT_EQ(c->up, 0);
    take_messages();
}

namespace {

// A step of a text-entry sequence: a key code, or a text when `typed` is
// set.
struct Step {
    // Ignored when typed is set; S fills in -1.
    int key;
    // The test is for null, not for emptiness, so S("") still sends a text event with no bytes.
    const char *typed = nullptr;
};
Step K(int k) { return {k}; }
Step S(const char *t) { return {-1, t}; }
constexpr int LEFT = 258, RIGHT = 259, HOME = 268, END = 269, BACKSPACE = 8;

}  // namespace

// The entry "12345678" gives W = 8 cells. Worked example: "hello" starts with the cursor at 5, two
// LEFTs bring it to 3, and X goes in there, giving "helXlo" with the cursor at 4.
TEST_F(Widgets, TextFieldEditing) {
    struct Case {
        const char *initial;
        std::vector<Step> steps;
        // Compared with read, which leaves off the trailing blanks that pad the entry: "hi  "
        // comes back as "hi".
        const char *want;
        // Counted in cells from 0. It can lie past the box: 8 after END on a full entry, 10 for an
        // initial text of ten bytes.
        int cursor;
        // Counts events, not bytes: "ab" in one event posts once. Typing lost past the end still
        // posts, while cursor moves, backspace at cell 0 and text with no printable ASCII do not.
        size_t messages;
    } cases[] = {
        {"hello", {}, "hello", 5, 0},
        {"hi  ", {}, "hi", 2, 0},
        {"   ", {}, "", 0, 0},
        {"hello", {K(LEFT), K(LEFT), S("X")}, "helXlo", 4, 1},
        {"hello", {K(HOME), S("ab")}, "abhello", 2, 1},
        {"hello", {K(HOME), K(LEFT)}, "hello", 0, 0},
        // A full entry: on the last cell typing replaces the last byte.
        {"abcdefgh", {K(LEFT), S("Z")}, "abcdefgZ", 7, 1},
        {"abcdefgh", {K(LEFT), S("ZY")}, "abcdefgY", 7, 1},
        // In the middle, the last byte is pushed out.
        {"abcdefgh", {K(HOME), K(RIGHT), K(RIGHT), K(RIGHT), S("Z")}, "abcZdefg", 4, 1},
        // Right stops at the last cell; what is typed past the text is kept.
        {"", {K(RIGHT), K(RIGHT), K(RIGHT), K(RIGHT), K(RIGHT), K(RIGHT), K(RIGHT), K(RIGHT), K(RIGHT), S("x")},
         "       x", 7, 1},
        {"ab", {K(RIGHT), K(RIGHT), S("x")}, "ab  x", 5, 1},
        // End: the text's end, but W - 2 when the text fills W - 1 cells.
        {"abc", {K(HOME), K(END)}, "abc", 3, 0},
        {"abcdefg", {K(HOME), K(END)}, "abcdefg", 6, 0},
        // A full text puts the cursor past the box, where typing is lost
        // and the cursor stays.
        {"abcdefgh", {K(HOME), K(END), S("Z"), S("Y")}, "abcdefgh", 8, 2},
        {"hello", {K(BACKSPACE)}, "hell", 4, 1},
        {"hello", {K(HOME), K(RIGHT), K(BACKSPACE)}, "ello", 0, 1},
        {"hello", {K(HOME), K(BACKSPACE)}, "hello", 0, 0},
        {"abcdefgh", {K(HOME), K(RIGHT), K(RIGHT), K(BACKSPACE), S("Q")}, "aQcdefgh", 2, 2},
        // Only printable ASCII is kept: control bytes and every byte of a
        // multi-byte character are dropped.
        {"", {S("h\xC3\xA9l\x01\tl\xE2\x82\xACo")}, "hllo", 4, 1},
        {"ok", {S("\xC3\xA9")}, "ok", 2, 0},
        {"ok", {S("")}, "ok", 2, 0},
        // Other keys, and V without Ctrl, do nothing.
        {"ok", {K(9), K('v'), K('V'), K(13)}, "ok", 2, 0},
        {"abcdefghij", {}, "abcdefghij", 10, 0},
        {"abcdefghij", {S("Z")}, "abcdefgh", 10, 1},
    };
    image screen({200, 60}, nullptr, 2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.initial);
        text_field f(0, 0, 7, "N:", "12345678", c.initial, nullptr);
        f.draw_first(&screen);
        for (const Step &s : c.steps) {
            Event e = s.typed ? text(s.typed) : key(EVENT_KEY_DOWN, s.key);
            f.handle_event(e, &screen, nullptr);
        }
        EXPECT_EQ(f.cursor(), c.cursor);
        // Emptied inside the loop while f still exists, since the messages point to it, and so
        // that the next case counts from zero.
        auto got = take_messages();
        EXPECT_EQ(got.size(), c.messages);
        for (const Event &m : got) {
            EXPECT_EQ(m.message_id, 7);
            EXPECT_EQ(m.message_data, &f);
        }
        EXPECT_STREQ(static_cast<const char *>(f.read()), c.want);
    }
}

TEST_F(Widgets, TextFieldPastesTheClipboardWithCtrl) {
    image screen({200, 60}, nullptr, 2);
    text_field f(0, 0, 7, "", "12345678", "ab", nullptr);
    // No key events are routed here, so the held Ctrl is set directly in the window manager's
    // table: slot 260 for this paste, 261 for the next, showing that either is enough.
    wm->key_state[260] = 1;
    ASSERT_TRUE(SDL_SetClipboardText(""));
    Event v = key(EVENT_KEY_DOWN, 'v');
    f.handle_event(v, &screen, nullptr);
    EXPECT_TRUE(take_messages().empty());
    // text keeps the padding that read drops: two letters and six blanks fill the eight cells.
    EXPECT_STREQ(f.text(), "ab      ");

    // The newline and both bytes of the accented letter are dropped, leaving "xyz". The paste is
    // one change, so it posts a single message.
    ASSERT_TRUE(SDL_SetClipboardText("x\ny\xC3\xA9z"));
    wm->key_state[260] = 0;
    wm->key_state[261] = 1;
    Event big_v = key(EVENT_KEY_DOWN, 'V');
    f.handle_event(big_v, &screen, nullptr);
    EXPECT_EQ(take_messages().size(), 1u);
    EXPECT_STREQ(static_cast<const char *>(f.read()), "abxyz");
    wm->key_state[261] = 0;
}

TEST_F(Widgets, TextFieldGeometryAndDrawing) {
    image screen({200, 60}, nullptr, 2);
    screen.clear(1);
    text_field f(10, 20, 7, "N:", "12345678", "a b", nullptr);
    int x1, y1, x2, y2;
    f.area(x1, y1, x2, y2);
    EXPECT_EQ(x1, 10);
    EXPECT_EQ(y1, 20);
    // Eleven cells: two for the prompt, one between prompt and box, eight for the entry. The
    // remaining 7 are borders and spacing.
    EXPECT_EQ(x2, 10 + 11 * CW + 7);
    EXPECT_EQ(y2, 20 + CH + 5);
    EXPECT_EQ(f.focus_on_click(), 1);
    // Left edge of the entry box. Cell k covers the columns from b + 1 + k * CW to b + (k + 1) *
    // CW, which the pixel checks below rely on.
    const int b = 10 + 3 * CW + 3;

    f.draw_first(&screen);
    EXPECT_EQ(screen.Pixel({10, 23}), GLYPH);      // prompt
    EXPECT_EQ(screen.Pixel({b, 20}), DARK);        // entry box
    EXPECT_EQ(screen.Pixel({b + 1, 23}), GLYPH);   // 'a'
    EXPECT_EQ(screen.Pixel({b + 1 + CW, 23}), DARK);  // the space
    EXPECT_EQ(screen.Pixel({b + 1 + 2 * CW, 23}), GLYPH);

    // The active look brightens the box's frame and shows the cursor, which stands after "a b" in
    // cell 3. Drawing with 0 must remove both.
    f.draw(1, &screen);
    EXPECT_EQ(screen.Pixel({b, 20}), BRIGHT);
    EXPECT_EQ(screen.Pixel({x2, y2}), BRIGHT);
    // The cursor is an underline below cell 3.
    EXPECT_EQ(screen.Pixel({b + 3 * CW + 1, 20 + CH + 3}), BRIGHT);
    EXPECT_EQ(screen.Pixel({b + 4 * CW, 20 + CH + 4}), BRIGHT);
    EXPECT_EQ(screen.Pixel({b + 2 * CW, 20 + CH + 3}), DARK);
    f.draw(0, &screen);
    EXPECT_EQ(screen.Pixel({b, 20}), DARK);
    EXPECT_EQ(screen.Pixel({b + 3 * CW + 1, 20 + CH + 3}), DARK);

    // Hidden: one asterisk per byte, the space included, none for the
    // rest of the entry.
    f.hidden = 1;
    f.draw_first(&screen);
    EXPECT_EQ(screen.Pixel({b + 1 + CW, 23}), GLYPH);
    EXPECT_EQ(screen.Pixel({b + 1 + 2 * CW, 23}), GLYPH);
    EXPECT_EQ(screen.Pixel({b + 1 + 3 * CW, 23}), DARK);
}

TEST_F(Widgets, TextFieldNumbersAndChangedData) {
    image screen({300, 60}, nullptr, 2);
    text_field n(0, 0, 1, "x", "12345", 2.5, nullptr);
    EXPECT_STREQ(static_cast<const char *>(n.read()), "2.5");
    EXPECT_EQ(n.cursor(), 3);

    text_field f(0, 0, 2, "", "1234", "ab", nullptr);
    // A cursor of -1 keeps the present one, so it stays at 2 although the text is new. The text
    // may be longer than the four-cell entry and is kept whole.
    f.change_data("longer text", -1, 1, &screen);
    EXPECT_STREQ(f.text(), "longer text");
    EXPECT_EQ(f.cursor(), 2);
    f.change_data("z", 1, 0, &screen);
    EXPECT_STREQ(static_cast<const char *>(f.read()), "z");
    EXPECT_EQ(f.cursor(), 1);
    Event e = text("QQ");
    f.handle_event(e, &screen, nullptr);
    // Typing resumes at the cursor set by change_data: "z" with the cursor at 1 becomes "zQQ".
    EXPECT_STREQ(static_cast<const char *>(f.read()), "zQQ");
    take_messages();
}

TEST_F(Widgets, TextFieldTakesKeysOnlyAfterAClick) {
    auto *f = new text_field(0, 30, 5, "", "1234", "", nullptr);
    auto *b = new button(0, 0, 1, "B", f);
    Qwindow *w = wm->CreateWindow({0, 0}, {100, 100}, b);
    route(mouse(EVENT_POINTER_MOTION, at(3, 33)));
    // Hovering makes the field active but gives it no focus, so the text routed next leaves its
    // four blanks alone. The click is what sets the focus.
    EXPECT_EQ(w->inm->active, f);
    route(text("a", at(3, 33)));
    EXPECT_STREQ(f->text(), "    ");
    click(at(3, 33));
    EXPECT_EQ(w->inm->focus, f);
    auto got = messages_after({text("a", at(3, 33))});
    EXPECT_STREQ(f->text(), "a   ");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message_id, 5);
    wm->close_window(w);
}

TEST_F(Widgets, InfoFieldSizeAndLines) {
    struct Case {
        const char *text;
        int w, h;
    } cases[] = {
        {"A\nBC", 2 * CW, 2 * (CH + 1)},
        {"\xC3\xA9", CW, CH + 1},
        {"", 0, CH + 1},
        {"abc\n", 3 * CW, 2 * (CH + 1)},
        {"a\n\nxyzw", 4 * CW, 3 * (CH + 1)},
        // A lone lead byte before a newline does not swallow the newline.
        {"\xC3\nab", 2 * CW, 2 * (CH + 1)},
    };
    // The width is that of the longest line, counted in characters, and the height is CH + 1 per
    // line. "abc\n" has two lines because the empty one after the newline counts; an empty text
    // still has one line, of width 0.
    for (const Case &c : cases) {
        info_field f(4, 6, 1, c.text, nullptr);
        int x1, y1, x2, y2;
        f.area(x1, y1, x2, y2);
        EXPECT_EQ(x1, 4);
        EXPECT_EQ(y1, 6);
        EXPECT_EQ(x2, 4 + c.w) << c.text;
        EXPECT_EQ(y2, 6 + c.h) << c.text;
        EXPECT_EQ(f.selectable(), 0);
        EXPECT_STREQ(static_cast<const char *>(f.read()), c.text);
    }
    info_field f(0, 0, 1, "A", nullptr);
    int x1, y1, x2, y2;
    // Asking for the area before the text changes makes sure that change_text replaces a size
    // already worked out, not just one still to be computed.
    f.area(x1, y1, x2, y2);
    f.change_text("AAA\nB");
    f.area(x1, y1, x2, y2);
    EXPECT_EQ(x2, 3 * CW);
    EXPECT_EQ(y2, 2 * (CH + 1));
}

TEST_F(Widgets, InfoFieldDrawsEachLineWithAShadow) {
    image screen({100, 60}, nullptr, 2);
    screen.clear(1);
    info_field f(5, 5, 1, "A\nBC\n", nullptr);
    f.draw_first(&screen);
    EXPECT_EQ(screen.Pixel({5, 5}), BRIGHT);
    EXPECT_EQ(screen.Pixel({6, 6}), 0);
    // Drawn lines are CH rows apart; the extra row per line appears only in the area.
    EXPECT_EQ(screen.Pixel({5, 5 + CH}), BRIGHT);
    EXPECT_EQ(screen.Pixel({5 + CW, 5 + CH}), BRIGHT);
    // The first line is one character long, so the cell beside it keeps the screen's colour 1: the
    // field paints no background. The empty line after the last newline leaves its place untouched
    // too.
    EXPECT_EQ(screen.Pixel({5 + CW, 5}), 1);
    EXPECT_EQ(screen.Pixel({5, 5 + 2 * CH}), 1);
    // In a window it is never active and takes nothing.
    Qwindow *w = wm->CreateWindow({0, 0}, {50, 50}, new info_field(0, 0, 2, "hi", nullptr));
    EXPECT_EQ(w->inm->active, nullptr);
    route(mouse(EVENT_MOUSE_BUTTON, at(1, 1), MOUSE_LEFT));
    EXPECT_EQ(w->inm->active, nullptr);
    wm->close_window(w);
}
