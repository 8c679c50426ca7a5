// What the built-in behaviours share: the object they follow, sounds,
// calls of script functions, the state of the running game, and the check
// of what they need from the start-up script.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bindings/behaviours.h"
#include "bindings/builtin_support.h"
#include "bindings/handles.h"
#include "bindings/services.h"
#include "bindings/symbols.h"
#include "interpreter/lisp.h"
#include "media/specs.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/level.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/view.h"

namespace ferox::behaviour {

// --- Shared ----------------------------------------------------------------

namespace {

// Without the service the views are those of player_list.
view *game_views() { return world_services.game_views ? world_services.game_views() : player_list; }

bool is_function(const LObject *f) {
    if (!f) return false;
    switch (f->tag) {
    case LType::SysFunction:
    case LType::ScriptFunction:
    case LType::CFunction:
    case LType::CBoolFunction:
    case LType::LispFunction: return true;
    default: return false;
    }
}

}  // namespace

// With one view the target is that view's focus, which may be null, and the level is not asked.
// With several, the level picks an attacker for `o`; without a level there is none. Callers must
// handle null.
game_object *target_of(game_object *o) {
    view *first = game_views();
    if (!first) return nullptr;
    if (!first->next) return first->focus;
    return current_level ? current_level->attacker(o) : nullptr;
}

// The guard to use before indexing lvars. A request for no variables passes for any object, even
// one without an array, and a null object fails.
bool has_vars(const game_object *o, int n) { return o && (n <= 0 || (o->lvars && o->var_count() >= n)); }

game_object *first_link(const game_object *o) { return o && o->object_link_count ? o->object_links[0] : nullptr; }

// A sound of -1 is an undefined constant and is passed over silently, so callers need not test
// their sound numbers first.
void play_at(int32_t sound, const game_object *o, float volume, float pitch) {
    if (sound < 0 || !o || !shell_services.play_sound) return;
    shell_services.play_sound(sound, volume, o->x, o->y, pitch);
}

// Gives null both when the symbol has no callable function and when the function itself returns
// nil; callers cannot tell the two apart.
LObject *call_script(LSymbol *function, LObject *args) {
    if (!function || !is_function(function->function)) return nullptr;
    PtrRef r(args);
    return function->EvalFunction(args);
}

// push_onto_list puts each value at the front, so the pushes run backwards: the script function
// receives (shooter weapon x y angle target). The PtrRef is set up while args is still null, so
// the list is held from its first element on.
void call_fire_object(game_object *shooter, int32_t weapon, int32_t x, int32_t y, int32_t angle,
                      game_object *target) {
    LObject *args = nullptr;
    PtrRef r(args);
    push_onto_list(object_value(target), args);
    push_onto_list(LNumber::Create(angle), args);
    push_onto_list(LNumber::Create(y), args);
    push_onto_list(LNumber::Create(x), args);
    push_onto_list(LNumber::Create(weapon), args);
    push_onto_list(object_value(shooter), args);
    call_script(l_fire_object, args);
}

float presentation_pitch(float low, float high) {
    // Its own generator: nothing that the simulation reads comes from here.
    static uint32_t state = 0x2545f491u;
    // A linear congruential step that wraps modulo 2^32. The low bits of such a generator repeat
    // quickly, so the lowest 8 are dropped; the other 24 fit a float exactly and give a unit from
    // 0 to just under 1. For low 0.2 and high 1.0, a unit of 0.5 gives 0.6.
    state = state * 1664525u + 1013904223u;
    const float unit = static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    return low + (high - low) * unit;
}

bool coop_game() { return world_services.coop_game && world_services.coop_game(); }
int client_number() { return view_services.client_number ? view_services.client_number() : 0; }

// Without a network configuration the multiplier is 2, which make_copies turns into one extra ant.
int32_t ant_multiplier() {
    NetConfigState *cfg = net_services.config ? net_services.config() : nullptr;
    return cfg ? cfg->ant_multiplier : 2;
}

// Compares symbols by identity. An unset or unknown value gives -1, so callers that test for
// single levels must expect it.
int difficulty() {
    const LObject *d = l_difficulty ? l_difficulty->value : nullptr;
    if (!d) return -1;
    if (d == l_easy) return 0;
    if (d == l_medium) return 1;
    if (d == l_hard) return 2;
    if (d == l_extreme) return 3;
    return -1;
}

// --- The check at load -----------------------------------------------------

namespace {

enum class kind { type, sound, image, tint, state };

// Holds the address of the constant rather than its value, so the table can be built before the
// script runs and check_behaviours can write -1 back.
struct constant {
    int32_t *place;
    kind k;
};

// Every constant a behaviour reads, with what it must name.
const constant kConstants[] = {
    {&S_GRENADE_TOP, kind::type},     {&S_FIREBOMB_TOP, kind::type},  {&S_ANT_ROOF, kind::type},
    {&S_MGUN_TOP, kind::type},        {&S_DFRIS_TOP, kind::type},     {&S_ROCKET_TOP, kind::type},
    {&S_BFG_TOP, kind::type},         {&S_CLOUD, kind::type},         {&S_HIDDEN_ANT, kind::type},
    {&S_EXPLODE5, kind::type},        {&S_EXPLODE3, kind::type},      {&S_ALAND_SND, kind::sound},
    {&S_ASCREAM_SND, kind::sound},    {&S_ASLASH_SND, kind::sound},   {&S_LPING_SND, kind::sound},
    {&S_FLY_SND, kind::sound},        {&S_SPEED_SND, kind::sound},    {&S_LOW_HEALTH_SND, kind::sound},
    {&S_SCARE_SND, kind::sound},      {&S_health_image, kind::image}, {&S_fly_image, kind::image},
    {&S_sneaky_image, kind::image},   {&S_fast_image, kind::image},   {&S_bright_tint, kind::tint},
    {&S_fall_start, kind::state},     {&S_falling, kind::state},      {&S_landing, kind::state},
    {&S_pounce_wait, kind::state},    {&S_fire_wait, kind::state},    {&S_ceil_fire, kind::state},
    {&S_top_walk, kind::state},       {&S_jump_up, kind::state},      {&S_weapon_fire, kind::state},
    {&S_climbing, kind::state},       {&S_climb_off, kind::state},    {&S_climb_on, kind::state},
    {&S_hanging, kind::state},        {&S_blocking, kind::state},     {&S_fly_stopped, kind::state},
    {&S_fast_stopped, kind::state},   {&S_fast_running, kind::state}, {&S_fly_running, kind::state},
    {&S_fly_start_run_jump, kind::state}, {&S_fly_run_jump, kind::state},
    {&S_fly_run_jump_fall, kind::state},  {&S_fly_end_run_jump, kind::state},
    {&S_fast_start_run_jump, kind::state}, {&S_fast_run_jump, kind::state},
    {&S_fast_run_jump_fall, kind::state},  {&S_fast_end_run_jump, kind::state},
};

// `behaviour` must match the name of the symbol in a type's function slots exactly, as
// check_behaviours compares the text; `latter_ai` is spelled the way scripts call it. `vars` is
// the smallest variable count that has_vars accepts for it.
struct requirement {
    const char *behaviour;
    int vars;
    // What is lost without them (constants that only tell types apart are
    // not listed: without them there is nothing to tell apart).
    std::vector<int32_t *> constants;
    std::vector<LSymbol **> functions;
};

const std::vector<requirement> &requirements() {
    static const std::vector<requirement> r = {
        {"cop_mover", kBodyVars,
         {&S_MGUN_TOP, &S_CLOUD, &S_LOW_HEALTH_SND, &S_SPEED_SND, &S_FLY_SND, &S_climbing, &S_climb_off,
          &S_climb_on},
         {&l_restart_player}},
        {"bottom_draw", kBodyVars,
         {&S_bright_tint, &S_fast_stopped, &S_fast_start_run_jump, &S_fast_run_jump, &S_fast_run_jump_fall,
          &S_fast_end_run_jump, &S_fast_running, &S_fly_stopped, &S_fly_start_run_jump, &S_fly_run_jump,
          &S_fly_run_jump_fall, &S_fly_end_run_jump, &S_fly_running, &S_fast_image, &S_fly_image,
          &S_sneaky_image, &S_health_image, &S_climbing, &S_climb_off, &S_climb_on},
         {&l_draw_fast}},
        {"top_ai", kTopVars, {}, {}},
        {"top_draw", kTopVars, {&S_bright_tint}, {&l_player_draw}},
        {"laser_ufun", kTopVars, {}, {&l_fire_object}},
        {"top_ufun", kTopVars, {}, {&l_fire_object}},
        {"plaser_ufun", kTopVars, {}, {&l_fire_object}},
        {"player_rocket_ufun", kTopVars, {}, {&l_fire_object}},
        {"lsaber_ufun", kTopVars, {}, {&l_fire_object}},
        {"latter_ai", 0, {&S_climbing}, {}},
        {"sgun_ai", kShotVars, {&S_EXPLODE3, &S_EXPLODE5, &S_LPING_SND}, {}},
        {"ant_ai", kAntVars,
         {&S_hanging, &S_fall_start, &S_falling, &S_landing, &S_weapon_fire, &S_pounce_wait, &S_fire_wait,
          &S_jump_up, &S_top_walk, &S_ceil_fire, &S_HIDDEN_ANT, &S_ANT_ROOF, &S_ALAND_SND, &S_ASCREAM_SND,
          &S_ASLASH_SND, &S_SCARE_SND},
         {&l_fire_object}},
        {"sensor_ai", kSensorVars, {&S_blocking}, {}},
    };
    return r;
}

// Finds the script's name for a constant by the address it is cached at; "?" stands for one that
// is not in the table.
const char *constant_name(const int32_t *place) {
    for (int i = 0; i < cached_value_count; i++)
        if (cached_values[i].place == place) return cached_values[i].name;
    return "?";
}

const char *symbol_name(LSymbol *const *place) {
    for (int i = 0; i < cached_symbol_count; i++)
        if (cached_symbols[i].place == place) return cached_symbols[i].name;
    return "?";
}

// For a state only the sign is tested, so whether a given type has pictures for it is not known
// here. The cache kinds must name an entry of the right sort.
bool fits(int32_t value, kind k) {
    switch (k) {
    case kind::type: return value >= 0 && value < total_objects;
    case kind::sound: return cache_item_is(value, SPEC_EXTERN_SFX);
    case kind::image: return cache_item_is(value, SPEC_IMAGE);
    case kind::tint: return cache_item_is(value, SPEC_PALETTE);
    case kind::state: return value >= 0;
    }
    return false;
}

const char *kind_name(kind k) {
    switch (k) {
    case kind::type: return "an object type";
    case kind::sound: return "a sound";
    case kind::image: return "an image";
    case kind::tint: return "a tint";
    case kind::state: return "a state";
    }
    return "?";
}

}  // namespace

// Works in three steps whose order matters. Wrongly typed constants are first set to -1, then the
// types are searched for the behaviours they use, and last comes a report of what those behaviours
// lack, which thereby includes the constants reset in the first step.
void check_behaviours() {
    for (const constant &c : kConstants) {
        // A constant that is already -1 is not reported here: it matters only if a behaviour in
        // use needs it, which the last step finds out.
        if (*c.place == -1 || fits(*c.place, c.k)) continue;
        std::printf("%s is %d, which is not %s; it counts as undefined\n", constant_name(c.place), *c.place,
                    kind_name(c.k));
        *c.place = -1;
    }

    const std::vector<requirement> &reqs = requirements();
    std::vector<bool> used(reqs.size(), false);
    for (size_t t = 0; t < figures.size(); t++) {
        CharacterType *type = figures[t];
        if (!type) continue;
        for (LObject *f : type->funs) {
            // Every function slot is searched, whatever its role, but only a symbol has a name to
            // compare.
            if (!f || f->tag != LType::Symbol) continue;
            const char *name = static_cast<LSymbol *>(f)->GetName()->Text();
            for (size_t r = 0; r < reqs.size(); r++) {
                if (std::strcmp(name, reqs[r].behaviour) != 0) continue;
                used[r] = true;
                // Only a message: the type keeps its behaviour, which turns its objects away at
                // run time through has_vars.
                if (type->var_count < reqs[r].vars)
                    std::printf("%s: %s needs %d object variables, the type has %d; it does nothing for "
                                "objects of this type\n",
                                t < object_names.size() ? object_names[t].c_str() : "?", reqs[r].behaviour,
                                reqs[r].vars, type->var_count);
            }
        }
    }

    // Remembers by address what has been reported, so something needed by several behaviours is
    // named once. A missing S_climbing is needed by cop_mover, bottom_draw and latter_ai, and is
    // reported for the first of them in table order that is in use.
    std::vector<const void *> told;
    auto first_time = [&](const void *what) {
        for (const void *p : told)
            if (p == what) return false;
        told.push_back(what);
        return true;
    };
    for (size_t r = 0; r < reqs.size(); r++) {
        if (!used[r]) continue;
        // first_time must stay last in the condition, because calling it marks the constant as
        // reported.
        for (int32_t *c : reqs[r].constants)
            if (*c == -1 && first_time(c))
                std::printf("%s needs %s, which the start-up script does not define\n", reqs[r].behaviour,
                            constant_name(c));
        for (LSymbol **s : reqs[r].functions)
            if (!(*s && is_function((*s)->function)) && first_time(s))
                std::printf("%s calls %s, which is not a function; the call is left out\n", reqs[r].behaviour,
                            symbol_name(s));
    }
}

}  // namespace ferox::behaviour
