/*
 * Turns the sections of a def_char form into a CharacterType and answers scripts that read or
 * write a type's variables. The constructor sets defaults and then walks the sections in script
 * order: state entries become sequences of cache ids, and variable names become slots in each
 * object's lvars. Built types go to add_object_type, which numbers them by position in figures.
 * From then on the interpreter hooks go from current_object to its type and on to the variable's
 * slot. Malformed definitions end in lbreak, and the code after those calls relies on it not
 * returning.
 */
#include "world/chars.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/check.h"
#include "interpreter/lisp.h"
#include "media/specs.h"
#include "world/cache.h"
#include "world/items.h"
#include "world/objects.h"

namespace ferox {

// Entries stand in the order of ability_index, because build stores a value at the position where
// its name was found. The tables of function and flag names below are tied to their enums in the
// same way.
const char *const ability_names[TOTAL_ABILITIES] = {
    "start_hp",      "start_accel",    "stop_accel", "jump_xvel",   "jump_yvel",
    "run_top_speed", "jump_top_speed", "tint_color", "push_xrange", "walk_top_speed"};

// Parallel to ability_names: a type that does not mention jump_yvel keeps the fifth value, -16.
const int32_t abil_def[TOTAL_ABILITIES] = {6, 3, 4, 2, -16, 10, 6, 0, 0, 6};

const char *const ofun_names[TOTAL_OFUNS] = {
    "ai_fun",   "move_fun",    "draw_fun",          "map_draw_fun",    "damage_fun",
    "next_state_fun", "user_fun", "constructor", "reload_fun", "get_cache_list_fun",
    "type_change_fun"};

// The position is also the bit number in type_flags: is_weapon, at 1, sets the value 2. The field
// has 16 bits, so the table cannot grow past 16 names.
const char *const cflag_names[TOTAL_CFLAGS] = {
    "hurt_all",   "is_weapon",   "stoppable", "can_block",     "hurtable",        "pushable",
    "unlistable", "add_front",   "cached_in", "need_cache_in", "unactive_shield", "draw_behind"};

// Indexed by built-in state number. flinch_state in the header tests the literals 7 and 8, which
// are flinch_up and flinch_down here, so reordering must change both.
const char *const state_names[MAX_STATE] = {
    "dead",         "dieing",      "stopped",     "start_run_jump", "run_jump", "run_jump_fall",
    "end_run_jump", "flinch_up",   "flinch_down", "morph_pose",     "running"};

// Owns the types. object_names runs parallel to it and total_objects mirrors its size, so all
// three change together in add_object_type and delete_object_types.
std::vector<CharacterType *> figures;
std::vector<std::string> object_names;
int total_objects = 0;
std::vector<int> weapon_types;
int total_weapons = 0;

namespace {

// Variable indexes are handed out once per cycle for the whole game, never
// per type: an index then names one variable symbol, and a script that
// reads variable Y while an object of another type runs can never reach
// that type's variable X through a shared number.
int next_var_index = 0;

// The largest index a 16-bit table can hold.
constexpr int kMaxVarIndex = 65534;
// One below the 16-bit maximum because state_count holds the highest number plus one: 65534 gives
// 65535, which still fits.
constexpr int kMaxStateNumber = 65534;

bool is_symbol(LObject *o) { return o && o->tag == LType::Symbol; }

const char *symbol_name(LObject *o) { return static_cast<LSymbol *>(o)->GetName()->GetString(); }

// An entry whose head is not a symbol simply does not match; it is not reported as an error.
bool headed_by(LObject *element, const char *name) {
    LObject *h = lcar(element);
    return is_symbol(h) && std::strcmp(symbol_name(h), name) == 0;
}

// The returned text belongs to the Lisp string. Callers copy it into a std::string before
// evaluating anything else, since evaluation may collect that string.
const char *eval_string(LObject *form) {
    LObject *v = leval(form);
    if (!v || v->tag != LType::String) {
        lprint(v);
        std::printf("\n");
        lbreak(" is not a string\n");
    }
    return static_cast<LString *>(v)->GetString();
}

// Makes the permanent space current for one scope, so that a value given to a symbol there is not
// created in whichever space the definition is running in. The destructor restores the old space
// even when a break unwinds the scope.
struct PermSpace {
    LSpace *saved;
    PermSpace() : saved(LSpace::Current) { LSpace::Current = &LSpace::Perm; }
    ~PermSpace() { LSpace::Current = saved; }
};

}  // namespace

// --- sequence --------------------------------------------------------------

sequence::sequence(const char *filename, LObject *frame_list, LObject *) {
    // Ids are gathered in a vector first: registration or a break may leave the constructor early,
    // and the destructor would then not run to free a raw array.
    std::vector<int32_t> ids;
    if (frame_list && frame_list->tag == LType::String) {
        ids.push_back(cache.reg_object(filename, frame_list, SPEC_CHARACTER2, 1));
    } else if (!frame_list || frame_list->tag == LType::Cons) {
        // A null list also takes this branch, adds nothing, and is reported below as a state with
        // no frames.
        for (LObject *p = frame_list; p; p = lcdr(p))
            ids.push_back(cache.reg_object(filename, lcar(p), SPEC_CHARACTER2, 1));
    } else {
        lprint(frame_list);
        std::printf("\n");
        lbreak(" is not a string\n");
    }
    if (ids.empty()) {
        // Drawing, animation and collision all take frame 0 of a state: a
        // state with no frames cannot be shown or played.
        lbreak("state has no frames in %s\n", filename);
    }
    count = static_cast<int32_t>(ids.size());
    frames = new int32_t[ids.size()];
    std::copy(ids.begin(), ids.end(), frames);
}

sequence::~sequence() { delete[] frames; }

int sequence::cache_in() {
    for (int32_t i = 0; i < count; i++) cache.note_need(frames[i]);
    return 1;
}

int sequence::MemUsage() {
    int total = 0;
    // The loaded test comes first because cache.fig would load a missing frame just to measure it.
    // A frame listed twice is counted twice.
    for (int32_t i = 0; i < count; i++)
        if (cache.loaded(frames[i])) total += cache.fig(frames[i])->MemUsage();
    return total;
}

// --- CharacterType ---------------------------------------------------------

CharacterType::CharacterType(LObject *args, LSymbol *name) {
    // Defaults go in before build, which writes only the entries that the script names. Neither
    // array has an initialiser in the class, so without these loops the unnamed entries would be
    // indeterminate.
    for (int i = 0; i < TOTAL_ABILITIES; i++) abilities[i] = abil_def[i];
    for (int i = 0; i < TOTAL_OFUNS; i++) funs[i] = nullptr;
    // The destructor does not run for an object whose constructor throws, so the sequences built
    // so far must be deleted here.
    try {
        build(args, name);
    } catch (...) {
        // A break leaves no half-built type behind.
        for (sequence *s : sequences) delete s;
        throw;
    }
}

void CharacterType::build(LObject *args, LSymbol *name) {
    // Evaluating a section may collect the space the definition lives in:
    // every local that points into it is a root.
    LObject *at = args, *section = nullptr, *el = nullptr;
    PtrRef r1(at), r2(section), r3(el);
    bool weapon_listed = false;

    // Sections may come in any order and may repeat, but order matters where one depends on
    // another, as fields does on vars.
    for (; at; at = lcdr(at)) {
        section = lcar(at);
        LObject *head = lcar(section);
        if (!is_symbol(head)) {
            lprint(section);
            std::printf("\n");
            lbreak("Unknown field for character definition");
        }
        const char *h = symbol_name(head);
        if (!std::strcmp(h, "abilities")) {
            // The outer loop follows the name table, so values are evaluated in table order, not
            // script order. Within a section the first entry for a name wins, and a later
            // abilities section overrides an earlier one. Entries with unknown names are skipped
            // without a message. The funs and flags sections search the same way.
            for (int i = 0; i < TOTAL_ABILITIES; i++)
                for (el = lcdr(section); el; el = lcdr(el))
                    if (headed_by(lcar(el), ability_names[i])) {
                        abilities[i] = lnumber_value(leval(lcar(lcdr(lcar(el)))));
                        break;
                    }
        } else if (!std::strcmp(h, "funs")) {
            for (int i = 0; i < TOTAL_OFUNS; i++)
                for (el = lcdr(section); el; el = lcdr(el))
                    if (headed_by(lcar(el), ofun_names[i])) {
                        LObject *f = lcar(lcdr(lcar(el)));
                        // Slots hold function names: symbols never move,
                        // while a list kept here would not follow its
                        // space's collections.
                        if (f && !is_symbol(f)) {
                            lprint(f);
                            std::printf("\n");
                            lbreak("is not a symbol\n");
                        }
                        // The name is stored unevaluated. A nil entry leaves the slot as it was,
                        // so it does not clear a function set by an earlier section.
                        if (f) funs[i] = f;
                        break;
                    }
        } else if (!std::strcmp(h, "flags")) {
            for (int i = 0; i < TOTAL_CFLAGS; i++)
                for (el = lcdr(section); el; el = lcdr(el))
                    if (headed_by(lcar(el), cflag_names[i])) {
                        // A flag can only be switched on here; an entry that evaluates to nil
                        // leaves the bit unchanged.
                        if (leval(lcar(lcdr(lcar(el))))) set_cflag(i, true);
                        break;
                    }
            // A type is one weapon however many flags sections it has.
            if (get_cflag(CFLAG_IS_WEAPON) && !weapon_listed) {
                // total_objects is the number this type will get from add_object_type, as it has
                // not been appended yet. No other type may be added between this point and that
                // call, or the list would name the wrong type.
                weapon_types.push_back(total_objects);
                total_weapons = static_cast<int>(weapon_types.size());
                weapon_listed = true;
            }
        } else if (!std::strcmp(h, "range")) {
            range_x = lnumber_value(leval(lcar(lcdr(section))));
            range_y = lnumber_value(leval(lcar(lcdr(lcdr(section)))));
        } else if (!std::strcmp(h, "draw_range")) {
            draw_range_x = lnumber_value(leval(lcar(lcdr(section))));
            draw_range_y = lnumber_value(leval(lcar(lcdr(lcdr(section)))));
        } else if (!std::strcmp(h, "states")) {
            std::string file = eval_string(lcar(lcdr(section)));
            check_script_file_name(file.c_str());
            for (el = lcdr(lcdr(section)); el; el = lcdr(el)) {
                // add_state must come before the sequence is stored: it grows sequences to cover
                // num and refuses a state that already has one, so the assignment never overwrites
                // an owned pointer. If the frames then break, the slot is still null and the
                // constructor's cleanup skips it.
                int num = add_state(lcar(lcar(el)));
                LObject *frames = leval(lcar(lcdr(lcar(el))));
                sequences[static_cast<size_t>(num)] = new sequence(file.c_str(), frames);
            }
        } else if (!std::strcmp(h, "fields")) {
            for (el = lcdr(section); el; el = lcdr(el)) {
                std::string fname = eval_string(lcar(lcar(el)));
                std::string descr = eval_string(lcar(lcdr(lcar(el))));
                // Only built-in variables and those already declared are known at this point, so a
                // vars section must precede a fields section that names its variables.
                if (!isa_var_name(fname.c_str())) {
                    lprint(section);
                    std::printf("\n");
                    lbreak("fields : no such var name \"%s\"\n", fname.c_str());
                }
                fields.push_back({fname, descr});
            }
        } else if (!std::strcmp(h, "logo")) {
            std::string file = eval_string(lcar(lcdr(section)));
            std::string item = eval_string(lcar(lcdr(lcdr(section))));
            check_script_file_name(file.c_str());
            logo = cache.reg(file.c_str(), item.c_str(), SPEC_IMAGE, 1);
        } else if (!std::strcmp(h, "vars")) {
            for (el = lcdr(section); el; el = lcdr(el)) add_var(lcar(el), name);
        } else {
            lprint(section);
            std::printf("\n");
            lbreak("Unknown field for character definition");
        }
    }

    // get_sequence falls back to the stopped state for each state without frames, so a finished
    // type must have it.
    if (!has_sequence(stopped))
        lbreak("object (%s) has no stopped state, please define one!\n", name ? symbol_name(name) : "");
}

CharacterType::~CharacterType() {
    for (sequence *s : sequences) delete s;
}

// Returns the number for a state symbol and reserves its place in this type. A symbol without a
// value gets the next number and keeps it, so another type that uses the same symbol gets the same
// number.
int CharacterType::add_state(LObject *symbol) {
    if (!is_symbol(symbol)) {
        lprint(symbol);
        std::printf("\n");
        lbreak("is not a symbol (in def_char)");
    }
    auto *sym = static_cast<LSymbol *>(symbol);
    LObject *val = sym->GetValue();
    int num;
    if (val == l_undefined) {
        // Numbers below MAX_STATE stay reserved for the built-in states. With state_count 3 the
        // first new symbol gets 11, which raises state_count to 12, and the next new one gets 12.
        num = std::max<int>(state_count, MAX_STATE);
        if (num > kMaxStateNumber) lbreak("too many states in def_char\n");
        PermSpace perm;
        sym->SetNumber(num);
    } else if (val && val->tag == LType::Number) {
        int32_t v = static_cast<LNumber *>(val)->num;
        if (v < 0 || v > kMaxStateNumber) {
            lprint(symbol);
            std::printf("\n");
            lbreak("state number %d is out of range (0 to %d)\n", v, kMaxStateNumber);
        }
        num = v;
    } else {
        lprint(symbol);
        std::printf("\nexpecting symbol value to be a number, instead got: ");
        lprint(val);
        std::printf("\n");
        lbreak("%s", "");
    }
    // Growing may leave gaps: going from 3 states to number 11 adds entries 3 to 11, and those not
    // defined stay null, meaning no sequence.
    if (num >= state_count) {
        sequences.resize(static_cast<size_t>(num) + 1, nullptr);
        state_symbols.resize(static_cast<size_t>(num) + 1, nullptr);
        state_count = static_cast<uint16_t>(num + 1);
    } else if (sequences[static_cast<size_t>(num)]) {
        lprint(symbol);
        std::printf("\n");
        // Reached when two symbols carry the same number, or when one state is listed twice. New
        // numbers depend on each type's own state_count, so two types can both give 11 to
        // different symbols, and a type listing both breaks here.
        LSymbol *holder = state_symbols[static_cast<size_t>(num)];
        lbreak("symbol has been assigned value %d, but value already in use by state %s\n"
               "use a different symbol for this state\n",
               num, holder ? symbol_name(holder) : "(none)");
    }
    state_symbols[static_cast<size_t>(num)] = sym;
    return num;
}

// Takes ownership of new_seq and deletes the sequence it replaces, so new_seq must not be the one
// already stored. It does not grow the table: the state must exist. Passing null removes the
// sequence, and get_sequence then falls back to stopped.
void CharacterType::add_sequence(int which, sequence *new_seq) {
    FEROX_CHECK(which >= 0 && which < state_count, "Bad state number");
    delete sequences[static_cast<size_t>(which)];
    sequences[static_cast<size_t>(which)] = new_seq;
}

sequence *CharacterType::get_sequence(int which) const {
    if (has_sequence(which)) return sequences[static_cast<size_t>(which)];
    return state_count > stopped ? sequences[stopped] : nullptr;
}

// Links a variable symbol to this type. The index is shared by the whole game and the slot is
// private to the type: if earlier types used indexes 0 and 1, this type's first new variable gets
// index 2, a table of 3 entries and slot 0.
void CharacterType::add_var(LObject *symbol, LObject *name) {
    if (!is_symbol(symbol)) {
        lprint(symbol);
        std::printf("\n");
        lbreak("is not a symbol\n");
    }
    auto *sym = static_cast<LSymbol *>(symbol);
    LObject *val = sym->GetValue();
    int index;
    if (val == l_undefined) {
        if (next_var_index > kMaxVarIndex) lbreak("too many object variables\n");
        index = next_var_index++;
        if (index >= var_table_size) {
            var_symbols.resize(static_cast<size_t>(index) + 1, nullptr);
            var_slots.resize(static_cast<size_t>(index) + 1, 0);
            var_table_size = static_cast<uint16_t>(index + 1);
        }
        PermSpace perm;
        add_c_object(symbol, index);
    } else if (val && val->tag == LType::ObjectVar) {
        index = static_cast<LObjectVar *>(val)->index;
        FEROX_CHECK(index >= 0 && index <= kMaxVarIndex, "Bad object variable index");
        // Keeps the counter above each index met on a symbol, so an index given out later cannot
        // equal this one. Meeting 5 with the counter at 0 moves it to 6.
        next_var_index = std::max(next_var_index, index + 1);
        if (index >= var_table_size) {
            var_symbols.resize(static_cast<size_t>(index) + 1, nullptr);
            var_slots.resize(static_cast<size_t>(index) + 1, 0);
            var_table_size = static_cast<uint16_t>(index + 1);
        } else if (var_symbols[static_cast<size_t>(index)]) {
            const char *tn = is_symbol(name) ? symbol_name(name) : "";
            const char *vn = symbol_name(sym);
            lbreak("While defining object %s :\n"
                   "  var '%s' was previously defined by another\n"
                   "  with index %d, but %s has a var listed '%s' with same index\n"
                   "  try moving definition of %s before previously declared object",
                   tn, vn, index, tn, symbol_name(var_symbols[static_cast<size_t>(index)]), tn);
        }
    } else {
        lprint(symbol);
        std::printf("\n");
        lbreak("symbol already has a value, cannot instantiate an object varible");
    }
    var_symbols[static_cast<size_t>(index)] = sym;
    // Slots count up from 0 without gaps even where indexes have them, so lvars needs only
    // var_count entries, not var_table_size.
    var_slots[static_cast<size_t>(index)] = var_count;
    var_count++;
}

int CharacterType::isa_var_name(const char *name) const {
    for (int i = 0; i < simple_object::total_vars(); i++)
        if (!std::strcmp(simple_object::var_name(i), name)) return 1;
    // Null entries are indexes that belong to variables this type does not declare.
    for (LSymbol *s : var_symbols)
        if (s && !std::strcmp(symbol_name(s), name)) return 1;
    return 0;
}

int CharacterType::cache_in() {
    // The flag is set before the walk, so further calls return at once while it stays set.
    if (get_cflag(CFLAG_CACHED_IN)) return 1;
    set_cflag(CFLAG_CACHED_IN, true);
    for (sequence *s : sequences)
        if (s) s->cache_in();
    return 1;
}

int CharacterType::var_slot(int index) const {
    // The symbol has to be tested, not the slot: undeclared entries hold slot 0, which is also the
    // slot of the first declared variable.
    if (index < 0 || index >= var_table_size || !var_symbols[static_cast<size_t>(index)]) return -1;
    return var_slots[static_cast<size_t>(index)];
}

int get_ability_default(int ability) {
    FEROX_CHECK(ability >= 0 && ability < TOTAL_ABILITIES, "Bad ability number");
    return abil_def[ability];
}

int32_t get_ability(int type, int ability) {
    FEROX_CHECK(type >= 0 && static_cast<size_t>(type) < figures.size() && figures[static_cast<size_t>(type)],
                "Bad type number");
    FEROX_CHECK(ability >= 0 && ability < TOTAL_ABILITIES, "Bad ability number");
    return figures[static_cast<size_t>(type)]->abilities[ability];
}

// Takes ownership of type; delete_object_types frees it. Numbers are given in order from 0, and a
// null name is stored as an empty string.
int add_object_type(const char *name, CharacterType *type) {
    figures.push_back(type);
    object_names.emplace_back(name ? name : "");
    total_objects = static_cast<int>(figures.size());
    return total_objects - 1;
}

// Type numbers and CharacterType pointers obtained earlier are invalid afterwards. Only the id
// arrays of the sequences are freed; their cache items are not unregistered here.
void delete_object_types() {
    for (CharacterType *t : figures) delete t;
    figures.clear();
    object_names.clear();
    total_objects = 0;
    weapon_types.clear();
    total_weapons = 0;
    next_var_index = 0;
}

// --- object variables from scripts -----------------------------------------

namespace {

// The slot of variable `index` in the current object, or a break.
int32_t *current_var(long index, const char *what) {
    game_object *o = current_object;
    CharacterType *t = nullptr;
    // A type number outside figures leaves t null, which ends in the same break as an undeclared
    // variable.
    if (o && o->otype < figures.size()) t = figures[o->otype];
    int slot = t && index >= 0 && index <= kMaxVarIndex ? t->var_slot(static_cast<int>(index)) : -1;
    // The order of the tests matters: slot is non-negative only if both o and t were found, so the
    // later tests may dereference them.
    if (slot < 0 || !o->lvars || slot >= t->var_count)
        lbreak("%s : variable does not exist for this class\n", what);
    return &o->lvars[slot];
}

}  // namespace

LObject *l_obj_get(long index) { return LNumber::Create(*current_var(index, "access")); }

void l_obj_set(long index, LObject *value) {
    // The slot is looked up before the value is converted, so an undeclared variable is reported
    // first, whatever the value is.
    int32_t *slot = current_var(index, "set");
    *slot = lnumber_value(value);
}

void l_obj_print(long index) { std::printf("%d", *current_var(index, "access")); }

}  // namespace ferox
