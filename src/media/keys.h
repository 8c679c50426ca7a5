#pragma once
// Key names: the text form of the game's key codes, used by the settings
// file and the key bindings.  Codes below 256 are characters (8 Backspace,
// 9 Tab, 13 Enter, 27 Escape, 32 Space, printable characters as
// themselves); codes 256 to 284 are the special keys.

#include <cstddef>

// Special key codes.
enum {
    JK_UP = 256,
    JK_DOWN,
    JK_LEFT,
    JK_RIGHT,
    JK_CTRL_L,
    JK_CTRL_R,
    JK_ALT_L,
    JK_ALT_R,
    JK_SHIFT_L,
    JK_SHIFT_R,
    JK_CAPS,
    JK_NUM_LOCK,
    JK_HOME,
    JK_END,
    JK_DEL,
    JK_F1,
    JK_F2,
    JK_F3,
    JK_F4,
    JK_F5,
    JK_F6,
    JK_F7,
    JK_F8,
    JK_F9,
    JK_F10,
    JK_INSERT,
    JK_PAGEUP,
    JK_PAGEDOWN,
    JK_COMMAND,
};

// Longest name written by key_name ("Right Shift") with its terminator.
constexpr std::size_t KEY_NAME_MAX = 12;

// Writes the name of a key code, zero-terminated, into out (out_size bytes,
// cut to fit).  Codes without a name give the empty text.
void key_name(int code, char *out, std::size_t out_size);

// The code of a key name, compared without regard to case.  A name that
// matches none of the known ones gives the value of its first byte: a
// one-byte name as a signed character, a longer name 0 to 255 (never
// negative); 0 for an empty or null name.
int key_value(const char *name);
