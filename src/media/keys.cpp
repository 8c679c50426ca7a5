/*
 * Translates key codes to display text and text back to codes through two separate tables. Writing
 * indexes a table by code, while reading searches a list of pairs. The two need not use the same
 * words: 258 is shown as "Left Arrow" but read from "Left".
 */
#include "media/keys.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Indexed by code - JK_UP, so the order must be that of the enum.
const char *const qk_key_names[] = {
    "Up Arrow",    "Down Arrow", "Left Arrow", "Right Arrow", "Left Ctrl", "Right Ctrl",
    "Left Alt",    "Right Alt",  "Left Shift", "Right Shift", "Caps Lock", "Num Lock",
    "Home",        "End",        "Del",        "F1",          "F2",        "F3",
    "F4",          "F5",         "F6",         "F7",          "F8",        "F9",
    "F10",         "Insert",     "PageUp",     "PageDown",    "Command",
};
// Catches a missing or extra name, but not two in the wrong order.
static_assert(sizeof(qk_key_names) / sizeof(qk_key_names[0]) == JK_COMMAND - JK_UP + 1);

struct named_code {
    const char *name;
    int code;
};

// The names accepted when reading; they differ from the display names.
const named_code accepted_names[] = {
    {"Backspace", 8},      {"Tab", 9},           {"Enter", 13},         {"ESC", 27},
    {"Space", 32},         {"Up", JK_UP},        {"Down", JK_DOWN},     {"Left", JK_LEFT},
    {"Right", JK_RIGHT},   {"CTRL_L", JK_CTRL_L}, {"CTRL_R", JK_CTRL_R}, {"ALT_L", JK_ALT_L},
    {"ALT_R", JK_ALT_R},   {"SHIFT_L", JK_SHIFT_L}, {"SHIFT_R", JK_SHIFT_R}, {"Caps", JK_CAPS},
    {"Num_Lock", JK_NUM_LOCK}, {"Home", JK_HOME}, {"End", JK_END},      {"Del", JK_DEL},
    {"F1", JK_F1},         {"F2", JK_F2},        {"F3", JK_F3},         {"F4", JK_F4},
    {"F5", JK_F5},         {"F6", JK_F6},        {"F7", JK_F7},         {"F8", JK_F8},
    {"F9", JK_F9},         {"F10", JK_F10},      {"Insert", JK_INSERT}, {"PageUp", JK_PAGEUP},
    {"PageDown", JK_PAGEDOWN},
};

}  // namespace

// Codes 33 to 126 become text in the array one, declared outside the switch because name still
// points to it at the end.
void key_name(int code, char *out, std::size_t out_size) {
    if (!out || out_size == 0) return;
    const char *name = "";
    char one[2] = {0, 0};
    switch (code) {
    case 8: name = "Backspace"; break;
    case 9: name = "Tab"; break;
    case 13: name = "Enter"; break;
    case 27: name = "Esc"; break;
    case 32: name = "Space"; break;
    default:
        if (code >= JK_UP && code <= JK_COMMAND) {
            name = qk_key_names[code - JK_UP];
        } else if (code > 32 && code < 127) {
            one[0] = static_cast<char>(code);
            name = one;
        }
        break;
    }
    std::snprintf(out, out_size, "%s", name);
}

// Table names match in either case, but a single character keeps its own: "a" gives 97 and "A" 65.
// An empty name yields its terminator, 0.
int key_value(const char *name) {
    if (!name) return 0;
    for (const named_code &k : accepted_names)
        if (strcasecmp(name, k.name) == 0) return k.code;
    // A single byte is taken as a signed character; a longer unknown name
    // (a UTF-8 letter, say) gives its first byte unsigned, so that it never
    // reads as a negative code.
    if (name[0] && !name[1]) return static_cast<signed char>(name[0]);
    return static_cast<unsigned char>(name[0]);
}
