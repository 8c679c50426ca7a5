// Gamepads as keyboards: the combined input table, sticks with dead zones,
// triggers with hysteresis, buttons and their roles, the active gamepad,
// and opening and closing real (virtual) gamepads as they come and go.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "event_fixture.h"

namespace {

// These ids belong to no device. Injected gamepad events are accepted by id alone, and 0 is kept
// for "no active gamepad".
constexpr SDL_JoystickID PAD = 5, OTHER = 9;

// No fixture saves the settings here, so the test keeps its own copy and restores it at the end.
// An action is looked up in the settings at the time of the call: b1 gives 264 because it was just
// set. A name that is not an action gives -1, the same as "none".
TEST(GamepadActions, KeysOfActions) {
    Settings saved = settings;
    settings.up = 'w';
    settings.b1 = 264;
    settings.b4 = 'e';
    struct Case {
        const char *action;
        int key;
    } cases[] = {
        {"none", -1}, {"help", 271}, {"confirm", 13}, {"cancel", 27}, {"up", 'w'}, {"down", 's'},
        {"left", 'a'}, {"right", 'd'}, {"b1", 264}, {"b2", 'f'}, {"b3", 'q'}, {"b4", 'e'},
        {"fire", -1}, {"", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gamepad_action_key(c.action), c.key) << c.action;

    // Button numbers are SDL's: 0 is south, 3 north, 5 guide, 6 start, 9 the left shoulder and 14
    // the right of the d-pad. Numbers outside that range, such as 15 and -1, have the action
    // "none".
    settings.input.gamepad.north = "b2";
    settings.input.gamepad.dpad_right = "cancel";
    EXPECT_EQ(gamepad_button_action(0), "up");
    EXPECT_EQ(gamepad_button_action(3), "b2");
    EXPECT_EQ(gamepad_button_action(5), "help");
    EXPECT_EQ(gamepad_button_action(6), "confirm");
    EXPECT_EQ(gamepad_button_action(9), "b3");
    EXPECT_EQ(gamepad_button_action(14), "cancel");
    EXPECT_EQ(gamepad_button_action(15), "none");
    EXPECT_EQ(gamepad_button_action(-1), "none");
    settings = saved;
}

using Gamepad = InputTest;

SDL_Event mouse_button_down() {
    SDL_Event e{};
    e.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.down = true;
    return e;
}

// The table counts sources per game key, and the stick and the keyboard are separate sources. The
// stick joins and the keyboard leaves without an event; 'a' goes up when the stick, the last
// holder, is centred.
TEST_F(Gamepad, KeyboardAndStickHoldOneKey) {
    // The "left" key is 'a' on the keyboard and the left stick's left.
    key(SDLK_A, SDL_SCANCODE_A, true);
    pad_axis(PAD, SDL_GAMEPAD_AXIS_LEFTX, -20000);
    EXPECT_EQ(keys(), (Keys{"d97"}));
    key(SDLK_A, SDL_SCANCODE_A, false);
    EXPECT_EQ(keys(), Keys{});
    pad_axis(PAD, SDL_GAMEPAD_AXIS_LEFTX, 0);
    EXPECT_EQ(keys(), (Keys{"u97"}));

    // The other way round.
    pad_axis(PAD, SDL_GAMEPAD_AXIS_LEFTX, -20000);
    key(SDLK_A, SDL_SCANCODE_A, true);
    // A keyboard key repeats even while another source holds its key.
    key(SDLK_A, SDL_SCANCODE_A, true, SDL_KMOD_NONE, true);
    pad_axis(PAD, SDL_GAMEPAD_AXIS_LEFTX, -100);
    key(SDLK_A, SDL_SCANCODE_A, false);
    // The first d97 is the stick and the second the keyboard repeat. The keyboard's first press
    // and the stick's return to -100 are silent, as the other source holds the key at those
    // moments.
    EXPECT_EQ(keys(), (Keys{"d97", "d97", "u97"}));
}

// One axis event changes two sources, but Get fills one event. The release of 'a' is returned and
// the press of 'd' is queued behind it, so the game does not see left and right held together.
TEST_F(Gamepad, StickSweptAcrossGivesReleaseThenQueuedPress) {
    pad_axis(PAD, SDL_GAMEPAD_AXIS_LEFTX, -32768);
    EXPECT_EQ(keys(), (Keys{"d97"}));
    pad_axis(PAD, SDL_GAMEPAD_AXIS_LEFTX, 32767);
    Event first;
    handler_->Get(first);
    EXPECT_EQ(first.type, EVENT_KEY_UP);
    EXPECT_EQ(first.key, 'a');
    ASSERT_EQ(handler_->QueueSize(), 1u);
    Event second;
    handler_->Get(second);
    EXPECT_EQ(second.type, EVENT_KEY_DOWN);
    EXPECT_EQ(second.key, 'd');
    EXPECT_EQ(second.mouse_pos, first.mouse_pos);
}

// The edge of a dead zone counts as pressed: -10000 presses left and -9999 lets it go. Each axis
// has its own zone, and negative Y is up. The steps continue from the previous position, so
// jumping from 3000 to -32768 gives the release of 's' (115) and then the press of 'w' (119).
TEST_F(Gamepad, DeadZonesOfTheLeftStick) {
    settings.input.gamepad.move_dead_zone_x = 10000;
    settings.input.gamepad.move_dead_zone_y = 3000;
    struct Step {
        SDL_GamepadAxis axis;
        int value;
        Keys want;
    } steps[] = {
        {SDL_GAMEPAD_AXIS_LEFTX, -10000, {"d97"}}, {SDL_GAMEPAD_AXIS_LEFTX, -9999, {"u97"}},
        {SDL_GAMEPAD_AXIS_LEFTX, 9999, {}},        {SDL_GAMEPAD_AXIS_LEFTX, 10000, {"d100"}},
        {SDL_GAMEPAD_AXIS_LEFTX, 32767, {}},       {SDL_GAMEPAD_AXIS_LEFTX, 0, {"u100"}},
        {SDL_GAMEPAD_AXIS_LEFTY, -3000, {"d119"}}, {SDL_GAMEPAD_AXIS_LEFTY, 2999, {"u119"}},
        {SDL_GAMEPAD_AXIS_LEFTY, 3000, {"d115"}},  {SDL_GAMEPAD_AXIS_LEFTY, -32768, {"u115", "d119"}},
        {SDL_GAMEPAD_AXIS_LEFTY, 0, {"u119"}},
    };
    for (const Step &s : steps) {
        pad_axis(PAD, s.axis, s.value);
        EXPECT_EQ(keys(), s.want) << s.value;
    }
}

// A trigger goes down at the threshold, 10000, and up at threshold minus hysteresis, 9000. In
// between it keeps its state: 9001 is still down after a press, while 9500 after the release does
// not press again. This stops a finger resting near the threshold from producing a stream of key
// events.
TEST_F(Gamepad, TriggersWithHysteresis) {
    settings.input.gamepad.trigger_threshold = 10000;
    settings.input.gamepad.trigger_hysteresis = 1000;
    // Left trigger "b1" (Left Shift), right trigger "b2" ('f').
    struct Step {
        SDL_GamepadAxis axis;
        int value;
        Keys want;
    } steps[] = {
        {SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 9999, {}},     {SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 10000, {"d264"}},
        {SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 9001, {}},     {SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 9000, {"u264"}},
        {SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 9500, {}},     {SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767, {"d102"}},
        {SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 0, {"u102"}},
    };
    for (const Step &s : steps) {
        pad_axis(PAD, s.axis, s.value);
        EXPECT_EQ(keys(), s.want) << s.value;
    }
    EXPECT_FALSE(combined_input.trigger_down[0]);
}

// The right stick gives no keys; its raw values go to the settings. The dead zone decides whether
// a movement makes the gamepad active: 4000 is below 5000 and is dropped, -32768 selects the
// gamepad. After that even 1234 is stored, although it lies inside the zone.
TEST_F(Gamepad, RightStickAims) {
    settings.input.gamepad.aim_dead_zone = 5000;
    pad_axis(PAD, SDL_GAMEPAD_AXIS_RIGHTX, 4000);  // below the zone: not yet active
    drain();
    EXPECT_EQ(combined_input.active_gamepad, 0u);
    EXPECT_EQ(settings.right_stick_x, 0.0f);
    pad_axis(PAD, SDL_GAMEPAD_AXIS_RIGHTX, -32768);
    pad_axis(PAD, SDL_GAMEPAD_AXIS_RIGHTY, 1234);
    EXPECT_EQ(keys(), Keys{});
    EXPECT_EQ(combined_input.active_gamepad, PAD);
    EXPECT_EQ(settings.right_stick_x, -32768.0f);
    EXPECT_EQ(settings.right_stick_y, 1234.0f);
}

// The first press or large enough movement makes a gamepad active, and the others are ignored
// until it goes away. Otherwise two gamepads could fight over the same keys.
TEST_F(Gamepad, OnlyTheFirstUsedGamepadIsHeard) {
    // A small movement and a release choose no gamepad.
    pad_axis(OTHER, SDL_GAMEPAD_AXIS_LEFTX, 100);
    pad_button(OTHER, SDL_GAMEPAD_BUTTON_SOUTH, false);
    EXPECT_EQ(keys(), Keys{});
    EXPECT_EQ(combined_input.active_gamepad, 0u);

    pad_button(PAD, SDL_GAMEPAD_BUTTON_DPAD_RIGHT, true);
    pad_button(OTHER, SDL_GAMEPAD_BUTTON_SOUTH, true);
    pad_axis(OTHER, SDL_GAMEPAD_AXIS_LEFTX, -32768);
    EXPECT_EQ(keys(), (Keys{"d100"}));
    EXPECT_EQ(combined_input.active_gamepad, PAD);

    // The active one goes away holding its key: the release is queued,
    // the aim is centred, and the next gamepad used is heard.
    settings.right_stick_x = 10.0f;
    // The removal is pushed by hand for an id that was not opened. Letting go of keys and centring
    // the aim must therefore depend on the active id and not on an open device.
    SDL_Event removed{};
    removed.type = SDL_EVENT_GAMEPAD_REMOVED;
    removed.gdevice.which = PAD;
    push(removed);
    EXPECT_EQ(keys(), (Keys{"u100"}));
    EXPECT_EQ(combined_input.active_gamepad, 0u);
    EXPECT_EQ(settings.right_stick_x, 0.0f);
    pad_button(OTHER, SDL_GAMEPAD_BUTTON_SOUTH, true);
    // South on this gamepad was pressed before and ignored, so it was not recorded as held and
    // counts as a new press now.
    EXPECT_EQ(keys(), (Keys{"d119"}));
    EXPECT_EQ(combined_input.active_gamepad, OTHER);

    // Removing another gamepad changes nothing.
    removed.gdevice.which = PAD;
    push(removed);
    EXPECT_EQ(keys(), Keys{});
    EXPECT_EQ(combined_input.active_gamepad, OTHER);
}

TEST_F(Gamepad, ReleasesOfAGamepadGoneAwayCarryThePointer) {
    // The game and the windows read the pointer from every event: the key
    // ups made for a gamepad that goes away are where the pointer is.
    SDL_WarpMouseInWindow(video_window, 320.0f, 240.0f);
    // The gamepad holds two keys, 264 by the west button and 97 by the stick, so its removal must
    // give two releases. The mouse button is held to show that the button set is carried as well
    // as the position.
    pad_button(PAD, SDL_GAMEPAD_BUTTON_WEST, true);
    push(mouse_button_down());
    pad_axis(PAD, SDL_GAMEPAD_AXIS_LEFTX, -32768);
    drain();
    ASSERT_EQ(handler_->GetMousePos(), vx::Vec2<int>(160, 100));
    SDL_Event removed{};
    removed.type = SDL_EVENT_GAMEPAD_REMOVED;
    removed.gdevice.which = PAD;
    push(removed);
    std::vector<Event> got = drain();
    ASSERT_EQ(got.size(), 2u);
    for (const Event &e : got) {
        EXPECT_EQ(e.type, EVENT_KEY_UP);
        EXPECT_EQ(e.mouse_pos, vx::Vec2<int>(160, 100));
        EXPECT_EQ(e.mouse_buttons, MOUSE_LEFT);
    }

    // Likewise when gamepads are switched off.
    pad_button(PAD, SDL_GAMEPAD_BUTTON_WEST, true);
    drain();
    tap(SDLK_F8, SDL_SCANCODE_F8);
    got = drain();
    // The three events are the press and the release of F8 and then the key up for the west
    // button, 264.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].key, 264);
    for (const Event &e : got)
        EXPECT_EQ(e.mouse_pos, vx::Vec2<int>(160, 100));
}

// A gamepad button pressed again while held gives nothing, unlike a keyboard repeat, so three
// presses and one release make one pair.
TEST_F(Gamepad, ButtonsHoldOnceAndNoneHoldsNothing) {
    pad_button(PAD, SDL_GAMEPAD_BUTTON_SOUTH, true);
    pad_button(PAD, SDL_GAMEPAD_BUTTON_SOUTH, true);
    pad_button(PAD, SDL_GAMEPAD_BUTTON_SOUTH, true);
    pad_button(PAD, SDL_GAMEPAD_BUTTON_SOUTH, false);
    EXPECT_EQ(keys(), (Keys{"d119", "u119"}));

    // North does nothing by default; Start confirms, Back cancels, Guide helps.
    struct Case {
        int button;
        Keys want;
    } cases[] = {
        {SDL_GAMEPAD_BUTTON_NORTH, {}},
        {SDL_GAMEPAD_BUTTON_START, {"d13", "u13"}},
        {SDL_GAMEPAD_BUTTON_BACK, {"d27", "u27"}},
        {SDL_GAMEPAD_BUTTON_GUIDE, {"d271", "u271"}},
        {SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, {"d113", "u113"}},
        {SDL_GAMEPAD_BUTTON_MISC1, {}},
    };
    for (const Case &c : cases) {
        pad_button(PAD, c.button, true);
        pad_button(PAD, c.button, false);
        EXPECT_EQ(keys(), c.want) << c.button;
    }
    // Nothing may stay in either table once the buttons are up. A press without a key, such as
    // north here, must not leave an entry.
    EXPECT_TRUE(combined_input.sources.empty());
    EXPECT_TRUE(combined_input.holders.empty());

    // A button number beyond SDL's buttons leaves the stick's keys alone.
    pad_axis(PAD, SDL_GAMEPAD_AXIS_LEFTX, -32768);
    // This number is chosen so that, added to the base, it equals the source of the stick's left.
    // If it were accepted, its release would let go of the key the stick is still holding.
    pad_button(PAD, SOURCE_STICK_LEFT - GAMEPAD_SOURCE_BASE, true);
    pad_button(PAD, SOURCE_STICK_LEFT - GAMEPAD_SOURCE_BASE, false);
    EXPECT_EQ(keys(), (Keys{"d97"}));
}

// In the menu the confirm and cancel roles come before a button's action. South is set to "b1" but
// gives 13, as its number 0 is menu_confirm. The triggers have button numbers of their own, so a
// role can name one. D-pad up has no role and keeps its action.
TEST_F(Gamepad, MenuRolesOfButtonsAndTriggers) {
    auto &g = settings.input.gamepad;
    g.south = "b1";  // "fire"
    g.menu_confirm = 0;
    g.menu_cancel = RIGHT_TRIGGER_BUTTON;
    service_log.menu = true;
    pad_button(PAD, SDL_GAMEPAD_BUTTON_SOUTH, true);
    pad_button(PAD, SDL_GAMEPAD_BUTTON_SOUTH, false);
    pad_axis(PAD, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767);
    pad_axis(PAD, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 0);
    pad_button(PAD, SDL_GAMEPAD_BUTTON_DPAD_UP, true);
    pad_button(PAD, SDL_GAMEPAD_BUTTON_DPAD_UP, false);
    EXPECT_EQ(keys(), (Keys{"d13", "u13", "d27", "u27", "d119", "u119"}));

    // Outside the menu they are their actions again.
    service_log.menu = false;
    pad_button(PAD, SDL_GAMEPAD_BUTTON_SOUTH, true);
    pad_button(PAD, SDL_GAMEPAD_BUTTON_SOUTH, false);
    pad_axis(PAD, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767);
    pad_axis(PAD, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 0);
    EXPECT_EQ(keys(), (Keys{"d264", "u264", "d102", "u102"}));
}

// Outside the menu a quick save or load button gives no key events at all, even with an action
// assigned: north is "b1" here, yet its press is silent.
TEST_F(Gamepad, QuickSaveAndLoadButtonsActOnRelease) {
    auto &g = settings.input.gamepad;
    g.quick_save = SDL_GAMEPAD_BUTTON_NORTH;
    g.quick_load = LEFT_TRIGGER_BUTTON;
    g.north = "b1";
    settings.quick_save_allowed = true;

    pad_button(PAD, SDL_GAMEPAD_BUTTON_NORTH, true);
    EXPECT_EQ(keys(), Keys{});
    EXPECT_TRUE(service_log.saves.empty());
    pad_button(PAD, SDL_GAMEPAD_BUTTON_NORTH, false);
    EXPECT_EQ(keys(), Keys{});
    EXPECT_EQ(service_log.saves, (std::vector<std::string>{"save0001.spe"}));
    EXPECT_EQ(service_log.help, (std::vector<std::string>{"Station secured!"}));

    // The trigger loads when it goes from pressed to released.
    pad_axis(PAD, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 32767);
    pad_axis(PAD, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 20000);
    EXPECT_EQ(keys(), Keys{});
    EXPECT_TRUE(service_log.loads.empty());
    pad_axis(PAD, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 0);
    pad_axis(PAD, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 0);
    EXPECT_EQ(keys(), Keys{});
    EXPECT_EQ(service_log.loads, (std::vector<std::string>{save_dir_ + "save0001.spe"}));

    // In the menu the same button is its action.
    service_log.menu = true;
    pad_button(PAD, SDL_GAMEPAD_BUTTON_NORTH, true);
    EXPECT_EQ(keys(), (Keys{"d264"}));
}

// Three sources hold three keys, and disabling lets go of just the two that belong to the gamepad.
// The 'q' held on the keyboard stays down until its own release further below.
TEST_F(Gamepad, DisablingReleasesTheGamepadsKeys) {
    pad_button(PAD, SDL_GAMEPAD_BUTTON_WEST, true);  // "fire": Left Shift
    pad_axis(PAD, SDL_GAMEPAD_AXIS_LEFTX, 32767);
    key(SDLK_Q, SDL_SCANCODE_Q, true);
    EXPECT_EQ(keys(), (Keys{"d264", "d100", "d113"}));
    settings.right_stick_y = 7.0f;

    tap(SDLK_F8, SDL_SCANCODE_F8);
    // The function key's own release first, then the gamepad's releases.
    EXPECT_EQ(keys(), (Keys{"d278", "u278", "u264", "u100"}));
    EXPECT_FALSE(settings.input.gamepad.enabled);
    EXPECT_EQ(combined_input.active_gamepad, 0u);
    EXPECT_EQ(settings.right_stick_y, 0.0f);
    EXPECT_EQ(service_log.help, (std::vector<std::string>{"Gamepad disabled"}));

    // Disabled gamepads are not heard; the keyboard still is.
    pad_button(PAD, SDL_GAMEPAD_BUTTON_WEST, true);
    pad_axis(PAD, SDL_GAMEPAD_AXIS_LEFTY, 32767);
    key(SDLK_Q, SDL_SCANCODE_Q, false);
    EXPECT_EQ(keys(), (Keys{"u113"}));
    EXPECT_EQ(combined_input.active_gamepad, 0u);

    tap(SDLK_F8, SDL_SCANCODE_F8);
    // Enabling does not replay the button and stick movement ignored in the meantime, so F8 itself
    // is all that arrives.
    EXPECT_EQ(keys(), (Keys{"d278", "u278"}));
    EXPECT_TRUE(settings.input.gamepad.enabled);
    EXPECT_EQ(service_log.help.back(), "Gamepad enabled");
}

// The reset empties the tables without sending key ups, so a caller must not expect releases to
// follow. The active gamepad is kept. The late releases find no source and are silent, and a new
// press gives a key down again.
TEST_F(Gamepad, ResetForgetsHeldSourcesSilently) {
    pad_button(PAD, SDL_GAMEPAD_BUTTON_SOUTH, true);
    key(SDLK_A, SDL_SCANCODE_A, true);
    pad_axis(PAD, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 32767);
    EXPECT_EQ(keys(), (Keys{"d119", "d97", "d264"}));
    reset_input_sources();
    EXPECT_TRUE(combined_input.sources.empty());
    EXPECT_TRUE(combined_input.holders.empty());
    EXPECT_FALSE(combined_input.trigger_down[0]);
    EXPECT_EQ(combined_input.active_gamepad, PAD);
    pad_button(PAD, SDL_GAMEPAD_BUTTON_SOUTH, false);
    key(SDLK_A, SDL_SCANCODE_A, false);
    EXPECT_EQ(keys(), Keys{});
    // Pressed again, they count from nothing.
    key(SDLK_A, SDL_SCANCODE_A, true);
    EXPECT_EQ(keys(), (Keys{"d97"}));
}

TEST_F(Gamepad, TableRulesCalledDirectly) {
    // A key outside 0 ... 511 is never held; a release names the key held.
    Event e;
    // 512 is the first number past the table and -1 is the "no key" code. Both are refused before
    // anything is stored, so they leave no source that would need a release.
    combined_input.change(*handler_, e, 10001, true, 512, false);
    combined_input.change(*handler_, e, 10001, true, -1, false);
    EXPECT_EQ(e.type, EVENT_NONE);
    EXPECT_TRUE(combined_input.sources.empty());
    combined_input.change(*handler_, e, 10001, true, 300, false);
    EXPECT_EQ(e.type, EVENT_KEY_DOWN);
    EXPECT_EQ(e.key, 300);
    Event up;
    // This position differs from the handler's own, which shows that the queued release copies the
    // pointer from the event passed in.
    up.mouse_pos = {3, 4};
    up.type = EVENT_TEXT;  // already filled: the key up is queued instead
    // The release passes 99, but the key recorded for source 10001 is 300, and that is the one let
    // go. This is how a key stays correct when its meaning changes while it is held.
    combined_input.change(*handler_, up, 10001, false, 99, false);
    EXPECT_EQ(up.type, EVENT_TEXT);
    ASSERT_EQ(handler_->QueueSize(), 1u);
    Event queued;
    handler_->Get(queued);
    EXPECT_EQ(queued.type, EVENT_KEY_UP);
    EXPECT_EQ(queued.key, 300);
    EXPECT_EQ(queued.mouse_pos, vx::Vec2<int>(3, 4));
    // A second release, and a release of a source never pressed, do nothing.
    combined_input.change(*handler_, up, 10001, false, 300, false);
    combined_input.change(*handler_, up, 42, false, 300, true);
    EXPECT_EQ(handler_->QueueSize(), 0u);
    EXPECT_TRUE(combined_input.holders.empty());
}

// ---------------------------------------------------------------- devices

SDL_JoystickID attach_pad(const char *name) {
    // SDL_INIT_INTERFACE clears the description and sets its version, so it must come before the
    // fields are filled in. The 15 buttons are SDL's 0 to 14, south to d-pad right. A failed
    // attach returns 0, which the callers check.
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = 15;
    desc.name = name;
    return SDL_AttachVirtualJoystick(&desc);
}

TEST_F(Gamepad, VirtualGamepadsComeAndGo) {
    SDL_JoystickID first = attach_pad("First pad");
    ASSERT_NE(first, 0u) << SDL_GetError();
    // The event announcing the new gamepad is thrown away, so joy_init has to find the device by
    // itself.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);

    testing::internal::CaptureStdout();
    EXPECT_TRUE(joy_init());
    EXPECT_TRUE(joy_init());  // opened ones stay open
    std::string out = testing::internal::GetCapturedStdout();
    std::string connected = "Gamepad connected: " + std::to_string(first) + " (First pad)\n";
    // The count is printed by both calls but the connection once, because the second call finds
    // the gamepad already open.
    EXPECT_EQ(out, "1 gamepads on system\n" + connected + "1 gamepads on system\n");
    EXPECT_TRUE(gamepad_is_open(first));

    // Its inputs arrive as gamepad events.
    SDL_Joystick *joy = SDL_OpenJoystick(first);
    ASSERT_NE(joy, nullptr) << SDL_GetError();
    SDL_SetJoystickVirtualButton(joy, SDL_GAMEPAD_BUTTON_SOUTH, true);
    SDL_SetJoystickVirtualAxis(joy, SDL_GAMEPAD_AXIS_LEFTX, -32768);
    // The virtual values set above become SDL events at this update.
    SDL_UpdateJoysticks();
    Keys got = keys();
    // The order of the button and the axis event is not under test, so the strings are sorted. As
    // text "d119" comes before "d97", because 1 sorts before 9.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (Keys{"d119", "d97"}));
    EXPECT_EQ(combined_input.active_gamepad, first);

    // A second one plugged in is opened, and closed when pulled out.
    testing::internal::CaptureStdout();
    SDL_JoystickID second = attach_pad("Second pad");
    ASSERT_NE(second, 0u) << SDL_GetError();
    drain();
    EXPECT_TRUE(gamepad_is_open(second));
    EXPECT_EQ(open_gamepad_count(), 2);
    SDL_DetachVirtualJoystick(second);
    drain();
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Gamepad connected: " + std::to_string(second) + " (Second pad)\nGamepad disconnected: " +
                       std::to_string(second) + " (Second pad)\n");
    EXPECT_FALSE(gamepad_is_open(second));
    // The second gamepad was opened and closed without being used, so it did not become active and
    // its removal left the first one alone.
    EXPECT_EQ(combined_input.active_gamepad, first);

    // Pulling the active one out lets go of what it held.
    SDL_CloseJoystick(joy);
    testing::internal::CaptureStdout();
    SDL_DetachVirtualJoystick(first);
    got = keys();
    out = testing::internal::GetCapturedStdout();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (Keys{"u119", "u97"}));
    EXPECT_EQ(out, "Gamepad disconnected: " + std::to_string(first) + " (First pad)\n");
    EXPECT_EQ(combined_input.active_gamepad, 0u);
    EXPECT_EQ(open_gamepad_count(), 0);

    testing::internal::CaptureStdout();
    // With no gamepad left joy_init returns false, but it still prints the count.
    EXPECT_FALSE(joy_init());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0 gamepads on system\n");
}

TEST_F(Gamepad, UnknownIdsAreNotOpened) {
    testing::internal::CaptureStderr();
    joy_handle_added(123456);
    std::string err = testing::internal::GetCapturedStderr();
    // rfind with position 0 can match at the very start and nowhere else, so the output must begin
    // with this text. SDL's reason follows the colon and is left open. An id without a known name
    // is printed as "Unknown gamepad".
    EXPECT_EQ(err.rfind("Warning: Unable to open gamepad Unknown gamepad: ", 0), 0u) << err;
    EXPECT_FALSE(gamepad_is_open(123456));
    joy_handle_removed(123456);  // nothing to close
    EXPECT_EQ(open_gamepad_count(), 0);
}

}  // namespace
