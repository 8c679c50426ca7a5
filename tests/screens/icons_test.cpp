// The shared widgets: icon buttons, the switch, the choice picker, the help
// banner, driven through their event handlers on the real screen image,
// with the messages they post read back from the window manager's queue.
#include <cstring>
#include <memory>

#include <SDL3_mixer/SDL_mixer.h>

#include "platform/sound.h"
#include "platform/sound_fixtures.h"
#include "screens_fixture.h"
#include "world/cache.h"

namespace screens_test {
namespace {

// Cache id of picture n of the menu set ("newi%04d.pcx").
int newi(int n) {
    // Pictures are numbered with four padded digits, so 3 becomes "newi0003.pcx". With numbers up
    // to 9999 the name takes 12 characters and its terminator, well within the 32 bytes.
    char name[32];
    std::snprintf(name, sizeof name, "newi%04d.pcx", n);
    return cache.reg("art/icons.spe", name, SPEC_IMAGE, 1);
}

// Most tests hand events straight to a widget with a null input manager, so no routing by position
// or focus takes place. The message queue is shared by all steps of a test, and each step has to
// empty it before the next one is judged.
class IconsTest : public ScreensTest {
protected:
    // A button whose four looks are pictures 1 (disabled up), 2 (disabled
    // down), 3 (enabled up) and 4 (enabled down), at (x, y).
    static ico_button *make_button(int x, int y, int id, ifield *next = nullptr, int act = -1,
                                   const char *key = nullptr) {
        // The button comes back as a raw pointer. Tests wrap a lone button in a unique_ptr, but
        // never delete one they gave to an InputManager or a switch unless they unlinked it first.
        // Since next is fixed here, chains are built from the last button to the first.
        return new ico_button(x, y, id, newi(1), newi(2), newi(3), newi(4), next, act, key);
    }
    // The messages queued since the last call, as (id, data) pairs.
    static std::vector<std::pair<int, void *>> messages() {
        // Reading empties the queue, and events of other types are thrown away on the way. Calls
        // that ignore the result use this to discard messages left by setup or by an earlier step.
        std::vector<std::pair<int, void *>> got;
        while (wm->event_source()->QueueSize() > 0) {
            Event e;
            wm->event_source()->Get(e);
            if (e.type == EVENT_WIDGET_MESSAGE) got.push_back({e.message_id, e.message_data});
        }
        return got;
    }
    // This drains the queue too, so a second call straight after the first gives an empty list.
    static std::vector<int> message_ids() {
        std::vector<int> ids;
        for (auto &m : messages()) ids.push_back(m.first);
        return ids;
    }
    // Rows are copied one by one into a gapless array, so pixel (x, y) sits at y * width + x
    // whatever the spacing of the image's own rows.
    static std::vector<uint8_t> snapshot() {
        const vx::Vec2<int> s = main_screen->Size();
        std::vector<uint8_t> px;
        for (int y = 0; y < s.y; y++) px.insert(px.end(), main_screen->scan_line(y), main_screen->scan_line(y) + s.x);
        return px;
    }
    // Neighbouring pixels differ, by 3 across and 7 down modulo 251, so a background put back one
    // pixel or one row off would show. At (10, 40) the value is 310 % 251 = 59.
    static void fill_pattern() {
        const vx::Vec2<int> s = main_screen->Size();
        for (int y = 0; y < s.y; y++)
            for (int x = 0; x < s.x; x++) main_screen->PutPixel({x, y}, static_cast<uint8_t>((x * 3 + y * 7) % 251));
    }
};

Event key_event(int type, int code) {
    Event e;
    e.type = type;
    e.key = code;
    return e;
}
// The position lies two pixels inside a button placed at (10, 10). The switch tests use it as it
// is for a switch at (30, 30), which works because they call the handler directly.
Event mouse_event(int type, int buttons) {
    Event e;
    e.type = type;
    e.mouse_pos = {12, 12};
    e.mouse_buttons = buttons;
    return e;
}

TEST_F(IconsTest, ButtonEventsChangeItsLookAndPostOnRelease) {
    struct Case {
        const char *name;
        bool enabled;
        std::vector<Event> events;
        bool posts;
        int up;
        // This is the picture number from make_button, 1 to 4, which newi_colour turns into the
        // pixel value to expect.
        int colour;  // the look at the end
    };
    const Event enter_down = key_event(EVENT_KEY_DOWN, 13), enter_up = key_event(EVENT_KEY_UP, 13);
    const Event press = mouse_event(EVENT_MOUSE_BUTTON, MOUSE_LEFT), let_go = mouse_event(EVENT_MOUSE_BUTTON, 0);
    // A post needs an enabled button and a release, but no press seen before it. A mouse release
    // means that no button is held at all: with the right one still down, the look stays 4 and up
    // stays 0. Dragging onto the button with the left one held presses it just as a click does.
    const std::vector<Case> cases = {
        {"enter pressed", true, {enter_down}, false, 0, 4},
        {"enter pressed and let go", true, {enter_down, enter_up}, true, 1, 3},
        {"enter let go only (pressed elsewhere)", true, {enter_up}, true, 1, 3},
        {"mouse pressed", true, {press}, false, 0, 4},
        {"mouse clicked", true, {press, let_go}, true, 1, 3},
        {"mouse let go with another button still held",
         true, {press, mouse_event(EVENT_MOUSE_BUTTON, MOUSE_RIGHT)}, false, 0, 4},
        {"dragged onto it", true, {mouse_event(EVENT_POINTER_MOTION, MOUSE_LEFT)}, false, 0, 4},
        {"moved over it", true, {mouse_event(EVENT_POINTER_MOTION, 0)}, false, 1, 3},
        {"another key", true, {key_event(EVENT_KEY_DOWN, 'a'), key_event(EVENT_KEY_UP, 'a')}, false, 1, 3},
        {"disabled, clicked", false, {press, let_go}, false, 1, 1},
        {"disabled, enter", false, {enter_down, enter_up}, false, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ico_button> b(make_button(10, 10, 42));
        // The state is set before the first drawing, because the two disabled rows expect picture
        // 1 although none of their events changes the look.
        b->enabled = c.enabled;
        b->draw_first(main_screen);
        messages();
        // Each event is copied, so the handler gets an object of its own and the table stays
        // untouched.
        for (Event e : c.events) b->handle_event(e, main_screen, nullptr);
        const auto got = messages();
        if (c.posts) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].first, 42);
            EXPECT_EQ(got[0].second, b.get());
        } else {
            EXPECT_TRUE(got.empty());
        }
        EXPECT_EQ(b->up, c.up);
        // The test does not draw after the events, so this pixel also shows that the handler
        // redraws the button itself.
        EXPECT_EQ(screen_pixel({10, 10}), newi_colour(c.colour));
    }
}

TEST_F(IconsTest, ReleaseOverAnotherButtonPostsThatButton) {
    // B is created first because A links to it; the manager is given only A, the head of the
    // chain.
    ico_button *b = make_button(60, 20, 2);
    ico_button *a = make_button(20, 20, 1, b);
    InputManager im(main_screen, a);
    messages();
    // Each event is a copy of the one before with only the changed fields set. (25, 25) lies in A
    // and (65, 25) in B, so the left button goes down over A and comes up over B.
    Event over_a = mouse_event(EVENT_POINTER_MOTION, 0);
    over_a.mouse_pos = {25, 25};
    Event press = over_a;
    press.type = EVENT_MOUSE_BUTTON;
    press.mouse_buttons = MOUSE_LEFT;
    Event drag = press;
    drag.type = EVENT_POINTER_MOTION;
    drag.mouse_pos = {65, 25};
    Event let_go = drag;
    let_go.type = EVENT_MOUSE_BUTTON;
    let_go.mouse_buttons = 0;
    // Here the events go through the manager, which picks the button under the pointer. The order
    // matters: without the drag, A would not have lost the pointer before the release.
    for (Event e : {over_a, press, drag, let_go}) im.handle_event(e, nullptr);
    EXPECT_EQ(message_ids(), std::vector<int>({2}));
    EXPECT_EQ(a->up, 1);  // A lost the pointer and shows released again
}

// The click is heard once per choice: on the release that posts, never on
// the press, and not at all while the script names no button sound.
TEST_F(IconsTest, ChoosingPlaysTheButtonSound) {
    std::filesystem::create_directories(data / "sfx");
    data_test::Bytes wav = sound_test::tone_wav(500);
    data_test::spit(data / "sfx" / "click.wav", std::string(wav.begin(), wav.end()));
    // Whatever sound_init prints is kept out of the test's output. The result is stored and the
    // capture ended before the assertion, since a failing ASSERT returns at once and would leave
    // standard output captured.
    testing::internal::CaptureStdout();
    const bool sound = sound_init();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(sound);
    // The cache loads sounds as the game's start-up has it do (the fixture
    // puts the world's table back).
    world_services.load_sound_effect = [](const char *file) { return new sound_effect(file); };
    world_services.free_sound_effect = [](sound_effect *e) { delete e; };
    auto busy = [] {
        int n = 0;
        for (MIX_Track *t : sound_effect_tracks()) n += MIX_TrackPlaying(t) ? 1 : 0;
        return n;
    };
    const int click = cache.reg("sfx/click.wav", "", SPEC_EXTERN_SFX, 0);
    const Event press = mouse_event(EVENT_MOUSE_BUTTON, MOUSE_LEFT), let_go = mouse_event(EVENT_MOUSE_BUTTON, 0);
    // Only the first row is heard: the second has a sound but a disabled button, the third an
    // enabled button but sound id 0.
    const struct {
        int sound;  // S_BUTTON_PRESS_SND
        bool enabled;
        int after_press, after_release;  // tracks playing
    } cases[] = {{click, true, 0, 1}, {click, false, 0, 0}, {0, true, 0, 0}};
    for (const auto &c : cases) {
        S_BUTTON_PRESS_SND = c.sound;
        std::unique_ptr<ico_button> b(make_button(10, 10, 42));
        b->enabled = c.enabled;
        Event e = press;
        b->handle_event(e, main_screen, nullptr);
        EXPECT_EQ(busy(), c.after_press);
        e = let_go;
        b->handle_event(e, main_screen, nullptr);
        EXPECT_EQ(busy(), c.after_release) << c.sound << " " << c.enabled;
        // A tone still playing would be counted in the next row, which expects silence.
        for (MIX_Track *t : sound_effect_tracks()) MIX_StopTrack(t, 0);
    }
    // The id is a global, so it is cleared before its cache entry goes; otherwise later tests
    // would choose buttons with an id that is no longer registered.
    S_BUTTON_PRESS_SND = 0;
    cache.unreg(click);
    sound_uninit();
}

TEST_F(IconsTest, FocusMessageOnlyWhenDrawnActiveAndEnabled) {
    std::unique_ptr<ico_button> b(make_button(10, 10, 5, nullptr, 3105));
    b->draw(1, main_screen);
    EXPECT_EQ(message_ids(), std::vector<int>({3105}));
    // The button is made to look held, then drawn without focus. That drawing must post nothing
    // and set up back to 1.
    b->up = 0;
    b->draw(0, main_screen);
    EXPECT_TRUE(message_ids().empty());
    EXPECT_EQ(b->up, 1);  // losing the focus lets go
    b->enabled = 0;
    b->draw(1, main_screen);
    EXPECT_TRUE(message_ids().empty());
    b->enabled = 1;
    // An act id of -1 means that no focus message is wanted, even for an enabled button drawn
    // active.
    b->set_act_id(-1);
    b->draw(1, main_screen);
    EXPECT_TRUE(message_ids().empty());
}

TEST_F(IconsTest, HelpKeyShowsItsTextWhileFocusedAndIsCutToFifteen) {
    std::unique_ptr<ico_button> longer(make_button(10, 40, 1, nullptr, -1, "ic_start_and_more_text"));
    EXPECT_STREQ(longer->help_key(), "ic_start_and_mo");

    fill_pattern();
    // Taken before the button is drawn, so it holds the plain pattern under both the button and
    // the banner.
    const auto before = snapshot();
    auto *b = make_button(10, 40, 1, nullptr, -1, "ic_start");
    b->draw(1, main_screen);
    ASSERT_TRUE(help_toast.shown());
    // "Start": 5 characters of 6 pixels and 8 of margin, centred, row 2 the
    // banner's dark edge and the text's first glyph pixel at (x + 4, 5).
    const int w = 5 * shell_test::CW + 8, bx = (320 - w) / 2;
    // With 6-pixel characters w is 5 * 6 + 8 = 38 and bx is (320 - 38) / 2 = 141, so the three
    // pixels checked are (141, 2), (142, 3) and (145, 5).
    EXPECT_EQ(screen_pixel({bx, 2}), shell_test::DARK);
    EXPECT_EQ(screen_pixel({bx + 1, 3}), shell_test::MEDIUM);
    EXPECT_EQ(screen_pixel({bx + 4, 5}), shell_test::BRIGHT);
    b->draw(0, main_screen);
    EXPECT_FALSE(help_toast.shown());
    // The button itself was drawn; everything else is as it was.
    b->draw(1, main_screen);
    delete b;  // closing a screen of buttons puts the banner's pixels back
    EXPECT_FALSE(help_toast.shown());
    // The button's own picture stays on the screen after its deletion, so its rectangle is
    // overwritten from the first snapshot. What is left to compare is everything the banner may
    // have touched.
    auto after = snapshot();
    for (int y = 40; y < 40 + kIconH; y++)
        for (int x = 10; x < 10 + kIconW; x++) after[static_cast<size_t>(y * 320 + x)] = before[static_cast<size_t>(y * 320 + x)];
    EXPECT_EQ(after, before);
}

TEST_F(IconsTest, BannerRestoresTheScreenAfterTwoShowsAndWhenWiderThanTheScreen) {
    fill_pattern();
    const auto before = snapshot();
    // Two shows without a hide between them: if the second kept the first banner's pixels as its
    // background, hiding it would bring the first text back.
    help_toast.Show(main_screen, "first text");
    help_toast.Show(main_screen, "a second, longer text");
    // Proves that something was drawn, without which the comparison after Hide would pass for
    // nothing.
    EXPECT_NE(snapshot(), before);
    help_toast.Hide();
    EXPECT_EQ(snapshot(), before);

    help_toast.Show(main_screen, std::string(80, 'w'));  // 488 pixels on a 320 screen
    // Centred, the banner would start at (320 - 488) / 2 = -84, so the screen's left edge shows
    // its body instead of its dark border.
    EXPECT_EQ(screen_pixel({0, 3}), shell_test::MEDIUM);
    help_toast.Hide();
    EXPECT_EQ(snapshot(), before);

    help_toast.Show(main_screen, "");
    EXPECT_FALSE(help_toast.shown());
}

TEST_F(IconsTest, SwitchCyclesItsChildrenOnEveryRelease) {
    ico_button *d = make_button(0, 0, 3375);
    ico_button *c = make_button(0, 0, 3374, d);
    ico_button *b = make_button(0, 0, 3373, c);
    ico_button *a = make_button(0, 0, 3372, b);
    // The fourth argument is the starting child, counted from 0, so 2 selects C. The children were
    // made at (0, 0) and take over the switch's position.
    ico_switch_button sw(30, 30, 0, 2, a, nullptr);
    EXPECT_EQ(sw.current(), c);
    EXPECT_EQ(c->m_pos, vx::Vec2<int>(30, 30));
    messages();
    std::vector<int> posted;
    for (int i = 0; i < 4; i++) {
        Event press = mouse_event(EVENT_MOUSE_BUTTON, MOUSE_LEFT), let_go = mouse_event(EVENT_MOUSE_BUTTON, 0);
        sw.handle_event(press, main_screen, nullptr);
        sw.handle_event(let_go, main_screen, nullptr);
        for (int id : message_ids()) posted.push_back(id);
    }
    // The switch steps first and the new child posts: starting from C, the first click sends D's
    // id, the next wraps to A, and the fourth is back at C.
    EXPECT_EQ(posted, std::vector<int>({3375, 3372, 3373, 3374}));
    EXPECT_EQ(sw.current(), c);
    EXPECT_EQ(sw.read(), &c->up);

    // Enter let go steps on as well.
    Event enter = key_event(EVENT_KEY_UP, 13);
    sw.handle_event(enter, main_screen, nullptr);
    EXPECT_EQ(message_ids(), std::vector<int>({3375}));

    EXPECT_FALSE(sw.set_selection(3));  // already current
    // D is current after the Enter above. -1 selects the first child and reports a change, while 4
    // is past the last index, 3, and leaves the selection alone.
    EXPECT_TRUE(sw.set_selection(-1));
    EXPECT_EQ(sw.current(), a);
    EXPECT_FALSE(sw.set_selection(4));
    EXPECT_EQ(sw.current(), a);
}

TEST_F(IconsTest, DisabledSwitchForwardsNothing) {
    ico_button *b = make_button(0, 0, 2);
    ico_button *a = make_button(0, 0, 1, b);
    ico_switch_button sw(30, 30, 0, 0, a, nullptr);
    // Disabling reaches all the children, not just the current one, so stepping could not bring up
    // an enabled one.
    sw.set_enabled(false);
    EXPECT_EQ(a->enabled, 0);
    EXPECT_EQ(b->enabled, 0);
    sw.draw_first(main_screen);
    EXPECT_EQ(screen_pixel({30, 30}), newi_colour(1));  // the disabled look
    messages();
    Event press = mouse_event(EVENT_MOUSE_BUTTON, MOUSE_LEFT), let_go = mouse_event(EVENT_MOUSE_BUTTON, 0);
    sw.handle_event(press, main_screen, nullptr);
    sw.handle_event(let_go, main_screen, nullptr);
    EXPECT_TRUE(message_ids().empty());
    EXPECT_EQ(sw.current(), a);
    sw.set_enabled(true);
    EXPECT_EQ(a->enabled, 1);
}

TEST_F(IconsTest, UnlinkFindsNestedChildrenAndAnEmptySwitchIsInert) {
    ico_button *inner_b = make_button(0, 0, 12);
    ico_button *inner_a = make_button(0, 0, 11, inner_b);
    auto *inner = new ico_switch_button(0, 0, 10, 0, inner_a, nullptr);
    ico_button *a = make_button(0, 0, 1, inner);
    ico_switch_button sw(30, 30, 0, 1, a, nullptr);
    ASSERT_EQ(sw.current(), inner);

    // Id 12 is a child of the inner switch, so the search goes down into nested switches. An
    // unlinked field belongs to the caller, hence the unique_ptr; an unknown id gives null.
    std::unique_ptr<ifield> got(sw.unlink(12));
    EXPECT_EQ(got.get(), inner_b);
    EXPECT_EQ(sw.unlink(99), nullptr);
    // Taking out the current child makes the first remaining one current.
    std::unique_ptr<ifield> gone(sw.unlink(10));
    EXPECT_EQ(gone.get(), inner);
    EXPECT_EQ(sw.current(), a);
    std::unique_ptr<ifield> last(sw.unlink(1));
    EXPECT_EQ(sw.current(), nullptr);

    // With no children the area shrinks to the switch's own x, so both edges are 30.
    int x1, y1, x2, y2;
    sw.area(x1, y1, x2, y2);
    EXPECT_EQ(x1, 30);
    EXPECT_EQ(x2, 30);
    EXPECT_EQ(sw.read(), nullptr);
    EXPECT_EQ(sw.selectable(), 0);
    // A marker value: if either drawing call or the release painted anything here, the 9 would be
    // gone.
    main_screen->PutPixel({30, 30}, 9);
    sw.draw_first(main_screen);
    sw.draw(1, main_screen);
    Event let_go = mouse_event(EVENT_MOUSE_BUTTON, 0);
    sw.handle_event(let_go, main_screen, nullptr);
    EXPECT_EQ(screen_pixel({30, 30}), 9);
    EXPECT_TRUE(message_ids().empty());
}

TEST_F(IconsTest, TurningAPictureClockwise) {
    image src({3, 2});
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) src.PutPixel({x, y}, static_cast<uint8_t>(1 + x + 3 * y));
    std::unique_ptr<image> r(rotate_clockwise(&src));
    ASSERT_EQ(r->Size(), vx::Vec2<int>(2, 3));
    // Rows of the result, top first: the source's left column read upwards.
    const uint8_t want[3][2] = {{4, 1}, {5, 2}, {6, 3}};
    // The source rows are 1 2 3 and 4 5 6. Result pixel (x, y) comes from source (y, 1 - x), so
    // (0, 0) takes 4 from the bottom left and (1, 2) takes 3 from the top right.
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 2; x++) EXPECT_EQ(r->Pixel({x, y}), want[y][x]) << x << "," << y;
}

TEST_F(IconsTest, PickerWrapsWithKeysAndArrows) {
    // Arrows of 3 x 5 turned to 5 x 3; the test font's cells are 6 x 8.
    choice_picker p(10, 100, 77, {"one", "three", "a"}, 2, nullptr);
    // The longest choice, "three", sets the width: 5 * 6 + 8 = 38. The total is then 38 + 5 + 5 +
    // 6 = 54, whichever choice is current.
    EXPECT_EQ(p.text_width(), 5 * shell_test::CW + 8);
    EXPECT_EQ(p.total_width(), p.text_width() + 5 + 5 + 6);
    EXPECT_EQ(p.height(), shell_test::CH);
    EXPECT_STREQ(static_cast<char *>(p.read()), "a");

    Event right = key_event(EVENT_KEY_DOWN, 259), left = key_event(EVENT_KEY_DOWN, 258);
    // The picker starts on index 2, the last, so a step right wraps to 0 and the step left after
    // it wraps back to 2.
    p.handle_event(right, main_screen, nullptr);
    EXPECT_EQ(p.current(), 0);
    auto got = messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, 77);
    EXPECT_EQ(got[0].second, &p);
    p.handle_event(left, main_screen, nullptr);
    EXPECT_EQ(p.current(), 2);
    messages();

    auto at = [](int x, int buttons) {
        Event e = mouse_event(EVENT_MOUSE_BUTTON, buttons);
        e.mouse_pos = {x, 101};
        return e;
    };
    // With a total width of 54 these are 11, 62 and 37: inside the left arrow, inside the right
    // arrow and on the text. The y of 101 used above is one row into the picker.
    const int left_x = 11, right_x = 10 + p.total_width() - 2, middle = 10 + p.total_width() / 2;
    // Pressed on the left arrow, let go over the right one: nothing changes.
    Event e1 = at(left_x, MOUSE_LEFT), e2 = at(right_x, 0);
    p.handle_event(e1, main_screen, nullptr);
    // pressed_arrow is -1 for the left arrow and 0 for none. A step needs press and release on the
    // same arrow, so letting go elsewhere only clears it.
    EXPECT_EQ(p.pressed_arrow(), -1);
    p.handle_event(e2, main_screen, nullptr);
    EXPECT_EQ(p.current(), 2);
    EXPECT_EQ(p.pressed_arrow(), 0);
    EXPECT_TRUE(messages().empty());
    // Clicks on the text do nothing; a click on the right arrow steps.
    Event e3 = at(middle, MOUSE_LEFT), e4 = at(middle, 0), e5 = at(right_x, MOUSE_LEFT), e6 = at(right_x, 0);
    for (Event *e : {&e3, &e4}) p.handle_event(*e, main_screen, nullptr);
    EXPECT_EQ(p.current(), 2);
    for (Event *e : {&e5, &e6}) p.handle_event(*e, main_screen, nullptr);
    EXPECT_EQ(p.current(), 0);
    // One message for both clicks together, so the click on the text posted nothing.
    EXPECT_EQ(message_ids(), std::vector<int>({77}));
}

TEST_F(IconsTest, PickerWithoutChoices) {
    choice_picker p(10, 100, 77, {}, 3, nullptr);
    EXPECT_EQ(p.read(), nullptr);
    // Without any text only the 8 pixels of margin remain. The starting index 3 has no choice to
    // name, so read gives null.
    EXPECT_EQ(p.text_width(), 8);
    Event right = key_event(EVENT_KEY_DOWN, 259);
    // Stepping must cope with a count of zero: there is nothing to wrap to, and no message is
    // posted.
    p.handle_event(right, main_screen, nullptr);
    p.draw(1, main_screen);
    EXPECT_TRUE(messages().empty());
}

}  // namespace
}  // namespace screens_test
