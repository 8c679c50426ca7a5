// Objects: the 28 object variables, creation, copying and retyping, links
// to objects and lights, and the convention by which the engine calls an
// object type's script functions.

#include "world/objects.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/check.h"
#include "base/wrap.h"
#include "interpreter/lisp.h"
#include "world/cache.h"
#include "world/calls.h"
#include "world/chars.h"
#include "world/collide.h"
#include "world/services.h"
#include "world/items.h"
#include "world/handles.h"
#include "world/level.h"
#include "world/light.h"
#include "world/view.h"

namespace ferox {

// Holds the state and lifecycle of level objects: reading and writing their variables by index or
// name, linking them to each other and to lights, and creating, copying and retyping them. A
// type's script functions run with `current_object` set to the object they act on, and most of
// those calls go through `call_type_fun`. The type number decides how many script variables
// `lvars` holds, so the two have to change together. Writes that can alter an object's pose are
// wrapped in a `pose_change_scope`, and handing `current_object` on reports the object that leaves
// it.
current_object_slot current_object;

current_object_slot &current_object_slot::operator=(game_object *o) {
    // The outgoing object is reported before `p` is overwritten, since afterwards its pointer
    // would be gone. Assigning the object that is already current reports nothing, because it does
    // not leave the post.
    if (p && p != o) note_pose_change(p);
    p = o;
    return *this;
}
view *current_view = nullptr;
int32_t current_vxadd = 0, current_vyadd = 0;
LSymbol *l_tile = nullptr, *l_object = nullptr, *l_max_hp = nullptr, *l_max_power = nullptr;

const simple_object default_simple{};

namespace {

struct var_description {
    const char *name;
    int type;
};

// The position in this table is the variable index, so the order must match the cases of `get_var`
// and `set_var`; inserting a row means renumbering both switches. The second column uses the
// storage codes of `RC_type_size`: `x` at index 17 has code 2 and so takes 4 bytes, `hp` at index
// 21 has code 1 and takes 2.
const var_description object_descriptions[28] = {
    {"fade_dir", 0},   {"frame_dir", 0}, {"direction", 0},  {"gravity_on", 0}, {"fade_count", 0},
    {"fade_max", 0},   {"active", 0},    {"flags", 0},      {"aitype", 0},     {"xvel", 2},
    {"fxvel", 0},      {"yvel", 2},      {"fyvel", 0},      {"xacel", 2},      {"fxacel", 0},
    {"yacel", 2},      {"fyacel", 0},    {"x", 2},          {"fx", 0},         {"y", 2},
    {"fy", 0},         {"hp", 1},        {"mp", 1},         {"fmp", 1},        {"cur_frame", 1},
    {"aistate", 1},    {"aistate_time", 1}, {"targetable", 0},
};

// The value of a script symbol that caps hit points or power; found by
// name while the bindings have not cached it.  False when it is not a
// number (no script defines it).
bool cap_value(LSymbol *cached, const char *name, int32_t &cap) {
    LSymbol *s = cached ? cached : LSymbol::Find(name);
    if (!s || !s->value || s->value->tag != LType::Number) return false;
    cap = static_cast<LNumber *>(s->value)->num;
    return true;
}

// n + amount, raised to 0 and lowered to the cap; the sum is taken wide so
// that no 32-bit addition can overflow.
uint16_t capped_sum(uint16_t n, int32_t amount, LSymbol *cached, const char *name) {
    // With a cap of 100, 90 + 20 gives 110 and is lowered to 100, while 5 - 12 gives -7 and is
    // raised to 0. If the cap symbol holds no number, only the lower bound applies.
    int64_t v = static_cast<int64_t>(n) + amount;
    if (v < 0) v = 0;
    int32_t cap;
    if (cap_value(cached, name, cap) && v > cap) v = cap;
    return static_cast<uint16_t>(v);  // the record holds the low 16 bits
}

}  // namespace

// ---------------------------------------------------------------------------
// Variables

int RC_type_size(int storage_type) {
    switch (storage_type) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    }
    FEROX_CHECK(false, "Check stop");
    return 0;
}

int base_size() { return 47; }

const char *simple_object::var_name(int index) {
    return index >= 0 && index < 28 ? object_descriptions[index].name : nullptr;
}

int simple_object::var_type(int index) {
    return index >= 0 && index < 28 ? object_descriptions[index].type : -1;
}

// Every field is widened to 32 bits, signed or unsigned after its own type. An index outside 0 to
// 27 reads as 0, which a caller cannot tell from a stored 0.
int32_t simple_object::get_var(int index) const {
    switch (index) {
    case 0: return fade_dir;
    case 1: return frame_dir;
    case 2: return direction;
    case 3: return gravity_on;
    case 4: return fade_count;
    case 5: return fade_max;
    case 6: return active;
    case 7: return flags;
    case 8: return aitype;
    case 9: return xvel;
    case 10: return fxvel;
    case 11: return yvel;
    case 12: return fyvel;
    case 13: return xacel;
    case 14: return fxacel;
    case 15: return yacel;
    case 16: return fyacel;
    case 17: return x;
    case 18: return fx;
    case 19: return y;
    case 20: return fy;
    case 21: return hp;
    case 22: return mp;
    case 23: return fmp;
    case 24: return cur_frame;
    case 25: return aistate;
    case 26: return aistate_time;
    case 27: return targetable;
    }
    return 0;
}

// Values are cut to the width of the field, not clamped: 300 written to `fade_count` is stored as
// 44, and 70000 written to `hp` as 4464. An unknown index changes nothing. The scope at the top
// covers the whole write, whichever field it hits.
void simple_object::set_var(int index, int32_t v) {
    const pose_change_scope reported(this);
    switch (index) {
    case 0: fade_dir = static_cast<int8_t>(v); break;
    case 1: frame_dir = static_cast<int8_t>(v); break;
    case 2: direction = static_cast<int8_t>(v); break;
    case 3: gravity_on = static_cast<uint8_t>(v); break;
    case 4: fade_count = static_cast<uint8_t>(v); break;
    case 5: fade_max = static_cast<uint8_t>(v); break;
    case 6: active = static_cast<int8_t>(v); break;
    case 7: flags = static_cast<uint8_t>(v); break;
    case 8: aitype = static_cast<uint8_t>(v); break;
    case 9: xvel = v; break;
    case 10: fxvel = static_cast<uint8_t>(v); break;
    case 11: yvel = v; break;
    case 12: fyvel = static_cast<uint8_t>(v); break;
    case 13: xacel = v; break;
    case 14: fxacel = static_cast<uint8_t>(v); break;
    case 15: yacel = v; break;
    case 16: fyacel = static_cast<uint8_t>(v); break;
    // Writing a position also sets the last and the drawn position, so all three agree and no
    // trace of the old place remains. The same holds for `y` below.
    case 17: x = last_x = draw_x = v; break;
    case 18: fx = static_cast<uint8_t>(v); break;
    case 19: y = last_y = draw_y = v; break;
    case 20: fy = static_cast<uint8_t>(v); break;
    case 21: hp = static_cast<uint16_t>(v); break;
    case 22: mp = static_cast<uint16_t>(v); break;
    case 23: fmp = static_cast<uint16_t>(v); break;
    case 24: cur_frame = static_cast<int16_t>(v); break;
    case 25: aistate = static_cast<uint16_t>(v); break;
    case 26: aistate_time = static_cast<uint16_t>(v); break;
    case 27: targetable = static_cast<uint8_t>(v); break;
    }
}

// Looks through the built-in names first, so a type variable that shares a name with one of them
// cannot be reached here. The search is by text, and costs a string comparison per candidate.
int32_t game_object::get_var_by_name(const char *name, int &not_found) const {
    not_found = 0;
    for (int i = 0; i < 28; i++)
        if (!std::strcmp(name, object_descriptions[i].name)) return get_var(i);
    if (CharacterType *t = type()) {
        for (int i = 0; i < t->var_table_size; i++) {
            LSymbol *s = t->var_symbols[static_cast<size_t>(i)];
            if (s && s->name && !std::strcmp(s->name->Text(), name)) {
                int slot = t->var_slots[static_cast<size_t>(i)];
                // The name is known to the type, so `not_found` stays 0 even when this object has
                // no storage for the slot; the value then reads as 0.
                return lvars && slot < t->var_count ? lvars[slot] : 0;
            }
        }
    }
    not_found = 1;
    return 0;
}

int game_object::set_var_by_name(const char *name, int32_t value) {
    for (int i = 0; i < 28; i++)
        if (!std::strcmp(name, object_descriptions[i].name)) {
            set_var(i, value);
            return 1;
        }
    if (CharacterType *t = type()) {
        for (int i = 0; i < t->var_table_size; i++) {
            LSymbol *s = t->var_symbols[static_cast<size_t>(i)];
            if (s && s->name && !std::strcmp(s->name->Text(), name)) {
                int slot = t->var_slots[static_cast<size_t>(i)];
                // A slot without storage is skipped, yet the call still returns 1: the result says
                // that the name exists, not that a value was stored.
                if (lvars && slot < t->var_count) lvars[slot] = value;
                return 1;
            }
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Links

namespace {

template <typename T>
bool append_link(T **&array, uint8_t &count, T *item, const char *what) {
    // The count is 8 bits wide, so adding to 255 would wrap it to 0 and lose track of the whole
    // array.
    if (count == 255) {
        std::printf("Warning : an object can hold at most 255 %s links, link refused\n", what);
        return false;
    }
    // For the first link `array` is null, and `realloc` then acts as `malloc`. The array grows by
    // exactly one entry a call, so its size matches the count.
    T **grown = static_cast<T **>(std::realloc(array, sizeof(T *) * (count + 1u)));
    FEROX_CHECK(grown, "out of memory for object links");
    array = grown;
    array[count] = item;
    count = static_cast<uint8_t>(count + 1);
    return true;
}

template <typename T>
void remove_link(T **&array, uint8_t &count, T *item) {
    // Removes the first match and closes the gap, which keeps the order of the remaining links.
    // One match is enough, since both add methods refuse duplicates. An item that is not in the
    // array changes nothing.
    for (int i = 0; i < count; i++) {
        if (array[i] != item) continue;
        for (int j = i + 1; j < count; j++) array[j - 1] = array[j];
        count = static_cast<uint8_t>(count - 1);
        // The last link is freed explicitly, because `realloc` with size 0 does not behave the
        // same everywhere. The null pointer lets the next `append_link` start afresh.
        if (count == 0) {
            std::free(array);
            array = nullptr;
        } else if (T **shrunk = static_cast<T **>(std::realloc(array, sizeof(T *) * count))) {
            array = shrunk;  // (a failed shrink keeps the larger array)
        }
        return;
    }
}

}  // namespace

void simple_object::add_object(game_object *o) {
    if (!o) return;
    for (int i = 0; i < object_link_count; i++)
        if (object_links[i] == o) return;
    // Tested before anything is written to `o`, so a refused link leaves its flags, team and tint
    // as they were. `append_link` has the same test, but only runs after those writes.
    if (object_link_count == 255) {
        std::printf("Warning : an object can hold at most 255 object links, link refused\n");
        return;
    }
    o->flags |= OFLAG_LINKED;
    // A team other than -1 spreads to `o` and to the objects `o` links to directly, but not to
    // links further down. The tint below spreads the same way.
    if (team != -1) {
        for (int i = 0; i < o->object_link_count; i++) o->object_links[i]->team = team;
        o->team = team;
    }
    if (tint != -1) {
        for (int i = 0; i < o->object_link_count; i++) o->object_links[i]->tint = tint;
        o->tint = tint;
    }
    append_link(object_links, object_link_count, o, "object");
}

void simple_object::remove_object(game_object *o) { remove_link(object_links, object_link_count, o); }

void simple_object::add_light(light_source *l) {
    if (!l) return;
    l->linked = 1;
    for (int i = 0; i < light_link_count; i++)
        if (light_links[i] == l) return;
    append_link(light_links, light_link_count, l, "light");
}

void simple_object::remove_light(light_source *l) { remove_link(light_links, light_link_count, l); }

game_object *simple_object::get_object(int i) const {
    return i >= 0 && i < object_link_count ? object_links[i] : nullptr;
}

light_source *simple_object::get_light(int i) const {
    return i >= 0 && i < light_link_count ? light_links[i] : nullptr;
}

// Only the arrays are freed; the linked objects and lights live on. Pointers and counts are reset
// together, so a second call does no harm. The view loses its focus only if that focus is this
// object.
void simple_object::clean_up() {
    std::free(object_links);
    object_links = nullptr;
    object_link_count = 0;
    std::free(light_links);
    light_links = nullptr;
    light_link_count = 0;
    if (controller && static_cast<simple_object *>(controller->focus) == this) controller->focus = nullptr;
}

// Positions count from 1, which leaves 0 free to mean that the object is not in the list.
// `number_to_object_in_list` is the inverse and maps 0 and negative numbers to null.
int object_to_number_in_list(game_object *o, object_node *list) {
    int n = 1;
    for (; list; list = list->next, n++)
        if (list->me == o) return n;
    return 0;
}

game_object *number_to_object_in_list(int32_t n, object_node *list) {
    if (n <= 0) return nullptr;
    for (int32_t i = 1; list; list = list->next, i++)
        if (i == n) return list->me;
    return nullptr;
}

int object_list_length(object_node *list) {
    int n = 0;
    for (; list; list = list->next) n++;
    return n;
}

// Deletes the nodes but not the objects they point to. `next` is read first because the node is
// gone after the delete.
void delete_object_list(object_node *list) {
    while (list) {
        object_node *next = list->next;
        delete list;
        list = next;
    }
}

// ---------------------------------------------------------------------------
// Types and frames

CharacterType *game_object::type() const {
    if (otype >= total_objects) return nullptr;  // also NO_TYPE
    return figures[otype];
}

bool game_object::has_type_flag(int bit) const {
    CharacterType *t = type();
    return t && t->get_cflag(bit);
}

// Without a type the value comes from the defaults in `abil_def`. The index is not range-checked,
// so the caller must pass a valid ability number.
int32_t game_object::ability(int index) const {
    CharacterType *t = type();
    return t ? t->abilities[index] : abil_def[index];
}

int game_object::var_count() const {
    CharacterType *t = type();
    return t ? t->var_count : 0;
}

bool game_object::has_sequence(int32_t s) const {
    CharacterType *t = type();
    if (!t || !t->has_sequence(s)) return false;
    return t->sequences[static_cast<size_t>(s)]->count > 0;
}

figure *game_object::current_figure() const {
    CharacterType *t = type();
    if (!t) return nullptr;
    sequence *seq = t->get_sequence(state);
    if (!seq || seq->count <= 0) return nullptr;
    int frame = cur_frame >= 0 && cur_frame < seq->count ? cur_frame : 0;
    return cache.fig(seq->frames[frame]);
}

TransImage *game_object::current_picture() const {
    figure *f = current_figure();
    if (!f) return nullptr;
    return direction > 0 ? f->forward : f->backward;
}

int game_object::picture_height() const {
    figure *f = current_figure();
    return f ? f->height() : 0;
}

int game_object::x_center() const {
    figure *f = current_figure();
    return f ? f->center_x : 0;
}

// The placement is mirrored for every direction of 0 or less (the built-in
// drawing mirrors only negative directions); collisions depend on it.
void game_object::picture_space(int32_t &x1, int32_t &y1, int32_t &x2, int32_t &y2) const {
    figure *f = current_figure();
    int32_t w = f ? f->width() : 0, h = f ? f->height() : 0, c = f ? f->center_x : 0;
    x1 = direction > 0 ? wrap_sub(x, c) : wrap_add(wrap_sub(wrap_add(x, c), w), 1);
    x2 = wrap_sub(wrap_add(x1, w), 1);
    y1 = wrap_add(wrap_sub(y, h), 1);
    y2 = y;
}

void check_type_number(int type, const char *who) {
    if (type < 0 || type >= total_objects)
        lbreak("%s : bad object type number %d (%d types defined)\n", who, type, total_objects);
}

// ---------------------------------------------------------------------------
// Calls into a type's script functions

LObject *call_type_fun(game_object *o, LObject *fun, bool restore_current, bool profile) {
    // Remembered so that a script call nested inside another object's script can hand the post
    // back. With `restore_current` false, `o` stays current after the return.
    game_object *previous = current_object;
    current_object = o;
    LObject *result;
    {
        profile_scope timing(o->otype, profile);
        // Whatever the script allocates in temporary space is dropped at the restore, so calls
        // made every tick do not fill it up. `fun` must be a symbol, as the cast is unchecked.
        LSpaceMark mark = LSpace::Tmp.Mark();
        result = static_cast<LSymbol *>(fun)->EvalFunction(nullptr);
        LSpace::Tmp.Restore(mark);
    }
    if (restore_current) current_object = previous;
    // The result lived in the discarded temporaries: only its truth is
    // kept (callers that need a value take it before the restore).
    return result ? true_symbol : nullptr;
}

// ---------------------------------------------------------------------------
// Lifecycle

game_object::game_object(int type_number, bool loading) : live_slot(live_objects().add(this)) {
    // The type number has to be stored before `type()` is called, as the size of `lvars` depends
    // on it. `calloc` makes the type's variables start at 0; a type without variables leaves
    // `lvars` null.
    otype = static_cast<uint16_t>(type_number);
    if (CharacterType *t = type())
        if (t->var_count) lvars = static_cast<int32_t *>(std::calloc(t->var_count, sizeof(int32_t)));
    // When loading, state and hit points keep the defaults of the record.
    if (!loading) {
        set_state(stopped);
        hp = static_cast<uint16_t>(ability(start_hp));
    }
}

game_object::~game_object() {
    std::free(lvars);
    lvars = nullptr;
    delete morph;
    morph = nullptr;
    clean_up();
    // This goes through the slot's own assignment, which reports the object, so it must happen
    // here, while the object's memory is still valid.
    if (current_object == this) current_object = nullptr;
    live_objects().remove(live_slot);
}

// Position and `aitype` are set before the type's constructor script runs, so the script sees them
// and may change them. An `aitype` of 0 leaves the field at its default. The caller owns the
// returned object; it is not put in any level list here.
game_object *create(int type, int32_t x, int32_t y, bool loading, int aitype) {
    check_type_number(type, "create");
    game_object *o = new game_object(type, loading);
    o->x = o->last_x = o->draw_x = x;
    o->y = o->last_y = o->draw_y = y;
    if (aitype) o->aitype = static_cast<uint8_t>(aitype);
    if (!loading)
        if (LObject *fun = type_fun(o, OFUN_CONSTRUCTOR)) call_type_fun(o, fun, true, true);
    return o;
}

game_object *game_object::copy() {
    // `create` runs the type's constructor script on the new object first; the copying below then
    // overwrites the variables that script set. The state is assigned directly, without
    // `set_state`.
    game_object *o = create(otype, x, y);
    o->state = state;
    for (int i = 0; i < 28; i++) o->set_var(i, get_var(i));
    int n = var_count();
    // The smaller count bounds the loop, so neither array is read or written past its end should
    // the constructor have left the copy with another type.
    if (n > o->var_count()) n = o->var_count();
    for (int i = 0; i < n; i++) o->lvars[i] = lvars[i];
    // The links are shared, not cloned: both objects end up pointing to the same objects and
    // lights.
    for (int i = 0; i < object_link_count; i++) o->add_object(object_links[i]);
    for (int i = 0; i < light_link_count; i++) o->add_light(light_links[i]);
    return o;
}

// The old type's variables are thrown away and the new ones start at 0, unlike in `resize_lvars`,
// which keeps the common prefix. The number is checked before anything is freed. Position, state
// and hit points are left to the new type's constructor script.
void game_object::change_type(int new_type) {
    const pose_change_scope reported(this);
    check_type_number(new_type, "change_type");
    std::free(lvars);
    lvars = nullptr;
    if (otype == NO_TYPE) return;
    otype = static_cast<uint16_t>(new_type);
    if (int n = var_count()) lvars = static_cast<int32_t *>(std::calloc(static_cast<size_t>(n), sizeof(int32_t)));
    if (LObject *fun = type_fun(this, OFUN_CONSTRUCTOR)) call_type_fun(this, fun, true, true);
}

void game_object::resize_lvars(int new_type) {
    int old_n = var_count();
    uint16_t saved = otype;
    // The type is switched for a moment so that `var_count` answers for the new one, then put
    // back; storing the new type is left to the caller. Going from 3 variables to 5 keeps three
    // and zeroes two, going from 5 to 2 keeps the first two.
    otype = static_cast<uint16_t>(new_type);
    int new_n = var_count();
    otype = saved;
    int32_t *vars = nullptr;
    if (new_n) {
        vars = static_cast<int32_t *>(std::calloc(static_cast<size_t>(new_n), sizeof(int32_t)));
        for (int i = 0; i < old_n && i < new_n; i++) vars[i] = lvars[i];
    }
    std::free(lvars);
    lvars = vars;
}

void game_object::change_aitype(int new_type) {
    // Stored before the script function runs, so that function already sees the new value.
    aitype = static_cast<uint8_t>(new_type);
    LObject *fun = type_fun(this, OFUN_CHANGE_TYPE);
    if (!fun) return;
    game_object *previous = current_object;
    current_object = this;
    {
        profile_scope timing(otype);
        static_cast<LSymbol *>(fun)->EvalUserFunction(nullptr);
    }
    current_object = previous;
}

void game_object::defaults() {
    const pose_change_scope reported(this);
    CharacterType *t = type();
    // A state without frames falls back to `stopped`, so this must come before the figure is
    // looked up.
    if (!t || !has_sequence(state)) state = stopped;
    cur_frame = 0;
    figure *f = current_figure();
    // If the first frame carries an advance, the object takes that step at once in the direction
    // it faces. `try_move` gets `xv` by reference and may change it, so the position uses the
    // value it leaves behind.
    if (f && f->advance != 0 && current_level) {
        int32_t xv = direction > 0 ? f->advance : -f->advance;
        int32_t yv = 0;
        try_move(x, y, xv, yv, 3);
        x = wrap_add(x, xv);
    }
    // Hit points are only replaced when the type's start value differs from the record's default
    // of 0; otherwise the current ones stay.
    if (t && t->abilities[start_hp] != default_simple.hp)
        hp = static_cast<uint16_t>(t->abilities[start_hp]);
}

void game_object::reload_notify() {
    if (LObject *fun = type_fun(this, OFUN_RELOAD)) call_type_fun(this, fun, true, false);
}

// Counts the sequences present before `state`, giving its position with the gaps left out. If a
// type has sequences for states 0, 2 and 3 only, state 3 yields 2. An invalid state yields 0, as
// does the first one present.
int game_object::reduced_state() const {
    CharacterType *t = type();
    if (!t || state < 0 || state >= t->state_count) return 0;
    int n = 0;
    for (int i = 0; i < state; i++)
        if (t->sequences[static_cast<size_t>(i)]) n++;
    return n;
}

void game_object::add_hp(int32_t amount) {
    // A controlling view in god mode blocks every change, losses as well as gains.
    if (controller && controller->god) return;
    hp = capped_sum(hp, amount, l_max_hp, "max_hp");
}

void game_object::add_power(int32_t amount) {
    mp = capped_sum(mp, amount, l_max_power, "max_power");
}

}  // namespace ferox
