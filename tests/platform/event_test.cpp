// The event handler on SDL's dummy video driver: key translation, the
// keyboard through the combined input table, the pointer and its buttons,
// the wheel, text, quit, the cursor and the keys that act everywhere.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "event_fixture.h"
#include "media/keys.h"

namespace {

// ---------------------------------------------------------------- keys

TEST(KeyTranslation, Table) {
    // The number -1 stands for a key the game does not know. Several keys may share a code: Down,
    // keypad 2 and keypad 5 are all 257.
    struct Case {
        SDL_Keycode key;
        int want;
    } cases[] = {
        {SDLK_BACKSPACE, 8}, {SDLK_TAB, 9}, {SDLK_RETURN, 13}, {SDLK_ESCAPE, 27}, {SDLK_SPACE, 32},
        {SDLK_A, 'a'}, {SDLK_Z, 'z'}, {SDLK_1, '1'}, {SDLK_DELETE, 127}, {SDLK_SLASH, '/'},
        {SDLK_UP, 256}, {SDLK_KP_8, 256}, {SDLK_DOWN, 257}, {SDLK_KP_2, 257}, {SDLK_KP_5, 257},
        {SDLK_LEFT, 258}, {SDLK_KP_4, 258}, {SDLK_RIGHT, 259}, {SDLK_KP_6, 259},
        {SDLK_LCTRL, 260}, {SDLK_RCTRL, 261}, {SDLK_LALT, 262}, {SDLK_RALT, 263},
        {SDLK_LSHIFT, 264}, {SDLK_RSHIFT, 265}, {SDLK_CAPSLOCK, 266}, {SDLK_NUMLOCKCLEAR, 267},
        {SDLK_HOME, 268}, {SDLK_END, 269}, {SDLK_F1, 271}, {SDLK_F5, 275}, {SDLK_F10, 280},
        {SDLK_INSERT, 281}, {SDLK_KP_0, 281}, {SDLK_PAGEUP, 282}, {SDLK_PAGEDOWN, 283},
        {SDLK_F11, -1}, {SDLK_F12, -1}, {SDLK_PRINTSCREEN, -1}, {SDLK_KP_1, -1}, {SDLK_KP_3, -1},
        {SDLK_KP_7, -1}, {SDLK_KP_9, -1}, {SDLK_KP_PLUS, -1}, {SDLK_KP_ENTER, -1}, {SDLK_SCROLLLOCK, -1},
        {SDLK_PAUSE, -1}, {SDLK_LGUI, -1}, {SDLK_APPLICATION, -1},
    };
    for (const Case &c : cases) {
        // The scancode is looked up in SDL's current key map, so the table needs to name just the
        // key. The null argument says that the modifiers wanted for the key are of no interest.
        SDL_Scancode sc = SDL_GetScancodeFromKey(c.key, nullptr);
        EXPECT_EQ(game_key_code(c.key, sc, SDL_KMOD_NONE, false), c.want) << SDL_GetKeyName(c.key);
    }
}

// The last argument of game_key_code is true here, the menu state. A character key then gives the
// character typed, so A with Shift is 65 and not 97, while keys that type no such character keep
// the code they have in the game.
TEST(KeyTranslation, MenuStateFollowsShiftForCharacterKeysOnly) {
    struct Case {
        SDL_Keycode key;
        SDL_Scancode sc;
        SDL_Keymod mod;
        int want;
    } cases[] = {
        {SDLK_A, SDL_SCANCODE_A, SDL_KMOD_LSHIFT, 'A'},
        {SDLK_A, SDL_SCANCODE_A, SDL_KMOD_NONE, 'a'},
        {SDLK_1, SDL_SCANCODE_1, SDL_KMOD_RSHIFT, '!'},
        // Named keys keep their codes.
        {SDLK_SPACE, SDL_SCANCODE_SPACE, SDL_KMOD_LSHIFT, 32},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, SDL_KMOD_LSHIFT, 13},
        {SDLK_UP, SDL_SCANCODE_UP, SDL_KMOD_LSHIFT, 256},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, SDL_KMOD_LSHIFT, 264},
        {SDLK_F11, SDL_SCANCODE_F11, SDL_KMOD_NONE, -1},
        // A scancode outside SDL's table never reads past it.
        {'x', static_cast<SDL_Scancode>(600), SDL_KMOD_NONE, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(game_key_code(c.key, c.sc, c.mod, true), c.want) << SDL_GetKeyName(c.key);
}

// The hot spot is scaled by cursor size over visual size, rounded down, then kept inside the
// cursor. For {7, 9} on an 8 x 10 visual and a 24 x 36 cursor, x is 7 * 24 / 8 = 21 and y is 9 *
// 36 / 10 = 32.4, so 32. {8, 10} would land on 24 and 36, one past the edge, and becomes {23, 35}.
TEST(CursorHotSpot, ScaledAndClamped) {
    struct Case {
        vx::Vec2<int> cursor, visual, hot, want;
    } cases[] = {
        {{24, 36}, {8, 10}, {0, 0}, {0, 0}},     {{24, 36}, {8, 10}, {4, 5}, {12, 18}},
        {{24, 36}, {8, 10}, {7, 9}, {21, 32}},   {{24, 36}, {8, 10}, {8, 10}, {23, 35}},
        {{24, 36}, {8, 10}, {-3, 50}, {0, 35}},  {{8, 10}, {8, 10}, {3, 2}, {3, 2}},
        {{1, 1}, {1, 1}, {2147483647, 2147483647}, {0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scaled_hot_spot(c.cursor, c.visual, c.hot), c.want) << c.hot.x << "," << c.hot.y;
}

using Events = InputTest;

// A default event has to look like nothing happened, since Get leaves it so for input that is
// ignored. The two-argument constructor makes a widget message and leaves the key at -1.
TEST_F(Events, EmptyEventAndWidgetMessage) {
    Event e;
    EXPECT_EQ(e.type, EVENT_NONE);
    EXPECT_EQ(e.key, -1);
    EXPECT_EQ(e.mouse_pos, vx::Vec2<int>(0, 0));
    int data = 0;
    Event m(42, &data);
    EXPECT_EQ(m.type, EVENT_WIDGET_MESSAGE);
    EXPECT_EQ(m.message_id, 42);
    EXPECT_EQ(m.message_data, &data);
    EXPECT_EQ(m.key, -1);

    // Queued events come back first, in order, before any SDL event.
    handler_->Push(m);
    handler_->Push(Event(43, nullptr));
    tap(SDLK_B, SDL_SCANCODE_B);
    std::vector<Event> got = drain();
    // Two queued messages plus the press and the release of B make four. ASSERT stops the test
    // here, because the lines below index the vector.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].message_id, 42);
    EXPECT_EQ(got[1].message_id, 43);
    EXPECT_EQ(got[2].type, EVENT_KEY_DOWN);
    EXPECT_EQ(got[3].type, EVENT_KEY_UP);
}

// IsPending has to see both places an event can wait: the handler's own queue, filled by Push, and
// SDL's queue, filled by tap.
TEST_F(Events, PendingAndTextInputLifetime) {
    EXPECT_FALSE(handler_->IsPending());
    handler_->Push(Event(1, nullptr));
    EXPECT_TRUE(handler_->IsPending());
    drain();
    tap(SDLK_B, SDL_SCANCODE_B);
    EXPECT_TRUE(handler_->IsPending());
    drain();
    EXPECT_FALSE(handler_->IsPending());

    // Text input runs for the handler's life.
    EXPECT_TRUE(SDL_TextInputActive(video_window));
    // The handler is destroyed while the window is still open, so its effect on that window can be
    // read. TearDown resets the same pointer again, which does nothing on an empty unique_ptr.
    handler_.reset();
    EXPECT_FALSE(SDL_TextInputActive(video_window));
    EXPECT_EQ(SDL_GetCursor(), SDL_GetDefaultCursor());
}

// This test does without the fixture: SDL video is running but this test opens no window, and the
// handler gets neither screen nor palette. It must still be constructed, with a warning in place
// of text input.
TEST(EventsWithoutWindow, TextInputWarningAndSoftwarePointer) {
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    testing::internal::CaptureStderr();
    {
        EventHandler handler(nullptr, nullptr);
        EXPECT_EQ(handler.GetMousePos(), vx::Vec2<int>(0, 0));
        // Without a loaded palette the pointer is the software one.
        if (!last_loaded()) {
            // Which palette was loaded last outlives a single test. When an earlier test in the
            // same process left one, this expectation does not apply and is skipped.
            EXPECT_FALSE(handler.HasSystemCursor());
        }
        // Without a screen the position is taken as given.
        handler.SetMousePos({-5, 7});
        EXPECT_EQ(handler.GetMousePos(), vx::Vec2<int>(-5, 7));
    }
    // The inner block has closed by now, so the captured text also covers the handler's
    // destruction.
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Warning: Unable to start text input: "), std::string::npos) << err;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// SDL marks held-key events as repeats. They come through as further key downs, so one hold gives
// three downs but a single up.
TEST_F(Events, LetterKeyRepeatsThenReleases) {
    key(SDLK_A, SDL_SCANCODE_A, true);
    key(SDLK_A, SDL_SCANCODE_A, true, SDL_KMOD_NONE, true);
    key(SDLK_A, SDL_SCANCODE_A, true, SDL_KMOD_NONE, true);
    key(SDLK_A, SDL_SCANCODE_A, false);
    EXPECT_EQ(keys(), (Keys{"d97", "d97", "d97", "u97"}));
}

// Outside the menu Shift does not alter the letter: the key stays 97, because there a key stands
// for a control and not for a character.
TEST_F(Events, ShiftThenLetterInAndOutOfTheMenu) {
    key(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, true, SDL_KMOD_LSHIFT);
    key(SDLK_A, SDL_SCANCODE_A, true, SDL_KMOD_LSHIFT);
    key(SDLK_A, SDL_SCANCODE_A, false, SDL_KMOD_LSHIFT);
    EXPECT_EQ(keys(), (Keys{"d264", "d97", "u97"}));

    service_log.menu = true;
    key(SDLK_A, SDL_SCANCODE_A, true, SDL_KMOD_LSHIFT);
    // Shift let go before the letter: the release is of the key pressed.
    key(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, false);
    key(SDLK_A, SDL_SCANCODE_A, false);
    // Left Shift is still held from the first half, which is why its release shows up here without
    // a new press. The letter's release has no Shift modifier and would translate to 97 by itself;
    // 65 comes from what was recorded at the press.
    EXPECT_EQ(keys(), (Keys{"d65", "u264", "u65"}));
}

// Keypad 1 has no game code, so its press and release vanish and six SDL events leave four.
TEST_F(Events, KeypadKeys) {
    tap(SDLK_KP_5, SDL_SCANCODE_KP_5);
    tap(SDLK_KP_0, SDL_SCANCODE_KP_0);
    tap(SDLK_KP_1, SDL_SCANCODE_KP_1);
    EXPECT_EQ(keys(), (Keys{"d257", "u257", "d281", "u281"}));
}

// A game key goes down with its first source and up with its last. The second press and the first
// release change who holds the key, not whether it is held, and so give no event.
TEST_F(Events, KeyboardAndArrowKeysShareAGameKey) {
    // Keypad 8 and the Up arrow are two sources of key 256.
    key(SDLK_UP, SDL_SCANCODE_UP, true);
    key(SDLK_KP_8, SDL_SCANCODE_KP_8, true);
    key(SDLK_UP, SDL_SCANCODE_UP, false);
    EXPECT_EQ(keys(), (Keys{"d256"}));
    key(SDLK_KP_8, SDL_SCANCODE_KP_8, false);
    EXPECT_EQ(keys(), (Keys{"u256"}));
}

TEST_F(Events, PointerPositionThroughTheVideoLayer) {
    // 640 x 480 window showing 320 x 200: window (320, 240) is (160, 100).
    SDL_WarpMouseInWindow(video_window, 320.0f, 240.0f);
    // A warp may produce more than one SDL event, so the test looks at the last one and does not
    // count them.
    std::vector<Event> got = drain();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().type, EVENT_POINTER_MOTION);
    EXPECT_EQ(got.back().mouse_pos, vx::Vec2<int>(160, 100));
    EXPECT_EQ(handler_->GetMousePos(), vx::Vec2<int>(160, 100));

    // Every kind of event carries the pointer.
    SDL_WarpMouseInWindow(video_window, 101.0f, 25.0f);
    drain();
    tap(SDLK_C, SDL_SCANCODE_C);
    got = drain();
    ASSERT_EQ(got.size(), 2u);
    // Horizontally 2 window pixels make one screen pixel, vertically 480 / 200 = 2.4. Window (101,
    // 25) is therefore (50.5, 10.4), which comes out as (51, 10), the nearest whole pixel. The key
    // events carry that position although they have none of their own.
    EXPECT_EQ(got[0].mouse_pos, vx::Vec2<int>(51, 10));

    // SetMousePos clamps to the screen.
    handler_->SetMousePos({-5, 10000});
    // The lowest row is yres - 1, so 10000 becomes 199.
    EXPECT_EQ(handler_->GetMousePos(), vx::Vec2<int>(0, 199));
    handler_->SetMousePos({12, 34});
    EXPECT_EQ(handler_->GetMousePos(), vx::Vec2<int>(12, 34));
}

SDL_Event mouse_button(Uint8 button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
    e.button.button = button;
    e.button.down = down;
    return e;
}

// The button set is a sum of bits: left 1, right 2, middle 4. The steps build on each other, so
// their order matters: 1, then 1 + 2 = 3, then 7, then 5 when the right button is let go, and 0 at
// the end.
TEST_F(Events, MouseButtons) {
    struct Step {
        Uint8 button;
        bool down;
        int type, buttons, key;
    } steps[] = {
        {SDL_BUTTON_LEFT, true, EVENT_MOUSE_BUTTON, 1, -1},
        {SDL_BUTTON_RIGHT, true, EVENT_MOUSE_BUTTON, 3, -1},
        {SDL_BUTTON_MIDDLE, true, EVENT_MOUSE_BUTTON, 7, -1},
        {SDL_BUTTON_RIGHT, false, EVENT_MOUSE_BUTTON, 5, -1},
        // The extra buttons are the weapon keys; the set stays as it is.
        {SDL_BUTTON_X1, true, EVENT_KEY_DOWN, 5, 'e'},
        {SDL_BUTTON_X1, false, EVENT_KEY_UP, 5, 'e'},
        {SDL_BUTTON_X2, true, EVENT_KEY_DOWN, 5, 'q'},
        {SDL_BUTTON_X2, false, EVENT_KEY_UP, 5, 'q'},
        {SDL_BUTTON_LEFT, false, EVENT_MOUSE_BUTTON, 4, -1},
        {SDL_BUTTON_MIDDLE, false, EVENT_MOUSE_BUTTON, 0, -1},
    };
    for (const Step &s : steps) {
        push(mouse_button(s.button, s.down));
        std::vector<Event> got = drain();
        ASSERT_EQ(got.size(), 1u) << int(s.button);
        EXPECT_EQ(got[0].type, s.type) << int(s.button);
        EXPECT_EQ(got[0].mouse_buttons, s.buttons) << int(s.button);
        EXPECT_EQ(got[0].key, s.key) << int(s.button);
        EXPECT_EQ(handler_->GetMouseButtons(), s.buttons);
    }
    // A button with no meaning to the game gives no event and does not touch the button set.
    push(mouse_button(7, true));
    EXPECT_TRUE(drain().empty());
}

SDL_Event wheel(float x, float y) {
    SDL_Event e{};
    e.type = SDL_EVENT_MOUSE_WHEEL;
    e.wheel.x = x;
    e.wheel.y = y;
    return e;
}

// A wheel has no release of its own, so one is made up: the press is returned at once and the key
// up is queued. For vertical movement the step has the sign of y, for horizontal movement the
// opposite sign of x. {2, -3} thus gives 'q' with step -1, and y is not looked at. A fraction such
// as 0.25 still counts as a whole step.
TEST_F(Events, WheelStepIsKeyDownThenQueuedKeyUp) {
    struct Case {
        float x, y;
        int key, step;
    } cases[] = {
        {0, 1, 'q', 1}, {0, -1, 'e', -1}, {-1, 0, 'e', 1}, {1, 0, 'q', -1},
        {2, -3, 'q', -1},  // horizontal decides first
        {0, 0.25f, 'q', 1},
    };
    for (const Case &c : cases) {
        push(wheel(c.x, c.y));
        Event down;
        // Get is called directly instead of drain(), so the queue can be inspected between the
        // press and its release.
        handler_->Get(down);
        EXPECT_EQ(down.type, EVENT_KEY_DOWN);
        EXPECT_EQ(down.key, c.key);
        EXPECT_EQ(down.wheel_step, c.step);
        // The release waits in the queue: no SDL event is needed for it.
        ASSERT_EQ(handler_->QueueSize(), 1u);
        Event up;
        handler_->Get(up);
        EXPECT_EQ(up.type, EVENT_KEY_UP);
        EXPECT_EQ(up.key, c.key);
        EXPECT_EQ(up.wheel_step, 0);
    }
    push(wheel(0, 0));
    EXPECT_TRUE(drain().empty());

    handler_->SetIgnoreWheel(true);
    push(wheel(0, 1));
    Event e;
    // An ignored wheel event is still taken from SDL's queue. Get leaves the event empty and
    // queues no release, otherwise a key up without a key down would follow.
    handler_->Get(e);
    EXPECT_EQ(e.type, EVENT_NONE);
    EXPECT_EQ(handler_->QueueSize(), 0u);
}

TEST_F(Events, TextAndQuit) {
    SDL_Event t{};
    t.type = SDL_EVENT_TEXT_INPUT;
    // The bytes are UTF-8: two letters of two bytes around a plain t. SDL's queue keeps just the
    // pointer, so the text must outlive the event, as a string literal does.
    t.text.text = "\xc3\xa9t\xc3\xa9";
    push(t);
    std::vector<Event> got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, EVENT_TEXT);
    EXPECT_EQ(got[0].text, "\xc3\xa9t\xc3\xa9");

    SDL_Event q{};
    q.type = SDL_EVENT_QUIT;
    push(q);
    got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, EVENT_QUIT);
    // The request can also be asked for apart from the event, by code that does not read events.
    EXPECT_TRUE(application_quit_requested());
}

// The built-in arrow is 8 x 10 with index 0 at its corner, a dark outline and a bright inside. The
// system cursor made from it is 8 * 2 = 16 wide and 10 * 2.4 = 24 high, since 200 screen rows fill
// 480 window rows.
TEST_F(Events, DefaultPointerIsASystemCursorColouredFromThePalette) {
    Sprite *s = handler_->MouseSprite();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->visual, nullptr);
    EXPECT_EQ(s->visual->Size(), vx::Vec2<int>(8, 10));
    EXPECT_EQ(s->position, vx::Vec2<int>(100, 100));
    // The expected colours are looked up in the fixture's palette and not written as numbers, so
    // changing that palette does not break the test.
    int bright = pal_->brightest(1), dark = pal_->darkest(1, 1);
    EXPECT_EQ(s->visual->Pixel({0, 0}), 0);
    EXPECT_EQ(s->visual->Pixel({1, 0}), dark);
    EXPECT_EQ(s->visual->Pixel({1, 1}), bright);
    EXPECT_EQ(s->visual->Pixel({4, 9}), dark);
    EXPECT_TRUE(handler_->HasSystemCursor());
    // Window scale 2: 8 x 10 framebuffer pixels are 16 x 24 window pixels.
    EXPECT_EQ(handler_->SystemCursorSize(), vx::Vec2<int>(16, 24));
    EXPECT_TRUE(SDL_CursorVisible());
}

TEST_F(Events, WithoutAPaletteThePointerIsDrawnBySoftware) {
    // lastl is the palette loaded last, an object apart from pal_, which is still used below. It
    // has to be null after the delete, or the refresh would read freed memory.
    delete lastl;
    lastl = nullptr;
    handler_->RefreshMouseCursor();
    EXPECT_FALSE(handler_->HasSystemCursor());
    EXPECT_FALSE(SDL_CursorVisible());
    // A palette again: a system cursor again.
    pal_->load();
    handler_->RefreshMouseCursor();
    EXPECT_TRUE(handler_->HasSystemCursor());
    EXPECT_TRUE(SDL_CursorVisible());
}

// The saved area starts at the sprite's position, so screen pixel (105, 109) is pixel (5, 9) of
// the save for a sprite at (100, 100).
TEST_F(Events, SpriteSavesTheBackgroundItCovers) {
    main_screen->clear(0);
    main_screen->PutPixel({100, 100}, 7);
    main_screen->PutPixel({105, 109}, 9);
    image *visual = new image(vx::Vec2<int>(6, 10));
    visual->clear(1);
    Sprite sprite(main_screen, visual, {100, 100});
    EXPECT_EQ(sprite.save->Size(), vx::Vec2<int>(6, 10));
    EXPECT_EQ(sprite.save->Pixel({0, 0}), 7);
    EXPECT_EQ(sprite.save->Pixel({5, 9}), 9);

    // Partly off the screen: the part on it is saved.
    sprite.position = {-2, -3};
    // The position is changed before SetVisual, which saves the background anew at the place the
    // sprite then has. With the sprite at (-2, -3), screen pixel (0, 0) belongs at (2, 3) of the
    // save.
    main_screen->PutPixel({0, 0}, 5);
    image *bigger = new image(vx::Vec2<int>(4, 4));
    sprite.SetVisual(bigger, true);
    EXPECT_EQ(sprite.visual, bigger);
    EXPECT_EQ(sprite.save->Size(), vx::Vec2<int>(4, 4));
    EXPECT_EQ(sprite.save->Pixel({2, 3}), 5);

    // Wholly off the screen: nothing is read.
    sprite.position = {320, 0};
    // x = 320 is the first column past the screen. The save still takes the size of the visual,
    // even though no pixel of it comes from the screen.
    sprite.SetVisual(new image(vx::Vec2<int>(2, 2)), true);
    EXPECT_EQ(sprite.save->Size(), vx::Vec2<int>(2, 2));
}

// Overriding scale() is enough, because SetUp reads it before it opens the window.
class ScaledEvents : public InputTest {
protected:
    int scale() const override { return 3; }
};

TEST_F(ScaledEvents, CursorGrowsWithTheWindowScale) {
    // At scale 3 a screen pixel is 3 wide and 720 / 200 = 3.6 high, so 8 x 10 grows to 24 x 36 and
    // the hot spot (4, 5) moves to (12, 18).
    image *im = new image(vx::Vec2<int>(8, 10));
    im->clear(3);
    handler_->SetMouseShape(im, {4, 5});
    EXPECT_EQ(handler_->MouseSprite()->visual, im);
    EXPECT_EQ(handler_->GetMouseHotSpot(), vx::Vec2<int>(4, 5));
    ASSERT_TRUE(handler_->HasSystemCursor());
    EXPECT_EQ(handler_->SystemCursorSize(), vx::Vec2<int>(24, 36));
    EXPECT_EQ(handler_->SystemCursorHotSpot(), vx::Vec2<int>(12, 18));

    // A window size key shrinks the window; the cursor follows at the
    // window's resize event.
    key(SDLK_F12, SDL_SCANCODE_F12, true);
    key(SDLK_F12, SDL_SCANCODE_F12, false);
    drain();
    EXPECT_EQ(settings.video.window_scale, 2);
    // The resize event is built by hand with the size of scale 2, so the check does not depend on
    // what the video driver sends. The handler uses it up itself, and the game sees no event.
    SDL_Event resized{};
    resized.type = SDL_EVENT_WINDOW_RESIZED;
    resized.window.windowID = SDL_GetWindowID(video_window);
    resized.window.data1 = 640;
    resized.window.data2 = 480;
    push(resized);
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(handler_->SystemCursorSize(), vx::Vec2<int>(16, 24));
}

// ---------------------------------------------------------------- keys that act everywhere

TEST_F(Events, QuickSaveOnReleaseWhenAllowed) {
    // The press reaches the game as a plain key event and saves nothing; the work is done on the
    // release. The save service gets the bare file name, while quick_load_path keeps the name with
    // the save prefix, ready for F9.
    settings.quick_save_allowed = true;
    key(SDLK_F5, SDL_SCANCODE_F5, true);
    EXPECT_EQ(keys(), (Keys{"d275"}));
    EXPECT_TRUE(service_log.saves.empty());
    key(SDLK_F5, SDL_SCANCODE_F5, false);
    EXPECT_EQ(keys(), (Keys{"u275"}));
    EXPECT_EQ(service_log.saves, (std::vector<std::string>{"save0001.spe"}));
    EXPECT_EQ(service_log.help, (std::vector<std::string>{"Station secured!"}));
    ASSERT_EQ(service_log.sounds.size(), 1u);
    EXPECT_EQ(service_log.sounds[0].id, 1031);
    EXPECT_EQ(service_log.sounds[0].volume, 1.0f);
    EXPECT_EQ(service_log.sounds[0].pitch, 1.0f);
    EXPECT_EQ(service_log.sounds[0].pan, 128);
    EXPECT_EQ(settings.quick_load_path, save_dir_ + "save0001.spe");

    // F9 asks for exactly that file.
    tap(SDLK_F9, SDL_SCANCODE_F9);
    EXPECT_EQ(keys(), (Keys{"d279", "u279"}));
    EXPECT_EQ(service_log.loads, (std::vector<std::string>{save_dir_ + "save0001.spe"}));
}

// In each case F5 still arrives as a key press and release. A failed save differs from a forbidden
// one in that the service is called once, but neither gives a message, a sound or a path, so F9
// has nothing to load.
TEST_F(Events, QuickSaveAndLoadThatDoNothing) {
    struct Case {
        const char *what;
        bool allowed, level, result;
        size_t saves;
    } cases[] = {
        {"not allowed", false, true, true, 0},
        {"no level", true, false, true, 0},
        {"failed save", true, true, false, 1},
    };
    for (const Case &c : cases) {
        install_logging_services();
        // A path left by an earlier case would let F9 request a load and hide the effect under
        // test.
        settings.quick_load_path.clear();
        settings.quick_save_allowed = c.allowed;
        service_log.level = c.level;
        service_log.save_result = c.result;
        tap(SDLK_F5, SDL_SCANCODE_F5);
        EXPECT_EQ(keys(), (Keys{"d275", "u275"})) << c.what;
        EXPECT_EQ(service_log.saves.size(), c.saves) << c.what;
        EXPECT_TRUE(service_log.help.empty()) << c.what;
        EXPECT_TRUE(service_log.sounds.empty()) << c.what;
        EXPECT_TRUE(settings.quick_load_path.empty()) << c.what;
        tap(SDLK_F9, SDL_SCANCODE_F9);
        drain();
        EXPECT_TRUE(service_log.loads.empty()) << c.what;
    }
    // Without the shell's services nothing happens either.
    input_services = InputServices();
    settings.quick_save_allowed = true;
    // With saving allowed and a path present, the absent services are the one thing that can stop
    // both keys. The path must survive the attempt.
    settings.quick_load_path = "x.spe";
    tap(SDLK_F5, SDL_SCANCODE_F5);
    tap(SDLK_F9, SDL_SCANCODE_F9);
    EXPECT_EQ(keys(), (Keys{"d275", "u275", "d279", "u279"}));
    EXPECT_EQ(settings.quick_load_path, "x.spe");
}

// The cases run in order on one handler and one set of settings, so changes carry over: F11 takes
// the scale from 2 to 3 and F12 takes it back. F11, F12 and Print Screen have no game code and
// give no key events, yet still act.
TEST_F(Events, GlobalKeys) {
    std::filesystem::path settings_file = std::filesystem::path(save_dir_) / "settings.toml";
    struct Case {
        const char *what;
        SDL_Keycode key;
        SDL_Scancode sc;
        Keys events;
    } cases[] = {
        {"grab", SDLK_F6, SDL_SCANCODE_F6, {"d276", "u276"}},
        {"gamepad", SDLK_F8, SDL_SCANCODE_F8, {"d278", "u278"}},
        {"fullscreen", SDLK_F10, SDL_SCANCODE_F10, {"d280", "u280"}},
        {"larger", SDLK_F11, SDL_SCANCODE_F11, {}},
        {"smaller", SDLK_F12, SDL_SCANCODE_F12, {}},
        {"screenshot", SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        install_logging_services();
        Settings before = settings;
        std::error_code ec;
        // The file is removed first, so finding it later proves that this case wrote it. The error
        // code overload reports trouble without throwing.
        std::filesystem::remove(settings_file, ec);
        // Nothing happens on the press.
        key(c.key, c.sc, true);
        Keys got = keys();
        EXPECT_EQ(settings.general.grab_input, before.general.grab_input);
        EXPECT_EQ(settings.input.gamepad.enabled, before.input.gamepad.enabled);
        EXPECT_EQ(settings.video.window_scale, before.video.window_scale);
        EXPECT_FALSE(std::filesystem::exists(settings_file));
        key(c.key, c.sc, false);
        testing::internal::CaptureStderr();
        Keys released = keys();
        std::string err = testing::internal::GetCapturedStderr();
        // The press was drained separately to show that it changes nothing. Both parts are joined
        // here to compare the whole tap.
        got.insert(got.end(), released.begin(), released.end());
        EXPECT_EQ(got, c.events);
        if (c.key == SDLK_F6) {
            EXPECT_NE(settings.general.grab_input, before.general.grab_input);
            // SetUp turned the grab off, so a single toggle must turn it on in the window as well
            // as in the settings.
            EXPECT_TRUE(SDL_GetWindowMouseGrab(video_window));
            EXPECT_TRUE(std::filesystem::exists(settings_file)) << err;
        } else if (c.key == SDLK_F8) {
            EXPECT_FALSE(settings.input.gamepad.enabled);
            EXPECT_EQ(service_log.help, (std::vector<std::string>{"Gamepad disabled"}));
            EXPECT_TRUE(std::filesystem::exists(settings_file)) << err;
        } else if (c.key == SDLK_F10) {
            EXPECT_TRUE(settings.video.fullscreen);
        } else if (c.key == SDLK_F11) {
            EXPECT_EQ(settings.video.window_scale, before.video.window_scale + 1);
        } else if (c.key == SDLK_F12) {
            EXPECT_EQ(settings.video.window_scale, before.video.window_scale - 1);
        } else {
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(save_dir_) / "screen.bmp")) << err;
            EXPECT_EQ(service_log.help, (std::vector<std::string>{"Screenshot saved to: screen.bmp.\n"}));
        }
        if (c.key == SDLK_F10)
            video_change_settings(0, true);  // back to a window for the size keys
    }
}

// Files under a path that runs through a regular file cannot be created, so writing the settings
// and the screenshot both fail without any need for special permissions.
TEST_F(Events, GlobalKeyFailures) {
    // The save directory is a file: the settings cannot be written.
    std::filesystem::path blocker = dir_.path() / "blocker";
    write_text(blocker, "x");
    std::string bad = blocker.string() + "/";
    set_save_filename_prefix(bad.c_str());

    // F8 is listed twice on purpose: the first tap turns gamepads off and the second on, so both
    // help messages are seen. The screenshot message is just a beginning, because the reason for
    // the failure follows it.
    struct Case {
        SDL_Keycode key;
        SDL_Scancode sc;
        const char *message;
    } cases[] = {
        {SDLK_F6, SDL_SCANCODE_F6, "Unable to save input grab setting\n"},
        {SDLK_F8, SDL_SCANCODE_F8, "Unable to save gamepad enabled setting\n"},
        {SDLK_F8, SDL_SCANCODE_F8, "Unable to save gamepad enabled setting\n"},
        {SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, "Video: Unable to save screenshot: "},
    };
    for (const Case &c : cases) {
        install_logging_services();
        bool grab = settings.general.grab_input, pad = settings.input.gamepad.enabled;
        testing::internal::CaptureStderr();
        tap(c.key, c.sc);
        drain();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // The new value stays for the running program.
        if (c.key == SDLK_F6) {
            EXPECT_NE(settings.general.grab_input, grab);
        }
        if (c.key == SDLK_F8) {
            EXPECT_NE(settings.input.gamepad.enabled, pad);
            EXPECT_EQ(service_log.help,
                      (std::vector<std::string>{settings.input.gamepad.enabled ? "Gamepad enabled" : "Gamepad disabled"}));
        }
        if (c.key == SDLK_PRINTSCREEN) {
            EXPECT_TRUE(service_log.help.empty());
        }
    }
}

}  // namespace
