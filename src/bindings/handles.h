#pragma once
// Script values that stand for objects, lights and fonts, and reading the
// arguments of a built-in.
//
// No address reaches a script: objects and lights are handed out as the
// handles of world/handles.h, and the window manager's font as a font
// handle.  A value coming back is checked here, in one place: nil, a value
// of another kind, a forged number or the handle of something that no
// longer exists breaks the script with a message naming the built-in.

#include <cstdint>

#include "interpreter/lisp.h"
#include "world/handles.h"

class KTFont;

namespace ferox {

class game_object;
struct light_source;

// The live object a value names; nil and anything else break.
game_object *arg_object(LObject *value, const char *who);
// The same, but nil gives null.
game_object *arg_object_or_null(LObject *value, const char *who);
light_source *arg_light(LObject *value, const char *who);
KTFont *arg_font(LObject *value, const char *who);

// The value for the window manager's main font (nil while there is none).
LObject *main_font_value();

// The object whose script runs; breaks when there is none.
game_object *current(const char *who);

// Reads a built-in's evaluated arguments from the front of the list
// without allocating.
class arg_list {
public:
    explicit arg_list(LObject *args) : p(args) {}
    bool more() const { return p != nullptr; }
    LObject *next() {
        LObject *v = lcar(p);
        p = lcdr(p);
        return v;
    }
    int32_t number() { return lnumber_value(next()); }
    game_object *object(const char *who) { return arg_object(next(), who); }
    light_source *light(const char *who) { return arg_light(next(), who); }

private:
    LObject *p;
};

}  // namespace ferox
