#pragma once
// Object types: every kind of thing in the world is a `CharacterType` built
// by the start-up script's def_char from a list of sections (abilities,
// funs, flags, range, draw_range, states, fields, logo, vars).  Types live
// in `figures`, indexed by type number.  A type's states each have a
// `sequence` of animation frames (cache ids of figures).  The hooks
// l_obj_get / l_obj_set / l_obj_print let scripts reach the type variables
// of the object whose script is running.

#include <cstdint>
#include <string>
#include <vector>

struct LObject;
struct LSymbol;

namespace ferox {

enum ability_index {
    start_hp = 0,
    start_accel,
    stop_accel,
    jump_xvel,
    jump_yvel,
    run_top_speed,
    jump_top_speed,
    tint_color,
    push_xrange,
    walk_top_speed,
    TOTAL_ABILITIES
};

enum ofun_index {
    OFUN_AI = 0,
    OFUN_MOVER,
    OFUN_DRAW,
    OFUN_MAP_DRAW,
    OFUN_DAMAGE,
    OFUN_NEXT_STATE,
    OFUN_USER_FUN,
    OFUN_CONSTRUCTOR,
    OFUN_RELOAD,
    OFUN_GET_CACHE_LIST,
    OFUN_CHANGE_TYPE,
    TOTAL_OFUNS
};

enum cflag_index {
    CFLAG_HURT_ALL = 0,
    CFLAG_IS_WEAPON,
    CFLAG_STOPPABLE,
    CFLAG_CAN_BLOCK,
    CFLAG_HURTABLE,
    CFLAG_PUSHABLE,
    CFLAG_UNLISTABLE,
    CFLAG_ADD_FRONT,
    CFLAG_CACHED_IN,
    CFLAG_NEED_CACHE_IN,
    CFLAG_UNACTIVE_SHIELD,
    CFLAG_DRAW_BEHIND,
    TOTAL_CFLAGS
};

constexpr int MAX_STATE = 11;  // built-in states 0 .. 10

extern const char *const ability_names[TOTAL_ABILITIES];
extern const int32_t abil_def[TOTAL_ABILITIES];
extern const char *const ofun_names[TOTAL_OFUNS];
extern const char *const cflag_names[TOTAL_CFLAGS];
extern const char *const state_names[MAX_STATE];

// The frames of one state: cache ids of figure items.  Never empty.
class sequence {
public:
    int32_t count = 0;
    int32_t *frames = nullptr;

    // `frames` is a string (one frame) or a list of frame names or
    // (file . name) pairs.  An empty list breaks.
    sequence(const char *filename, LObject *frame_list, LObject *unused = nullptr);
    ~sequence();
    sequence(const sequence &) = delete;
    sequence &operator=(const sequence &) = delete;

    int length() const { return count; }
    int get_frame(int index) const { return frames[index]; }
    int cache_in();
    int MemUsage();
};

struct CharacterField {
    std::string name;
    std::string descript_name;
};

class CharacterType {
public:
    uint16_t state_count = 0;
    uint16_t var_table_size = 0;
    uint16_t var_count = 0;
    std::vector<sequence *> sequences;     // state_count entries, null = none
    std::vector<LSymbol *> state_symbols;  // state_count entries
    std::vector<LSymbol *> var_symbols;    // var_table_size entries
    std::vector<uint16_t> var_slots;       // var_table_size entries
    int32_t abilities[TOTAL_ABILITIES];
    LObject *funs[TOTAL_OFUNS];
    int32_t logo = -1;
    int32_t morph_image = -1;
    int32_t morph_mp = 0;
    int32_t range_x = 0, range_y = 0;
    int32_t draw_range_x = 0, draw_range_y = 0;
    uint16_t type_flags = 0;
    std::vector<CharacterField> fields;

    CharacterType(LObject *args, LSymbol *name);
    ~CharacterType();
    CharacterType(const CharacterType &) = delete;
    CharacterType &operator=(const CharacterType &) = delete;

    int add_state(LObject *symbol);
    void add_sequence(int which, sequence *new_seq);
    // The state's sequence, or the stopped sequence where the type has none.
    sequence *get_sequence(int which) const;
    bool has_sequence(int which) const {
        return which >= 0 && which < state_count && sequences[static_cast<size_t>(which)];
    }
    void add_var(LObject *symbol, LObject *name);
    int isa_var_name(const char *name) const;
    int cache_in();
    bool get_cflag(int bit) const { return (type_flags >> bit) & 1; }
    void set_cflag(int bit, bool on) {
        if (on)
            type_flags = static_cast<uint16_t>(type_flags | (1u << bit));
        else
            type_flags = static_cast<uint16_t>(type_flags & ~(1u << bit));
    }
    // The type variable slot of a variable index, or -1 when the type does
    // not declare that variable.
    int var_slot(int index) const;

private:
    void build(LObject *args, LSymbol *name);
};

int get_ability_default(int ability);
int32_t get_ability(int type, int ability);
inline bool flinch_state(int state) { return state == 7 || state == 8; }

// The defined types, their names and count (filled by def_char).
extern std::vector<CharacterType *> figures;
extern std::vector<std::string> object_names;
extern int total_objects;
// Type numbers of the weapon types in definition order.
extern std::vector<int> weapon_types;
extern int total_weapons;

// Appends a built type under its name and returns its number (def_char).
int add_object_type(const char *name, CharacterType *type);
// Deletes every type and forgets the names and weapons (the game's
// destructor, and before a new cycle defines them again).
void delete_object_types();

// Interpreter hooks for object-variable symbols; they act on
// `current_object` and break when there is none or when its type lacks the
// variable.
LObject *l_obj_get(long index);
void l_obj_set(long index, LObject *value);
void l_obj_print(long index);

}  // namespace ferox
