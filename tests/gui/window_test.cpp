#include <gtest/gtest.h>

#include "gui_fixture.h"
#include "probe_widget.h"

using namespace gui_test;

TEST(FrameSize, SidesFollowTheSizeAndTopStaysTwo) {
    set_frame_size(5);
    EXPECT_EQ(frame_top(), 2);
    EXPECT_EQ(frame_left(), 5);
    EXPECT_EQ(frame_right(), 5);
    EXPECT_EQ(frame_bottom(), 5);
    for (int n : {0, -4}) {
        set_frame_size(n);
        EXPECT_EQ(frame_left(), 1);
        EXPECT_EQ(frame_right(), 1);
        EXPECT_EQ(frame_bottom(), 1);
    }
    set_frame_size(3);
}

TEST_F(GuiTest, ConstructionFindsBlackAndTheCloseBoxReds) {
    EXPECT_EQ(wm, manager_.get());
    EXPECT_EQ(wm->black(), 0);
    EXPECT_EQ(wm->close_light(), CLOSE_LIGHT);
    EXPECT_EQ(wm->close_fill(), CLOSE_FILL);
    EXPECT_EQ(wm->close_dark(), CLOSE_DARK);
    EXPECT_EQ(wm->font(), font_.get());
    EXPECT_EQ(wm->frame_font(), font_.get());
    manager_.reset();
    EXPECT_EQ(wm, nullptr);
}

TEST_F(GuiTest, WindowGeometry) {
    struct Case {
        vx::Vec2<int> pos, size;
        vx::Vec2<int> want_pos, want_size;
    };
    const Case cases[] = {
        {{20, 30}, {100, 50}, {20, 30}, {106, 65}},
        // Width and height -1 without widgets: the smallest frames.
        {{5, 5}, {-1, -1}, {5, 5}, {21, 15}},
        // Too far right or down: pulled back in.
        {{317, 197}, {10, 10}, {295, 190}, {16, 25}},
        {{316, 196}, {10, 10}, {316, 196}, {16, 25}},
        // Negative positions count from the right and bottom edges.
        {{-1, -1}, {50, 30}, {320 - 53 - 1 - 3 - 3 - 1, 200 - 42 - 1 - 12 - 3 - 1}, {56, 45}},
    };
    for (const Case &c : cases) {
        Qwindow *w = wm->CreateWindow(c.pos, c.size);
        EXPECT_EQ(w->m_pos, c.want_pos) << c.pos << " " << c.size;
        EXPECT_EQ(w->m_size, c.want_size) << c.pos << " " << c.size;
        EXPECT_EQ(w->m_surf->Size(), c.want_size);
        EXPECT_EQ(w->m_deco, vx::Vec2<int>(3, T()));
        EXPECT_EQ(w->top_border(), T());
        wm->close_window(w);
    }
}

TEST_F(GuiTest, NegativeSizesAddToTheWidgetsExtent) {
    auto *p = new Probe(10, 4, 20, 8, 1);
    Qwindow *w = wm->CreateWindow({0, 0}, {-5, -6}, p);
    // Owned: moved by the client origin.
    EXPECT_EQ(p->m_pos, vx::Vec2<int>(13, 4 + T()));
    EXPECT_EQ(p->owner, w);
    // Extent (32, T + 11), plus 5 and 6, plus the right and bottom frames.
    EXPECT_EQ(w->m_size, vx::Vec2<int>(32 + 5 + 3, T() + 11 + 6 + 3));
    EXPECT_EQ(w->m_corner, vx::Vec2<int>(32 + 5 - 1, T() + 11 + 6 - 1));
    wm->close_window(w);
}

TEST_F(GuiTest, FrameIsDrawnIntoTheWindowImage) {
    auto *p = new Probe(0, 0, 4, 4, 1);
    Qwindow *w = wm->CreateWindow({20, 30}, {100, 50}, p, "Hi");
    image *im = w->m_surf;
    const int t = T(), wd = 106, ht = 65;
    // Raised outer frame.
    EXPECT_EQ(im->Pixel({0, 0}), BRIGHT);
    EXPECT_EQ(im->Pixel({50, 0}), BRIGHT);
    EXPECT_EQ(im->Pixel({0, 40}), BRIGHT);
    EXPECT_EQ(im->Pixel({wd - 1, 40}), DARK);
    EXPECT_EQ(im->Pixel({50, ht - 1}), DARK);
    EXPECT_EQ(im->Pixel({1, 1}), MEDIUM);
    // Sunken client frame from (s - 1, T - 1) to (w - s, h - bottom).
    EXPECT_EQ(im->Pixel({2, t - 1}), DARK);
    EXPECT_EQ(im->Pixel({50, t - 1}), DARK);
    EXPECT_EQ(im->Pixel({wd - 3, 40}), BRIGHT);
    EXPECT_EQ(im->Pixel({50, ht - 3}), BRIGHT);
    // Close box: black edge, red bevel.
    EXPECT_EQ(im->Pixel({2, 2}), 0);
    EXPECT_EQ(im->Pixel({t - 2, t - 3}), 0);
    EXPECT_EQ(im->Pixel({3, 3}), CLOSE_LIGHT);
    EXPECT_EQ(im->Pixel({t - 3, t - 4}), CLOSE_DARK);
    EXPECT_EQ(im->Pixel({5, 5}), CLOSE_FILL);
    // Title: a medium bar, the glyphs in dark at (T + 1, 1).
    EXPECT_EQ(im->Pixel({t + 1, 1}), DARK);
    EXPECT_EQ(im->Pixel({t + 1 + CW, 1}), DARK);
    EXPECT_EQ(im->Pixel({t + 2, 2}), MEDIUM);
    // Client background, and the widget drawn over it.
    EXPECT_EQ(im->Pixel({60, 40}), MEDIUM);
    EXPECT_EQ(p->firsts, 1);
    ASSERT_FALSE(p->looks.empty());
    EXPECT_EQ(p->looks.back(), 1);  // the active widget is highlighted
    EXPECT_EQ(im->Pixel({3, t}), 31);
    EXPECT_EQ(im->Pixel({4, t + 1}), 30);
    // The window image is not on the global image list.
    for (linked_node *n = image_list.first(); n; n = n->next() == image_list.first() ? nullptr : n->next())
        EXPECT_NE(n, im);
    wm->close_window(w);
}

TEST_F(GuiTest, NarrowFramesDrawADotInsteadOfTheSunkenFrame) {
    set_frame_size(1);
    Qwindow *w = wm->CreateWindow({0, 0}, {40, 20});
    EXPECT_EQ(w->m_size, vx::Vec2<int>(1 + 40 + 1, T() + 20 + 1));
    EXPECT_EQ(w->m_surf->Pixel({0, T() - 1}), DARK);
    wm->close_window(w);
}

TEST_F(GuiTest, StackingAndPointerRouting) {
    auto *pa = new Probe(0, 0, 60, 30, 1);
    auto *pb = new Probe(0, 0, 60, 30, 2);
    Qwindow *a = wm->CreateWindow({10, 10}, {80, 40}, pa, "A");
    Qwindow *b = wm->CreateWindow({40, 20}, {80, 40}, pb, "B");
    EXPECT_EQ(wm->first_window(), a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, nullptr);

    // The overlap goes to the top window, relative to it for the widget and
    // absolute again afterwards.
    Event e = route(mouse(EVENT_MOUSE_BUTTON, {50, 40}, MOUSE_RIGHT));
    EXPECT_EQ(e.window, b);
    EXPECT_EQ(e.mouse_pos, vx::Vec2<int>(50, 40));
    ASSERT_EQ(pb->got.size(), 1u);
    EXPECT_EQ(pb->got[0].mouse_pos, vx::Vec2<int>(10, 20));
    EXPECT_EQ(pb->managers[0], b->inm);
    EXPECT_TRUE(pa->got.empty());

    // Only the lower window there.
    e = route(mouse(EVENT_POINTER_MOTION, {15, 30}));
    EXPECT_EQ(e.window, a);
    EXPECT_EQ(pa->got.size(), 1u);

    // Nowhere: no window.
    e = route(mouse(EVENT_POINTER_MOTION, {300, 190}));
    EXPECT_EQ(e.window, nullptr);
    EXPECT_EQ(e.type, EVENT_POINTER_MOTION);

    // The grab window takes what lies elsewhere.
    wm->grab_focus(a);
    e = route(key(EVENT_KEY_DOWN, 'x', {300, 190}));
    EXPECT_EQ(e.window, a);
    e = route(mouse(EVENT_MOUSE_BUTTON, {50, 40}, MOUSE_RIGHT));
    EXPECT_EQ(e.window, a);
    // Closing the grab window ends the grab.
    wm->close_window(a);
    EXPECT_EQ(wm->grab_window(), nullptr);
    EXPECT_EQ(wm->first_window(), b);
    wm->close_window(b);
    EXPECT_EQ(wm->first_window(), nullptr);
    wm->close_window(nullptr);
}

TEST_F(GuiTest, KeyStateFollowsKeysInRange) {
    route(key(EVENT_KEY_DOWN, 260));
    EXPECT_TRUE(wm->key_pressed(260));
    route(key(EVENT_KEY_DOWN, 0));
    EXPECT_EQ(wm->key_state[0], 1);
    route(key(EVENT_KEY_UP, 260));
    EXPECT_FALSE(wm->key_pressed(260));
    // Out of range codes are not recorded (and do not overflow the table).
    route(key(EVENT_KEY_DOWN, 512));
    route(key(EVENT_KEY_DOWN, -1));
    EXPECT_FALSE(wm->key_pressed(512));
    EXPECT_FALSE(wm->key_pressed(-1));
}

TEST_F(GuiTest, SdlKeysArriveThroughTheEventSource) {
    SDL_Event sdl{};
    sdl.type = SDL_EVENT_KEY_DOWN;
    sdl.key.key = SDLK_A;
    sdl.key.scancode = SDL_SCANCODE_A;
    sdl.key.down = true;
    ASSERT_TRUE(SDL_PushEvent(&sdl));
    Event e;
    wm->get_event(e);
    EXPECT_EQ(e.type, EVENT_KEY_DOWN);
    EXPECT_EQ(e.key, 'a');
    EXPECT_TRUE(wm->key_pressed('a'));
}

TEST_F(GuiTest, EscapeIsACloseRequestForTheWindowUnderThePointer) {
    auto *p = new Probe(0, 0, 60, 30, 1);
    Qwindow *w = wm->CreateWindow({10, 10}, {80, 40}, p);
    Event e = route(key(EVENT_KEY_DOWN, 27, {30, 30}));
    EXPECT_EQ(e.type, EVENT_CLOSE_WINDOW);
    EXPECT_EQ(e.window, w);
    EXPECT_TRUE(p->got.empty());
    // The window stays: the request is only a request.
    EXPECT_EQ(wm->first_window(), w);
    e = route(key(EVENT_KEY_DOWN, 27, {300, 190}));
    EXPECT_EQ(e.type, EVENT_KEY_DOWN);
    EXPECT_EQ(e.window, nullptr);
    wm->grab_focus(w);
    e = route(key(EVENT_KEY_DOWN, 27, {300, 190}));
    EXPECT_EQ(e.type, EVENT_CLOSE_WINDOW);
    EXPECT_EQ(e.window, w);
    wm->close_window(w);
}

TEST_F(GuiTest, TitleStripClosesRaisesAndDrags) {
    Qwindow *a = wm->CreateWindow({10, 10}, {80, 40}, nullptr, "A");
    Qwindow *b = wm->CreateWindow({150, 10}, {80, 40}, nullptr, "B");
    // 10 pixels right of the left edge: close request.
    Event e = route(mouse(EVENT_MOUSE_BUTTON, {20, 12}, MOUSE_LEFT));
    EXPECT_EQ(e.type, EVENT_CLOSE_WINDOW);
    EXPECT_EQ(e.window, a);
    EXPECT_FALSE(wm->dragging());
    // The same with the right button also down goes to the widgets.
    e = route(mouse(EVENT_MOUSE_BUTTON, {20, 12}, MOUSE_LEFT | MOUSE_RIGHT));
    EXPECT_EQ(e.type, EVENT_MOUSE_BUTTON);
    EXPECT_EQ(e.window, a);

    // 11 pixels: the lower window is raised and flushed at once (its
    // whole image goes to the display and its dirty list empties).
    a->m_surf->descriptor()->ClearDirties();
    e = route(mouse(EVENT_MOUSE_BUTTON, {21, 12}, MOUSE_LEFT));
    EXPECT_EQ(e.type, EVENT_NONE);
    EXPECT_EQ(e.window, a);
    EXPECT_TRUE(wm->dragging());
    EXPECT_EQ(wm->first_window(), b);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(dirty_count(a->m_surf), 0);
    EXPECT_EQ(video_present_screen()->Pixel({10, 10}), BRIGHT);

    // Dragging: the window follows the pointer by the grab offset, and
    // nothing else happens with the events.
    e = route(mouse(EVENT_POINTER_MOTION, {31, 22}, MOUSE_LEFT));
    EXPECT_EQ(e.type, EVENT_POINTER_MOTION);
    EXPECT_EQ(e.window, a);
    EXPECT_EQ(a->m_pos, vx::Vec2<int>(20, 20));
    e = route(key(EVENT_KEY_DOWN, 27, {31, 22}));
    EXPECT_EQ(e.type, EVENT_KEY_DOWN);
    e = route(mouse(EVENT_MOUSE_BUTTON, {31, 22}, 0));
    EXPECT_EQ(e.type, EVENT_NONE);
    EXPECT_FALSE(wm->dragging());

    // A press on the top window's strip raises nothing and flushes nothing.
    a->m_surf->AddDirty({0, 0}, {5, 5});
    e = route(mouse(EVENT_MOUSE_BUTTON, {40, 22}, MOUSE_LEFT));
    EXPECT_TRUE(wm->dragging());
    EXPECT_EQ(dirty_count(a->m_surf), 1);
    // Closing the window being dragged ends the drag.
    wm->close_window(a);
    EXPECT_FALSE(wm->dragging());
    wm->close_window(b);
}

TEST_F(GuiTest, UnmovableWindowsPassTitleStripPressesToTheirWidgets) {
    auto *p = new Probe(0, -T(), 80, T(), 1);
    Qwindow *w = wm->CreateWindow({10, 10}, {80, 40}, p);
    w->movable = false;
    Event e = route(mouse(EVENT_MOUSE_BUTTON, {30, 12}, MOUSE_LEFT));
    EXPECT_EQ(e.type, EVENT_MOUSE_BUTTON);
    EXPECT_FALSE(wm->dragging());
    ASSERT_EQ(p->got.size(), 1u);
    EXPECT_EQ(p->got[0].mouse_pos, vx::Vec2<int>(20, 2));
    wm->close_window(w);
}

TEST_F(GuiTest, MouseButtonsRoutedToAWindowAreFlushedAtOnce) {
    auto *p = new Probe(0, 0, 30, 10, 1);
    Qwindow *w = wm->CreateWindow({10, 10}, {80, 40}, p);
    wm->flush_screen();
    w->m_surf->Bar({40, 30}, {45, 35}, 66);
    route(mouse(EVENT_POINTER_MOTION, {70, 60}));
    EXPECT_GT(dirty_count(w->m_surf), 0);
    route(mouse(EVENT_MOUSE_BUTTON, {70, 60}, MOUSE_RIGHT));
    EXPECT_EQ(dirty_count(w->m_surf), 0);
    EXPECT_EQ(video_present_screen()->Pixel({50, 40}), 66);
    wm->close_window(w);
}

TEST_F(GuiTest, ListOperationsMarkWhatTheyUncover) {
    Qwindow *a = wm->CreateWindow({10, 10}, {80, 40});
    Qwindow *b = wm->CreateWindow({40, 20}, {80, 40});
    wm->flush_screen();
    EXPECT_EQ(dirty_count(main_screen), 0);
    EXPECT_EQ(dirty_count(a->m_surf), 0);

    wm->move_window(b, 200, 100);
    // Old place dirty on the screen and on the window below, new place on b.
    EXPECT_TRUE(dirty_covers(main_screen, {40, 20}));
    EXPECT_TRUE(dirty_covers(a->m_surf, {30, 10}));
    EXPECT_TRUE(dirty_covers(b->m_surf, {0, 0}));
    EXPECT_EQ(b->m_pos, vx::Vec2<int>(200, 100));
    wm->flush_screen();

    wm->hide_windows();
    EXPECT_TRUE(a->hidden && b->hidden);
    EXPECT_TRUE(dirty_covers(main_screen, {10, 10}));
    EXPECT_TRUE(dirty_covers(main_screen, {200, 100}));
    wm->flush_screen();
    wm->show_windows();
    EXPECT_FALSE(a->hidden || b->hidden);
    EXPECT_TRUE(dirty_covers(a->m_surf, {0, 0}));

    // Hidden windows take no events.
    wm->hide_window(a);
    EXPECT_EQ(wm->first_window(), b);
    Event e = route(mouse(EVENT_POINTER_MOTION, {15, 15}));
    EXPECT_EQ(e.window, nullptr);
    wm->show_window(a);
    EXPECT_FALSE(a->hidden);
    // Not linked back; the owner still closes it.
    wm->close_window(a);

    wm->resize_window(b, 30, 30);
    EXPECT_EQ(b->m_size, vx::Vec2<int>(30, 30));
    EXPECT_EQ(b->m_surf->Size(), vx::Vec2<int>(30, 30));
    EXPECT_EQ(b->m_surf->Pixel({0, 0}), BRIGHT);
    wm->close_window(b);
    EXPECT_TRUE(dirty_covers(main_screen, {200, 100}));
}

TEST_F(GuiTest, FlushShowsWindowsOverTheScreenAndOnlyDirtyAreas) {
    main_screen->Bar({0, 0}, {319, 199}, 9);
    Qwindow *a = wm->CreateWindow({10, 10}, {80, 40});
    Qwindow *b = wm->CreateWindow({40, 20}, {80, 40});
    b->m_surf->Bar({0, 0}, {b->m_size.x - 1, b->m_size.y - 1}, 44);
    wm->flush_screen();
    image *shown = video_present_screen();
    EXPECT_EQ(shown->Pixel({5, 5}), 9);
    EXPECT_EQ(shown->Pixel({10, 10}), BRIGHT);  // a's frame
    EXPECT_EQ(shown->Pixel({45, 25}), 44);      // b over a
    EXPECT_EQ(shown->Pixel({100, 50}), 44);     // b over the screen
    EXPECT_EQ(dirty_count(main_screen), 0);
    EXPECT_EQ(dirty_count(a->m_surf), 0);
    EXPECT_EQ(dirty_count(b->m_surf), 0);

    // Drawing on the screen under a window is not shown; beside it it is.
    main_screen->Bar({0, 0}, {319, 199}, 11);
    // A change in a window image that was not marked dirty is not shown.
    a->m_surf->scan_line(40)[20] = 12;
    // Drawing on the lower window where the upper one covers it is not
    // shown either.
    a->m_surf->Bar({40, 20}, {50, 30}, 13);
    wm->flush_screen();
    EXPECT_EQ(shown->Pixel({5, 5}), 11);
    EXPECT_EQ(shown->Pixel({300, 190}), 11);
    EXPECT_EQ(shown->Pixel({11, 11}), MEDIUM);
    EXPECT_EQ(shown->Pixel({30, 50}), MEDIUM);
    EXPECT_EQ(shown->Pixel({55, 35}), 44);
    EXPECT_EQ(shown->Pixel({100, 50}), 44);

    a->m_surf->AddDirty({20, 40}, {21, 41});
    wm->flush_screen();
    EXPECT_EQ(shown->Pixel({30, 50}), 12);

    // Closing the top window uncovers what lay below.
    wm->close_window(b);
    wm->flush_screen();
    EXPECT_EQ(shown->Pixel({100, 50}), 11);
    EXPECT_EQ(shown->Pixel({55, 35}), 13);
    wm->close_window(a);
}

TEST_F(GuiTest, SoftwarePointerIsDrawnOnlyIntoThePresentedFrame) {
    // Without a current palette the event source uses the software pointer.
    palette *current = lastl;
    lastl = nullptr;
    wm->event_source()->RefreshMouseCursor();
    lastl = current;
    ASSERT_FALSE(wm->event_source()->HasSystemCursor());
    Sprite *s = wm->event_source()->MouseSprite();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->save, nullptr);
    main_screen->Bar({0, 0}, {319, 199}, 9);
    Qwindow *w = wm->CreateWindow({90, 90}, {40, 40});
    wm->event_source()->SetMousePos({100, 100});
    s->save->clear(0);
    wm->flush_screen();
    // What the pointer covered was saved (the window there) and put back.
    const vx::Vec2<int> p = wm->event_source()->GetMousePos() - wm->event_source()->GetMouseHotSpot();
    EXPECT_EQ(s->save->Pixel({0, 0}), w->m_surf->Pixel(p - vx::Vec2<int>(90, 90)));
    image *shown = video_present_screen();
    for (int y = 80; y < 140; y++)
        for (int x = 80; x < 140; x++) {
            const int want = x >= 90 && y >= 90 && x < 90 + w->m_size.x && y < 90 + w->m_size.y
                                 ? w->m_surf->Pixel({x - 90, y - 90})
                                 : 9;
            ASSERT_EQ(shown->Pixel({x, y}), want) << x << "," << y;
        }
    // The screen image itself never saw the pointer.
    EXPECT_EQ(main_screen->Pixel({100, 100}), 9);
    wm->close_window(w);
}

TEST_F(GuiTest, WidgetRoutingActiveAndFocus) {
    // b1 and b2 are plain widgets, t is a text-like widget taking keys
    // after a click, l is not selectable.
    auto *l = new Probe(0, 60, 30, 10, 4, nullptr, false);
    auto *t = new Probe(0, 40, 30, 10, 3, l, true, true);
    auto *b2 = new Probe(0, 20, 30, 10, 2, t);
    auto *b1 = new Probe(0, 0, 30, 10, 1, b2);
    Qwindow *w = wm->CreateWindow({0, 0}, {100, 100}, b1);
    InputManager *im = w->inm;
    auto at = [&](int cx, int cy) { return vx::Vec2<int>(3 + cx, T() + cy); };
    EXPECT_EQ(im->active, b1);

    // Moving over a widget activates and highlights it.
    route(mouse(EVENT_POINTER_MOTION, at(5, 25)));
    EXPECT_EQ(im->active, b2);
    EXPECT_EQ(b1->looks.back(), 0);
    EXPECT_EQ(b2->looks.back(), 1);
    EXPECT_EQ(b2->got.size(), 1u);
    // Off all widgets without a button: it stays.
    route(mouse(EVENT_POINTER_MOTION, at(80, 80)));
    EXPECT_EQ(im->active, b2);
    // With a button down: cleared.
    route(mouse(EVENT_POINTER_MOTION, at(80, 80), MOUSE_LEFT));
    EXPECT_EQ(im->active, nullptr);
    EXPECT_EQ(b2->looks.back(), 0);
    // Over the unselectable widget nothing becomes active.
    route(mouse(EVENT_POINTER_MOTION, at(5, 65)));
    EXPECT_EQ(im->active, nullptr);
    EXPECT_TRUE(l->got.empty());

    // Keys without focus go to the active widget, unless it takes keys
    // only after a click.
    route(mouse(EVENT_POINTER_MOTION, at(5, 5)));
    route(key(EVENT_KEY_DOWN, 'a', at(5, 5)));
    EXPECT_EQ(b1->got.back().key, 'a');
    size_t t_events = t->got.size();
    route(mouse(EVENT_POINTER_MOTION, at(5, 45)));
    EXPECT_EQ(im->active, t);
    EXPECT_NE(t->looks.empty() ? -1 : t->looks.back(), 1);  // not highlighted before the click
    t_events = t->got.size();
    route(key(EVENT_KEY_DOWN, 'b', at(5, 45)));
    EXPECT_EQ(t->got.size(), t_events);

    // A click makes it the focus; keys reach it wherever the pointer is
    // in the window.
    route(mouse(EVENT_MOUSE_BUTTON, at(5, 45), MOUSE_LEFT));
    EXPECT_EQ(im->focus, t);
    EXPECT_EQ(t->looks.back(), 1);
    route(key(EVENT_KEY_DOWN, 'c', at(80, 80)));
    EXPECT_EQ(t->got.back().key, 'c');
    // A click on a button takes the focus away; keys go to the button.
    route(mouse(EVENT_MOUSE_BUTTON, at(5, 25), MOUSE_LEFT));
    EXPECT_EQ(im->focus, nullptr);
    EXPECT_EQ(im->active, b2);
    EXPECT_EQ(t->looks.back(), 0);
    route(key(EVENT_KEY_DOWN, 'd', at(5, 25)));
    EXPECT_EQ(b2->got.back().key, 'd');

    // Wheel steps activate the widget under the pointer and reach it; over
    // empty space they clear the active widget and are dropped.
    Event wheel = key(EVENT_KEY_DOWN, 'w', at(5, 5));
    wheel.wheel_step = -1;
    route(wheel);
    EXPECT_EQ(im->active, b1);
    EXPECT_EQ(b1->got.back().wheel_step, -1);
    size_t b1_events = b1->got.size();
    wheel.mouse_pos = at(80, 80);
    route(wheel);
    EXPECT_EQ(im->active, nullptr);
    EXPECT_EQ(b1->got.size(), b1_events);
    wm->close_window(w);
}

TEST_F(GuiTest, PointerEventsReachTheActiveWidgetOnlyInsideIt) {
    auto *b = new Probe(0, 0, 30, 10, 1);
    Qwindow *w = wm->CreateWindow({0, 0}, {100, 100}, b);
    route(mouse(EVENT_POINTER_MOTION, {3 + 5, T() + 5}));
    size_t n = b->got.size();
    // A no-button move off it keeps it active but does not reach it.
    route(mouse(EVENT_POINTER_MOTION, {80, 80}));
    EXPECT_EQ(w->inm->active, b);
    EXPECT_EQ(b->got.size(), n);
    // Both corners of the area are inside.
    route(mouse(EVENT_POINTER_MOTION, {3 + 29, T() + 9}));
    EXPECT_EQ(b->got.size(), n + 1);
    wm->close_window(w);
}

TEST_F(GuiTest, TabCyclesSelectableWidgetsAndWraps) {
    auto *c = new Probe(0, 40, 30, 10, 3, nullptr, true, true);
    auto *l = new Probe(0, 20, 30, 10, 2, c, false);
    auto *a = new Probe(0, 0, 30, 10, 1, l);
    Qwindow *w = wm->CreateWindow({0, 0}, {100, 100}, a);
    InputManager *im = w->inm;
    EXPECT_EQ(im->active, a);
    route(key(EVENT_KEY_DOWN, 9, {10, 20}));
    // Skips the unselectable one; a focus-on-click widget takes the focus.
    EXPECT_EQ(im->active, c);
    EXPECT_EQ(im->focus, c);
    EXPECT_EQ(c->looks.back(), 1);
    // The Tab itself goes on to the new focus.
    ASSERT_FALSE(c->got.empty());
    EXPECT_EQ(c->got.back().key, 9);
    route(key(EVENT_KEY_DOWN, 9, {10, 20}));
    EXPECT_EQ(im->active, a);
    EXPECT_EQ(im->focus, nullptr);

    // With nothing active and no focus, Tab changes nothing.
    im->clear_current();
    route(key(EVENT_KEY_DOWN, 9, {10, 20}));
    EXPECT_EQ(im->active, nullptr);
    wm->close_window(w);
}

TEST_F(GuiTest, ManagerChainOperations) {
    auto *b = new Probe(0, 20, 30, 10, 2);
    auto *a = new Probe(0, 0, 30, 10, 1, b);
    Qwindow *w = wm->CreateWindow({0, 0}, {100, 100}, a);
    InputManager *im = w->inm;
    EXPECT_EQ(im->get(2), b);
    EXPECT_EQ(im->get(9), nullptr);
    EXPECT_EQ(w->read(1), &a->value);

    // Only selectable widgets are added.
    auto *c = new Probe(0, 40, 30, 10, 3);
    im->add(c);
    EXPECT_EQ(b->next, c);
    Probe d(0, 60, 30, 10, 4, nullptr, false);
    im->add(&d);
    EXPECT_EQ(c->next, nullptr);

    // Unlinking the active widget makes the first remaining one active.
    ifield *got = im->unlink(1);
    EXPECT_EQ(got, a);
    EXPECT_EQ(im->first, b);
    EXPECT_EQ(im->active, b);
    EXPECT_EQ(im->unlink(1), nullptr);
    delete a;

    // Grabbing: the widget takes every event, wherever the pointer is, and
    // the window becomes the manager's grab window.
    route(mouse(EVENT_POINTER_MOTION, {5, T() + 25}));
    im->grab_focus(c);
    EXPECT_EQ(wm->grab_window(), w);
    size_t n = c->got.size();
    route(mouse(EVENT_POINTER_MOTION, {300, 190}));
    EXPECT_EQ(c->got.size(), n + 1);
    EXPECT_EQ(im->active, c);
    im->release_focus();
    EXPECT_EQ(wm->grab_window(), nullptr);
    wm->close_window(w);
}

TEST_F(GuiTest, ManagerOverABareImage) {
    image screen({100, 100}, nullptr, 2);
    auto *b = new Probe(10, 10, 20, 10, 2);
    auto *a = new Probe(0, 0, 5, 5, 1, b, false);
    {
        InputManager im(&screen, a);
        EXPECT_EQ(im.active, b);
        EXPECT_EQ(a->firsts, 1);
        EXPECT_EQ(b->firsts, 1);
        EXPECT_EQ(screen.Pixel({10, 10}), 31);
        // Without a window the pointer is taken as it is.
        Event e = mouse(EVENT_POINTER_MOTION, {12, 12});
        im.handle_event(e, nullptr);
        ASSERT_EQ(b->got.size(), 1u);
        EXPECT_EQ(b->got[0].mouse_pos, vx::Vec2<int>(12, 12));
        EXPECT_EQ(b->managers[0], &im);
        // With no selections allowed the pointer can clear the active one.
        im.allow_no_selections();
        e = mouse(EVENT_MOUSE_BUTTON, {90, 90}, MOUSE_RIGHT);
        im.handle_event(e, nullptr);
        EXPECT_EQ(im.active, nullptr);
    }
}

TEST_F(GuiTest, BareWindowIsHiddenAndListed) {
    Qwindow *w = new Qwindow("bare");
    EXPECT_TRUE(w->hidden);
    EXPECT_EQ(w->m_size, vx::Vec2<int>(2, 2));
    EXPECT_EQ(w->m_surf, nullptr);
    EXPECT_STREQ(w->name(), "bare");
    EXPECT_EQ(wm->first_window(), w);
    wm->flush_screen();
    w->redraw();
    // The manager's destructor closes it.
}

TEST_F(GuiTest, AddingAListedWindowAgainPutsItOnTopOnce) {
    Qwindow *a = wm->CreateWindow({10, 10}, {40, 20});
    Qwindow *b = wm->CreateWindow({30, 30}, {40, 20});
    Qwindow *c = wm->CreateWindow({50, 50}, {40, 20});
    // Windows hidden by hide_windows stay listed; bringing one back by
    // hand must not link it in twice.
    wm->hide_windows();
    wm->show_window(b);
    wm->add_window(b);
    std::vector<Qwindow *> order;
    for (Qwindow *p = wm->first_window(); p && order.size() < 8; p = p->next) order.push_back(p);
    ASSERT_EQ(order, (std::vector<Qwindow *>{a, c, b}));
    Event e = route(mouse(EVENT_POINTER_MOTION, {55, 55}));
    EXPECT_EQ(e.window, b);
}
