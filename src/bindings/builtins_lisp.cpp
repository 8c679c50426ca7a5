// Built-ins: binding and finding objects, making objects and lights, type
// definitions, information.
//
// These take their argument list unevaluated and evaluate it themselves,
// left to right.  Evaluating an argument may run any script, which may
// move every interpreter object and delete game objects: the list is
// walked through a registered cursor, and the current object is fetched
// only once the arguments are evaluated.
//
// `mouse_stat`, `time`, `get_cwd` and `get_directory` give values of this
// machine (its pointer, its clock, its files): a script that lets them
// steer anything during the tick makes the machines of a network game and
// a replay drift apart.

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bindings/builtin_support.h"
#include "bindings/builtins.h"
#include "bindings/handles.h"
#include "bindings/language.h"
#include "interpreter/lisp.h"
#include "platform/directory.h"
#include "platform/gamepad.h"
#include "world/chars.h"
#include "world/level.h"
#include "world/light.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/view.h"

namespace ferox::lfun {

namespace {

// The unevaluated arguments, evaluated one at a time from the front.
class lisp_args {
public:
    explicit lisp_args(LObject *args) : p(args), guard(p) {}
    // A copy would have its own cursor while its guard was made for the cursor of the reader it
    // came from, so copying is ruled out.
    lisp_args(const lisp_args &) = delete;
    lisp_args &operator=(const lisp_args &) = delete;

    bool more() const { return p != nullptr; }
    LObject *eval() {
        LObject *form = lcar(p);
        // The cursor moves on before the form is evaluated, so more() and the next read are right
        // even if the evaluation moves the list. The old form is not used after leval starts.
        p = lcdr(p);
        return leval(form);
    }
    int32_t number() { return lnumber_value(eval()); }
    // Gives a std::string copy instead of a pointer into the interpreter's string, so the text
    // stays valid while later arguments are evaluated. Anything but a string is printed and then
    // breaks.
    std::string text() {
        LObject *v = eval();
        if (!v || v->tag != LType::String) {
            lprint(v);
            lbreak(" is not a string\n");
        }
        return static_cast<LString *>(v)->Text();
    }
    // The forms not read yet (registered while this reader lives).
    LObject *&rest() { return p; }

private:
    // Must be declared before guard: members are built in this order, and guard registers p, which
    // has to hold its value by then.
    LObject *p;
    PtrRef guard;
};

// Makes an object current for a while; the previous one comes back when
// it still exists.
class current_scope {
public:
    // Keeps a handle, not a pointer, because the code run in this scope may delete the previous
    // object. The handle is taken before the current object changes.
    explicit current_scope(game_object *o) : previous(object_handle(current_object)) { current_object = o; }
    ~current_scope() { current_object = object_from_handle(previous); }
    // A copy would put the previous object back a second time when it ends.
    current_scope(const current_scope &) = delete;
    current_scope &operator=(const current_scope &) = delete;

private:
    uint64_t previous;
};

// The world's hook has priority over player_list. The finders here start from this list, so they
// agree on who the players are.
view *views() { return world_services.game_views ? world_services.game_views() : player_list; }

LObject *boolean(bool b) { return b ? true_symbol : nullptr; }

// Pushing puts a value at the front, so the values are taken from the end: for 7 and 9, 9 goes in
// first and the list reads (7 9). The list is registered because each new number may trigger a
// collection.
LObject *number_list(std::initializer_list<int32_t> values) {
    LObject *list = nullptr;
    PtrRef r(list);
    for (auto it = values.end(); it != values.begin();) push_onto_list(LNumber::Create(*--it), list);
    return list;
}

// Built from the end like number_list. The texts are held outside the interpreter, so a collection
// while the list grows can't move them.
LObject *string_list(const std::vector<std::string> &texts) {
    LObject *list = nullptr;
    PtrRef r(list);
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) push_onto_list(LString::Create(it->c_str()), list);
    return list;
}

// Needs both: an object with hp left but in the dead state does not count, nor does one with 0 hp
// in another state.
bool alive(const game_object *o) { return o->state != dead && o->hp != 0; }

// Gives null unless the slot holds a symbol. go_state and user_fun cast the result to LSymbol on
// the strength of this test.
LObject *type_function(const game_object *o, int slot) {
    CharacterType *t = o->type();
    LObject *f = t ? t->funs[slot] : nullptr;
    return f && f->tag == LType::Symbol ? f : nullptr;
}

game_object *find_in_area(LObject *args, bool hostile, const char *who) {
    lisp_args a(args);
    const int32_t x1 = a.number(), y1 = a.number(), x2 = a.number(), y2 = a.number();
    LObject *types = a.eval();
    // The types list stays registered for the rest of the function, so a collection before or
    // during the search can't leave the pointer stale.
    PtrRef r(types);
    game_object *o = current(who);
    if (!current_level) return nullptr;
    return current_level->find_object_in_area(o->x, o->y, x1, y1, x2, y2, types, o, hostile);
}

// Creates the object but does not put it into the level; the caller has to do that. Since this
// breaks when there is no level, callers may use current_level afterwards without a test.
game_object *make_object(LObject *args, const char *who) {
    lisp_args a(args);
    const int32_t type = a.number(), x = a.number(), y = a.number();
    // The optional fourth number is what the world's create takes in that
    // place: the new object's aitype (the object starts stopped, as every
    // new object does).
    const int32_t aitype = a.more() ? a.number() : 0;
    // Checked after all the arguments have been evaluated, so scripts inside them have run even
    // when the type turns out to be bad.
    check_type_number(type, who);
    // An object outside every level would belong to nobody.
    if (!current_level) lbreak("%s : there is no level to put the object in\n", who);
    return create(type, x, y, false, aitype);
}

}  // namespace

// --- Binding the current object --------------------------------------------

LObject *me(LObject *) { return object_value(current_object); }

// The first argument is evaluated with the old current object, the remaining forms with the new
// one. The result is that of the block.
LObject *with_object(LObject *args) {
    lisp_args a(args);
    game_object *o = arg_object(a.eval(), "with_object");
    current_scope scope(o);
    return eval_block(a.rest());
}

LObject *with_obj0(LObject *args) {
    game_object *o = current("with_obj0");
    // Link 0 is used below, so an object without links must break here.
    if (o->object_link_count == 0) lbreak("bad x for object\n");
    // Unlike with_object there is no object argument, so the whole list is the body.
    LObject *body = args;
    PtrRef r(body);
    current_scope scope(o->object_links[0]);
    return eval_block(body);
}

// Evaluates only its first form, once for each link, with the linked object current. The result is
// that of the last link still there, or nil when there was none.
LObject *with_objects(LObject *args) {
    game_object *o = current("with_objects");
    // The form may link and unlink: walk the links as they are now, and
    // pass over those that are gone by the time their turn comes.
    std::vector<uint64_t> links;
    links.reserve(o->object_link_count);
    for (int i = 0; i < o->object_link_count; i++) links.push_back(object_handle(o->object_links[i]));
    LObject *forms = args, *result = nullptr;
    // The result of one round is held while the next is evaluated, so it has to be registered as
    // well as the forms.
    PtrRef r1(forms), r2(result);
    for (uint64_t h : links) {
        game_object *linked = object_from_handle(h);
        if (!linked) continue;
        current_scope scope(linked);
        result = leval(lcar(forms));
    }
    return result;
}

// Sets the state and runs the object's ai function at once, within this call, and gives that
// function's result. The new state stays set even if the missing function then breaks.
LObject *go_state(LObject *args) {
    lisp_args a(args);
    const int32_t n = a.number();
    game_object *o = current("go_state");
    o->aistate = static_cast<uint16_t>(n);
    // The time in a state starts again with each change, so the ai function called below already
    // sees 0.
    o->aistate_time = 0;
    LObject *fun = type_function(o, OFUN_AI);
    if (!fun)
        lbreak("hrump... call to go_state, and no ai function defined?\n"
               "Are you calling from move function (not mover)?\n");
    return static_cast<LSymbol *>(fun)->EvalFunction(nullptr);
}

// Passes its argument list on to the object's own function as it received it. An object whose type
// defines no such function gives nil.
LObject *user_fun(LObject *args) {
    LObject *fun = type_function(current("user_fun"), OFUN_USER_FUN);
    return fun ? static_cast<LSymbol *>(fun)->EvalFunction(args) : nullptr;
}

LObject *activated(LObject *) {
    game_object *o = current("activated");
    // An object without links counts as activated. With links only the first one decides: it is
    // active when its aistate is not 0, whatever the others are.
    return boolean(o->object_link_count == 0 || o->object_links[0]->aistate != 0);
}

// --- Finding objects -------------------------------------------------------

LObject *bg(LObject *) {
    game_object *o = current("bg");
    view *first = views();
    if (!first) return nullptr;
    // With a single player that player's object is the answer and nothing is searched. With
    // several the level chooses through attacker.
    if (!first->next) return object_value(first->focus);
    return object_value(current_level ? current_level->attacker(o) : nullptr);
}

LObject *first_focus(LObject *) {
    view *first = views();
    return first ? object_value(first->focus) : nullptr;
}

// Nil for the last view and also for an object that has no view, so a script that starts at
// first_focus and steps with this comes to an end.
LObject *next_focus(LObject *args) {
    lisp_args a(args);
    game_object *o = arg_object(a.eval(), "next_focus");
    view *v = o->controller;
    return v && v->next ? object_value(v->next->focus) : nullptr;
}

LObject *get_object(LObject *args) {
    lisp_args a(args);
    const int32_t i = a.number();
    game_object *o = current("get_object");
    // With two links 0 and 1 are valid, and 2 breaks. An object without links breaks for every
    // number.
    if (i < 0 || i >= o->object_link_count) lbreak("bad x for object\n");
    return object_value(o->object_links[i]);
}

LObject *get_light(LObject *args) {
    lisp_args a(args);
    const int32_t i = a.number();
    game_object *o = current("get_light");
    if (i < 0 || i >= o->light_link_count) lbreak("bad x for light\n");
    return light_value(o->light_links[i]);
}

LObject *find_closest(LObject *args) {
    lisp_args a(args);
    const int32_t type = a.number();
    game_object *o = current("find_closest");
    // Measured from the current object's position, which is read only after the argument has been
    // evaluated. Without a level the answer is nil.
    return object_value(current_level ? current_level->find_closest(o->x, o->y, type, o) : nullptr);
}

LObject *find_xclosest(LObject *args) {
    lisp_args a(args);
    const int32_t type = a.number();
    game_object *o = current("find_xclosest");
    return object_value(current_level ? current_level->find_xclosest(o->x, o->y, type, o) : nullptr);
}

LObject *find_xrange(LObject *args) {
    lisp_args a(args);
    const int32_t type = a.number(), range = a.number();
    game_object *o = current("find_xrange");
    // This search is handed only the position, the type and the range, while find_closest and
    // find_xclosest are also given the current object itself.
    return object_value(current_level ? current_level->find_xrange(o->x, o->y, type, range) : nullptr);
}

LObject *find_object_in_area(LObject *args) {
    return object_value(find_in_area(args, false, "find_object_in_area"));
}

LObject *find_hostile_object_in_area(LObject *args) {
    return object_value(find_in_area(args, true, "find_hostile_object_in_area"));
}

LObject *find_object_in_angle(LObject *args) {
    lisp_args a(args);
    const int32_t a1 = a.number(), a2 = a.number();
    LObject *types = a.eval();
    PtrRef r(types);
    game_object *o = current("find_object_in_angle");
    if (!current_level) return nullptr;
    return object_value(current_level->find_object_in_angle(o->x, o->y, a1, a2, types, o));
}

// Finds the nearest living player whose y_suggestion is above 0. A negative xr or yr switches from
// a distance test to a test of whether the two pictures overlap.
LObject *action_player(LObject *args) {
    lisp_args a(args);
    const int32_t xr = a.number(), yr = a.number();
    game_object *o = current("action_player");
    const bool by_overlap = xr < 0 || yr < 0;
    int32_t ox1 = 0, oy1 = 0, ox2 = 0, oy2 = 0;
    // The object's own box does not change during the loop, so it is worked out once, and only for
    // the overlap test.
    if (by_overlap) o->picture_space(ox1, oy1, ox2, oy2);
    game_object *best = nullptr;
    int64_t best_d = 0;
    for (view *v = views(); v; v = v->next) {
        game_object *p = v->focus;
        if (!p || !alive(p) || v->y_suggestion <= 0) continue;
        // Widened to 64 bits before subtracting: positions of 2000000000 and -2000000000 are
        // farther apart than 32 bits can hold.
        const int64_t dx = std::llabs(static_cast<int64_t>(p->x) - o->x);
        const int64_t dy = std::llabs(static_cast<int64_t>(p->y) - o->y);
        if (by_overlap) {
            int32_t px1, py1, px2, py2;
            p->picture_space(px1, py1, px2, py2);
            // Boxes that share only an edge still overlap, since a player is passed over only when
            // one side lies strictly beyond the other.
            if (px2 < ox1 || ox2 < px1 || py2 < oy1 || oy2 < py1) continue;
        } else if (dx >= xr || dy >= yr) {
            continue;
        }
        // Nearest means the smallest dx + dy: 10 and 5 beat 3 and 14. On a tie the earlier view in
        // the list stays.
        if (!best || dx + dy < best_d) {
            best = p;
            best_d = dx + dy;
        }
    }
    return object_value(best);
}

// Registered, but it never finds anything.
LObject *find_enemy(LObject *) { return nullptr; }

// --- Making objects and lights ---------------------------------------------

LObject *add_object(LObject *args) {
    game_object *made = make_object(args, "add_object");
    current_level->add_object(made);
    return object_value(made);
}

LObject *add_object_after(LObject *args) {
    game_object *made = make_object(args, "add_object_after");
    // Read directly and not through current(), because no current object is allowed here: the new
    // object then goes in as with add_object. It is read after the arguments, which may have
    // deleted it.
    game_object *after = current_object;
    if (after)
        current_level->add_object_after(made, after);
    else
        current_level->add_object(made);
    return object_value(made);
}

LObject *add_light(LObject *args) {
    lisp_args a(args);
    const int32_t type = a.number(), x = a.number(), y = a.number(), r1 = a.number(), r2 = a.number();
    const int32_t xs = a.number(), ys = a.number();
    // The tint may be left out and is then 0. It is looked for only after the seven required
    // numbers.
    const int32_t tint = a.more() ? a.number() : 0;
    return light_value(add_light_source(static_cast<int8_t>(type), x, y, r1, r2, xs, ys, tint));
}

LObject *add_line_light(LObject *args) {
    lisp_args a(args);
    const int32_t x1 = a.number(), y1 = a.number(), x2 = a.number(), y2 = a.number();
    const int32_t r1 = a.number(), r2 = a.number();
    const int32_t tint = a.more() ? a.number() : 0;
    return light_value(add_line_light_source(x1, y1, x2, y2, r1, r2, tint));
}

LObject *def_char(LObject *args) {
    // A definition read from a file lives in the permanent space, which
    // setting the number may collect.
    PtrRef keep(args);
    LObject *name = lcar(args);
    if (!name || name->tag != LType::Symbol) lbreak("expecting first arg to def-character to be a symbol!\n");
    auto *sym = static_cast<LSymbol *>(name);
    // Must be read before add_object_type registers the new type, as it is the number that the
    // symbol gets and that the call gives back.
    const int number = total_objects;
    {
        // Puts the previous space back when the block ends, so only what is made inside it goes to
        // the permanent space.
        struct Restore {
            LSpace *previous = LSpace::Current;
            ~Restore() { LSpace::Current = previous; }
        } restore;
        LSpace::Current = &LSpace::Perm;
        sym->SetNumber(number);
        // Taken from args after SetNumber, because that call may move the list; args is registered
        // and follows the move, a pointer taken earlier would not.
        LObject *fields = lcdr(args);
        PtrRef r(fields);
        add_object_type(sym->GetName()->Text(), new CharacterType(fields, sym));
    }
    // Made after the block, so the result lands in the caller's space and not in the permanent
    // one.
    return LNumber::Create(number);
}

// --- Motion and sight ------------------------------------------------------

LObject *bmove(LObject *args) {
    lisp_args a(args);
    game_object *exclude = a.more() ? arg_object_or_null(a.eval(), "bmove") : nullptr;
    game_object *o = current("bmove");
    int blocked = 0;
    // Three outcomes: an object that was hit is given back, nil means the way was blocked by
    // something else, and true means the move was free. Without an argument the moving object
    // itself is the one excluded.
    game_object *hit = o->bmove(blocked, exclude ? exclude : o);
    if (hit) return object_value(hit);
    return blocked ? nullptr : true_symbol;
}

LObject *see_dist(LObject *args) {
    lisp_args a(args);
    const int32_t x1 = a.number(), y1 = a.number();
    // Not const, unlike the start point: the level may pull the end point in to where the line
    // meets the foreground. Without a level it comes back as given.
    int32_t x2 = a.number(), y2 = a.number();
    if (current_level) current_level->foreground_intersect(x1, y1, x2, y2);
    return number_list({x2, y2});
}

LObject *float_tick(LObject *) { return current("float_tick")->float_tick(); }

// --- Information -----------------------------------------------------------

LObject *name(LObject *) {
    game_object *o = current("name");
    // A type number beyond the table of names gives nil and does not read past its end.
    if (o->otype >= object_names.size()) return nullptr;
    return LString::Create(object_names[o->otype].c_str());
}

LObject *level_name(LObject *) {
    if (!current_level) return nullptr;
    // first_name is preferred when it is set, and name is used only without it.
    const char *n = current_level->first_name ? current_level->first_name : current_level->name;
    return n ? LString::Create(n) : nullptr;
}

LObject *platform(LObject *) { return LSymbol::FindOrCreate("WIN32"); }

LObject *time(LObject *args) {
    lisp_args a(args);
    const int32_t count = a.number();
    // A steady clock never goes backwards, so setting the machine's time during the run can't
    // spoil the result.
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < count; i++) {
        // Only what this evaluation made is dropped; the caller's
        // temporaries stay.
        LSpaceMark mark = LSpace::Tmp.Mark();
        // Evaluates the same form each time, read afresh from the registered cursor because the
        // previous round may have moved it.
        leval(lcar(a.rest()));
        LSpace::Tmp.Restore(mark);
    }
    const int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    // Turns nanoseconds into 16.16 fixed point seconds: half a second is 500000000 ns, which gives
    // 32768, or 0.5.
    return LFixedPoint::Create(static_cast<int32_t>(ns * 65536 / 1000000000));
}

LObject *last_savegame_name(LObject *) {
    if (!screen_services.last_savegame_name) not_available("last_savegame_name");
    const char *n = screen_services.last_savegame_name();
    return LString::Create(n ? n : "");
}

LObject *next_savegame_name(LObject *) {
    if (!screen_services.pick_save_slot) not_available("next_savegame_name");
    const int slot = screen_services.pick_save_slot(symbol_str("LOAD"));
    // Cleared after the picker closes, so keys pressed while choosing do not still count as held
    // when the script goes on.
    if (shell_services.forget_held_keys) shell_services.forget_held_keys();
    reset_input_sources();
    char text[32];
    // Slot 7 gives "save0007.pcx". The buffer has room for any int, as the longest result is 19
    // characters.
    std::snprintf(text, sizeof text, "save%04d.pcx", slot);
    return LString::Create(text);
}

LObject *argv(LObject *args) {
    lisp_args a(args);
    const int32_t i = a.number();
    if (!shell_services.argv || !shell_services.argc) not_available("argv");
    const int count = shell_services.argc();
    // The hook is asked only for numbers from 0 to count - 1; any other number, or a null answer,
    // breaks below.
    const char *value = i >= 0 && i < count ? shell_services.argv(i) : nullptr;
    if (!value) lbreak("argv : %d is not an argument number (there are %d)\n", i, count);
    return LString::Create(value);
}

LObject *get_cwd(LObject *) {
    std::error_code ec;
    // With an error code the call does not throw; on failure the path is empty and the script gets
    // an empty string.
    std::string dir = std::filesystem::current_path(ec).string();
    if (dir.size() > 99) dir.resize(99);
    return LString::Create(dir.c_str());
}

LObject *get_directory(LObject *args) {
    lisp_args a(args);
    const std::string path = a.text();
    char **files = nullptr, **dirs = nullptr;
    int file_count = 0, dir_count = 0;
    ::get_directory(path.c_str(), files, file_count, dirs, dir_count);
    // All names are copied and the C arrays freed before any Lisp object is made, so nothing from
    // malloc is still held while the interpreter works.
    std::vector<std::string> file_names, dir_names;
    for (int i = 0; i < file_count; i++) {
        file_names.push_back(files[i]);
        std::free(files[i]);
    }
    for (int i = 0; i < dir_count; i++) {
        dir_names.push_back(dirs[i]);
        std::free(dirs[i]);
    }
    std::free(files);
    std::free(dirs);
    LObject *result = nullptr, *part = nullptr;
    PtrRef r1(result), r2(part);
    part = string_list(dir_names);
    push_onto_list(part, result);
    // The directories were pushed first, so this puts the files in front: the result is a list of
    // the files followed by a list of the directories.
    part = string_list(file_names);
    push_onto_list(part, result);
    return result;
}

LObject *convert_slashes(LObject *args) {
    lisp_args a(args);
    std::string text = a.text();
    // Only its first character is used. With "/" as separator, a\b/c becomes a/b/c.
    const std::string separator = a.text();
    // Without a separator character the slashes stay as they are.
    if (!separator.empty())
        for (char &c : text)
            if (c == '/' || c == '\\') c = separator[0];
    return LString::Create(text.c_str());
}

LObject *seq(LObject *args) {
    lisp_args a(args);
    const std::string prefix = a.text();
    const int32_t first = a.number(), last = a.number();
    LObject *list = nullptr;
    PtrRef r(list);
    // Built from the far end, so that the list reads from first to last.
    const int64_t step = first <= last ? -1 : 1;
    // From 1 to 3 this pushes 3, 2, 1 and the list reads 1, 2, 3; from 3 to 1 it pushes 1, 2, 3
    // and reads downwards. The 64-bit counter lets the step be taken without overflow.
    for (int64_t n = last;; n += step) {
        char number[32];
        std::snprintf(number, sizeof number, "%04" PRId64 ".pcx", n);
        push_onto_list(LString::Create((prefix + number).c_str()), list);
        // Tested after the push, so equal ends give one name and the first number is always
        // included.
        if (n == first) break;
    }
    return list;
}

LObject *mkptr(LObject *args) {
    lisp_args a(args);
    const std::string text = a.text();
    char *end = nullptr;
    // Reads hexadecimal digits. Text that does not start with a number gives 0, which then has to
    // pass the same lookups as any other word.
    const uint64_t word = std::strtoull(text.c_str(), &end, 16);
    // Only a handle of something that exists now makes a pointer.
    if (object_from_handle(word)) return object_value(object_from_handle(word));
    if (light_from_handle(word)) return light_value(light_from_handle(word));
    if (LObject *font = main_font_value())
        if (static_cast<LPointer *>(font)->addr == reinterpret_cast<void *>(static_cast<uintptr_t>(word))) return font;
    return nullptr;
}

LObject *system(LObject *args) {
    lisp_args a(args);
    // The argument is still evaluated and must be a string, so a call with anything else breaks as
    // it does in the other text built-ins.
    const std::string command = a.text();
    // Scripts may come from a network host or an add-on: they never get a
    // command processor.
    std::printf("system : scripts may not run commands; \"%s\" was not run\n", command.c_str());
    return nullptr;
}

// --- Input and screen ------------------------------------------------------

LObject *mouse_stat(LObject *) {
    if (!shell_services.replay_pointer) not_available("mouse_stat");
    int32_t x = 0, y = 0, b = 0;
    shell_services.replay_pointer(x, y, b);
    // The buttons come as one number and are split into its three lowest bits: 5 gives 1, 0, 1
    // after the position.
    return number_list({x, y, b & 1, (b >> 1) & 1, (b >> 2) & 1});
}

LObject *mouse_to_game(LObject *args) {
    lisp_args a(args);
    const int32_t x = a.number(), y = a.number();
    if (!shell_services.mouse_to_game) not_available("mouse_to_game");
    // Started with the input, so if the hook leaves them alone the script gets its own coordinates
    // back.
    int wx = x, wy = y;
    shell_services.mouse_to_game(x, y, wx, wy);
    return number_list({wx, wy});
}

LObject *game_to_mouse(LObject *args) {
    lisp_args a(args);
    const int32_t x = a.number(), y = a.number();
    if (!shell_services.game_to_mouse) not_available("game_to_mouse");
    int sx = x, sy = y;
    // The current view goes along, because where a game position appears on the screen depends on
    // the view it is seen through.
    shell_services.game_to_mouse(x, y, current_view, sx, sy);
    return number_list({sx, sy});
}

LObject *get_main_font(LObject *) { return main_font_value(); }

LObject *player_name(LObject *) {
    game_object *o = current("player_name");
    if (!o->controller) lbreak("object is not a player, cannot return name");
    return LString::Create(o->controller->name);
}

LObject *show_kills(LObject *) {
    if (!shell_services.show_kills) not_available("show_kills");
    shell_services.show_kills();
    return nullptr;
}

// Needs the lowest bit of dev as well as a screen being drawn: a dev of 3 can draw, a dev of 2
// can't.
LObject *dev_draw(LObject *) {
    game_object *o = current("dev_draw");
    // Like every drawing built-in it draws only while a view is drawn.
    if ((dev & 1) && drawing_screen()) o->drawer();
    return nullptr;
}

}  // namespace ferox::lfun
