/*
 * Turns SDL input into the game's events and keeps the mouse pointer in step with the window.
 * EventHandler::Get hands out queued follow-up events first, then a quit asked for by a signal,
 * then the next SDL event passed through translate, which sends keys on to keyboard. Some keys
 * also act here directly, for quick save, video settings or screenshots, through callbacks in
 * input_services. The pointer image belongs to a Sprite, and RefreshMouseCursor builds an SDL
 * cursor from it whenever the shape or the window changes.
 */
#include "platform/event.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "media/filter.h"
#include "media/image.h"
#include "media/keys.h"
#include "media/palette.h"
#include "media/specs.h"
#include "platform/gamepad.h"
#include "platform/quit_signals.h"
#include "platform/settings.h"
#include "platform/setup.h"
#include "platform/video.h"

// Callbacks supplied by the game. Each is tested before it is called, so one left unset turns its
// feature off.
InputServices input_services;

namespace {

// Once true it stays true: nothing here sets it back, and a new EventHandler does not clear it
// either.
bool quit_requested = false;
// Whether the quit that a signal asked for has been handed out as an event.
bool signal_quit_delivered = false;

// How long a wait for events goes before it looks for a quit signal again.
constexpr int kSignalCheckMs = 50;

// A quit asked for by a signal and not yet handed out becomes `event`.
bool take_signal_quit(Event &event) {
    if (signal_quit_delivered || !quit_signal_received())
        return false;
    // This latch makes one event out of the signal, however often quit_signal_received() goes on
    // answering true.
    signal_quit_delivered = true;
    quit_requested = true;
    event.type = EVENT_QUIT;
    return true;
}

// The default pointer: 0 transparent, 1 brightest, 2 darkest.
constexpr int POINTER_W = 8, POINTER_H = 10;
constexpr unsigned char default_pointer[POINTER_H][POINTER_W] = {
    {0, 2, 0, 0, 0, 0, 0, 0}, {2, 1, 2, 0, 0, 0, 0, 0}, {2, 1, 1, 2, 0, 0, 0, 0}, {2, 1, 1, 1, 2, 0, 0, 0},
    {2, 1, 1, 1, 1, 2, 0, 0}, {2, 1, 1, 1, 1, 1, 2, 0}, {0, 2, 1, 1, 2, 2, 0, 0}, {0, 0, 2, 1, 1, 2, 0, 0},
    {0, 0, 2, 1, 1, 2, 0, 0}, {0, 0, 0, 2, 2, 0, 0, 0},
};

// The caller owns the returned image. Without a palette it keeps the raw values 0, 1 and 2; with
// one, 1 and 2 are remapped to that palette's brightest and darkest entries.
image *make_default_pointer(palette *pal) {
    image *im = new image(vx::Vec2<int>(POINTER_W, POINTER_H));
    for (int y = 0; y < POINTER_H; y++)
        std::copy(default_pointer[y], default_pointer[y] + POINTER_W, im->scan_line(y));
    if (pal) {
        Filter f(3);
        f.Set(1, pal->brightest(1));
        f.Set(2, pal->darkest(1, 1));
        f.Apply(im);
    }
    return im;
}

void show_help(const char *text) {
    if (input_services.show_help)
        input_services.show_help(text);
}

bool in_menu_state() { return input_services.menu_state && input_services.menu_state(); }

}  // namespace

// ---------------------------------------------------------------- sprite

Sprite::Sprite(image *screen_image, image *visual_image, vx::Vec2<int> pos)
    : visual(visual_image), screen(screen_image), position(pos) {
    // There is always a save image, 0 by 0 when there is no visual, so SetVisual can compare sizes
    // without a null test.
    save = new image(visual ? visual->Size() : vx::Vec2<int>(0, 0));
    save_background();
}

// The sprite owns its visual as well as the saved background, but not the screen.
Sprite::~Sprite() {
    delete save;
    delete visual;
}

void Sprite::SetVisual(image *new_visual, bool delete_old) {
    // Setting the same image again must not delete it, since it stays in use.
    if (delete_old && new_visual != visual)
        delete visual;
    visual = new_visual;
    vx::Vec2<int> size = visual ? visual->Size() : vx::Vec2<int>(0, 0);
    if (save->Size() != size) {
        delete save;
        save = new image(size);
    }
    save_background();
}

void Sprite::save_background() {
    if (!screen || !visual)
        return;
    vx::Vec2<int> size = save->Size();
    // The sums are done in 64 bits so that a position near the int limit cannot overflow before
    // the test rejects it. A sprite wholly off the screen keeps its old saved background.
    long long x = position.x, y = position.y;
    if (x + size.x >= 0 && y + size.y >= 0 && x < xres && y < yres)
        save->PutPart(screen, {0, 0}, position, position + size);
}

// ---------------------------------------------------------------- keys

int game_key_code(uint32_t k, int scancode, uint16_t modifiers, bool menu_state) {
    switch (k) {
    case SDLK_UP: case SDLK_KP_8: return JK_UP;
    case SDLK_DOWN: case SDLK_KP_2: case SDLK_KP_5: return JK_DOWN;
    case SDLK_LEFT: case SDLK_KP_4: return JK_LEFT;
    case SDLK_RIGHT: case SDLK_KP_6: return JK_RIGHT;
    case SDLK_LCTRL: return JK_CTRL_L;
    case SDLK_RCTRL: return JK_CTRL_R;
    case SDLK_LALT: return JK_ALT_L;
    case SDLK_RALT: return JK_ALT_R;
    case SDLK_LSHIFT: return JK_SHIFT_L;
    case SDLK_RSHIFT: return JK_SHIFT_R;
    case SDLK_CAPSLOCK: return JK_CAPS;
    case SDLK_NUMLOCKCLEAR: return JK_NUM_LOCK;
    case SDLK_HOME: return JK_HOME;
    case SDLK_END: return JK_END;
    case SDLK_F1: return JK_F1;
    case SDLK_F2: return JK_F2;
    case SDLK_F3: return JK_F3;
    case SDLK_F4: return JK_F4;
    case SDLK_F5: return JK_F5;
    case SDLK_F6: return JK_F6;
    case SDLK_F7: return JK_F7;
    case SDLK_F8: return JK_F8;
    case SDLK_F9: return JK_F9;
    case SDLK_F10: return JK_F10;
    case SDLK_INSERT: case SDLK_KP_0: return JK_INSERT;
    case SDLK_PAGEUP: return JK_PAGEUP;
    case SDLK_PAGEDOWN: return JK_PAGEDOWN;
    // These keys act in EventHandler::keyboard when released and have no game code.
    case SDLK_F11: case SDLK_F12: case SDLK_PRINTSCREEN: return -1;
    case SDLK_BACKSPACE: case SDLK_TAB: case SDLK_RETURN: case SDLK_ESCAPE: case SDLK_SPACE:
        return static_cast<int>(k);
    default: break;
    }
    if (menu_state) {
        if (scancode < 0 || scancode >= SDL_SCANCODE_COUNT)
            return -1;
        SDL_Keycode shifted =
            SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode), static_cast<SDL_Keymod>(modifiers), false);
        return shifted < 512 ? static_cast<int>(shifted) : -1;
    }
    // SDL gives keys without a character a keycode with a high bit set, so this limit also rejects
    // the ones not named above.
    return k < 512 ? static_cast<int>(k) : -1;
}

// Scales the hot spot with the cursor and keeps it inside. With a visual 8 wide and a cursor 24
// wide, 3 becomes 24 * 3 / 8 = 9, while 8 would give 24 and is clamped to 23. An empty size gives
// 0, which also avoids a division by zero.
vx::Vec2<int> scaled_hot_spot(vx::Vec2<int> cursor, vx::Vec2<int> visual, vx::Vec2<int> hot) {
    auto one = [](int c, int v, int h) {
        if (c <= 0 || v <= 0)
            return 0;
        long long s = static_cast<long long>(c) * h / v;
        return static_cast<int>(std::clamp<long long>(s, 0, c - 1));
    };
    return {one(cursor.x, visual.x, hot.x), one(cursor.y, visual.y, hot.y)};
}

// Each condition must hold before the next step, so the help text, the sound and the new
// quick-load path come only after a save that succeeded. A failed save leaves the earlier
// quick-load path in place.
void perform_quick_save() {
    if (!settings.quick_save_allowed)
        return;
    if (!input_services.level_loaded || !input_services.level_loaded())
        return;
    if (!input_services.save_game || !input_services.save_game(QUICK_SAVE_FILE))
        return;
    show_help("Station secured!");
    if (input_services.play_sound)
        input_services.play_sound(QUICK_SAVE_SOUND_ID, 1.0f, 1.0f, 128);
    settings.quick_load_path = get_save_path(0);
}

void perform_quick_load() {
    if (settings.quick_load_path.empty() || !input_services.request_level_load)
        return;
    // The callback receives a pointer into this copy, which stays valid even if
    // settings.quick_load_path changes during the call.
    std::string copy = settings.quick_load_path;
    input_services.request_level_load(copy.c_str());
}

// Asks the signal state too, so a quit is seen before Get has handed it out as an event.
bool application_quit_requested() { return quit_requested || quit_signal_received(); }

// ---------------------------------------------------------------- handler

EventHandler::EventHandler(image *screen, palette *pal) : screen_(screen) {
    // Paired with the call in the destructor, so signals count as quit requests only while a
    // handler exists.
    quit_signals_as_requests(true);
    // The sprite takes ownership of the pointer image and must exist before RefreshMouseCursor,
    // which reads its visual.
    sprite_ = new Sprite(screen, make_default_pointer(pal), {100, 100});
    RefreshMouseCursor();
    float x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    mouse_pos_ = video_window_to_game(x, y);
    // Failing to start text input is only reported; the other events still work.
    if (!video_start_text_input())
        std::fprintf(stderr, "Warning: Unable to start text input: %s\n", SDL_GetError());
}

EventHandler::~EventHandler() {
    video_stop_text_input();
    if (cursor_) {
        // The default cursor is made active first, so the one being destroyed is no longer in use.
        SDL_SetCursor(SDL_GetDefaultCursor());
        SDL_DestroyCursor(cursor_);
        cursor_ = nullptr;
    }
    delete sprite_;
    quit_signals_as_requests(false);
}

// Checks the same three sources that Get draws on. SDL_PollEvent with a null pointer only tells
// whether an event waits and leaves it in the queue.
bool EventHandler::IsPending() {
    return !events_.empty() || (quit_signal_received() && !signal_quit_delivered) || SDL_PollEvent(nullptr);
}

// Blocks until there is something to return. Queued events go first because they complete one
// already handed out, such as the release after a wheel step, and they keep the pointer position
// they were queued with.
void EventHandler::Get(Event &event) {
    if (!events_.empty()) {
        event = std::move(events_.front());
        events_.pop_front();
        return;
    }
    event = Event();
    event.mouse_pos = mouse_pos_;
    event.mouse_buttons = mouse_buttons_;

    // The wait is cut into slices so that a quit signal ends it.
    SDL_Event sdl;
    for (;;) {
        if (take_signal_quit(event))
            return;
        if (SDL_WaitEventTimeout(&sdl, kSignalCheckMs))
            break;
        if (!SDL_WasInit(SDL_INIT_EVENTS))
            return;  // no events to wait for
    }
    float x = 0, y = 0;
    // The position is SDL's current one, not the one stored in the event, so a motion event that
    // waited in the queue reports where the pointer is now.
    SDL_GetMouseState(&x, &y);
    mouse_pos_ = video_window_to_game(x, y);
    event.mouse_pos = mouse_pos_;
    translate(sdl, event);
}

// Expects an event whose pointer position and buttons are already filled in. SDL events of no
// interest leave its type as it was, so a call to Get can return without any input for the game.
void EventHandler::translate(const SDL_Event &sdl, Event &event) {
    switch (sdl.type) {
    case SDL_EVENT_QUIT:
        quit_requested = true;
        event.type = EVENT_QUIT;
        break;
    case SDL_EVENT_WINDOW_RESIZED:
    case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
    case SDL_EVENT_WINDOW_DISPLAY_CHANGED:
    case SDL_EVENT_WINDOW_DISPLAY_SCALE_CHANGED:
    case SDL_EVENT_WINDOW_ENTER_FULLSCREEN:
    case SDL_EVENT_WINDOW_LEAVE_FULLSCREEN:
        // The scale between game and window may have changed, and the cursor image is built for
        // one scale, so it is made again.
        video_update_mouse_confinement();
        RefreshMouseCursor();
        break;
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP:
        keyboard(sdl, event);
        break;
    case SDL_EVENT_TEXT_INPUT:
        event.type = EVENT_TEXT;
        event.text = sdl.text.text ? sdl.text.text : "";
        break;
    case SDL_EVENT_MOUSE_MOTION:
        event.type = EVENT_POINTER_MOTION;
        break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP: {
        bool down = sdl.type == SDL_EVENT_MOUSE_BUTTON_DOWN;
        int bit = 0;
        switch (sdl.button.button) {
        case SDL_BUTTON_LEFT: bit = MOUSE_LEFT; break;
        case SDL_BUTTON_MIDDLE: bit = MOUSE_MIDDLE; break;
        case SDL_BUTTON_RIGHT: bit = MOUSE_RIGHT; break;
        // The extra buttons act as keys and share the wheel's bindings "b4" and "b3". They return
        // early because they have no bit in mouse_buttons_.
        case SDL_BUTTON_X1:
        case SDL_BUTTON_X2:
            event.type = down ? EVENT_KEY_DOWN : EVENT_KEY_UP;
            event.key = get_key_binding(sdl.button.button == SDL_BUTTON_X1 ? "b4" : "b3", 0);
            return;
        default: return;
        }
        // The mask lasts from event to event: with left held, pressing right reports both bits,
        // and releasing left then leaves only the right one.
        if (down)
            mouse_buttons_ |= bit;
        else
            mouse_buttons_ &= ~bit;
        event.mouse_buttons = mouse_buttons_;
        event.type = EVENT_MOUSE_BUTTON;
        break;
    }
    case SDL_EVENT_MOUSE_WHEEL: {
        if (ignore_wheel_)
            break;
        float h = sdl.wheel.x, v = sdl.wheel.y;
        const char *binding = nullptr;
        int step = 0;
        // Horizontal movement wins when one event carries both directions; the vertical part is
        // then dropped.
        if (h != 0) {
            binding = h < 0 ? "b4" : "b3";
            step = h < 0 ? 1 : -1;
        } else if (v != 0) {
            binding = v < 0 ? "b4" : "b3";
            step = v < 0 ? -1 : 1;
        } else {
            break;
        }
        event.type = EVENT_KEY_DOWN;
        event.key = get_key_binding(binding, 0);
        event.wheel_step = step;
        // A wheel has no release of its own, so one is queued for the next Get; without it the
        // bound key would seem to stay held. Its step is cleared so that the movement counts once.
        Event release = event;
        release.type = EVENT_KEY_UP;
        release.wheel_step = 0;
        events_.push_back(release);
        break;
    }
    case SDL_EVENT_GAMEPAD_AXIS_MOTION:
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
    case SDL_EVENT_GAMEPAD_BUTTON_UP:
    case SDL_EVENT_GAMEPAD_ADDED:
    case SDL_EVENT_GAMEPAD_REMOVED:
        handle_gamepad_event(*this, sdl, event);
        break;
    default:
        break;
    }
}

void EventHandler::keyboard(const SDL_Event &sdl, Event &event) {
    bool down = sdl.type == SDL_EVENT_KEY_DOWN;
    event.type = down ? EVENT_KEY_DOWN : EVENT_KEY_UP;
    event.key = -1;
    SDL_Keycode k = sdl.key.key;
    int key = game_key_code(k, static_cast<int>(sdl.key.scancode), sdl.key.mod, in_menu_state());

    // The built-in keys act on release, since a held key repeats its key-down events and would
    // repeat the action too.
    if (!down) {
        switch (k) {
        case SDLK_F5:
            perform_quick_save();
            break;
        case SDLK_F6:
            // The switch takes effect at once and stays in effect for this run even if saving the
            // settings fails.
            settings.general.grab_input = !settings.general.grab_input;
            video_update_mouse_confinement();
            if (!settings.Save())
                std::fprintf(stderr, "Unable to save input grab setting\n");
            break;
        case SDLK_F8:
            settings.input.gamepad.enabled = !settings.input.gamepad.enabled;
            if (!settings.input.gamepad.enabled)
                drop_active_gamepad(*this);
            if (!settings.Save())
                std::fprintf(stderr, "Unable to save gamepad enabled setting\n");
            show_help(settings.input.gamepad.enabled ? "Gamepad enabled" : "Gamepad disabled");
            break;
        case SDLK_F9:
            perform_quick_load();
            break;
        case SDLK_F10:
            video_change_settings(0, true);
            break;
        case SDLK_F11:
            video_change_settings(1, false);
            break;
        case SDLK_F12:
            video_change_settings(-1, false);
            break;
        case SDLK_PRINTSCREEN:
            if (video_save_screenshot("screen.bmp"))
                show_help("Screenshot saved to: screen.bmp.\n");
            else
                std::fprintf(stderr, "Video: Unable to save screenshot: %s\n", SDL_GetError());
            break;
        default:
            break;
        }
    }

    // From here on the type depends on combined_input.change; a scancode out of range ends as
    // EVENT_NONE.
    event.type = EVENT_NONE;
    int source = static_cast<int>(sdl.key.scancode);
    if (source < 0 || source > 511)
        return;
    // The scancode identifies the physical key and is the same for press and release, while `key`
    // can differ: in a menu, Shift+1 goes down as '!' but comes up as '1' if Shift was let go
    // first.
    combined_input.change(*this, event, source, down, key, true);
}

void EventHandler::SetMousePos(vx::Vec2<int> pos) {
    if (screen_) {
        vx::Vec2<int> size = screen_->Size();
        // The inner max keeps the upper bound at 0 for an empty screen, as std::clamp is undefined
        // when the upper bound is below the lower one.
        pos.x = std::clamp(pos.x, 0, std::max(size.x - 1, 0));
        pos.y = std::clamp(pos.y, 0, std::max(size.y - 1, 0));
    }
    // Stored right away, so the new position counts without waiting for a motion event.
    mouse_pos_ = pos;
    video_warp_mouse(pos);
}

// Takes ownership of the image: the sprite deletes the previous one now and this one later. The
// hot spot is stored before the refresh, which scales it.
void EventHandler::SetMouseShape(image *im, vx::Vec2<int> hot_spot) {
    sprite_->SetVisual(im, true);
    hot_spot_ = hot_spot;
    RefreshMouseCursor();
}

// Leaves no SDL cursor of its own: the size and hot spot go back to zero and the system pointer is
// hidden. RefreshMouseCursor ends here whenever it cannot build or activate a cursor.
void EventHandler::fall_back_to_sprite() {
    if (cursor_) {
        SDL_SetCursor(SDL_GetDefaultCursor());
        SDL_DestroyCursor(cursor_);
        cursor_ = nullptr;
    }
    cursor_size_ = {0, 0};
    cursor_hot_ = {0, 0};
    SDL_HideCursor();
}

// Converts the palette image to RGBA, scales it to window size and makes it the active cursor. The
// members change only once SDL has accepted the new cursor; every earlier exit goes through
// fall_back_to_sprite. It uses the last loaded palette, so a palette change shows only after
// another call.
void EventHandler::RefreshMouseCursor() {
    image *visual = sprite_ ? sprite_->visual : nullptr;
    palette *pal = last_loaded();
    if (!visual || !pal) {
        fall_back_to_sprite();
        return;
    }
    vx::Vec2<int> size = visual->Size();
    SDL_Surface *surface = SDL_CreateSurface(size.x, size.y, SDL_PIXELFORMAT_ABGR8888);
    if (!surface) {
        std::fprintf(stderr, "Warning: Unable to create mouse cursor surface: %s\n", SDL_GetError());
        fall_back_to_sprite();
        return;
    }
    const SDL_PixelFormatDetails *format = SDL_GetPixelFormatDetails(surface->format);
    for (int y = 0; y < size.y; y++) {
        const unsigned char *src = visual->scan_line(y);
        // Rows are found by the pitch in bytes, which may be larger than four times the width.
        auto *dst = reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < size.x; x++) {
            int c = src[x];
            // Colour 0 is the transparent one, whatever the palette holds for it.
            dst[x] = SDL_MapRGBA(format, nullptr, pal->red(c), pal->green(c), pal->blue(c), c ? 255 : 0);
        }
    }

    vx::Vec2<int> cursor_size = video_game_to_window_size(size);
    SDL_Surface *scaled = nullptr;
    if (cursor_size != size) {
        // Nearest-pixel scaling keeps the edges hard and the alpha at 0 or 255; blending would mix
        // in the colour of transparent pixels.
        scaled = SDL_ScaleSurface(surface, cursor_size.x, cursor_size.y, SDL_SCALEMODE_NEAREST);
        if (!scaled) {
            std::fprintf(stderr, "Warning: Unable to scale mouse cursor: %s\n", SDL_GetError());
            SDL_DestroySurface(surface);
            fall_back_to_sprite();
            return;
        }
    }
    vx::Vec2<int> hot = scaled_hot_spot(cursor_size, size, hot_spot_);
    SDL_Cursor *cursor = SDL_CreateColorCursor(scaled ? scaled : surface, hot.x, hot.y);
    bool ok = cursor != nullptr;
    if (!ok) {
        std::fprintf(stderr, "Warning: Unable to create mouse cursor: %s\n", SDL_GetError());
    } else if (!SDL_SetCursor(cursor)) {
        std::fprintf(stderr, "Warning: Unable to activate mouse cursor: %s\n", SDL_GetError());
        SDL_DestroyCursor(cursor);
        ok = false;
    }
    // The cursor has its own copy of the pixels, so both surfaces can go. `scaled` may be null
    // here, which SDL_DestroySurface accepts.
    SDL_DestroySurface(scaled);
    SDL_DestroySurface(surface);
    if (!ok) {
        fall_back_to_sprite();
        return;
    }
    // The old cursor is destroyed only now that the new one is active, so the active cursor is
    // never the one being freed.
    if (cursor_)
        SDL_DestroyCursor(cursor_);
    cursor_ = cursor;
    cursor_size_ = cursor_size;
    cursor_hot_ = hot;
    SDL_ShowCursor();
}

// The changed areas of main_screen are passed on before presenting, or the frame shown would lack
// the latest drawing.
void EventHandler::flush_screen() {
    update_dirty(main_screen, 0, 0);
    present_framebuffer();
}
