// Input: the game's own event record, the handler that turns SDL's events
// into it (pointer, buttons, keys as game key codes, typed text, the quit
// request), the mouse pointer's shape and the keys that act everywhere in
// the game.  Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "media/linked.h"
#include "media/vec.h"

class image;
class palette;
class Qwindow;
union SDL_Event;
struct SDL_Cursor;

enum {
    EVENT_NONE = 0,
    EVENT_POINTER_MOTION = 1,
    EVENT_MOUSE_BUTTON = 2,
    EVENT_KEY_DOWN = 3,
    EVENT_KEY_UP = 4,
    EVENT_TEXT = 5,
    EVENT_QUIT = 6,
    EVENT_CLOSE_WINDOW = 7,
    EVENT_WIDGET_MESSAGE = 8,
};

// Bits of the mouse button set.
enum {
    MOUSE_LEFT = 1,
    MOUSE_RIGHT = 2,
    MOUSE_MIDDLE = 4,
};

struct Event {
    // The empty event: nothing, at (0, 0), no buttons, no key.
    Event() = default;
    // A widget message.
    Event(int32_t id, void *data) : type(EVENT_WIDGET_MESSAGE), message_id(id), message_data(data) {}

    int32_t type = EVENT_NONE;
    vx::Vec2<int> mouse_pos{0, 0};  // framebuffer pixels
    int32_t mouse_buttons = 0;      // MOUSE_LEFT | MOUSE_RIGHT | MOUSE_MIDDLE
    int32_t wheel_step = 0;         // +1 or -1 on the key down of a wheel step
    int32_t key = -1;               // game key code, -1 for none
    std::string text;               // UTF-8 text of a text event
    Qwindow *window = nullptr;      // set by the window manager when routed
    int32_t message_id = 0;
    void *message_data = nullptr;
};

// A picture shown over a screen image, with the background it covers.
class Sprite : public linked_node {
public:
    // Takes ownership of `visual`.  Saves the screen's area under the
    // sprite when the two overlap.
    Sprite(image *screen, image *visual, vx::Vec2<int> position);
    ~Sprite() override;

    // Installs a new visual (owned from now on); with `delete_old` the
    // previous one is deleted.  The background is saved again.
    void SetVisual(image *visual, bool delete_old = true);

    image *visual = nullptr;  // colour 0 is transparent
    image *screen = nullptr;
    image *save = nullptr;    // the background, the visual's size
    vx::Vec2<int> position{0, 0};

private:
    void save_background();
};

// What the keys that act everywhere need of the layers above the platform
// (the game shell, the game world, the resource cache).  The shell installs
// them; while one is empty its action does nothing.
struct InputServices {
    // True while the game is in its menu state (text entry keys follow
    // Shift there, and gamepad buttons confirm and cancel).
    bool (*menu_state)() = nullptr;
    // Shows a line of text on the game's help line.
    void (*show_help)(const char *text) = nullptr;
    // True while a level is loaded.
    bool (*level_loaded)() = nullptr;
    // Saves the loaded level as a save game under the given name in the
    // save directory; true when the whole file was written.
    bool (*save_game)(const char *filename) = nullptr;
    // Plays the sound effect registered under a cache id.
    void (*play_sound)(int cache_id, float volume, float pitch, int pan) = nullptr;
    // Asks the game to load this save game at its next tick; the text is
    // the caller's and must be copied.
    void (*request_level_load)(const char *filename) = nullptr;
};

extern InputServices input_services;

// The quick save's sound and file.
inline constexpr int QUICK_SAVE_SOUND_ID = 1031;
inline constexpr const char *QUICK_SAVE_FILE = "save0001.spe";

class EventHandler {
public:
    // `screen` is the image the pointer moves over; the default pointer is
    // coloured from `pal` (which may be null: it then keeps indices 1, 2).
    EventHandler(image *screen, palette *pal);
    ~EventHandler();
    EventHandler(const EventHandler &) = delete;
    EventHandler &operator=(const EventHandler &) = delete;

    // The next event: a queued one first, else the next SDL event (waits
    // for one).
    void Get(Event &event);
    // Whether Get would return at once.
    bool IsPending();
    // Appends an event that Get returns after those queued before it.
    void Push(const Event &event) { events_.push_back(event); }
    size_t QueueSize() const { return events_.size(); }

    // Clamps to the screen, stores and moves the system pointer there.
    void SetMousePos(vx::Vec2<int> pos);
    vx::Vec2<int> GetMousePos() const { return mouse_pos_; }
    vx::Vec2<int> GetMouseHotSpot() const { return hot_spot_; }
    int32_t GetMouseButtons() const { return mouse_buttons_; }
    // Takes ownership of `im`, which becomes the pointer image.
    void SetMouseShape(image *im, vx::Vec2<int> hot_spot);
    // Rebuilds the system cursor from the pointer image at the window's
    // current scale, or falls back to the software pointer.
    void RefreshMouseCursor();

    // While true wheel movements make no event.
    void SetIgnoreWheel(bool ignore) { ignore_wheel_ = ignore; }
    bool IgnoreWheel() const { return ignore_wheel_; }

    // The software pointer.  While HasSystemCursor() is false the window
    // manager draws its visual at GetMousePos() - GetMouseHotSpot() into the
    // presented picture.
    Sprite *MouseSprite() const { return sprite_; }
    bool HasSystemCursor() const { return cursor_ != nullptr; }
    // The size and hot spot of the system cursor in window pixels (zero
    // while there is none).
    vx::Vec2<int> SystemCursorSize() const { return cursor_size_; }
    vx::Vec2<int> SystemCursorHotSpot() const { return cursor_hot_; }

    // Shows the framebuffer without the software pointer.
    void flush_screen();

private:
    void translate(const SDL_Event &sdl, Event &event);
    void keyboard(const SDL_Event &sdl, Event &event);
    void fall_back_to_sprite();

    std::deque<Event> events_;
    bool ignore_wheel_ = false;
    image *screen_ = nullptr;
    Sprite *sprite_ = nullptr;
    SDL_Cursor *cursor_ = nullptr;
    vx::Vec2<int> cursor_size_{0, 0}, cursor_hot_{0, 0};
    vx::Vec2<int> mouse_pos_{0, 0};
    vx::Vec2<int> hot_spot_{0, 0};
    int32_t mouse_buttons_ = 0;
};

// Whether a quit was asked for: an SDL quit event has arrived in this
// process (the window was closed), or SIGTERM or SIGINT came while an event
// handler existed (platform/quit_signals.h).  The game loop ends on it.
bool application_quit_requested();

// The game key code of an SDL key.  In the menu state the character keys
// take the keycode of the scancode with the modifiers applied.
int game_key_code(uint32_t sdl_keycode, int scancode, uint16_t modifiers, bool menu_state);

// The hot spot of a cursor of `cursor_size` made from a pointer image of
// `visual_size` whose hot spot is `hot`: scaled alike, inside the cursor.
vx::Vec2<int> scaled_hot_spot(vx::Vec2<int> cursor_size, vx::Vec2<int> visual_size, vx::Vec2<int> hot);

// The quick save (when allowed and a level is loaded) and the quick load of
// the last quick save; the keyboard and the gamepad share them.
void perform_quick_save();
void perform_quick_load();
