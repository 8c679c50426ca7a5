/*
 * Turns script pointer values back into game objects, lights and the main font, and gives the font
 * out as a handle too. Each reader takes the number out of the pointer value and resolves it,
 * returning only what exists now. When that fails, the readers give one message for something that
 * is gone and another for a value that never fitted.
 */
#include "bindings/handles.h"

#include "gui/window.h"
#include "media/font.h"
#include "world/light.h"
#include "world/objects.h"

namespace ferox {

namespace {

// The fonts scripts can be given, by slot.
constexpr uint32_t kMainFont = 1;

// Null both for an unknown slot and while there is no window manager, so callers test one result.
KTFont *font_in_slot(uint32_t slot) {
    if (slot == kMainFont) return wm ? wm->font() : nullptr;
    return nullptr;
}

// The address field carries the handle's number and is not to be dereferenced. The cast checks
// nothing, so the tag must already be known to be Pointer.
uint64_t handle_of(LObject *value) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(static_cast<LPointer *>(value)->addr));
}

// Nil is told apart first because it has no value to print; otherwise the printed value starts the
// message.
[[noreturn]] void refuse(LObject *value, const char *who, const char *what) {
    if (!value) lbreak("%s : expected %s, got nil\n", who, what);
    lprint(value);
    lbreak(" : %s expected %s\n", who, what);
}

}  // namespace

game_object *arg_object_or_null(LObject *value, const char *who) {
    if (!value) return nullptr;
    return arg_object(value, who);
}

game_object *arg_object(LObject *value, const char *who) {
    if (value && value->tag == LType::Pointer) {
        uint64_t h = handle_of(value);
        if (game_object *o = object_from_handle(h)) return o;
        // A slot that was issued means a stale handle; a number never given out falls through to
        // the general refusal.
        if (handle_kind_of(h) == handle_kind::object && live_objects().issued(handle_slot(h)))
            lbreak("%s : the object no longer exists\n", who);
    }
    refuse(value, who, "an object");
}

light_source *arg_light(LObject *value, const char *who) {
    if (value && value->tag == LType::Pointer) {
        uint64_t h = handle_of(value);
        if (light_source *l = light_from_handle(h)) return l;
        if (handle_kind_of(h) == handle_kind::light && live_lights().issued(handle_slot(h)))
            lbreak("%s : the light no longer exists\n", who);
    }
    refuse(value, who, "a light");
}

KTFont *arg_font(LObject *value, const char *who) {
    if (value && value->tag == LType::Pointer) {
        uint64_t h = handle_of(value);
        // The font's generation is 0 because main_font_value makes its handle with 0, so the two
        // must change together.
        if (handle_kind_of(h) == handle_kind::font && handle_generation(h) == 0 && handle_slot(h) == kMainFont) {
            if (KTFont *f = font_in_slot(handle_slot(h))) return f;
            lbreak("%s : the font no longer exists\n", who);
        }
    }
    refuse(value, who, "a font");
}

LObject *main_font_value() {
    if (!font_in_slot(kMainFont)) return nullptr;
    uint64_t h = make_handle(handle_kind::font, kMainFont, 0);
    return LPointer::Create(reinterpret_cast<void *>(static_cast<uintptr_t>(h)));
}

game_object *current(const char *who) {
    game_object *o = current_object;
    if (!o) lbreak("%s : no object is running a script\n", who);
    return o;
}

}  // namespace ferox
