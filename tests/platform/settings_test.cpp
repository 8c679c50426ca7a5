// The settings model: framebuffer rules, validation, names and identity.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

#include "platform/settings.h"

namespace {

// A desktop size and the framebuffer expected for it. The two framebuffer fields are compared only
// when ok is true, so the zeros in refused cases are placeholders and not promised outputs.
struct Desktop {
    int64_t width, height;
    bool ok;
    int16_t fb_width, fb_height;
};

// The expected sizes follow from 320x200 filling a 4:3 screen, which makes a pixel 1.2 times as
// tall as it is wide. A wider desktop keeps the height: 200 * 1.2 * 1920 / 1080 = 426.7, so 427. A
// narrower one keeps the width: 320 / 1.2 * 1024 / 1280 = 213.3, so 213. A size of 1x1000 would
// need a height of about 266667, which does not fit int16_t, and is refused like zero and negative
// sizes.
TEST(Widescreen, FramebufferFromDesktop) {
    const Desktop cases[] = {
        {1920, 1080, true, 427, 200}, {1280, 800, true, 384, 200},  {1280, 1024, true, 320, 213},
        {1024, 768, true, 320, 200},  {1080, 1920, true, 320, 474}, {640, 480, true, 320, 200},
        {3440, 1440, true, 573, 200}, {1, 1000, false, 0, 0},       {100000, 1, false, 0, 0},
        {0, 768, false, 0, 0},        {1024, -1, false, 0, 0},
    };
    for (const Desktop &d : cases) {
        int16_t w = 0, h = 0;
        bool ok = widescreen_framebuffer_size(d.width, d.height, w, h);
        EXPECT_EQ(ok, d.ok) << d.width << "x" << d.height;
        // Sizes are compared only if both sides agree on success; a wrong return value has already
        // been reported just above.
        if (ok && d.ok) {
            EXPECT_EQ(w, d.fb_width) << d.width << "x" << d.height;
            EXPECT_EQ(h, d.fb_height) << d.width << "x" << d.height;
        }
    }
}

// Like Desktop, with the configured editor size as the starting point in place of 320x200.
struct EditorCase {
    int64_t width, height;
    int16_t configured_width, configured_height;
    bool ok;
    int16_t result_width, result_height;
};

// The same rule at a configurable scale. With 640x400 on 1280x1024 the width stays and the height
// becomes 640 / 1.2 * 1024 / 1280 = 426.7, rounded to 427. With 32000x200 on 1000x1 the height
// stays and the width would be 240000, too large for int16_t, so the call has to fail.
TEST(Widescreen, EditorSizeFromDesktop) {
    const EditorCase cases[] = {
        {1920, 1080, 640, 400, true, 853, 400},   {1280, 1024, 640, 400, true, 640, 427},
        {1024, 768, 640, 400, true, 640, 400},    {4, 3, 640, 400, true, 640, 400},
        {1080, 1920, 640, 400, true, 640, 948},  {1920, 1080, 320, 200, true, 427, 200},
        {1, 1000, 640, 400, false, 0, 0},         {1000, 1, 32000, 200, false, 0, 0},
    };
    for (const EditorCase &c : cases) {
        // Starts from sizes no case expects, so an output that was never written shows up as a
        // mismatch.
        int16_t w = -1, h = -1;
        bool ok = editor_framebuffer_size(c.width, c.height, c.configured_width, c.configured_height, w, h);
        EXPECT_EQ(ok, c.ok) << c.width << "x" << c.height;
        if (ok && c.ok) {
            EXPECT_EQ(w, c.result_width) << c.width << "x" << c.height;
            EXPECT_EQ(h, c.result_height) << c.width << "x" << c.height;
        }
    }
}

// One Settings object is carried through all the steps, so each step starts from what the one
// before left behind; moving a step changes what the next one proves.
TEST(Widescreen, ApplyUsesDesktopOnlyWhenEnabled) {
    Settings s;
    s.video.framebuffer_width = 100;  // raised by validation first
    s.video.framebuffer_height = 480;
    // The width of 100 makes validation print a warning. It is captured to keep the test output
    // quiet and then dropped, because its text is checked in the next step.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(s.ApplyWidescreenForDesktop(true, 1920, 1080));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.video.framebuffer_width, 427);
    EXPECT_EQ(s.video.framebuffer_height, 200);

    // With widescreen off the desktop size is ignored and validation is all that happens: 100 is
    // raised to 320, and the height of 480 is kept because it is in range.
    s.video.widescreen_support = false;
    s.video.framebuffer_width = 100;
    s.video.framebuffer_height = 480;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(s.ApplyWidescreenForDesktop(true, 1920, 1080));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Config: video.framebuffer_width is out of range; using 320\n");
    EXPECT_EQ(s.video.framebuffer_width, 320);
    EXPECT_EQ(s.video.framebuffer_height, 480);

    // The first argument says whether the desktop size is known. If it is not, the call still
    // succeeds and falls back to 320x200, replacing the height of 480 left by the step before.
    s.video.widescreen_support = true;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(s.ApplyWidescreenForDesktop(false, 0, 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Video: Unable to determine desktop aspect ratio; using original 4:3\n");
    EXPECT_EQ(s.video.framebuffer_width, 320);
    EXPECT_EQ(s.video.framebuffer_height, 200);

    // A known desktop whose result does not fit is an error, unlike an unknown one, which has a
    // fallback.
    EXPECT_FALSE(s.ApplyWidescreenForDesktop(true, 1, 1000));

    // The editor size goes to output parameters and follows the same fallback, at 640x400. With
    // widescreen off it stays 640x400 even on 1920x1080, where the aspect rule would give 853x400.
    int16_t w, h;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(s.GetEditorFramebufferSizeForDesktop(false, 0, 0, w, h));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Video: Unable to determine desktop aspect ratio; using original 4:3\n");
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
    s.video.widescreen_support = false;
    EXPECT_TRUE(s.GetEditorFramebufferSizeForDesktop(true, 1920, 1080, w, h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
}

// One validation scenario: change spoils a default Settings, and check inspects it after
// validation.
struct ValidateCase {
    const char *what;
    // A std::function and not a plain function pointer, because some of the lambdas capture nan or
    // inf.
    std::function<void(Settings &)> change;
    // The complete output, in the order in which the fields are checked. An extra, missing or
    // reordered warning fails the case.
    std::string expected_stderr;
    std::function<bool(const Settings &)> check;
};

TEST(Validate, BringsFieldsIntoRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Besides single ranges, the table covers pairs of buttons. Equal confirm and cancel buttons
    // keep confirm and move cancel to 0, or to 1 if confirm is not 1: both at 1 give 1 and 0, both
    // at 3 give 3 and 1. Two buttons set to -1, meaning none, may be equal. Equal quick save and
    // quick load buttons disable quick load.
    const ValidateCase cases[] = {
        {"defaults", [](Settings &) {}, "", [](const Settings &) { return true; }},
        {"small sizes",
         [](Settings &s) {
             s.video.framebuffer_width = 100;
             s.video.framebuffer_height = -5;
             // One below the smallest size allowed, to pin the limits at exactly 320 and 200.
             s.video.editor_framebuffer_width = 319;
             s.video.editor_framebuffer_height = 199;
         },
         "Config: video.framebuffer_width is out of range; using 320\n"
         "Config: video.framebuffer_height is out of range; using 200\n"
         "Config: video.editor_framebuffer_width is out of range; using 320\n"
         "Config: video.editor_framebuffer_height is out of range; using 200\n",
         [](const Settings &s) {
             return s.video.framebuffer_width == 320 && s.video.framebuffer_height == 200 &&
                    s.video.editor_framebuffer_width == 320 && s.video.editor_framebuffer_height == 200;
         }},
        {"scale and hires",
         [](Settings &s) {
             s.video.window_scale = 21;
             s.video.hires = -1;
         },
         "Config: video.window_scale is out of range; using 20\nConfig: video.hires is out of range; using 0\n",
         [](const Settings &s) { return s.video.window_scale == 20 && s.video.hires == 0; }},
        {"gamma low", [](Settings &s) { s.video.gamma = 0.2; },
         "Config: video.gamma is out of range; using 0.5\n", [](const Settings &s) { return s.video.gamma == 0.5; }},
        {"gamma high", [](Settings &s) { s.video.gamma = 7; }, "Config: video.gamma is out of range; using 2\n",
         [](const Settings &s) { return s.video.gamma == 2.0; }},
        {"gamma nan", [nan](Settings &s) { s.video.gamma = nan; }, "Config: video.gamma is not finite; using 1.0\n",
         [](const Settings &s) { return s.video.gamma == 1.0; }},
        {"volumes",
         [inf](Settings &s) {
             // A value that is not finite goes back to 1.0 and is not clamped: minus infinity does
             // not become 0, as the finite -0.5 does in the next case.
             s.audio.sound_volume = -inf;
             s.audio.music_volume = 1.25;
         },
         "Config: audio.sound_volume is not finite; using 1.0\n"
         "Config: audio.music_volume is out of range; using 1\n",
         [](const Settings &s) { return s.audio.sound_volume == 1.0 && s.audio.music_volume == 1.0; }},
        {"volume low", [](Settings &s) { s.audio.music_volume = -0.5; },
         "Config: audio.music_volume is out of range; using 0\n",
         [](const Settings &s) { return s.audio.music_volume == 0.0; }},
        {"tick, fps and skins",
         [](Settings &s) {
             s.gameplay.physics_tick_ms = 0;
             s.gameplay.max_fps = -3;
             s.general.player_lower_skin = 11;
             s.general.player_upper_skin = -1;
         },
         "Config: gameplay.physics_tick_ms is out of range; using 1\n"
         "Config: gameplay.max_fps is out of range; using 1\n"
         "Config: general.player_lower_skin is out of range; using 10\n"
         "Config: general.player_upper_skin is out of range; using 0\n",
         [](const Settings &s) {
             return s.gameplay.physics_tick_ms == 1 && s.gameplay.max_fps == 1 &&
                    s.general.player_lower_skin == 10 && s.general.player_upper_skin == 0;
         }},
        {"gamepad ranges",
         [](Settings &s) {
             auto &g = s.input.gamepad;
             g.aim_correction_x = -1001;
             g.crosshair_distance = 0;
             g.aim_sensitivity = 101;
             // One above the limit of 32766 for dead zones. The trigger threshold may go one
             // higher, to 32767, so the two limits cannot share a constant.
             g.aim_dead_zone = 32767;
             g.move_dead_zone_x = 0;
             g.move_dead_zone_y = 40000;
             g.trigger_threshold = 40000;
             g.trigger_hysteresis = -1;
         },
         "Config: input.gamepad.aim_correction_x is out of range; using -1000\n"
         "Config: input.gamepad.crosshair_distance is out of range; using 1\n"
         "Config: input.gamepad.aim_sensitivity is out of range; using 100\n"
         "Config: input.gamepad.aim_dead_zone is out of range; using 32766\n"
         "Config: input.gamepad.move_dead_zone_x is out of range; using 1\n"
         "Config: input.gamepad.move_dead_zone_y is out of range; using 32766\n"
         "Config: input.gamepad.trigger_threshold is out of range; using 32767\n"
         "Config: input.gamepad.trigger_hysteresis is out of range; using 0\n",
         [](const Settings &s) {
             auto &g = s.input.gamepad;
             return g.aim_correction_x == -1000 && g.crosshair_distance == 1 && g.aim_sensitivity == 100 &&
                    g.aim_dead_zone == 32766 && g.move_dead_zone_x == 1 && g.move_dead_zone_y == 32766 &&
                    g.trigger_threshold == 32767 && g.trigger_hysteresis == 0;
         }},
        {"hysteresis above threshold",
         [](Settings &s) {
             // Both values are in range by themselves; it is their relation that is wrong. The
             // threshold is kept and the hysteresis becomes one less, 500 - 1 = 499.
             s.input.gamepad.trigger_threshold = 500;
             s.input.gamepad.trigger_hysteresis = 800;
         },
         "Config: input.gamepad.trigger_hysteresis must be below trigger_threshold; using 499\n",
         [](const Settings &s) {
             return s.input.gamepad.trigger_threshold == 500 && s.input.gamepad.trigger_hysteresis == 499;
         }},
        {"confirm equals cancel (east)",
         [](Settings &s) { s.input.gamepad.menu_confirm = s.input.gamepad.menu_cancel = 1; },
         "Config: input.gamepad.menu_confirm and menu_cancel must differ; resetting menu_cancel\n",
         [](const Settings &s) { return s.input.gamepad.menu_confirm == 1 && s.input.gamepad.menu_cancel == 0; }},
        {"confirm equals cancel (north)",
         [](Settings &s) { s.input.gamepad.menu_confirm = s.input.gamepad.menu_cancel = 3; },
         "Config: input.gamepad.menu_confirm and menu_cancel must differ; resetting menu_cancel\n",
         [](const Settings &s) { return s.input.gamepad.menu_confirm == 3 && s.input.gamepad.menu_cancel == 1; }},
        {"confirm and cancel none",
         [](Settings &s) { s.input.gamepad.menu_confirm = s.input.gamepad.menu_cancel = -1; }, "",
         [](const Settings &s) { return s.input.gamepad.menu_confirm == -1 && s.input.gamepad.menu_cancel == -1; }},
        {"quick save equals quick load",
         [](Settings &s) { s.input.gamepad.quick_save = s.input.gamepad.quick_load = 4; },
         "Config: input.gamepad.quick_save and quick_load must differ; disabling quick_load\n",
         [](const Settings &s) { return s.input.gamepad.quick_save == 4 && s.input.gamepad.quick_load == -1; }},
        {"difficulty with a capital", [](Settings &s) { s.gameplay.difficulty = "Easy"; },
         "Config: gameplay.difficulty is invalid; using hard\n",
         [](const Settings &s) { return s.gameplay.difficulty == "hard"; }},
        {"difficulty extreme", [](Settings &s) { s.gameplay.difficulty = "extreme"; }, "",
         [](const Settings &s) { return s.gameplay.difficulty == "extreme"; }},
        {"names",
         [](Settings &s) {
             // Names are corrected without a warning: a long one is cut to 18 bytes, and an empty
             // server name gets its default.
             s.multiplayer.player_name = std::string(30, 'x');
             s.multiplayer.server_name = "";
         },
         "",
         [](const Settings &s) {
             return s.multiplayer.player_name == std::string(18, 'x') && s.multiplayer.server_name == "Ferox Game";
         }},
        {"names cut on a character boundary",
         [](Settings &s) {
             // 17 ASCII bytes, then a two-byte character that does not fit.
             s.multiplayer.player_name = std::string(17, 'y') + "\xC3\xA9";
             // 16 ASCII bytes and a three-byte character make 19, one over the limit. Cutting at
             // byte 18 would leave two thirds of a character, so the whole character goes and 16
             // bytes remain.
             s.multiplayer.server_name = std::string(16, 'z') + "\xE2\x82\xAC";
         },
         "",
         [](const Settings &s) {
             return s.multiplayer.player_name == std::string(17, 'y') &&
                    s.multiplayer.server_name == std::string(16, 'z');
         }},
        {"empty player name", [](Settings &s) { s.multiplayer.player_name = ""; }, "",
         [](const Settings &s) { return s.multiplayer.player_name == login_name(); }},
        {"signal server kept", [](Settings &s) { s.multiplayer.signal_server = "ws://192.168.1.4:8443/ferox"; },
         "", [](const Settings &s) { return s.multiplayer.signal_server == "ws://192.168.1.4:8443/ferox"; }},
        {"signal server of another scheme", [](Settings &s) { s.multiplayer.signal_server = "https://a.example"; },
         "Config: multiplayer.signal_server must be a ws:// or wss:// URL; using wss://localhost:8443\n",
         [](const Settings &s) { return s.multiplayer.signal_server == "wss://localhost:8443"; }},
    };
    for (const ValidateCase &c : cases) {
        // Every case starts from fresh defaults, so a change cannot leak into the next one and
        // each names just the fields it spoils.
        Settings s;
        c.change(s);
        // Capturing starts after the change and ends right after validation, so the text compared
        // comes from Validate alone.
        testing::internal::CaptureStderr();
        s.Validate();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected_stderr) << c.what;
        EXPECT_TRUE(c.check(s)) << c.what;
    }
}

// Key codes are written as names and read back. Codes up to 255 that have no name of their own are
// written as the character itself in UTF-8, so 0xE9 becomes two bytes; from 256 on, keys have
// names up to 283.
TEST(Names, KeyStringsReadBack) {
    const struct {
        int code;
        const char *name;
    } cases[] = {
        {'a', "a"},      {'A', "A"},        {8, "BACKSPACE"}, {13, "ENTER"},  {27, "ESC"},
        {32, "SPACE"},   {256, "UP"},       {258, "LEFT"},    {264, "SHIFT_L"}, {270, "DEL"},
        {271, "F1"},     {280, "F10"},      {283, "PAGEDOWN"}, {1, "\x01"},   {127, "\x7F"},
        {0xE9, "\xC3\xA9"}, {0, "none"},    {-1, "none"},     {284, "none"},  {511, "none"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(key_string(c.code), c.name) << c.code;
        int code = 12345;
        // Fatal on purpose: if the name cannot be read, the comparison below would judge a code
        // that was never filled in.
        ASSERT_TRUE(parse_key(key_string(c.code), code)) << c.code;
        // Codes outside 0 to 283 do not survive the round trip. 284 is written as "none", and
        // "none" reads back as 0.
        EXPECT_EQ(code, c.code < 0 || c.code > 283 ? 0 : c.code) << c.code;
    }
    // Every written name is valid UTF-8.
    for (int code = -1; code <= 512; ++code) {
        // The sweep goes past both ends of the known codes, and an unchanged result from
        // utf8_sanitize shows that the name was valid. A raw byte from 128 to 255 would be caught
        // here.
        std::string name = key_string(code);
        EXPECT_FALSE(name.empty()) << code;
        EXPECT_EQ(utf8_sanitize(name), name) << code;
    }
}

// Key names ignore case, but a single character keeps it: "Z" is 90 and not the code of "z".
// Underscores count, so "Page_Up" is not "pageup". A character beyond the one-byte range, such as
// the three-byte one at the end, has no key code and is refused.
TEST(Names, ParseKeyRules) {
    const struct {
        const char *name;
        bool ok;
        int code;
    } cases[] = {
        {"shift_l", true, 264}, {"Page_Up", false, 0}, {"pageup", true, 282}, {"f10", true, 280},
        {"", false, 0},         {"ab", false, 0},      {"Z", true, 90},       {"\xC3\xA9", true, 0xE9},
        {"\xE2\x82\xAC", false, 0},
    };
    for (const auto &c : cases) {
        int code = -7;
        EXPECT_EQ(parse_key(c.name, code), c.ok) << c.name;
        // After a refusal the output value is left unchecked, so callers cannot rely on what it
        // holds.
        if (c.ok) {
            EXPECT_EQ(code, c.code) << c.name;
        }
    }
}

TEST(Names, GamepadButtonsAndActions) {
    // The position in this array is the button code, in the order of SDL's gamepad buttons.
    // Reordering the names would change what stored codes mean.
    const char *const buttons[] = {"south", "east", "west", "north", "back", "guide", "start", "left_stick",
                                   "right_stick", "left_shoulder", "right_shoulder", "dpad_up", "dpad_down",
                                   "dpad_left", "dpad_right"};
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(gamepad_button_name(i), buttons[i]);
        int b = -5;
        EXPECT_TRUE(parse_gamepad_button(buttons[i], b));
        EXPECT_EQ(b, i);
    }
    // SDL reports triggers as axes and not as buttons, so they get codes of their own, well clear
    // of the button range.
    EXPECT_EQ(gamepad_button_name(1000), "left_trigger");
    EXPECT_EQ(gamepad_button_name(1001), "right_trigger");
    EXPECT_EQ(gamepad_button_name(15), "none");
    EXPECT_EQ(gamepad_button_name(-1), "none");
    int b = 0;
    // "none" is a valid name that yields -1, which differs from a failed parse. Button names are
    // case-sensitive, unlike key names, so "South" fails.
    EXPECT_TRUE(parse_gamepad_button("none", b));
    EXPECT_EQ(b, -1);
    EXPECT_FALSE(parse_gamepad_button("South", b));

    // The name used in the file and the one used inside the program. They differ just for the last
    // four actions, and each pair is checked in both directions.
    const struct {
        const char *file, *internal;
    } actions[] = {{"up", "up"},      {"down", "down"},       {"left", "left"},       {"right", "right"},
                   {"none", "none"},  {"confirm", "confirm"}, {"cancel", "cancel"},   {"help", "help"},
                   {"special", "b1"}, {"fire", "b2"},         {"weapon_prev", "b3"}, {"weapon_next", "b4"}};
    for (const auto &a : actions) {
        EXPECT_EQ(internal_action(a.file), a.internal);
        EXPECT_EQ(external_action(a.internal), a.file);
    }
    // An internal name is not accepted as a file name, so "b1" is as unknown as "Fire" with its
    // capital. Unknown names give an empty string in this direction but "none" in the other.
    EXPECT_EQ(internal_action("b1"), "");
    EXPECT_EQ(internal_action("Fire"), "");
    EXPECT_EQ(external_action("jump"), "none");
}

// The expected codes are the default bindings in the global settings object, so a test that
// changes them without restoring them would break this one. "left2" finds the same key as left,
// and unknown or null names give 0.
TEST(Names, KeyBindingsIgnoreCaseAndPlayer) {
    EXPECT_EQ(get_key_binding("B2", 3), 'f');
    EXPECT_EQ(get_key_binding("left2", 0), 258);
    EXPECT_EQ(get_key_binding("b1", 0), 264);
    EXPECT_EQ(get_key_binding("b5", 0), 0);
    EXPECT_EQ(get_key_binding(nullptr, 0), 0);
    // The binding is changed in the shared object to show that the lookup reads the current value.
    // It is put back afterwards for the other tests; the check in between is not fatal, so the
    // restore is reached even when it fails.
    const int saved = settings.up;
    settings.up = 'i';
    EXPECT_EQ(get_key_binding("UP", 1), 'i');
    settings.up = saved;
}

// This looks at the form of the address and opens no connection. The scheme has to be ws or wss in
// lower case, a host must follow it even when a port or path is given, and spaces, line breaks and
// other control characters are refused anywhere.
TEST(SignalServer, UrlShape) {
    const struct {
        const char *url;
        bool ok;
    } cases[] = {
        {"wss://signal.example.net", true},
        {"wss://signal.example.net:8443/base?x=1", true},
        {"ws://127.0.0.1:8443", true},
        {"ws://[::1]:8443", true},
        {"", false},
        {"wss://", false},
        {"wss:///path", false},
        {"ws://:8443", false},
        {"WSS://upper.example", false},
        {"http://signal.example.net", false},
        {"signal.example.net:8443", false},
        {"wss://a b.example", false},
        {"wss://a.example\n-net evil", false},
        {"wss://a.example\x7F", false},
    };
    for (const auto &c : cases) EXPECT_EQ(is_signal_server_url(c.url), c.ok) << c.url;
}

TEST(Identity, PlayerIdsAreFreshHex) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        std::string id = generate_player_id();
        EXPECT_TRUE(is_valid_player_id(id)) << id;
        seen.insert(id);
    }
    // A set drops duplicates, so 20 entries mean that all 20 ids were different.
    EXPECT_EQ(seen.size(), 20u);
    // The length has to be exactly 32: one character less or more is refused although every
    // character is a valid digit. Below, upper-case digits and a single "g" are refused at the
    // right length.
    EXPECT_FALSE(is_valid_player_id(std::string(31, 'a')));
    EXPECT_FALSE(is_valid_player_id(std::string(33, 'a')));
    EXPECT_FALSE(is_valid_player_id("0123456789ABCDEF0123456789abcdef"));
    EXPECT_FALSE(is_valid_player_id("0123456789abcdeg0123456789abcdef"));
}

// The login name serves as the default player name, so it must already meet the rules for one: not
// empty, at most 18 bytes and valid UTF-8. The player id, in contrast, starts out empty in a new
// Settings.
TEST(Identity, LoginNameIsShortValidText) {
    std::string name = login_name();
    EXPECT_FALSE(name.empty());
    EXPECT_LE(name.size(), 18u);
    EXPECT_EQ(utf8_sanitize(name), name);
    Settings s;
    EXPECT_EQ(s.multiplayer.player_name, name);
    EXPECT_TRUE(s.multiplayer.player_id.empty());
}

TEST(Text, Utf8SanitizeAndCut) {
    EXPECT_EQ(utf8_sanitize("ok \xC3\xA9"), "ok \xC3\xA9");
    // Each bad byte is replaced by U+FFFD, which takes three bytes, and the text after it is kept.
    // The literals are split because "b" would otherwise be read as part of the hex escape.
    EXPECT_EQ(utf8_sanitize("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(utf8_sanitize("\xC3"), "\xEF\xBF\xBD");
    EXPECT_EQ(utf8_sanitize("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
    EXPECT_EQ(utf8_cut("abc", 18), "abc");
    // The limit counts bytes and not characters. The text is 2 + 3 = 5 bytes long, so a limit of 4
    // drops the last character whole and a limit of 5 keeps everything.
    EXPECT_EQ(utf8_cut("ab\xE2\x82\xAC", 4), "ab");
    EXPECT_EQ(utf8_cut("ab\xE2\x82\xAC", 5), "ab\xE2\x82\xAC");
}

// With "auto" the locales are tried in order and the first supported one wins: for "es_ES,de"
// Spanish is passed over and German chosen, and with no match the result is English. A named
// language ignores the locales, so "klingon" gives English even where the locale is German.
TEST(Language, EffectiveLanguage) {
    Settings s;
    const struct {
        const char *setting, *locales, *expected;
    } cases[] = {
        {"auto", "fr_FR,de_DE", "french"}, {"auto", "es_ES,de", "german"}, {"auto", "ja_JP", "english"},
        {"german", "fr_FR", "german"},     {"English", "fr_FR", "english"}, {"klingon", "de", "english"},
    };
    for (const auto &c : cases) {
        // The hint replaces the locales of the machine the test runs on, which makes the result
        // the same everywhere. It holds for the whole process, hence the reset after the loop.
        SDL_SetHint(SDL_HINT_PREFERRED_LOCALES, c.locales);
        s.general.language = c.setting;
        EXPECT_EQ(s.GetEffectiveLanguage(), c.expected) << c.setting << " " << c.locales;
    }
    SDL_ResetHint(SDL_HINT_PREFERRED_LOCALES);
}

// The snapshot holds the values from before the command line was applied. A direct assignment
// changes the live value alone, while SetFullscreen writes both, so the snapshot goes from false
// to true only at that call.
TEST(CommandLineSnapshot, SetFullscreenKeepsBothInStep) {
    Settings s;
    s.video.fullscreen = false;
    s.BeginCommandLineOverrides();
    EXPECT_TRUE(s.command_line_snapshot.active);
    EXPECT_FALSE(s.command_line_snapshot.fullscreen);
    s.video.fullscreen = true;  // as an option would
    EXPECT_FALSE(s.command_line_snapshot.fullscreen);
    s.SetFullscreen(true);
    EXPECT_TRUE(s.command_line_snapshot.fullscreen);
    s.SetSoundFont("other.sf2");
    EXPECT_EQ(s.audio.soundfont, "other.sf2");
}

}  // namespace
