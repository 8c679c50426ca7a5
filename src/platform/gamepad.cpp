/*
 * Turns SDL gamepad events into the key events that the keyboard also makes. handle_gamepad_event
 * picks one active gamepad, the first to press a button or leave a dead zone, and passes its axes
 * and buttons to stick, trigger and button. These look up a game key and call
 * combined_input.change, which decides whether a key event results. The first such event fills the
 * caller's Event and further ones are queued on the handler. The open devices sit in a map of
 * their own, so gamepads that are not active stay open and can take over once the active one is
 * dropped.
 */
#include "platform/gamepad.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/settings.h"

CombinedInputState combined_input;

namespace {

// The open devices by SDL instance id. An entry owns its handle, which must be closed before the
// entry is erased.
std::unordered_map<SDL_JoystickID, SDL_Gamepad *> gamepads;
bool shutdown_registered = false;

// Counts as outside the menu while no menu_state service is installed.
bool in_menu() { return input_services.menu_state && input_services.menu_state(); }

// Fills `event` when it is still empty, else queues a copy with its mouse.
void make_key_event(EventHandler &handler, Event &event, bool down, int key) {
    // The filled event keeps its mouse position and buttons, while the other fields are reset so
    // that nothing from earlier use remains.
    int type = down ? EVENT_KEY_DOWN : EVENT_KEY_UP;
    if (event.type == EVENT_NONE) {
        event.type = type;
        event.wheel_step = 0;
        event.key = key;
        event.text.clear();
        event.window = nullptr;
        event.message_id = 0;
        event.message_data = nullptr;
        return;
    }
    Event queued;
    queued.type = type;
    queued.mouse_pos = event.mouse_pos;
    queued.mouse_buttons = event.mouse_buttons;
    queued.key = key;
    handler.Push(queued);
}

// SDL may return null for a name, and null must not reach a %s.
const char *name_or_unknown(const char *name) { return name ? name : "Unknown gamepad"; }

void open_gamepad(SDL_JoystickID id) {
    // SDL can report a gamepad as added that joy_init has already opened; a second open here would
    // take another reference that nothing closes.
    if (gamepads.count(id))
        return;
    SDL_Gamepad *pad = SDL_OpenGamepad(id);
    if (!pad) {
        // Copied first, because the name lookup below is another SDL call and may replace the
        // error text.
        std::string error = SDL_GetError();
        std::fprintf(stderr, "Warning: Unable to open gamepad %s: %s\n", name_or_unknown(SDL_GetGamepadNameForID(id)),
                     error.c_str());
        return;
    }
    gamepads[id] = pad;
    std::printf("Gamepad connected: %u (%s)\n", static_cast<unsigned>(id), name_or_unknown(SDL_GetGamepadName(pad)));
}

// The distance from rest at which an axis counts as used. The right stick falls under the default,
// where the value only decides whether its motion may claim the active gamepad.
int dead_zone(int axis) {
    const auto &g = settings.input.gamepad;
    switch (axis) {
    case SDL_GAMEPAD_AXIS_LEFTX: return g.move_dead_zone_x;
    case SDL_GAMEPAD_AXIS_LEFTY: return g.move_dead_zone_y;
    case SDL_GAMEPAD_AXIS_LEFT_TRIGGER:
    case SDL_GAMEPAD_AXIS_RIGHT_TRIGGER: return g.trigger_threshold;
    default: return g.aim_dead_zone;
    }
}

// Maps one axis to two opposite sources. The opposite side is let go before the new one is
// pressed, so a flick from left to right gives the key up in the event and the key down queued
// behind it. With a zone of 8000, -8000 presses minus, 8000 presses plus and 7999 releases both.
// Repeated motion on one side makes no further events, since change ignores a source that is
// already held.
void stick(EventHandler &handler, Event &event, int value, int zone, int minus_source, int plus_source,
           const char *minus_binding, const char *plus_binding) {
    if (value <= -zone) {
        combined_input.change(handler, event, plus_source, false, -1, false);
        combined_input.change(handler, event, minus_source, true, get_key_binding(minus_binding, 0), false);
    } else if (value >= zone) {
        combined_input.change(handler, event, minus_source, false, -1, false);
        combined_input.change(handler, event, plus_source, true, get_key_binding(plus_binding, 0), false);
    } else {
        combined_input.change(handler, event, minus_source, false, -1, false);
        combined_input.change(handler, event, plus_source, false, -1, false);
    }
}

void trigger(EventHandler &handler, Event &event, int which, int value) {
    const auto &g = settings.input.gamepad;
    int button = which == 0 ? LEFT_TRIGGER_BUTTON : RIGHT_TRIGGER_BUTTON;
    int source = which == 0 ? SOURCE_LEFT_TRIGGER : SOURCE_RIGHT_TRIGGER;
    bool was = combined_input.trigger_down[which];
    // Two levels keep a trigger resting near the threshold from flickering. With a threshold of
    // 8000 and a hysteresis of 1000, the press starts at 8000, survives 7001 and ends at 7000.
    bool pressed = was ? value > g.trigger_threshold - g.trigger_hysteresis : value >= g.trigger_threshold;
    // Stored before the quick save and quick load branches return, as they compare this motion's
    // state with the last one to find the release.
    combined_input.trigger_down[which] = pressed;
    const std::string &action = which == 0 ? g.left_trigger : g.right_trigger;
    int key;
    if (in_menu()) {
        key = button == g.menu_confirm  ? 13
              : button == g.menu_cancel ? 27
                                        : gamepad_action_key(action);
    } else if (button == g.quick_save) {
        // Acts once, on the motion that releases the trigger. No key is sent, so an action also
        // set for this trigger has no effect outside the menu.
        if (was && !pressed)
            perform_quick_save();
        return;
    } else if (button == g.quick_load) {
        if (was && !pressed)
            perform_quick_load();
        return;
    } else {
        key = gamepad_action_key(action);
    }
    combined_input.change(handler, event, source, pressed, key, false);
}

// Accepts b from 0 to 25, since 10000 + 26 is already SOURCE_STICK_LEFT. The menu's confirm and
// cancel buttons take precedence over the button's own action; outside the menu, quick save and
// quick load do, and they act on release.
void button(EventHandler &handler, Event &event, int b, bool down) {
    // Button sources end where the stick's begin: a button number past them
    // must not let go of a stick direction.
    if (b < 0 || GAMEPAD_SOURCE_BASE + b >= SOURCE_STICK_LEFT)
        return;
    const auto &g = settings.input.gamepad;
    int key;
    if (in_menu()) {
        key = b == g.menu_confirm ? 13 : b == g.menu_cancel ? 27 : gamepad_action_key(gamepad_button_action(b));
    } else if (b == g.quick_save) {
        if (!down)
            perform_quick_save();
        return;
    } else if (b == g.quick_load) {
        if (!down)
            perform_quick_load();
        return;
    } else {
        key = gamepad_action_key(gamepad_button_action(b));
    }
    combined_input.change(handler, event, GAMEPAD_SOURCE_BASE + b, down, key, false);
}

}  // namespace

// ---------------------------------------------------------------- table

void CombinedInputState::change(EventHandler &handler, Event &event, int source, bool pressed, int key,
                                bool keyboard) {
    auto held = sources.find(source);
    if (pressed) {
        if (held == sources.end()) {
            // An action without a key arrives as -1 and leaves the source unheld, so its later
            // release finds nothing and makes no key up.
            if (key < 0 || key > 511)
                return;
            sources[source] = key;
            // Suppose a keyboard key and the stick both hold key 300: the count goes 1, 2 and only
            // the first press makes an event. Letting go of one gives 1 and silence, letting go of
            // the other gives 0 and the key up.
            if (holders[key]++ == 0)
                make_key_event(handler, event, true, key);
        } else if (keyboard && held->second == key) {
            make_key_event(handler, event, true, key);  // auto-repeat
        }
        return;
    }
    // Callers may release sources that are not held; stick does so on nearly every motion.
    if (held == sources.end())
        return;
    // The release uses the key stored at the press and ignores the `key` argument. A binding
    // changed in between therefore still lets go of the key that went down.
    int stored = held->second;
    sources.erase(held);
    auto count = holders.find(stored);
    if (count == holders.end())
        return;
    if (--count->second <= 0) {
        holders.erase(count);
        make_key_event(handler, event, false, stored);
    }
}

void CombinedInputState::release_gamepad(EventHandler &handler) {
    // Collected first, because change erases from `sources` and would invalidate the iterator of a
    // loop over it.
    std::vector<int> pad_sources;
    for (const auto &entry : sources)
        if (entry.first >= GAMEPAD_SOURCE_BASE)
            pad_sources.push_back(entry.first);
    // A fixed order, so that the key ups always come in the same sequence.
    std::sort(pad_sources.begin(), pad_sources.end());
    for (int source : pad_sources) {
        // A fresh event, but at the pointer: the game and the windows take
        // the pointer from every event, a key up included.
        Event fresh;
        fresh.mouse_pos = handler.GetMousePos();
        fresh.mouse_buttons = handler.GetMouseButtons();
        change(handler, fresh, source, false, -1, false);
        // The event stays empty when another source, such as a keyboard key, still holds the same
        // key.
        if (fresh.type != EVENT_NONE)
            handler.Push(fresh);
    }
    // Otherwise the next gamepad's trigger would be measured against the lower release level.
    trigger_down[0] = trigger_down[1] = false;
}

// A release that arrives after this makes no key up. A stick or trigger still held over counts as
// a new press at its next motion.
void reset_input_sources() {
    combined_input.sources.clear();
    combined_input.holders.clear();
    combined_input.trigger_down[0] = combined_input.trigger_down[1] = false;
}

std::string gamepad_button_action(int b) {
    const auto &g = settings.input.gamepad;
    switch (b) {
    case SDL_GAMEPAD_BUTTON_SOUTH: return g.south;
    case SDL_GAMEPAD_BUTTON_EAST: return g.east;
    case SDL_GAMEPAD_BUTTON_WEST: return g.west;
    case SDL_GAMEPAD_BUTTON_NORTH: return g.north;
    case SDL_GAMEPAD_BUTTON_BACK: return g.back;
    case SDL_GAMEPAD_BUTTON_GUIDE: return g.guide;
    case SDL_GAMEPAD_BUTTON_START: return g.start;
    case SDL_GAMEPAD_BUTTON_LEFT_STICK: return g.left_stick;
    case SDL_GAMEPAD_BUTTON_RIGHT_STICK: return g.right_stick;
    case SDL_GAMEPAD_BUTTON_LEFT_SHOULDER: return g.left_shoulder;
    case SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER: return g.right_shoulder;
    case SDL_GAMEPAD_BUTTON_DPAD_UP: return g.dpad_up;
    case SDL_GAMEPAD_BUTTON_DPAD_DOWN: return g.dpad_down;
    case SDL_GAMEPAD_BUTTON_DPAD_LEFT: return g.dpad_left;
    case SDL_GAMEPAD_BUTTON_DPAD_RIGHT: return g.dpad_right;
    default: return "none";
    }
}

// Bound actions are looked up at each call, so a changed binding applies from the next press. Text
// that matches no action gives -1, just as "none" does.
int gamepad_action_key(const std::string &action) {
    if (action == "help")
        return 271;
    if (action == "confirm")
        return 13;
    if (action == "cancel")
        return 27;
    static const char *const bound[] = {"up", "down", "left", "right", "b1", "b2", "b3", "b4"};
    for (const char *name : bound)
        if (action == name)
            return get_key_binding(name, 0);
    return -1;  // "none"
}

// ---------------------------------------------------------------- devices

bool joy_init() {
    // Registered once, however often joy_init runs; a repeated call only opens gamepads not yet in
    // the map.
    if (!shutdown_registered) {
        std::atexit(shutdown_gamepads);
        shutdown_registered = true;
    }
    int count = 0;
    SDL_JoystickID *ids = SDL_GetGamepads(&count);
    if (!ids) {
        std::fprintf(stderr, "Warning: Unable to enumerate gamepads: %s\n", SDL_GetError());
        return false;
    }
    std::printf("%d gamepads on system\n", count);
    for (int i = 0; i < count; i++)
        open_gamepad(ids[i]);
    SDL_free(ids);
    return !gamepads.empty();
}

void joy_handle_added(uint32_t id) { open_gamepad(id); }

void joy_handle_removed(uint32_t id) {
    auto it = gamepads.find(id);
    if (it == gamepads.end())
        return;
    // The name belongs to the device, so it is copied before the device is closed.
    std::string name = name_or_unknown(SDL_GetGamepadName(it->second));
    SDL_CloseGamepad(it->second);
    gamepads.erase(it);
    std::printf("Gamepad disconnected: %u (%s)\n", static_cast<unsigned>(id), name.c_str());
}

// Clearing the map makes a further call harmless, which matters because the exit handler may
// follow an explicit shutdown.
void shutdown_gamepads() {
    for (auto &entry : gamepads)
        SDL_CloseGamepad(entry.second);
    gamepads.clear();
}

bool gamepad_is_open(uint32_t id) { return gamepads.count(id) != 0; }

int open_gamepad_count() { return static_cast<int>(gamepads.size()); }

void drop_active_gamepad(EventHandler &handler) {
    combined_input.release_gamepad(handler);
    // With 0 here, the next gamepad that presses a button or leaves a dead zone becomes the active
    // one.
    combined_input.active_gamepad = 0;
    settings.right_stick_x = 0.0f;
    settings.right_stick_y = 0.0f;
}

// ---------------------------------------------------------------- events

void handle_gamepad_event(EventHandler &handler, const SDL_Event &sdl, Event &event) {
    switch (sdl.type) {
    case SDL_EVENT_GAMEPAD_ADDED:
        joy_handle_added(sdl.gdevice.which);
        return;
    case SDL_EVENT_GAMEPAD_REMOVED:
        joy_handle_removed(sdl.gdevice.which);
        // Removing some other gamepad must not let go of the active one's keys. The key ups are
        // queued on the handler and `event` stays empty.
        if (sdl.gdevice.which == combined_input.active_gamepad)
            drop_active_gamepad(handler);
        return;
    case SDL_EVENT_GAMEPAD_AXIS_MOTION: {
        // Additions and removals are still followed while gamepads are disabled, so the map is
        // current when they are enabled again.
        if (!settings.input.gamepad.enabled)
            return;
        int axis = sdl.gaxis.axis;
        int value = sdl.gaxis.value;
        int zone = dead_zone(axis);
        if (combined_input.active_gamepad == 0) {
            // Drift inside the dead zone must not claim the gamepad. The value was widened to int,
            // so even -32768 has an absolute value that fits.
            if (std::abs(value) < zone)
                return;
            combined_input.active_gamepad = sdl.gaxis.which;
        } else if (sdl.gaxis.which != combined_input.active_gamepad) {
            return;
        }
        switch (axis) {
        case SDL_GAMEPAD_AXIS_LEFTX:
            stick(handler, event, value, zone, SOURCE_STICK_LEFT, SOURCE_STICK_RIGHT, "left", "right");
            break;
        case SDL_GAMEPAD_AXIS_LEFTY:
            stick(handler, event, value, zone, SOURCE_STICK_UP, SOURCE_STICK_DOWN, "up", "down");
            break;
        case SDL_GAMEPAD_AXIS_RIGHTX:
            // Stored raw, from -32768 to 32767, without applying the dead zone.
            settings.right_stick_x = static_cast<float>(value);
            break;
        case SDL_GAMEPAD_AXIS_RIGHTY:
            settings.right_stick_y = static_cast<float>(value);
            break;
        case SDL_GAMEPAD_AXIS_LEFT_TRIGGER:
            trigger(handler, event, 0, value);
            break;
        case SDL_GAMEPAD_AXIS_RIGHT_TRIGGER:
            trigger(handler, event, 1, value);
            break;
        default:
            break;
        }
        return;
    }
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
    case SDL_EVENT_GAMEPAD_BUTTON_UP: {
        if (!settings.input.gamepad.enabled)
            return;
        bool down = sdl.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN;
        if (combined_input.active_gamepad == 0) {
            // A release alone does not claim the gamepad. The press that claims it goes on to be
            // handled below as well.
            if (!down)
                return;
            combined_input.active_gamepad = sdl.gbutton.which;
        } else if (sdl.gbutton.which != combined_input.active_gamepad) {
            return;
        }
        button(handler, event, sdl.gbutton.button, down);
        return;
    }
    default:
        return;
    }
}
