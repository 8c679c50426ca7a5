#pragma once
// The behaviours built into the engine that object types name as their
// functions: the player's body and gun top with ladders, climbing, aiming
// and the weapon user functions, the ladder, carrier, spray-gun shot and
// spawner (behaviour_player.cpp), the ant enemy and the trigger zone
// (behaviour_ant.cpp).  The script built-ins of builtin_functions.h call
// what is declared here; the tests call it directly.
//
// Everything here that runs in the tick is lock-step state: it draws
// randomness only from the shared random table, and only where the
// behaviour's rules say.  Presentation (sound pitches) has a random source
// of its own.  The drawing functions change nothing that the simulation
// reads: what the body shows for a while (the palette flash, the fire
// flash) is counted down by the body's move function in the tick.
//
// What the behaviours need from the start-up script (object variables,
// `S_...` constants, script functions) is checked once when the data has
// loaded (`check_behaviours`).  A constant the script does not define, or
// defines as something of another kind, is -1 and leaves out what it
// names; a script function that is not defined is not called; a behaviour
// does nothing for an object whose type has too few variables.

#include <cstdint>

struct LObject;
struct LSymbol;

namespace ferox {

class game_object;
struct view;

namespace behaviour {

// Type variables each behaviour reads and writes (numbered from 0).
constexpr int kBodyVars = 16;    // cop_mover, bottom_draw
constexpr int kTopVars = 3;      // top_ai, top_draw, the weapon user functions
constexpr int kShotVars = 7;     // sgun_ai
constexpr int kAntVars = 3;      // ant_ai
constexpr int kSensorVars = 1;   // sensor_ai

// Body variables.
enum : int {
    BODY_LADDER = 0,     // ladder height, consumed by every move
    BODY_POWER = 4,      // 0 none, 1 fast, 2 fly, 3 sneaky, 4 health
    BODY_POWER_LEVEL = 5,
    BODY_FAST_X0 = 6,
    BODY_FAST_Y0 = 7,
    BODY_FAST_X1 = 8,
    BODY_FAST_Y1 = 9,
    BODY_FLASH_RED = 11,
    BODY_FLASH_GREEN = 12,
    BODY_FLASH_BLUE = 13,
    BODY_FIRE_LOCK = 14,
    BODY_FIRE_FLASH = 15,
};
// Gun-top variables.
enum : int { TOP_ANGLE = 0, TOP_FIRE_DELAY = 1, TOP_FIRE_FLASH = 2 };
// Life cycle of the body (its aistate).
enum : int { BODY_STARTING = 0, BODY_ALIVE = 1, BODY_JUST_DIED = 2, BODY_DEAD_WAITING = 3 };

// The palette flash fades by this much per tick.
constexpr int32_t kFlashFade = 7;

// The muzzle's offset from the body's position for each of the 24 aim
// frames of the top (x to the right, y upwards).
struct muzzle_offset {
    int8_t x, y;
};
extern const muzzle_offset large_fire_off[24];
extern const muzzle_offset small_fire_off[24];
// The table of a top: the large one for the heavy weapons' tops.
const muzzle_offset *fire_table_of(const game_object *top);

// --- The player ----------------------------------------------------------

// The body's move function for one tick; the blocked flags, or 0.
int cop_mover(game_object *body, int cx, int cy, int buttons);
// The ladder-aware move (the ladder height is read and reset to 0).
int player_move(game_object *body, int cx, int cy, int buttons);
// Aims the top at its player's pointer, or at the window manager's
// pointer now when `live` and the player is local (drawing only).
void top_aim(game_object *top, bool live);
void decrement_fire_delay(game_object *top);
// Fires weapon `weapon` from the top's muzzle (fire_object); 1 when a shot
// left, else 0.
int player_fire_weapon(game_object *top, int weapon, game_object *target, int32_t angle,
                       const muzzle_offset *table);
// The five weapon user functions by kind, given the value v of (FIRE v):
// what the body adds to the current weapon's ammunition.
enum class weapon_fun { laser, top, plaser, lsaber, rocket };
int32_t weapon_user_fun(game_object *top, weapon_fun kind, int32_t v);
// The rocket's target for a top, or null.
game_object *rocket_target(game_object *top);

// Drawing (once per drawn frame; changes nothing the tick reads).
void player_draw(game_object *o, int flash_var, int32_t tint);
void top_draw(game_object *top);
void bottom_draw(game_object *body);

// The small AIs; true keeps the object.
bool ladder_ai(game_object *ladder);
bool sgun_ai(game_object *shot);
bool mover_ai(game_object *carrier);
bool respawn_ai(game_object *spawner);

// --- The ant and the trigger zone ------------------------------------------

bool ant_ai(game_object *ant);
void sensor_ai(game_object *sensor);
// True for an object without a view whose type is the hidden ant, or
// shares its constructor with the roof ant's type.
bool is_ant_enemy(game_object *o);
// The line from (x1, y1) to (x2, y2) is not shortened by the foreground
// tiles and then not by the blocking objects (objects that block only
// other objects do not count) for o.
bool can_see(game_object *o, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// --- Shared ----------------------------------------------------------------

// The object the ant and the trigger zone follow: the only player's object
// with one player, else the nearest living player object; null when there
// is none.
game_object *target_of(game_object *o);
// True when the type of o has at least n variables.
bool has_vars(const game_object *o, int n);
// The first linked object, or null.
game_object *first_link(const game_object *o);
// Plays a sound id (nothing for -1) at the object's position.
void play_at(int32_t sound, const game_object *o, float volume, float pitch = 1.0f);
// Calls a script function with the list (whose elements evaluate to
// themselves); nothing when the symbol has no function.  The result is
// valid until the temporary space is restored.
LObject *call_script(LSymbol *function, LObject *args);
// Calls the script's fire_object with (shooter weapon x y angle target),
// the argument list both the player's gun and the ants' spit use.
void call_fire_object(game_object *shooter, int32_t weapon, int32_t x, int32_t y, int32_t angle,
                      game_object *target);
// A pitch for presentation only (never the shared table).
float presentation_pitch(float low, float high);
// The running game's co-op mode and this machine's client number (single
// play without the modules that answer; whether a network game runs or a
// replay plays back is asked as the other built-ins ask it,
// bindings/builtin_support.h).
bool coop_game();
int client_number();
// The ant multiplier of the network configuration (2 without one).
int32_t ant_multiplier();
// The script's difficulty: 0 easy, 1 medium, 2 hard, 3 extreme, -1 any
// other value.
int difficulty();

// Checks, once the start-up script has run, what the behaviours that the
// defined types name need (see the top of this header), printing one line
// for each thing that is missing or of the wrong kind.
void check_behaviours();

}  // namespace behaviour
}  // namespace ferox
