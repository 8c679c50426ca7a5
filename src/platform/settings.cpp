/*
 * Keeps the one global settings object, forces its values into usable ranges, and derives what
 * depends on the machine: the framebuffer size from the shape of the desktop and the language from
 * the system's locales. ApplyWidescreen and GetEditorFramebufferSize only ask SDL for the desktop
 * and pass it to their ForDesktop counterparts, which decide from their arguments and the stored
 * fields. ApplyWidescreenForDesktop runs Validate first and then overwrites the game framebuffer
 * size, while the editor size is handed out without being stored. The remaining functions
 * translate keys, buttons and actions between internal values and their names in the settings
 * file, and check player ids and server URLs.
 */
#include "platform/settings.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <strings.h>

#include "media/keys.h"

// Its constructor calls login_name during static initialisation, whose order against globals of
// other source files is not fixed.
Settings settings;

namespace {

// Counted in bytes, not characters: 18 bytes hold 18 ASCII letters but only 9 two-byte ones.
const size_t kMaxNameBytes = 18;

// The key names of the settings file, in their fixed order.
struct NamedKey {
    const char *name;
    int code;
};
// key_string searches by code, parse_key by name. parse_key then takes the code from key_value, so
// the two must agree or a binding reads back as another key. The codes from 256 up lie above every
// single-byte key, so they cannot collide with one.
const NamedKey valid_names[] = {
    {"BACKSPACE", 8}, {"TAB", 9},       {"ENTER", 13},    {"ESC", 27},       {"SPACE", 32},
    {"UP", 256},      {"DOWN", 257},    {"LEFT", 258},    {"RIGHT", 259},    {"CTRL_L", 260},
    {"CTRL_R", 261},  {"ALT_L", 262},   {"ALT_R", 263},   {"SHIFT_L", 264},  {"SHIFT_R", 265},
    {"CAPS", 266},    {"NUM_LOCK", 267}, {"HOME", 268},   {"END", 269},      {"DEL", 270},
    {"F1", 271},      {"F2", 272},      {"F3", 273},      {"F4", 274},       {"F5", 275},
    {"F6", 276},      {"F7", 277},      {"F8", 278},      {"F9", 279},       {"F10", 280},
    {"INSERT", 281},  {"PAGEUP", 282},  {"PAGEDOWN", 283},
};

// A binding that has no key is written under this name and read back as 0.
const char *const kNoKey = "none";

struct NamedButton {
    const char *name;
    int number;
};
// 0 to 14 are SDL's gamepad button numbers. SDL reports the triggers as axes, so they get numbers
// far outside that range.
const NamedButton kButtons[] = {
    {"south", 0},          {"east", 1},          {"west", 2},       {"north", 3},
    {"back", 4},           {"guide", 5},         {"start", 6},      {"left_stick", 7},
    {"right_stick", 8},    {"left_shoulder", 9}, {"right_shoulder", 10},
    {"dpad_up", 11},       {"dpad_down", 12},    {"dpad_left", 13}, {"dpad_right", 14},
    {"left_trigger", 1000}, {"right_trigger", 1001},
};

void out_of_range(const char *name, long long value) {
    std::fprintf(stderr, "Config: %s is out of range; using %lld\n", name, value);
}

// The limits are long long so that fields of different integer types can share this code; both
// must fit the field's type, since they are cast to it.
template <typename T>
void clamp_int(T &field, long long low, long long high, const char *name) {
    if (field < low) {
        field = static_cast<T>(low);
        out_of_range(name, low);
    } else if (field > high) {
        field = static_cast<T>(high);
        out_of_range(name, high);
    }
}

void clamp_real(double &field, double low, double high, const char *name) {
    // Tested first because NaN compares false with both limits and would pass through unchanged.
    // Infinities also become 1.0 rather than the nearer limit, so 1.0 has to lie within the range
    // of every field checked here.
    if (!std::isfinite(field)) {
        field = 1.0;
        std::fprintf(stderr, "Config: %s is not finite; using 1.0\n", name);
    } else if (field < low) {
        field = low;
        std::fprintf(stderr, "Config: %s is out of range; using %g\n", name, low);
    } else if (field > high) {
        field = high;
        std::fprintf(stderr, "Config: %s is out of range; using %g\n", name, high);
    }
}

// On failure width and height stay untouched, so callers must go by the result.
bool desktop_size(int64_t &width, int64_t &height) {
    SDL_DisplayID display = SDL_GetPrimaryDisplay();
    if (display == 0)
        return false;
    const SDL_DisplayMode *mode = SDL_GetDesktopDisplayMode(display);
    if (!mode || mode->w <= 0 || mode->h <= 0)
        return false;
    width = mode->w;
    height = mode->h;
    return true;
}

void unknown_desktop() {
    std::fprintf(stderr, "Video: Unable to determine desktop aspect ratio; using original 4:3\n");
}

// Length of the well-formed UTF-8 sequence at text[i], 0 when there is none.
size_t utf8_sequence(const std::string &text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = byte(i);
    if (c < 0x80)
        return 1;
    size_t len;
    // The second byte has a narrower range after some lead bytes: E0 and F0 raise the lower limit
    // to shut out overlong forms, and F4 lowers the upper one to stop at U+10FFFF. Later bytes
    // take the full 80 to BF.
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0)
            low = 0xA0;
        if (c == 0xED)
            high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0)
            low = 0x90;
        if (c == 0xF4)
            high = 0x8F;
    } else {
        // Stray continuation bytes, C0 and C1 (which could only start overlong forms) and F5
        // upwards end here.
        return 0;
    }
    // Must precede the loop, which would otherwise read past the end when the text stops inside a
    // sequence.
    if (i + len > text.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        unsigned char d = byte(i + k);
        unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
        if (d < lo || d > hi)
            return 0;
    }
    return len;
}

}  // namespace

const char *const settings_filename = "settings.toml";

// Each byte that starts no well-formed sequence becomes one U+FFFD. A euro sign cut to E2 82
// therefore gives two of them, and the result can be up to three times as long as the input.
std::string utf8_sanitize(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t len = utf8_sequence(text, i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text, i, len);
            i += len;
        }
    }
    return out;
}

// Cuts only between sequences. With a limit of 18, 17 ASCII letters followed by a two-byte letter
// give 17 bytes, because the last letter would end at 19. Malformed bytes count as one each and
// are kept, not replaced.
std::string utf8_cut(const std::string &text, size_t max_bytes) {
    if (text.size() <= max_bytes)
        return text;
    size_t end = 0;
    for (size_t i = 0; i < text.size();) {
        size_t len = utf8_sequence(text, i);
        if (len == 0)
            len = 1;
        if (i + len > max_bytes)
            break;
        i += len;
        end = i;
    }
    return text.substr(0, end);
}

Settings::Settings() { multiplayer.player_name = login_name(); }

// Corrects the fields in place, never rejecting the settings as a whole. The checks that compare
// two fields come after the clamps of both.
void Settings::Validate() {
    // The upper limit is that of the int16_t sizes used throughout; 320 by 200 is also the
    // smallest size widescreen_framebuffer_size yields.
    clamp_int(video.framebuffer_width, 320, INT16_MAX, "video.framebuffer_width");
    clamp_int(video.framebuffer_height, 200, INT16_MAX, "video.framebuffer_height");
    clamp_int(video.editor_framebuffer_width, 320, INT16_MAX, "video.editor_framebuffer_width");
    clamp_int(video.editor_framebuffer_height, 200, INT16_MAX, "video.editor_framebuffer_height");
    clamp_int(video.window_scale, 1, 20, "video.window_scale");
    clamp_int(video.hires, 0, 2, "video.hires");
    clamp_real(video.gamma, 0.5, 2.0, "video.gamma");
    clamp_real(audio.sound_volume, 0.0, 1.0, "audio.sound_volume");
    clamp_real(audio.music_volume, 0.0, 1.0, "audio.music_volume");
    clamp_int(gameplay.physics_tick_ms, 1, INT16_MAX, "gameplay.physics_tick_ms");
    clamp_int(gameplay.max_fps, 1, INT16_MAX, "gameplay.max_fps");
    clamp_int(general.player_lower_skin, 0, 10, "general.player_lower_skin");
    clamp_int(general.player_upper_skin, 0, 10, "general.player_upper_skin");

    Input::Gamepad &g = input.gamepad;
    clamp_int(g.aim_correction_x, -1000, 1000, "input.gamepad.aim_correction_x");
    clamp_int(g.crosshair_distance, 1, 1000, "input.gamepad.crosshair_distance");
    clamp_int(g.aim_sensitivity, 1, 100, "input.gamepad.aim_sensitivity");
    clamp_int(g.aim_dead_zone, 1, 32766, "input.gamepad.aim_dead_zone");
    clamp_int(g.move_dead_zone_x, 1, 32766, "input.gamepad.move_dead_zone_x");
    clamp_int(g.move_dead_zone_y, 1, 32766, "input.gamepad.move_dead_zone_y");
    clamp_int(g.trigger_threshold, 1, 32767, "input.gamepad.trigger_threshold");
    clamp_int(g.trigger_hysteresis, 0, 32766, "input.gamepad.trigger_hysteresis");
    // The threshold is at least 1 by now, so the replacement cannot go below 0: with both at 100
    // the hysteresis becomes 99.
    if (g.trigger_hysteresis >= g.trigger_threshold) {
        g.trigger_hysteresis = g.trigger_threshold - 1;
        std::fprintf(stderr,
                     "Config: input.gamepad.trigger_hysteresis must be below trigger_threshold; using %d\n",
                     static_cast<int>(g.trigger_hysteresis));
    }
    // -1 means no button, so both may be unbound. Otherwise confirm keeps its button and cancel
    // moves to 1, or to 0 when confirm holds 1.
    if (g.menu_confirm != -1 && g.menu_confirm == g.menu_cancel) {
        g.menu_cancel = g.menu_confirm == 1 ? 0 : 1;
        std::fprintf(stderr,
                     "Config: input.gamepad.menu_confirm and menu_cancel must differ; resetting menu_cancel\n");
    }
    if (g.quick_save != -1 && g.quick_save == g.quick_load) {
        g.quick_load = -1;
        std::fprintf(stderr,
                     "Config: input.gamepad.quick_save and quick_load must differ; disabling quick_load\n");
    }

    const std::string &d = gameplay.difficulty;
    if (d != "easy" && d != "medium" && d != "hard" && d != "extreme") {
        gameplay.difficulty = "hard";
        std::fprintf(stderr, "Config: gameplay.difficulty is invalid; using hard\n");
    }

    // Filled in before the cut, so that a long login name is shortened too.
    if (multiplayer.player_name.empty())
        multiplayer.player_name = login_name();
    multiplayer.player_name = utf8_cut(multiplayer.player_name, kMaxNameBytes);
    if (multiplayer.server_name.empty())
        multiplayer.server_name = "Ferox Game";
    multiplayer.server_name = utf8_cut(multiplayer.server_name, kMaxNameBytes);
    if (!is_signal_server_url(multiplayer.signal_server)) {
        multiplayer.signal_server = DEFAULT_SIGNAL_SERVER;
        std::fprintf(stderr, "Config: multiplayer.signal_server must be a ws:// or wss:// URL; using %s\n",
                     DEFAULT_SIGNAL_SERVER);
    }
}

// Keeps 320 by 200 as the minimum and enlarges one side to match the desktop. Pixels count as 6/5
// as tall as wide, which makes 320 by 200 exactly 4:3. The INT32_MAX limit keeps the products
// within 64 bits. On false the outputs are not written.
bool widescreen_framebuffer_size(int64_t w, int64_t h, int16_t &width, int16_t &height) {
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX)
        return false;
    int64_t new_width, new_height;
    if (w * 1200 < h * 1600) {
        // Narrower than 4:3: keep the width, grow the height.
        new_width = 320;
        // This is 320 * 5 * h / (6 * w), rounded to nearest by adding half the divisor. A 1280 by
        // 1024 desktop gives 1642240 / 7680, so 213.
        new_height = (1600 * h + 3 * w) / (6 * w);
        if (new_height < 200 || new_height > 32767)
            return false;
    } else {
        // This is 240 * w / h, rounded the same way: 1920 by 1080 gives 2306700 / 5400, so 427.
        // Only extremely wide desktops exceed the upper limit.
        new_width = (1200 * w + (5 * h) / 2) / (5 * h);
        new_height = 200;
        if (new_width < 320 || new_width > 32767)
            return false;
    }
    width = static_cast<int16_t>(new_width);
    height = static_cast<int16_t>(new_height);
    return true;
}

// Like widescreen_framebuffer_size, but starting from the configured size, of which one side may
// grow and neither may shrink. 640 by 400 on a 1920 by 1080 desktop becomes 853 by 400.
bool editor_framebuffer_size(int64_t w, int64_t h, int16_t configured_width, int16_t configured_height,
                             int16_t &width, int16_t &height) {
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX)
        return false;
    const int64_t ew = configured_width, eh = configured_height;
    int64_t new_width = ew, new_height = eh;
    if (eh * w * 6 < ew * h * 5) {
        // The configured size, with its pixels shown 6/5 tall, is wider than
        // the desktop: grow the height.
        new_height = (ew * h * 5 + w * 3) / (w * 6);
        if (new_height < eh)
            return false;
    } else {
        new_width = (eh * w * 6 + (5 * h) / 2) / (5 * h);
        if (new_width < ew)
            return false;
    }
    if (new_width > 32767 || new_height > 32767)
        return false;
    width = static_cast<int16_t>(new_width);
    height = static_cast<int16_t>(new_height);
    return true;
}

bool Settings::ApplyWidescreen() {
    int64_t w = 0, h = 0;
    // With widescreen off the desktop is not queried at all.
    bool known = video.widescreen_support && desktop_size(w, h);
    return ApplyWidescreenForDesktop(known, w, h);
}

// An unknown desktop counts as success with 320 by 200. False means that the computed size was out
// of range; the framebuffer then keeps its validated configured size.
bool Settings::ApplyWidescreenForDesktop(bool known, int64_t w, int64_t h) {
    Validate();
    if (!video.widescreen_support)
        return true;
    if (!known || w <= 0 || h <= 0) {
        unknown_desktop();
        video.framebuffer_width = 320;
        video.framebuffer_height = 200;
        return true;
    }
    return widescreen_framebuffer_size(w, h, video.framebuffer_width, video.framebuffer_height);
}

bool Settings::GetEditorFramebufferSize(int16_t &width, int16_t &height) const {
    int64_t w = 0, h = 0;
    bool known = video.widescreen_support && desktop_size(w, h);
    return GetEditorFramebufferSizeForDesktop(known, w, h, width, height);
}

bool Settings::GetEditorFramebufferSizeForDesktop(bool known, int64_t w, int64_t h, int16_t &width,
                                                  int16_t &height) const {
    width = video.editor_framebuffer_width;
    height = video.editor_framebuffer_height;
    if (!video.widescreen_support)
        return true;
    if (!known || w <= 0 || h <= 0) {
        unknown_desktop();
        // Only the ratio matters, so 4 and 3 stand for any 4:3 screen. 640 by 400 comes out
        // unchanged.
        w = 4;
        h = 3;
    }
    // The configured size goes in by value, so the same variables can receive the result; on false
    // they still hold the configured size.
    return editor_framebuffer_size(w, h, width, height, width, height);
}

// The default setting follows the system: the first supported locale in order of preference wins,
// so Spanish, German, English gives german. With no match, or a stored language that is not
// supported, the result is english.
std::string Settings::GetEffectiveLanguage() const {
    if (general.language == DEFAULT_LANGUAGE) {
        std::string result = "english";
        int count = 0;
        SDL_Locale **locales = SDL_GetPreferredLocales(&count);
        if (locales) {
            for (int i = 0; i < count && locales[i]; ++i) {
                const char *lang = locales[i]->language;
                if (!lang)
                    continue;
                if (strcasecmp(lang, "en") == 0) {
                    result = "english";
                    break;
                }
                if (strcasecmp(lang, "de") == 0) {
                    result = "german";
                    break;
                }
                if (strcasecmp(lang, "fr") == 0) {
                    result = "french";
                    break;
                }
            }
            // SDL returns the whole list as a single allocation, so one free releases the entries
            // too.
            SDL_free(locales);
        }
        return result;
    }
    if (general.language == "english" || general.language == "german" || general.language == "french")
        return general.language;
    return "english";
}

void Settings::SetFullscreen(bool on) {
    video.fullscreen = on;
    // Keeps the snapshot equal to the live field; otherwise it would still hold the older value
    // copied by BeginCommandLineOverrides.
    command_line_snapshot.fullscreen = on;
}

void Settings::SetSoundFont(const std::string &name) { audio.soundfont = name; }

// Copies the current values, so it has to run before the command line changes any of them. A
// second call would replace the copy with the overridden values.
void Settings::BeginCommandLineOverrides() {
    CommandLineSnapshot &s = command_line_snapshot;
    s.fullscreen = video.fullscreen;
    s.framebuffer_width = video.framebuffer_width;
    s.framebuffer_height = video.framebuffer_height;
    s.editor_framebuffer_width = video.editor_framebuffer_width;
    s.editor_framebuffer_height = video.editor_framebuffer_height;
    s.widescreen_support = video.widescreen_support;
    s.no_sound = no_sound;
    s.linear_filter = video.linear_filter;
    s.mono = audio.mono;
    s.local_save = general.local_save;
    s.active = true;
}

// Reads the global settings object, ignoring case in the name. An unknown or null name gives 0,
// the same value as an action without a key.
int get_key_binding(const char *name, int player) {
    (void)player;  // one set of bindings for everybody
    if (!name)
        return 0;
    const struct {
        const char *name;
        int32_t Settings::*field;
    } bindings[] = {
        {"left", &Settings::left},   {"right", &Settings::right},   {"up", &Settings::up},
        {"down", &Settings::down},   {"left2", &Settings::left2},   {"right2", &Settings::right2},
        {"up2", &Settings::up2},     {"down2", &Settings::down2},   {"b1", &Settings::b1},
        {"b2", &Settings::b2},       {"b3", &Settings::b3},         {"b4", &Settings::b4},
    };
    for (const auto &b : bindings)
        if (strcasecmp(name, b.name) == 0)
            return settings.*(b.field);
    return 0;
}

// Named keys come first, so 32 is written as SPACE and not as a blank. 0 and codes above 255
// without a name give "none".
std::string key_string(int code) {
    for (const NamedKey &k : valid_names)
        if (k.code == code)
            return k.name;
    if (code >= 1 && code <= 127)
        return std::string(1, static_cast<char>(code));
    if (code >= 128 && code <= 255) {
        // A byte above ASCII is written as that Latin-1 character in UTF-8,
        // so the file stays valid text and reads back as the same code.
        std::string s;
        // The code shifted by 6 is 2 or 3, so the lead byte is C2 or C3: 233 becomes C3 A9.
        s += static_cast<char>(0xC0 | (code >> 6));
        s += static_cast<char>(0x80 | (code & 0x3F));
        return s;
    }
    return kNoKey;
}

// On false the code is left as it was. A single byte stands for itself, so "7" means 55 and "A"
// differs from "a", while longer names ignore case.
bool parse_key(const std::string &name, int &code) {
    if (name.size() == 1) {
        code = static_cast<unsigned char>(name[0]);
        return true;
    }
    if (name.size() == 2) {
        unsigned char c0 = static_cast<unsigned char>(name[0]), c1 = static_cast<unsigned char>(name[1]);
        // Reverses the two-byte form of key_string: C3 A9 gives 3 * 64 + 41 = 233. Two-letter
        // names such as UP or F1 fail this test and go on to the table.
        if ((c0 == 0xC2 || c0 == 0xC3) && (c1 & 0xC0) == 0x80) {
            code = ((c0 & 0x1F) << 6) | (c1 & 0x3F);
            return true;
        }
    }
    if (strcasecmp(name.c_str(), kNoKey) == 0) {
        code = 0;
        return true;
    }
    for (const NamedKey &k : valid_names) {
        if (strcasecmp(name.c_str(), k.name) == 0) {
            code = key_value(name.c_str());
            return true;
        }
    }
    return false;
}

std::string gamepad_button_name(int button) {
    for (const NamedButton &b : kButtons)
        if (b.number == button)
            return b.name;
    return "none";
}

// Unlike key names, these must match in case. "none" gives -1, which gamepad_button_name turns
// back into "none".
bool parse_gamepad_button(const std::string &name, int &button) {
    if (name == "none") {
        button = -1;
        return true;
    }
    for (const NamedButton &b : kButtons) {
        if (name == b.name) {
            button = b.number;
            return true;
        }
    }
    return false;
}

// An empty result means that the name is no action. The internal names b1 to b4 are not accepted
// as input.
std::string internal_action(const std::string &file_name) {
    static const char *const plain[] = {"up", "down", "left", "right", "none", "confirm", "cancel", "help"};
    for (const char *p : plain)
        if (file_name == p)
            return file_name;
    if (file_name == "special")
        return "b1";
    if (file_name == "fire")
        return "b2";
    if (file_name == "weapon_prev")
        return "b3";
    if (file_name == "weapon_next")
        return "b4";
    return "";
}

std::string external_action(const std::string &internal_name) {
    if (internal_name == "b1")
        return "special";
    if (internal_name == "b2")
        return "fire";
    if (internal_name == "b3")
        return "weapon_prev";
    if (internal_name == "b4")
        return "weapon_next";
    // Anything that would not read back as an action is written as none.
    return internal_action(internal_name).empty() ? "none" : internal_name;
}

// Each of the 16 draws supplies its top 8 bits as two digits, giving the 32 lower-case hex digits
// that is_valid_player_id demands.
std::string generate_player_id() {
    static const char hex[] = "0123456789abcdef";
    std::random_device device("default");
    std::string id;
    for (int i = 0; i < 16; ++i) {
        uint32_t v = static_cast<uint32_t>(device());
        id += hex[(v >> 28) & 0xF];
        id += hex[(v >> 24) & 0xF];
    }
    return id;
}

bool is_signal_server_url(const std::string &url) {
    size_t host = 0;
    if (url.rfind("wss://", 0) == 0)
        host = 6;
    else if (url.rfind("ws://", 0) == 0)
        host = 5;
    else
        return false;
    if (host >= url.size() || url[host] == '/' || url[host] == ':' || url[host] == '?' || url[host] == '#')
        return false;
    // Compared as unsigned, so that bytes from 0x80 up pass instead of counting as negative and
    // falling below the space.
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7F)
            return false;
    return true;
}

bool is_valid_player_id(const std::string &id) {
    if (id.size() != 32)
        return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}
