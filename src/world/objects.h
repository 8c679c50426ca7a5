#pragma once
// Objects of the world: the plain record of 28 object variables, links and
// positions (`simple_object`), and `game_object`, which adds the level's
// list links and the values of its type's variables.  Movement and physics
// (move.cpp), damage, teams and morphing (damage.cpp) are operations of the
// same class.
//
// Everything an object does in a tick is lock-step state: arithmetic on the
// 32-bit fields wraps explicitly (base/wrap.h) and randomness comes from the
// shared random table only.

#include <cstdint>

class TransImage;
struct LObject;
struct LSymbol;
class smorph_player;

namespace ferox {

class CharacterType;
class figure;
class game_object;
class level;
struct light_source;
struct view;

// Character states with fixed numbers; script-defined states follow from 11.
enum character_state : int32_t {
    dead = 0,
    dieing = 1,
    stopped = 2,
    start_run_jump = 3,
    run_jump = 4,
    run_jump_fall = 5,
    end_run_jump = 6,
    flinch_up = 7,
    flinch_down = 8,
    morph_pose = 9,
    running = 10,
};

// Object flag bits.
enum : uint8_t {
    OFLAG_HIT = 0x01,         // hit this tick
    OFLAG_TICK = 0x02,        // cleared every tick
    OFLAG_NO_GRAVITY = 0x04,
    OFLAG_LINKED = 0x08,      // another object links to this one
    OFLAG_MULTIPLIED = 0x10,  // set by the ant behaviour
    OFLAG_MUTED = 0x20,       // makes no sound
};

// Blocked-direction flags, the result of every move.
enum : int {
    BLOCKED_LEFT = 1,
    BLOCKED_RIGHT = 2,
    BLOCKED_UP = 4,
    BLOCKED_DOWN = 8,
};

// The type number that means "no type".
constexpr int NO_TYPE = 65535;

// A morph in progress: the frames of one sprite turning into another,
// drawn at an offset from the object that moves a little every frame.
class morph_char {
public:
    int32_t x = 0, y = 0, dx = 0, dy = 0;  // 16.16 fixed point
    smorph_player *player = nullptr;
    int32_t frames_left = 0;

    morph_char(game_object *who, int to_type, void (*stat_fun)(int), int anneal, int frames);
    virtual ~morph_char();
    morph_char(const morph_char &) = delete;
    morph_char &operator=(const morph_char &) = delete;

    void draw(game_object *who, view *v);
};

// The default number of annealing passes of a morph, chosen by 0 to 3.
extern int32_t morph_detail;

class simple_object {
public:
    int8_t fade_dir = 0;
    uint8_t fade_count = 0, fade_max = 16;
    uint8_t flags = 0;
    uint8_t gravity_on = 1;
    uint8_t targetable = 1;
    int32_t xvel = 0, yvel = 0, xacel = 0, yacel = 0;
    uint8_t fx = 0, fy = 0, fxvel = 0, fyvel = 0, fxacel = 0, fyacel = 0;
    uint8_t aitype = 0;
    uint16_t aistate = 0, aistate_time = 0;
    uint16_t hp = 0, mp = 0, fmp = 0;
    int8_t frame_dir = 1;
    int32_t tint = -1;
    int32_t team = -1;
    uint8_t object_link_count = 0, light_link_count = 0;
    game_object **object_links = nullptr;
    light_source **light_links = nullptr;
    view *controller = nullptr;
    morph_char *morph = nullptr;
    int32_t x = 0, y = 0;
    int32_t last_x = 0, last_y = 0;
    int32_t draw_x = 0, draw_y = 0;
    int8_t direction = 1;
    int8_t active = 0;
    uint8_t interpolate = 0;
    uint16_t otype = 0;
    int32_t state = stopped;
    int16_t cur_frame = 0;

    // The 28 object variables by index (0 to 27).
    static int total_vars() { return 28; }
    static const char *var_name(int index);
    static int var_type(int index);
    int32_t get_var(int index) const;
    void set_var(int index, int32_t value);

    // Links.  A link count is 8-bit: a 256th link is refused with a
    // warning instead of wrapping the count.
    void add_object(game_object *o);
    void remove_object(game_object *o);
    void add_light(light_source *l);
    void remove_light(light_source *l);
    // The i-th linked object or light, or null outside 0 .. count - 1.
    game_object *get_object(int i) const;
    light_source *get_light(int i) const;
    void set_morph_status(morph_char *m) { morph = m; }
    // Frees the link arrays and clears the controlling view's focus.
    void clean_up();
};

// Bytes a storage type takes in files: 0, 1, 2 stand for 1, 2, 4.
int RC_type_size(int storage_type);
int base_size();

// The construction defaults of the record.
extern const simple_object default_simple;

// A node of the object lists that level files and the editor pass around.
struct object_node {
    game_object *me;
    object_node *next;
    object_node(game_object *o, object_node *n) : me(o), next(n) {}
};
int object_to_number_in_list(game_object *o, object_node *list);
game_object *number_to_object_in_list(int32_t n, object_node *list);
int object_list_length(object_node *list);
void delete_object_list(object_node *list);

class game_object : public simple_object {
public:
    game_object *next = nullptr;         // the level's object list
    game_object *next_active = nullptr;  // the level's active list
    int32_t *lvars = nullptr;            // the type's variables

    // The constructor that level files use: defaults, type variables, and
    // unless loading the stopped state and the type's start hit points.
    game_object(int type, bool loading);
    ~game_object();
    game_object(const game_object &) = delete;
    game_object &operator=(const game_object &) = delete;

    // The object's type, or null for no type (65535) or a number past the
    // defined types.
    CharacterType *type() const;
    bool has_type_flag(int bit) const;
    int32_t ability(int index) const;
    int var_count() const;
    // The figure of the current frame.  An out-of-range frame falls back to
    // frame 0; null without a type or when the state's sequence is empty.
    figure *current_figure() const;
    // The current frame's sprite for the object's facing, or null.
    TransImage *current_picture() const;
    // Height of the current frame's sprite for the object's facing, 0
    // without a frame.
    int picture_height() const;

    int32_t get_var_by_name(const char *name, int &not_found) const;
    int set_var_by_name(const char *name, int32_t value);

    game_object *copy();
    void change_type(int new_type);
    void change_aitype(int new_type);
    void defaults();
    void reload_notify();
    int reduced_state() const;
    void add_hp(int32_t amount);
    void add_power(int32_t amount);
    static int size() { return 47; }

    // Drawing, on the screen of the view being drawn.
    void draw();
    void drawer();
    void draw_trans(int count, int max);
    void draw_tint(int tint_id);
    void draw_double_tint(int tint_id, int tint_id2);
    void draw_predator();
    void draw_above(view *v);
    void map_draw();
    void picture_space(int32_t &x1, int32_t &y1, int32_t &x2, int32_t &y2) const;
    int x_center() const;

    // Damage and teams.
    int32_t attack_team() const;
    bool is_friendly_to(const game_object *other) const;
    bool can_hurt(const game_object *target) const;
    bool is_enemy() const;
    bool facing_attacker(int32_t attacker_x) const;
    int32_t push_range() const;
    void note_attack(game_object *) {}
    void do_damage(int amount, game_object *from, int32_t hitx, int32_t hity,
                   int32_t push_xvel, int32_t push_yvel);
    void damage_fun(int amount, game_object *from, int32_t hitx, int32_t hity,
                    int32_t push_xvel, int32_t push_yvel);
    void do_flinch(game_object *from);
    bool can_morph_into(int type) const;
    void morph_into(int type, void (*stat_fun)(int), int anneal, int frames);

    // Movement, physics and animation.
    bool decide();
    int move(int cx, int cy, int buttons);
    int mover(int cx, int cy, int buttons);
    int tick();
    LObject *float_tick();
    game_object *bmove(int &blocked, game_object *owner);
    game_object *try_move(int32_t x, int32_t y, int32_t &xv, int32_t &yv, int checks);
    void set_state(int32_t s, int frame_direction = 1);
    bool next_picture();
    void next_sequence();
    void frame_advance();
    // True when the type has state s with at least one frame: an empty
    // sequence cannot be entered.
    bool has_sequence(int32_t s) const;

    // Set by the level when the object has been deleted while a tick or an
    // attack pass runs: the object is out of every list and is freed when
    // the pass ends; nothing in the pass touches it again.
    bool deleted_in_pass = false;

    // The object's entry in the table of live objects (world/handles.h).
    const uint32_t live_slot;

private:
    // Resizes the type variables to the type's count, keeping the common
    // prefix and zeroing the rest.
    void resize_lvars(int new_type);
};

// Makes an object (see game_object::game_object) at (x, y) and, unless
// loading, runs its type's constructor.  A type number that is neither a
// defined type nor "no type" breaks the interpreter.
game_object *create(int type, int32_t x, int32_t y, bool loading = false, int aitype = 0);

// Breaks the interpreter when the number is not a defined type.
void check_type_number(int type, const char *who);

// The object whose script is running.  Script built-ins act on it, so an
// object stops being current only after what its script did to it: each
// object that leaves the post is reported to the blocking filters
// (note_pose_change, collide.h), which keeps them exact however scripts
// hand the post around between two moves.
class current_object_slot {
public:
    current_object_slot &operator=(game_object *o);
    current_object_slot &operator=(const current_object_slot &) = delete;
    operator game_object *() const { return p; }
    game_object *operator->() const { return p; }

private:
    game_object *p = nullptr;
};
extern current_object_slot current_object;

// Set by the renderer while it draws a view: the view and the world-to-
// screen offsets that the built-in drawing subtracts.
extern view *current_view;
extern int32_t current_vxadd, current_vyadd;

// The calls into a type's script functions (see objects.cpp): current_object
// set, the temporary space marked and restored, the time profiled while the
// profiler runs.  `restore_current` puts the previous current object back.
LObject *call_type_fun(game_object *o, LObject *fun, bool restore_current, bool profile);

// The cached interpreter symbols `tile` and `object` that head the block
// description of float_tick, and the two caps of hit points and power.  The
// script bindings set them when the interpreter starts; while they are
// null the names are looked up.
extern LSymbol *l_tile, *l_object, *l_max_hp, *l_max_power;

}  // namespace ferox
