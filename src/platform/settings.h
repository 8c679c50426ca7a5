// The user's settings: every value of "settings.toml", a few run-time values
// that several subsystems share, and the values the command line overrides
// for one run.  Fields bear the names of their file keys (table.key).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The language setting that follows the user's preferred locales.
inline constexpr const char *DEFAULT_LANGUAGE = "auto";
// The signalling server online play uses unless the settings name another.
inline constexpr const char *DEFAULT_SIGNAL_SERVER = "wss://localhost:8443";

struct Settings {
    struct Video {
        bool fullscreen = true;
        bool borderless = false;
        int16_t framebuffer_width = 320;
        int16_t framebuffer_height = 200;
        int16_t editor_framebuffer_width = 640;
        int16_t editor_framebuffer_height = 400;
        bool widescreen_support = true;
        int16_t window_scale = 2;
        bool linear_filter = false;
        bool show_fps = false;
        int32_t hires = 0;
        bool big_font = false;
        double gamma = 1.0;
    } video;

    struct Audio {
        bool mono = false;
        double sound_volume = 1.0;
        double music_volume = 1.0;
        std::string soundfont = "MuseScore.sf3";
    } audio;

    // Stored negated in the file as audio.sound_enabled / audio.music_enabled.
    bool no_sound = false;
    bool no_music = false;

    struct General {
        bool local_save = false;
        bool grab_input = false;
        std::string language = DEFAULT_LANGUAGE;
        int32_t player_lower_skin = 0;
        int32_t player_upper_skin = 0;
    } general;

    struct Gameplay {
        int16_t physics_tick_ms = 65;
        int16_t max_fps = 300;
        bool skip_intro = false;
        bool original_plot = false;
        bool menu_demos = false;
        bool record_replays = false;
        std::string difficulty = "hard";
    } gameplay;

    struct Multiplayer {
        std::string player_name;  // the login name by default
        std::string player_id;    // 32 lower-case hex digits after Load
        std::string server_name = "Ferox Game";
        bool streamer_mode = false;
        // The signalling server of online (room-code) play; "-signal-server"
        // overrides it for one run.
        std::string signal_server = DEFAULT_SIGNAL_SERVER;
    } multiplayer;

    // Run-time values, never written to the file.
    std::string quick_load_path;
    bool quick_save_allowed = false;
    bool god_mode = false;
    float right_stick_x = 0.0f;
    float right_stick_y = 0.0f;

    // Key bindings (game key codes).
    int32_t left = 'a', right = 'd', up = 'w', down = 's';
    int32_t left2 = 258, right2 = 259, up2 = 256, down2 = 257;
    int32_t b1 = 264, b2 = 'f', b3 = 'q', b4 = 'e';

    struct Input {
        struct Gamepad {
            bool enabled = true;
            bool aim_invert_y = false;
            int32_t aim_correction_x = 0;
            int32_t crosshair_distance = 90;
            int32_t aim_sensitivity = 10;
            int32_t aim_dead_zone = 5000;
            int32_t move_dead_zone_x = 10000;
            int32_t move_dead_zone_y = 10000;
            int32_t trigger_threshold = 10000;
            int32_t trigger_hysteresis = 1000;
            // Actions of the buttons, held by their internal names.
            std::string south = "up", east = "down", west = "b1", north = "none";
            std::string left_stick = "none", right_stick = "none";
            std::string left_shoulder = "b3", right_shoulder = "b4";
            std::string left_trigger = "b1", right_trigger = "b2";
            std::string dpad_up = "up", dpad_down = "down", dpad_left = "left", dpad_right = "right";
            std::string start = "confirm", back = "cancel", guide = "help";
            // Button roles: gamepad button numbers, -1 for none.
            int32_t menu_confirm = 0;
            int32_t menu_cancel = 1;
            int32_t quick_save = -1;
            int32_t quick_load = -1;
        } gamepad;
    } input;

    // What Save writes for the ten settings the command line can override.
    struct CommandLineSnapshot {
        bool active = false;
        bool fullscreen = true;
        int16_t framebuffer_width = 320;
        int16_t framebuffer_height = 200;
        int16_t editor_framebuffer_width = 640;
        int16_t editor_framebuffer_height = 400;
        bool widescreen_support = true;
        bool no_sound = false;
        bool linear_filter = false;
        bool mono = false;
        bool local_save = false;
    } command_line_snapshot;

    Settings();

    // Brings every ranged field into range, one "Config: " line on standard
    // error per change.
    void Validate();
    // Validates, then derives the framebuffer size from the desktop when
    // widescreen support is on.  False when no acceptable size exists.
    bool ApplyWidescreen();
    // As ApplyWidescreen, with the desktop given (known false: no desktop).
    bool ApplyWidescreenForDesktop(bool known, int64_t width, int64_t height);
    bool GetEditorFramebufferSize(int16_t &width, int16_t &height) const;
    bool GetEditorFramebufferSizeForDesktop(bool known, int64_t desktop_width, int64_t desktop_height,
                                            int16_t &width, int16_t &height) const;
    std::string GetEffectiveLanguage() const;
    void SetFullscreen(bool on);
    void SetSoundFont(const std::string &name);
    void BeginCommandLineOverrides();

    // The settings file.
    bool Load();
    bool Save() const;
    bool ReadTomlFile();

private:
    // The text a save writes; throws when the template or the current file
    // cannot serve as its base.
    std::string SaveText() const;

    // Set once a settings file with a newer schema than ours has been seen:
    // no save of this run may overwrite it.
    mutable bool newer_schema_seen_ = false;
};

extern Settings settings;

// Framebuffer rules as pure functions of the desktop size (pixels).
// False when no acceptable size exists.
bool widescreen_framebuffer_size(int64_t desktop_width, int64_t desktop_height, int16_t &width,
                                 int16_t &height);
bool editor_framebuffer_size(int64_t desktop_width, int64_t desktop_height, int16_t configured_width,
                             int16_t configured_height, int16_t &width, int16_t &height);

// Key code of a binding ("left" ... "b4", any case); 0 for any other name.
int get_key_binding(const char *name, int player);

// Names used by the settings file.  key_string always gives valid UTF-8
// text: a named key its name, codes 1 to 255 their character (128 to 255 as
// that Latin-1 character), any other code "none".
std::string key_string(int code);
// Key code of a file key name ("none" is 0, no key); false when the text is
// not a key name.
bool parse_key(const std::string &name, int &code);
std::string gamepad_button_name(int button);
// Button number of a file button name ("none" is -1); false when unknown.
bool parse_gamepad_button(const std::string &name, int &button);
std::string internal_action(const std::string &file_name);
std::string external_action(const std::string &internal_name);
std::string generate_player_id();
bool is_valid_player_id(const std::string &id);
// Whether the text can be a signalling server's address: "ws://" or
// "wss://" followed by a host, without white space or control characters.
// Which ws:// hosts are allowed is decided where the connection is made.
bool is_signal_server_url(const std::string &url);

// The name of the logged-in user as valid UTF-8, at most 18 bytes cut on a
// character boundary; "unknown" when the system cannot tell.
std::string login_name();
// Valid UTF-8: every byte that does not start a well-formed sequence becomes
// U+FFFD.  utf8_cut keeps at most max_bytes bytes without splitting a
// character.
std::string utf8_sanitize(const std::string &text);
std::string utf8_cut(const std::string &text, size_t max_bytes);

// "settings.toml", and the path of a file of that name in the save
// directory.
extern const char *const settings_filename;
std::filesystem::path settings_path(const char *name);
