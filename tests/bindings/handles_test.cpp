// Objects, lights and fonts reach scripts only as handles: a handle of a
// destroyed thing, a forged number and a value of another kind are refused
// with a message, and a stale handle never finds a newer object.

#include <string>

#include "bindings/bindings_support.h"
#include "bindings/handles.h"
#include "world/light.h"
#include "world/objects.h"

using namespace ferox;

namespace {

using BINDINGS_SUITE(Handles) = BindingsTest;

LObject *forged(uint64_t word) {
    return LPointer::Create(reinterpret_cast<void *>(static_cast<uintptr_t>(word)));
}

TEST_F(BINDINGS_SUITE(Handles), ALiveObjectComesBack) {
    auto *o = new game_object(NO_TYPE, true);
    LObject *v = object_value(o);
    PtrRef r(v);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->tag, LType::Pointer);
    EXPECT_NE(static_cast<LPointer *>(v)->addr, static_cast<void *>(o)) << "an address reached a script";
    EXPECT_EQ(arg_object(v, "test"), o);
    EXPECT_EQ(arg_object_or_null(nullptr, "test"), nullptr);
    EXPECT_EQ(object_value(nullptr), nullptr);
    delete o;
}

TEST_F(BINDINGS_SUITE(Handles), AStaleObjectHandleNeverFindsALaterObject) {
    auto *o = new game_object(NO_TYPE, true);
    const uint64_t h = object_handle(o);
    delete o;
    // Slots are reused: whatever takes the old one, the handle stays dead.
    std::vector<game_object *> later;
    for (int i = 0; i < 2000; i++) {
        later.push_back(new game_object(NO_TYPE, true));
        if (i % 2) {
            delete later.back();
            later.pop_back();
        }
    }
    EXPECT_EQ(object_from_handle(h), nullptr);
    EXPECT_EQ(break_of([&] { arg_object(forged(h), "with_object"); }),
              "with_object : the object no longer exists\n");
    for (game_object *g : later) delete g;
}

TEST_F(BINDINGS_SUITE(Handles), ForgedAndForeignValuesAreRefused) {
    auto *o = new game_object(NO_TYPE, true);
    auto *l = new light_source(0, 1, 2, 3, 40, 0, 0, nullptr);
    const uint64_t oh = object_handle(o), lh = light_handle(l);
    const struct {
        const char *what;
        std::function<LObject *()> value;
        const char *object_message;  // what arg_object says (after the printed value)
    } cases[] = {
        {"nil", [] { return static_cast<LObject *>(nullptr); }, "do_damage : expected an object, got nil\n"},
        {"a number", [] { return static_cast<LObject *>(LNumber::Create(5)); }, " : do_damage expected an object\n"},
        {"an address", [&] { return forged(reinterpret_cast<uintptr_t>(o)); }, " : do_damage expected an object\n"},
        {"a light", [&] { return forged(lh); }, " : do_damage expected an object\n"},
        {"a slot never given out", [&] { return forged(make_handle(handle_kind::object, 0x7fffffff, 0)); },
         " : do_damage expected an object\n"},
        {"another generation", [&] { return forged(oh + (uint64_t{1} << 32)); },
         "do_damage : the object no longer exists\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(break_of([&] { arg_object(c.value(), "do_damage"); }), c.object_message);
    }
    // And the other way round: an object is not a light.
    EXPECT_EQ(break_of([&] { arg_light(forged(oh), "light_x"); }), " : light_x expected a light\n");
    EXPECT_EQ(arg_light(forged(lh), "light_x"), l);
    delete l;
    EXPECT_EQ(break_of([&] { arg_light(forged(lh), "light_x"); }), "light_x : the light no longer exists\n");
    delete o;
}

TEST_F(BINDINGS_SUITE(Handles), FontsAreNamedByHandle) {
    // No window manager: there is no main font to give.
    EXPECT_EQ(main_font_value(), nullptr);
    EXPECT_EQ(break_of([] { arg_font(forged(make_handle(handle_kind::font, 1, 0)), "font_width"); }),
              "font_width : the font no longer exists\n");
    EXPECT_EQ(break_of([] { arg_font(forged(make_handle(handle_kind::font, 9, 0)), "font_width"); }),
              " : font_width expected a font\n");
    EXPECT_EQ(break_of([] { arg_font(nullptr, "put_string"); }), "put_string : expected a font, got nil\n");
}

}  // namespace
