// Gamepads made to look like a keyboard.  Every gamepad button, each
// direction of the left stick and each trigger is an input source that holds
// a game key while pressed, as is every keyboard key; the combined table
// counts the sources holding each key, so the game sees one press when the
// first source takes a key and one release when the last lets go.  The
// right stick only stores its position for aiming.  Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

class EventHandler;
struct Event;
union SDL_Event;

// Input sources: keyboard scancodes 0 to 511, then the gamepad's.
inline constexpr int GAMEPAD_SOURCE_BASE = 10000;       // + SDL button number
inline constexpr int SOURCE_STICK_LEFT = 10026;
inline constexpr int SOURCE_STICK_RIGHT = 10027;
inline constexpr int SOURCE_STICK_UP = 10028;
inline constexpr int SOURCE_STICK_DOWN = 10029;
inline constexpr int SOURCE_LEFT_TRIGGER = 10030;
inline constexpr int SOURCE_RIGHT_TRIGGER = 10031;
// The triggers' numbers where the settings name a button.
inline constexpr int LEFT_TRIGGER_BUTTON = 1000;
inline constexpr int RIGHT_TRIGGER_BUTTON = 1001;

struct CombinedInputState {
    // A source presses (or lets go of) a key.  The first event this makes
    // fills `event` when its type is still 0; any other is queued on the
    // handler.  Keys outside 0 ... 511 are never held.
    void change(EventHandler &handler, Event &event, int source, bool pressed, int key, bool keyboard);
    // Lets go of every gamepad source, queuing the key ups; keyboard
    // sources stay held.
    void release_gamepad(EventHandler &handler);

    uint32_t active_gamepad = 0;  // SDL instance id; 0 for none
    bool trigger_down[2] = {false, false};  // left, right
    std::unordered_map<int, int> sources;   // source -> the key it holds
    std::unordered_map<int, int> holders;   // key -> how many sources hold it
};

extern CombinedInputState combined_input;

// Forgets every held source and both trigger states without making events
// (the game changes mode); the active gamepad stays.
void reset_input_sources();

// The action setting of an SDL gamepad button ("none" for buttons without
// one), and the game key an action gives (-1 for none).
std::string gamepad_button_action(int button);
int gamepad_action_key(const std::string &action);

// Opens every connected gamepad (the first call also arranges for them to
// be closed at exit); true when at least one is open.
bool joy_init();
void joy_handle_added(uint32_t id);
void joy_handle_removed(uint32_t id);
void shutdown_gamepads();
bool gamepad_is_open(uint32_t id);
int open_gamepad_count();

// Forgets the active gamepad after letting go of its keys and centres the
// aim (the gamepad went away or gamepads were switched off).
void drop_active_gamepad(EventHandler &handler);

// The handler's share of gamepad events (axis, buttons, added, removed).
void handle_gamepad_event(EventHandler &handler, const SDL_Event &sdl, Event &event);
