// Built-ins: the player body and gun top, the ladder, carrier, spray-gun
// shot and spawner.
//
// The player is two linked objects: the body (move function cop_mover,
// drawing bottom_draw) carries the view, and the gun top (AI top_ai,
// drawing top_draw, one of the weapon user functions) follows it.  Each is
// the other's first linked object.

#include <cstdlib>
#include <cstring>

#include "base/wrap.h"
#include "bindings/behaviours.h"
#include "bindings/builtin_support.h"
#include "bindings/builtins.h"
#include "bindings/handles.h"
#include "bindings/language.h"
#include "bindings/symbols.h"
#include "interpreter/lisp.h"
#include "media/image.h"
#include "media/lockstep_random.h"
#include "media/palette.h"
#include "media/specs.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/collide.h"
#include "world/game_palette.h"
#include "world/level.h"
#include "world/light.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/view.h"

namespace ferox::behaviour {

// Muzzle places relative to the body, one per picture of the gun top, going round the circle from
// pointing right (entry 0) through up (6) and left (12) to down (18). y counts upward here, so
// users subtract it from the body's y.
const muzzle_offset large_fire_off[24] = {
    {18, 25},  {17, 30},  {15, 34},  {14, 36},  {10, 39},  {7, 41},   {4, 42},   {-3, 41},
    {-8, 39},  {-11, 37}, {-14, 33}, {-16, 30}, {-18, 25}, {-17, 21}, {-14, 17}, {-11, 15},
    {-7, 13},  {-4, 12},  {3, 12},   {9, 12},   {12, 15},  {14, 16},  {15, 18},  {16, 21},
};
const muzzle_offset small_fire_off[24] = {
    {17, 20},  {17, 23},  {17, 28},  {15, 33},  {11, 39},  {7, 43},   {-3, 44},  {-10, 42},
    {-16, 39}, {-20, 34}, {-20, 28}, {-20, 25}, {-19, 20}, {-19, 16}, {-16, 14}, {-14, 11},
    {-11, 9},  {-7, 8},   {-3, 8},   {2, 8},    {6, 9},    {10, 10},  {14, 13},  {16, 15},
};

namespace {

// The length of both muzzle tables. cur_frame of the top is an index into them, so the three must
// agree.
constexpr int kAimFrames = 24;

view *game_views() { return world_services.game_views ? world_services.game_views() : player_list; }

// Both tests are needed: a body can have hp 0 for a moment before cop_mover gives it the dead
// state.
bool live(const game_object *o) { return o && o->state != dead && o->hp != 0; }

// keys_down holds one bit per key code: space (32) is bit 0 of byte 4, enter (13) is bit 5 of byte
// 1.
bool key_held(const view *v, int code) { return (v->keys_down[code / 8] >> (code % 8)) & 1; }

// Any button, space or enter: what a dead or frozen player presses to go on.
bool pressed_on(const view *v, int buttons) {
    return buttons != 0 || (v && (key_held(v, 32) || key_held(v, 13)));
}

void show_help(const char *language_symbol) {
    if (shell_services.show_help) shell_services.show_help(symbol_str(language_symbol));
}

// Makes an object of a type and puts it into the level: null without a
// level or for a type the script does not define (-1).
game_object *spawn(int32_t type, int32_t x, int32_t y) {
    if (type < 0 || type >= total_objects || !current_level) return nullptr;
    game_object *o = create(type, x, y);
    current_level->add_object(o);
    return o;
}

// Gives an object another type without the rest of a type change: its
// variables stay (as many as both types have; the others start at 0) and
// no constructor runs.  The gun top changes with the weapon this way.
void retype(game_object *o, int32_t type) {
    // An undefined (-1) or unknown type leaves the object as it is.
    if (o->otype == type || type < 0 || type >= total_objects) return;
    CharacterType *t = figures[static_cast<size_t>(type)];
    const int now = o->var_count(), then = t ? t->var_count : 0;
    if (now != then) {
        // lvars is released with free, so the new array has to come from the malloc family. Going
        // from 3 variables to 5 keeps the three and adds two zeros; a type without variables
        // leaves lvars null.
        int32_t *vars = then ? static_cast<int32_t *>(std::calloc(static_cast<size_t>(then), sizeof(int32_t)))
                             : nullptr;
        if (vars && o->lvars) std::memcpy(vars, o->lvars, sizeof(int32_t) * static_cast<size_t>(now < then ? now : then));
        std::free(o->lvars);
        o->lvars = vars;
    }
    o->otype = static_cast<uint16_t>(type);
    note_pose_change(o);
}

// Where the top stands on its body: the body's x and its y plus 29 less
// the height of a frame.
int32_t top_y_on(const game_object *body, int height) { return wrap_sub(wrap_add(body->y, 29), height); }

// The tick's share of what the body shows for a while: the palette flash
// fades, the fire flashes of the body and its top last one tick.
void count_down_flashes(game_object *body) {
    // Counts through the three flash colours, so BODY_FLASH_RED to BODY_FLASH_BLUE must stay
    // consecutive indexes.
    for (int i = BODY_FLASH_RED; i <= BODY_FLASH_BLUE; i++) {
        int32_t &amount = body->lvars[i];
        if (amount > 0) amount = amount > kFlashFade ? amount - kFlashFade : 0;
    }
    // Cleared at the start of the tick; player_fire_weapon sets the flashes again later in the
    // same tick if a shot is fired, so they last until the next one.
    body->lvars[BODY_FIRE_FLASH] = 0;
    game_object *top = first_link(body);
    if (has_vars(top, kTopVars)) top->lvars[TOP_FIRE_FLASH] = 0;
}

// The top's user function with (FIRE ammo); what it gives is added to the
// ammunition of the current weapon.
void fire_top(game_object *top, view *v) {
    CharacterType *t = top->type();
    LObject *fun = t ? t->funs[OFUN_USER_FUN] : nullptr;
    if (!fun || fun->tag != LType::Symbol) return;
    // Remembered before the script runs, so the ammunition is charged to the weapon that fired
    // even if the script switches weapons.
    const int weapon = v->current_weapon;
    game_object *previous = current_object;
    // The weapon built-ins find their object through current(), so the top must be the current
    // object during the call, and the previous one is put back afterwards.
    current_object = top;
    int32_t used = 0;
    // The number is read out of the result and the inner block closed, which ends the PtrRef,
    // before Restore gives the temporary space back. A result that is not a number counts as no
    // change in ammunition.
    LSpaceMark mark = LSpace::Tmp.Mark();
    {
        LObject *args = nullptr;
        PtrRef r(args);
        push_onto_list(LNumber::Create(v->weapon_total(weapon)), args);
        push_onto_list(l_FIRE, args);
        LObject *result = static_cast<LSymbol *>(fun)->EvalFunction(args);
        if (result && result->tag == LType::Number) used = static_cast<LNumber *>(result)->num;
    }
    LSpace::Tmp.Restore(mark);
    current_object = previous;
    v->add_ammo(weapon, used);
}

// The tick of a player whose death has played out. In a co-op game nobody restarts alone: only the
// local player of client 0 can ask for a restart, and only when everyone is dead. In other games
// the player's own press restarts them.
void dead_waiting(game_object *body, view *v, int buttons) {
    const bool pressed = pressed_on(v, buttons);
    if (coop_game()) {
        // Views without an object are left out, and if no view has one the team does not count as
        // dead.
        bool someone_has_object = false, someone_alive = false;
        for (view *p = game_views(); p; p = p->next) {
            if (!p->focus) continue;
            someone_has_object = true;
            if (live(p->focus)) someone_alive = true;
        }
        const bool everyone_dead = someone_has_object && !someone_alive;
        if (v && v->local_player() && network_game() && client_number() == 0 && everyone_dead) {
            if (!pressed)
                show_help("space_cont");
            else if (shell_services.request_coop_restart)
                shell_services.request_coop_restart();
        } else if (someone_alive && v && v->local_player() && !v->spectating()) {
            show_help("space_spectate");
        }
        return;
    }
    // A body without a view has nobody to press a key, so it restarts at once.
    if (pressed || !v) {
        call_script(l_restart_player, nullptr);
        if (v) v->reset_player();
        body->aistate = BODY_STARTING;
    } else if (v->local_player()) {
        show_help("space_cont");
    }
}

// One tick of a living body: the warning sound, the special power, the regular move, then placing
// the top and firing. The order lets the top and its shot start from where the body has just
// arrived.
int alive_step(game_object *body, view *v, int cx, int cy, int buttons) {
    const uint32_t tick = current_level ? current_level->tick_counter : 0;
    const int hp = body->hp;
    // The sound comes faster as health drops: every 16 ticks at 39 hp or less, every 8 at 14 or
    // less, every 4 at 6 or less.
    if ((hp <= 39 && tick % 16 == 0) || (hp <= 14 && tick % 8 == 0) || (hp <= 6 && tick % 4 == 0))
        play_at(S_LOW_HEALTH_SND, body, 1.0f);

    const int32_t power = body->lvars[BODY_POWER];
    // Bit 0 of buttons works the special power, bit 1 fires.
    if (buttons & 1) {
        if (power == 1) {  // fast: a second move per tick
            if (tick % 16 == 0) play_at(S_SPEED_SND, body, 0.79f);
            body->lvars[BODY_POWER_LEVEL] = 1;
            body->lvars[BODY_FAST_X0] = body->x;
            body->lvars[BODY_FAST_Y0] = body->y;
            // player_move uses up BODY_LADDER by setting it to 0. It is put back after this extra
            // move, or the regular move below would believe the body had left the ladder.
            const int32_t ladder = body->lvars[BODY_LADDER];
            const int32_t yvel_before = body->yvel;
            player_move(body, cx, cy, buttons);
            // The move may leave the body with fewer variables, so they are counted again before
            // any more are touched.
            if (!has_vars(body, kBodyVars)) return 0;
            // A jump that began in this extra move gets a third more speed: -9 becomes -12.
            if (cy < 0 && yvel_before == 0 && body->yvel < 0) body->yvel = wrap_add(body->yvel, body->yvel / 3);
            body->lvars[BODY_LADDER] = ladder;
            body->lvars[BODY_FAST_X1] = body->x;
            body->lvars[BODY_FAST_Y1] = body->y;
        } else if (power == 2) {  // fly
            const int32_t cloud_y = wrap_add(body->y, rtable_draw() % 5);
            spawn(S_CLOUD, wrap_sub(body->x, 10 * body->direction), cloud_y);
            body->set_state(run_jump);
            body->gravity_on = 1;
            body->yacel = 0;
            // Each tick of flight halves a falling speed and then pushes up by 2: falling at 8
            // becomes 2, rising at -3 becomes -5. Holding up takes off one more.
            body->yvel = wrap_sub(body->yvel < 1 ? body->yvel : body->yvel / 2, 2);
            if (cy < 0) body->yvel = wrap_sub(body->yvel, 1);
            play_at(S_FLY_SND, body, 0.25f);
        } else if (power == 3) {  // sneaky
            // The level climbs by one per tick to 15 while the button is held and sinks by one per
            // tick otherwise. draw_sneaky turns it into the look, with the full effect at 15.
            if (body->lvars[BODY_POWER_LEVEL] < 15) body->lvars[BODY_POWER_LEVEL]++;
        }
    } else if (power == 1) {
        body->lvars[BODY_POWER_LEVEL] = 0;
    } else if (power == 3) {
        if (body->lvars[BODY_POWER_LEVEL] > 0) body->lvars[BODY_POWER_LEVEL]--;
    }

    const int blocked = player_move(body, cx, cy, buttons);
    if (!has_vars(body, kBodyVars)) return blocked;

    game_object *top = first_link(body);
    if (top) {
        top->x = body->x;
        top->y = top_y_on(body, top->picture_height());
        note_pose_change(top);
    }
    // No shot while climbing or climbing off, while BODY_FIRE_LOCK is set, or without a top or a
    // view; fire_top relies on the last two.
    if ((buttons & 2) && body->lvars[BODY_FIRE_LOCK] == 0 && body->state != S_climbing &&
        body->state != S_climb_off && top && v)
        fire_top(top, v);
    return blocked;
}

}  // namespace

// An undefined type constant is -1 and matches no otype, so such a type falls back to the small
// table.
const muzzle_offset *fire_table_of(const game_object *top) {
    const int32_t t = top->otype;
    return t == S_DFRIS_TOP || t == S_ROCKET_TOP || t == S_BFG_TOP ? large_fire_off : small_fire_off;
}

// --- The body ----------------------------------------------------------------

int cop_mover(game_object *body, int cx, int cy, int buttons) {
    // The flashes are counted down before the freeze test, so they fade while the player is frozen
    // or dead too.
    if (!has_vars(body, kBodyVars)) return 0;
    count_down_flashes(body);
    view *v = body->controller;
    // A frozen player does nothing else this tick. Any button, space or enter ends the freeze at
    // once; the press itself is not acted on until the next tick.
    if (v && v->freeze_time != 0) {
        if (pressed_on(v, buttons))
            v->freeze_time = 0;
        else
            v->freeze_time = wrap_sub(v->freeze_time, 1);
        return 0;
    }
    // A body without links gets its gun top here. The two are linked both ways because the body
    // reaches the top, and the top its body, through first_link.
    if (body->object_link_count == 0 && S_MGUN_TOP >= 0 && S_MGUN_TOP < total_objects && current_level) {
        game_object *top = create(S_MGUN_TOP, body->x, body->y);
        current_level->add_object_after(top, body);
        body->add_object(top);
        top->add_object(body);
    }
    // Brakes a fast fall: above 10 the speed loses 1 per tick and the downward pull is cleared, so
    // it works its way back to 10.
    if (body->yvel > 10) {
        body->yacel = 0;
        body->yvel--;
    }
    switch (body->aistate) {
    case BODY_STARTING: body->aistate = BODY_ALIVE; return 0;
    case BODY_ALIVE:
        if (body->hp == 0) {
            body->aistate = BODY_JUST_DIED;
            body->set_state(dead);
            return 0;
        }
        return alive_step(body, v, cx, cy, buttons);
    case BODY_DEAD_WAITING: dead_waiting(body, v, buttons); return 0;
    // Any other value, BODY_JUST_DIED included, steps up by one each tick, so the wait after death
    // is counted in aistate itself.
    default: body->aistate++; return 0;
    }
}

int player_move(game_object *body, int cx, int cy, int buttons) {
    // Reports the change of pose whichever of the returns below is taken.
    const pose_change_scope reported(body);
    // How far the body is below the top of a ladder, as ladder_ai wrote it; 0 means no ladder. It
    // is used up here, so a ladder has to write it again before each tick's move, and a body that
    // leaves the ladder falls by itself.
    const int32_t ladder = body->lvars[BODY_LADDER];
    body->lvars[BODY_LADDER] = 0;
    view *v = body->controller;
    const int32_t state = body->state;

    if (ladder == 0) {
        // Climbing turned gravity off, so it must come back on when the ladder is gone.
        if (state == S_climbing) {
            body->gravity_on = 1;
            body->set_state(run_jump_fall);
        }
        body->next_picture();
        return body->mover(cx, cy, buttons);
    }
    if (state == S_climb_off) {
        // While the pictures run the body stays put and the view pans up 4 per tick instead; the
        // body moves in one go at the end.
        if (body->next_picture()) {
            if (v) {
                v->last_pan_y = v->pan_y;
                v->pan_y = wrap_sub(v->pan_y, 4);
            }
            return 0;
        }
        body->y = wrap_sub(body->y, 28);
        body->last_y = body->y;
        if (v) {
            // The body goes up 28 and pan_y down the screen by the same 28, so their sum and thus
            // the view stay still. During the climb last_pan_y was 4 ahead of pan_y; adding 24 to
            // it and 28 to pan_y makes the two equal, which ends the scroll.
            v->last_pan_y = wrap_add(v->last_pan_y, 24);
            v->pan_y = wrap_add(v->pan_y, 28);
            v->last_y = wrap_sub(v->last_y, 28);
        }
        body->set_state(stopped);
        return 0;
    }
    if (state == S_climb_on) {
        if (v) v->last_pan_y = v->pan_y;
        // The reverse of climbing off: the body was already moved down 28 when this state began,
        // and the pan now catches up by 4 per tick.
        if (body->next_picture()) {
            if (v) v->pan_y = wrap_add(v->pan_y, 4);
            return 0;
        }
        body->set_state(S_climbing);
        return 0;
    }
    if (state == S_climbing) {
        if (cy > 0) {
            body->y = wrap_add(body->y, 3);
            // Climbing down plays the pictures backwards, going from frame 0 round to frame 8.
            body->cur_frame = static_cast<int16_t>(body->cur_frame > 0 ? body->cur_frame - 1 : 8);
        } else if (cy < 0) {
            // From 32 or more below the top there is still ladder to climb, 3 per tick; closer
            // than that the climb-off pictures begin.
            if (ladder >= 32) {
                if (!body->next_picture()) body->set_state(S_climbing);
                body->y = wrap_sub(body->y, 3);
            } else {
                body->set_state(S_climb_off);
            }
        }
        if (cx != 0) {
            // The player can leave sideways only where 20 above the body is free. With up held
            // this is a jump, otherwise a drop; either way gravity returns.
            int32_t xv = 0, yv = -20;
            body->try_move(body->x, body->y, xv, yv, 3);
            if (xv == 0 && yv == -20) {
                body->gravity_on = 1;
                if (cy < 0) {
                    body->set_state(run_jump);
                    body->yvel = body->ability(jump_yvel);
                } else {
                    body->set_state(run_jump_fall);
                }
            }
        }
        return 0;
    }
    if (cy > 0 && ladder <= 9) {  // at the top of a ladder: down onto it
        // The body drops 28 at once while the view is panned back by the same 28, so the picture
        // does not jump. last_y and last_pan_y move along, so the step does not look like motion
        // either.
        body->y = wrap_add(body->y, 28);
        body->last_y = body->y;
        if (v) {
            v->last_pan_y = wrap_sub(v->last_pan_y, 28);
            v->pan_y = wrap_sub(v->pan_y, 28);
            v->last_y = wrap_add(v->last_y, 28);
        }
        body->set_state(S_climb_on);
        return 0;
    }
    // A rising body passes the ladder by. Up takes hold only from more than 8 below the top, so a
    // player standing at the top does not grab it by pressing up.
    if (body->yvel >= 0 && (cy > 0 || (cy < 0 && ladder > 8))) {  // grabs the ladder
        body->set_state(S_climbing);
        // With gravity off, any speed left over would carry the body along the ladder, so speed
        // and acceleration are cleared with it.
        body->gravity_on = 0;
        body->xvel = body->yvel = body->xacel = body->yacel = 0;
        return 0;
    }
    body->next_picture();
    if (v) v->last_pan_y = v->pan_y;
    return body->mover(cx, cy, buttons);
}

// --- The gun top -------------------------------------------------------------

void top_aim(game_object *top, bool live_pointer) {
    // Turns the top towards the pointer. top_ai calls it each tick with the pointer stored in the
    // view; top_draw calls it with live_pointer set, for a smoother picture, and undoes the result
    // afterwards.
    game_object *body = first_link(top);
    if (!body || !has_vars(top, 1)) return;
    view *v = body->controller;
    if (!v || v->freeze_time != 0) return;

    // The aim pictures cover the full circle, so the top is not mirrored with the body.
    top->direction = 1;
    // The body's x as the aim takes it (4 further right when it faces left).
    const int32_t bx = body->direction < 0 ? wrap_add(body->x, 4) : body->x;
    const int32_t by = body->y;
    int32_t tx = v->pointer_x, ty = v->pointer_y;
    // The live pointer belongs to the local player at the screen and would not match a replay, so
    // the stored one is kept in all other cases.
    if (live_pointer && v->local_player() && !replay_playback() && shell_services.live_pointer) {
        int32_t wx, wy;
        if (shell_services.live_pointer(v, wx, wy)) {
            tx = wx;
            ty = wy;
        }
    }

    const muzzle_offset *t = fire_table_of(top);
    // The pivot takes its x from the upward picture (6) and its y from the one pointing right (0).
    // With the large table and a body at (100, 200) it is (104, 175).
    const int32_t px = wrap_add(bx, t[6].x), py = wrap_sub(by, t[0].y);
    const int32_t aim = lisp_atan2(wrap_sub(py, ty), wrap_sub(tx, px));
    // No two angles are more than 180 apart, so starting at 200 lets the first picture win at
    // once; a later one must be strictly closer to replace it.
    int best = 0, best_distance = 200;
    int32_t best_angle = 0;
    for (int i = 0; i < kAimFrames; i++) {
        const int32_t a = lisp_atan2(wrap_sub(py, wrap_sub(by, t[i].y)), wrap_sub(wrap_add(bx, t[i].x), px));
        // The difference is taken the short way round the circle: 350 against 10 gives 340, which
        // folds to 20.
        int32_t d = static_cast<int32_t>(std::llabs(static_cast<int64_t>(a) - aim) % 360);
        if (d > 180) d = 360 - d;
        if (d < best_distance) {
            best = i;
            best_distance = d;
            best_angle = a;
        }
    }
    const int32_t mx = wrap_add(bx, t[best].x), my = wrap_sub(by, t[best].y);
    // The exact angle from muzzle to pointer is used if the pointer is at least about 10 away and
    // lies outward of the muzzle (positive dot product): 10 to the side gives 100, which passes,
    // while 9 gives 81. Nearer or behind, that angle would swing wildly or point back at the
    // player, so the picture's own angle is taken.
    const int64_t dx = static_cast<int64_t>(tx) - mx, dy = static_cast<int64_t>(my) - ty;
    const int64_t ox = static_cast<int64_t>(mx) - px, oy = static_cast<int64_t>(py) - my;
    if (dx * dx + dy * dy > 99 && ox * dx + oy * dy > 0)
        top->lvars[TOP_ANGLE] = lisp_atan2(static_cast<int32_t>(dy), static_cast<int32_t>(dx));
    else
        top->lvars[TOP_ANGLE] = best_angle;

    top->x = body->x;
    top->y = top_y_on(body, body->picture_height());
    top->cur_frame = static_cast<int16_t>(best);
    const int32_t weapon = v->current_weapon;
    // Changing weapon changes the top's type, keeping its variables. A weapon number outside the
    // list leaves the type alone.
    if (weapon >= 0 && static_cast<size_t>(weapon) < weapon_types.size()) retype(top, weapon_types[static_cast<size_t>(weapon)]);
    note_pose_change(top);
}

// The delay stands still while the player is frozen, so a freeze does not reload the weapon.
void decrement_fire_delay(game_object *top) {
    game_object *body = first_link(top);
    if (!body || !body->controller || body->controller->freeze_time != 0 || !has_vars(top, kTopVars)) return;
    if (top->lvars[TOP_FIRE_DELAY] > 0) top->lvars[TOP_FIRE_DELAY]--;
}

// Gives 1 when a shot was started and 0 when there is no body or no usable frame; weapon_user_fun
// charges neither delay nor ammunition for 0.
int player_fire_weapon(game_object *top, int weapon, game_object *target, int32_t angle,
                       const muzzle_offset *table) {
    game_object *body = first_link(top);
    if (!body) return 0;
    // A frame that a script set outside the aim frames has no muzzle.
    if (top->cur_frame < 0 || top->cur_frame >= kAimFrames) return 0;
    const pose_change_scope reported(body);
    const int32_t saved_x = body->x, saved_y = body->y;
    if (body->direction < 0) body->x = wrap_add(body->x, 4);
    const muzzle_offset &m = table[top->cur_frame];
    int32_t mx = wrap_add(body->x, m.x), my = wrap_sub(body->y, m.y);
    // The body is lifted to the muzzle's height for the shot, and its real place is put back at
    // the end. The two level calls then trace level from the body to the muzzle and pull it in, so
    // a shot fired against a wall starts on the player's side.
    body->y = my;
    if (current_level) {
        current_level->foreground_intersect(body->x, my, mx, my);
        current_level->boundary_setback(body, body->x, body->y, mx, my, true, false);
    }
    // The top's x is not put back here; alive_step and top_aim both set it from the body again.
    top->x = mx;
    note_pose_change(top);
    call_fire_object(body, weapon, mx, my, angle, target);
    // The variables are counted again, as the script function has run in between.
    if (has_vars(top, kTopVars)) top->lvars[TOP_FIRE_FLASH] = 1;
    if (has_vars(body, kBodyVars)) body->lvars[BODY_FIRE_FLASH] = 1;
    body->x = saved_x;
    body->y = saved_y;
    return 1;
}

// Picks the nearest target within 160 to either side and 130 up or down of the top. Equal
// distances go to the object met first in the active list, so the outcome depends on the order of
// that list.
game_object *rocket_target(game_object *top) {
    game_object *body = first_link(top);
    if (!body || !bad_guy_array || !current_level) return nullptr;
    game_object *best = nullptr;
    int64_t best_distance = 0;
    for (game_object *o = current_level->first_active; o; o = o->next_active) {
        const int64_t dx = static_cast<int64_t>(o->x) - top->x, dy = static_cast<int64_t>(o->y) - top->y;
        if (dx <= -160 || dx >= 160 || dy <= -130 || dy >= 130) continue;
        // The size test has to come first, since otype is used as an index into the script's
        // array.
        if (o->otype >= bad_guy_array_size || !bad_guy_array[o->otype]) continue;
        if (!o->targetable || o == body || !body->can_hurt(o)) continue;
        // The player's own rockets are linked to the body that fired them and must not chase each
        // other.
        if (o->otype == S_ROCKET && first_link(o) == body) continue;
        const int64_t d = dx * dx + dy * dy;
        if (!best || d < best_distance) {
            best = o;
            best_distance = d;
        }
    }
    return best;
}

// Gives the change in ammunition: -1 for a shot that costs, 0 for no shot or a free one. `v` is
// the ammunition left. The laser is the one kind that fires at 0, for nothing but with a delay of
// 5 instead of 3.
int32_t weapon_user_fun(game_object *top, weapon_fun kind, int32_t v) {
    if (!has_vars(top, kTopVars) || top->lvars[TOP_FIRE_DELAY] != 0) return 0;
    if (kind != weapon_fun::laser && v == 0) return 0;
    int weapon = 10, delay = 6;
    int32_t angle = top->lvars[TOP_ANGLE];
    const muzzle_offset *table = small_fire_off;
    game_object *target = nullptr;
    switch (kind) {
    case weapon_fun::laser:
        weapon = 10;
        delay = v ? 3 : 5;
        break;
    case weapon_fun::top: {
        const int32_t t = top->otype;
        weapon = t == S_GRENADE_TOP ? 2 : t == S_FIREBOMB_TOP ? 5 : t == S_DFRIS_TOP ? 6 : 10;
        delay = 6;
        table = fire_table_of(top);
        break;
    }
    case weapon_fun::plaser:
        weapon = 4;
        delay = 2;
        break;
    case weapon_fun::lsaber: {
        weapon = 7;
        delay = 1;
        const uint32_t tick = current_level ? current_level->tick_counter : 0;
        // Sweeps the beam over eight ticks, from 8 degrees below the aim to 1 below: an angle of
        // 90 gives 82 up to 89, then starts again.
        angle = wrap_add(angle, static_cast<int32_t>(tick % 8) - 8);
        break;
    }
    case weapon_fun::rocket:
        weapon = 3;
        delay = 6;
        table = large_fire_off;
        target = rocket_target(top);
        break;
    }
    if (!player_fire_weapon(top, weapon, target, angle, table)) return 0;
    // decrement_fire_delay takes this down by one per tick, and no shot is possible until it
    // reaches 0.
    if (has_vars(top, kTopVars)) top->lvars[TOP_FIRE_DELAY] = delay;
    return kind == weapon_fun::laser && v == 0 ? 0 : -1;
}

// --- Drawing -----------------------------------------------------------------

namespace {

// The tint id of entry `tint` of the script's player_tints array, or -1.
int32_t player_tint(int32_t tint) {
    // Each step guards the next: the symbol must hold an array, the index must lie inside it, the
    // entry must be a number, and that number must name a tint in the cache. Anything else means
    // no tint.
    LObject *a = l_player_tints ? l_player_tints->value : nullptr;
    if (!a || a->tag != LType::Array || tint < 0) return -1;
    auto *array = static_cast<LArray *>(a);
    if (static_cast<uint64_t>(tint) >= array->GetLength()) return -1;
    LObject *e = array->GetData()[tint];
    if (!e || e->tag != LType::Number) return -1;
    const int32_t id = static_cast<LNumber *>(e)->num;
    return cache_item_is(id, SPEC_PALETTE) ? id : -1;
}

bool climbing_state(int32_t s) { return s == S_climbing || s == S_climb_on || s == S_climb_off; }

// The state of the fast or fly power's look for a body state, or -1.
int32_t power_state(int32_t state, bool fly) {
    // A state without a special look gives -1, as does a constant the script left undefined;
    // bottom_draw then keeps the body's own state.
    switch (state) {
    case stopped: return fly ? S_fly_stopped : S_fast_stopped;
    case start_run_jump: return fly ? S_fly_start_run_jump : S_fast_start_run_jump;
    case run_jump: return fly ? S_fly_run_jump : S_fast_run_jump;
    case run_jump_fall: return fly ? S_fly_run_jump_fall : S_fast_run_jump_fall;
    case end_run_jump: return fly ? S_fly_end_run_jump : S_fast_end_run_jump;
    case running: return fly ? S_fly_running : S_fast_running;
    default: return -1;
    }
}

// Draws the sneaky power's look by its level: solid, see-through, then
// the predator effect.
void draw_sneaky(game_object *o, int32_t level, int flash_var, int32_t tint) {
    if (level <= 0)
        player_draw(o, flash_var, tint);
    else if (level <= 14)
        o->draw_trans(level, 16);
    else
        o->draw_predator();
}

// The palette the display shows while a body's flash lasts.  Which body
// the flash on the display belongs to is presentation, never simulation.
uint64_t flash_shown_for = 0;

void palette_flash(game_object *body) {
    const int32_t r = body->lvars[BODY_FLASH_RED], g = body->lvars[BODY_FLASH_GREEN],
                  b = body->lvars[BODY_FLASH_BLUE];
    const uint64_t me = object_handle(body);
    if (r > 0 || g > 0 || b > 0) {
        if (!pal) return;
        // Works on a copy, so the game's own palette stays as the base for the next tick's weaker
        // flash and for the restore below.
        palette *p = pal->copy();
        auto add = [](int c, int32_t amount) {
            // Adds in 64 bits because a script can set any amount, then limits the result to 0 to
            // 255.
            const int64_t v = static_cast<int64_t>(c) + amount;
            return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
        };
        for (int i = 0; i < 256; i++) p->set(i, add(pal->red(i), r), add(pal->green(i), g), add(pal->blue(i), b));
        p->load();
        delete p;
        flash_shown_for = me;
    } else if (flash_shown_for == me) {
        // Only the body whose flash is showing restores the palette; another player's body without
        // a flash would otherwise wipe it out on the same frame.
        if (pal) pal->load();
        flash_shown_for = 0;
    }
}

}  // namespace

// Draws with the tint, the brightness of a fire flash, or both, and steps down to what is
// available: an undefined S_bright_tint drops the flash and an invalid tint drops the tint.
// flash_var is the index of the variable that marks the flash, and differs between body and top.
void player_draw(game_object *o, int flash_var, int32_t tint) {
    // top_draw shows nothing while the body climbs, so the climbing body takes the player's upper
    // tint.
    if (o->controller && climbing_state(o->state)) tint = o->controller->upper_tint;
    const int32_t tint_id = tint != 0 ? player_tint(tint) : -1;
    const bool flash = flash_var >= 0 && has_vars(o, flash_var + 1) && o->lvars[flash_var] != 0;
    const int32_t bright = S_bright_tint;
    if (!flash) {
        if (tint_id >= 0)
            o->draw_tint(tint_id);
        else
            o->drawer();
    } else if (tint_id >= 0) {
        if (bright >= 0)
            o->draw_double_tint(tint_id, bright);
        else
            o->draw_tint(tint_id);
    } else if (bright >= 0) {
        o->draw_tint(bright);
    } else {
        o->drawer();
    }
}

void top_draw(game_object *top) {
    if (!has_vars(top, kTopVars)) return;
    // What the aim below changes is the tick's: all of it comes back.
    const uint64_t handle = object_handle(top);
    const int32_t saved_x = top->x, saved_y = top->y;
    const int16_t saved_frame = top->cur_frame;
    const int8_t saved_direction = top->direction;
    const uint16_t saved_type = top->otype;
    int32_t *saved_vars = top->lvars;
    const size_t bytes = sizeof(int32_t) * static_cast<size_t>(top->var_count());
    // The aim can change the top's type, and retype then frees the variable array. It is given a
    // malloc copy to work on, so the real array survives untouched for the restore.
    top->lvars = static_cast<int32_t *>(std::malloc(bytes));
    std::memcpy(top->lvars, saved_vars, bytes);

    if (game_object *body = first_link(top)) {
        view *v = body->controller;
        if (v && v->local_player() && !replay_playback()) top_aim(top, true);
        const int32_t s = body->state;
        // In any other body state, climbing and dead among them, the top is not drawn.
        if (s == stopped || s == run_jump || s == run_jump_fall || s == end_run_jump || s == running) {
            top->x = body->direction < 0 ? wrap_add(body->x, 4) : body->x;
            top->y = top_y_on(body, body->picture_height());
            const int32_t tint = v ? v->upper_tint : body->tint;
            // The sneaky look is drawn here directly; the other looks are left to the script's
            // function.
            if (has_vars(body, kBodyVars) && body->lvars[BODY_POWER] == 3) {
                draw_sneaky(top, body->lvars[BODY_POWER_LEVEL], TOP_FIRE_FLASH, tint);
            } else {
                LObject *args = nullptr;
                PtrRef r(args);
                push_onto_list(LNumber::Create(tint), args);
                call_script(l_player_draw, args);
            }
        }
    }

    // The script may have removed the top, so the old pointer is not used again until the handle
    // has been looked up.
    top = object_from_handle(handle);
    if (!top) {  // the drawing script ended it; its copy went with it
        std::free(saved_vars);
        return;
    }
    // Frees the working copy, or the array retype put in its place. Type and variables go back
    // together, since the number of variables belongs to the type.
    std::free(top->lvars);
    top->lvars = saved_vars;
    top->otype = saved_type;
    top->x = saved_x;
    top->y = saved_y;
    top->cur_frame = saved_frame;
    top->direction = saved_direction;
    note_pose_change(top);
}

void bottom_draw(game_object *body) {
    if (!has_vars(body, kBodyVars)) return;
    // Comes before the test for BODY_STARTING, so a flash still showing when the player restarts
    // is taken off the display.
    palette_flash(body);
    if (body->aistate == BODY_STARTING) return;
    const int32_t tint = body->tint;
    const int32_t power = body->lvars[BODY_POWER];
    switch (power) {
    case 0:
    case 4: player_draw(body, BODY_FIRE_FLASH, tint); break;
    case 1:
    case 2: {
        if (power == 1) {
            call_script(l_draw_fast, nullptr);
            // The script function may have changed the body, so its variables are counted again
            // before they are read.
            if (!has_vars(body, kBodyVars)) return;
        }
        const int32_t saved = body->state;
        const int32_t look = power_state(saved, power == 2);
        // The state is borrowed for the one drawing call and written directly, without set_state.
        // It must be put back, as the simulation reads it.
        if (look >= 0) body->state = look;
        player_draw(body, BODY_FIRE_FLASH, tint);
        body->state = saved;
        note_pose_change(body);
        break;
    }
    case 3: draw_sneaky(body, body->lvars[BODY_POWER_LEVEL], BODY_FIRE_FLASH, tint); break;
    default: break;
    }
    view *v = body->controller;
    if (!v || !v->local_player()) return;
    // The icon of the current power goes near the top right corner of the local player's view;
    // power 0 has none.
    const int32_t icon = power == 1   ? S_fast_image
                         : power == 2 ? S_fly_image
                         : power == 3 ? S_sneaky_image
                         : power == 4 ? S_health_image
                                      : -1;
    image *screen = drawing_screen();
    if (icon < 0 || !screen) return;
    if (image *im = cache.img(icon)) screen->PutImage(im, {wrap_sub(v->cx2, 20), wrap_add(v->cy1, 5)}, 1);
}

// --- The small AIs -----------------------------------------------------------

bool ladder_ai(game_object *ladder) {
    // The ladder spans from its own place, the top left corner, to its first link, the bottom
    // right one. Without that link it does nothing.
    game_object *corner = first_link(ladder);
    if (!corner) return true;
    for (view *v = game_views(); v; v = v->next) {
        game_object *p = v->focus;
        if (!p) continue;
        if (p->x < ladder->x || p->x > corner->x || p->y < ladder->y || p->y > corner->y) continue;
        if (p->state == S_climbing) {
            // A climbing player is centred between the two sides; the sum is taken in 64 bits so
            // it cannot overflow.
            p->x = static_cast<int32_t>((static_cast<int64_t>(ladder->x) + corner->x) / 2);
            note_pose_change(p);
        }
        // Tells player_move how far below the top the player is: 40 for a player at y 240 on a
        // ladder at 200. Exactly at the top it is 0, which player_move reads as no ladder.
        if (has_vars(p, 1)) p->lvars[BODY_LADDER] = wrap_sub(p->y, ladder->y);
    }
    return true;
}

// Flies the shot. var[0] is its speed, var[1] its angle and var[6] the ticks it has left; an
// impact sets var[6] to 0, and the next call removes the lights and ends the shot.
bool sgun_ai(game_object *shot) {
    if (!has_vars(shot, kShotVars)) return true;
    int32_t *var = shot->lvars;
    if (var[6] == 0) {
        // The linked line lights go with the shot.
        light_source *lines[256];
        // The lights are collected first, because removing one changes the list being walked.
        int n = 0;
        for (int i = 0; i < shot->light_link_count; i++)
            if (shot->light_links[i]->type == 10) lines[n++] = shot->light_links[i];
        for (int i = 0; i < n; i++) {
            if (current_level)
                current_level->remove_light(lines[i]);
            else
                shot->remove_light(lines[i]);
        }
        return false;
    }
    var[6]--;
    // The speed grows by a fifth per tick, rounded down: 10, 12, 14, 16. Below 5 the rounding eats
    // the gain and the speed stays the same.
    var[0] = static_cast<int32_t>(static_cast<int64_t>(var[0]) * 6 / 5);
    const int32_t speed = var[0], angle = var[1];
    // The products have 16 fraction bits: the whole part goes into xvel and the next 8 bits into
    // fxvel. 2.5 is 0x28000, giving 2 and 128; -2.5 gives -3 and 128, as the fraction counts
    // upward. y is negated because it grows downward.
    const int32_t vx = wrap_mul(speed, lisp_cos(angle)), vy = wrap_neg(wrap_mul(speed, lisp_sin(angle)));
    shot->xvel = vx >> 16;
    shot->fxvel = static_cast<uint8_t>((vx >> 8) & 0xff);
    shot->yvel = vy >> 16;
    shot->fyvel = static_cast<uint8_t>((vy >> 8) & 0xff);

    game_object *owner = first_link(shot);
    int blocked = 0;
    game_object *hit = shot->bmove(blocked, owner ? owner : shot);
    if (!hit && !blocked) return true;
    // The shot passes through objects that cannot be hurt and flies on.
    if (hit && !hit->has_type_flag(CFLAG_HURTABLE)) return true;
    // An unactive shield stops the shot while whatever switches it (its
    // first link) is off; one without a switch is always off.
    const bool shield_off = hit && hit->has_type_flag(CFLAG_UNACTIVE_SHIELD) &&
                            (!first_link(hit) || first_link(hit)->aistate == 0);
    // Read again, because the move may have replaced the variable array.
    var = shot->lvars;
    if (hit && !shield_off) {
        var[6] = 0;
        // Here x takes the second table entry and y the first, while the wall impact below does
        // the opposite. The index then moves on by two in both cases. Changing either would make
        // the explosion land elsewhere than on other machines or in old replays.
        const int32_t dx = rtable[(rand_on + 1) & (RAND_TABLE_SIZE - 1)] % 4;
        const int32_t dy = rtable[rand_on & (RAND_TABLE_SIZE - 1)] % 4;
        rand_on = static_cast<uint16_t>(rand_on + 2);
        spawn(S_EXPLODE3, wrap_add(shot->x, dx), wrap_add(shot->y, dy));
        hit->do_damage(5, shot, shot->x, shot->y, wrap_mul(10, lisp_cos(angle)) >> 16,
                       wrap_mul(10, lisp_sin(angle)) >> 16);
        return true;
    }
    var[6] = 0;
    const int32_t dx = rtable[rand_on & (RAND_TABLE_SIZE - 1)] % 4;
    const int32_t dy = rtable[(rand_on + 1) & (RAND_TABLE_SIZE - 1)] % 4;
    rand_on = static_cast<uint16_t>(rand_on + 2);
    spawn(S_EXPLODE5, wrap_add(shot->x, dx), wrap_add(shot->y, dy));
    play_at(S_LPING_SND, shot, 0.39f);
    return true;
}

// Moves the second link from the carrier to the first link over aitype ticks, with aistate
// counting the ticks left.
bool mover_ai(game_object *carrier) {
    if (carrier->object_link_count != 2) return true;
    game_object *destination = carrier->object_links[0], *carried = carrier->object_links[1];
    if (carrier->aistate < 2 || carrier->aitype == 0) {
        // The trip ends on the destination (a carrier without a trip
        // length hands over at once).
        carried->x = destination->x;
        carried->y = destination->y;
        note_pose_change(carried);
        // Losing the link leaves the carrier with one, so the test at the top makes it idle. The
        // destination receives the object and restarts its own count, so carriers can pass an
        // object along a chain.
        carrier->remove_object(carried);
        destination->add_object(carried);
        destination->aistate = destination->aitype;
        return true;
    }
    carrier->aistate--;
    const int64_t a = carrier->aistate, trip = carrier->aitype;
    auto along = [&](int32_t to, int32_t from) {
        // Measured back from the destination by the share of the trip still to go. From 100 to 200
        // with a trip of 10, 9 left gives 110 and 1 left gives 190; the next call finds aistate
        // below 2 and sets it on 200. The test above also keeps trip from being 0.
        return static_cast<int32_t>(to - (static_cast<int64_t>(to) - from) * a / trip);
    };
    carried->x = along(destination->x, carrier->x);
    carried->y = along(destination->y, carrier->y);
    note_pose_change(carried);
    return true;
}

// The links serve as the list of types to make, and what was made is added at the end. While the
// newest still stands on the spawner it fades in and the timer is held at 0, so the wait of xvel
// ticks starts when it has moved away.
bool respawn_ai(game_object *spawner) {
    const int n = spawner->object_link_count;
    if (n == 0) return true;
    game_object *last = spawner->object_links[n - 1];
    if (last->x == spawner->x && last->y == spawner->y) {
        if (last->fade_count > 0) last->fade_count--;
        spawner->aistate_time = 0;
    } else if (spawner->aistate_time > spawner->xvel) {
        // A random link supplies the type; since made objects join the links, types already made
        // become more likely.
        const int32_t type = spawner->object_links[rtable_draw() % n]->otype;
        if (current_level && type < total_objects) {
            game_object *made = create(type, spawner->x, spawner->y);
            current_level->add_object(made);
            // A full set of links keeps its newest last: the one made
            // before leaves the links (not the level).
            if (spawner->object_link_count == 255) spawner->remove_object(spawner->object_links[254]);
            spawner->add_object(made);
            made->fade_count = 15;
        }
        // Restarted even when nothing could be made, so the next try waits the full time again.
        spawner->aistate_time = 0;
    }
    return true;
}

}  // namespace ferox::behaviour

// --- The script built-ins ------------------------------------------------------

namespace ferox::lfun {

namespace {

using namespace ferox::behaviour;

LObject *truth(bool b) { return b ? true_symbol : nullptr; }

// (FIRE v): the message is taken as it stands, the value evaluated.
LObject *weapon(LObject *args, weapon_fun kind, const char *who) {
    // A message other than FIRE gives nil and the value is not evaluated.
    if (lcar(args) != l_FIRE) return nullptr;
    const int32_t v = lnumber_value(leval(lcar(lcdr(args))));
    return LNumber::Create(weapon_user_fun(current(who), kind, v));
}

}  // namespace

// The delay is counted down once per tick here; the aim uses the pointer stored in the view, so
// the result is the same on every machine.
LObject *top_ai(LObject *) {
    game_object *top = current("top_ai");
    decrement_fire_delay(top);
    top_aim(top, false);
    return true_symbol;
}

LObject *laser_ufun(LObject *args) { return weapon(args, weapon_fun::laser, "laser_ufun"); }
LObject *top_ufun(LObject *args) { return weapon(args, weapon_fun::top, "top_ufun"); }
LObject *plaser_ufun(LObject *args) { return weapon(args, weapon_fun::plaser, "plaser_ufun"); }
LObject *player_rocket_ufun(LObject *args) { return weapon(args, weapon_fun::rocket, "player_rocket_ufun"); }
LObject *lsaber_ufun(LObject *args) { return weapon(args, weapon_fun::lsaber, "lsaber_ufun"); }

LObject *cop_mover(LObject *args) {
    // The engine passes numbers: they are taken without evaluation.
    const int32_t cx = lnumber_value(lcar(args)), cy = lnumber_value(lcar(lcdr(args)));
    const int32_t buttons = lnumber_value(lcar(lcdr(lcdr(args))));
    return LNumber::Create(behaviour::cop_mover(current("cop_mover"), cx, cy, buttons));
}

// The script name is latter_ai, and the requirement table in check_behaviours uses the same
// spelling.
LObject *latter_ai(LObject *) { return truth(ladder_ai(current("latter_ai"))); }

LObject *top_draw(LObject *) {
    behaviour::top_draw(current("top_draw"));
    return nullptr;
}

LObject *bottom_draw(LObject *) {
    behaviour::bottom_draw(current("bottom_draw"));
    return nullptr;
}

// These three turn a false result into nil; of them only sgun_ai ever gives one, when its shot has
// ended.
LObject *mover_ai(LObject *) { return truth(behaviour::mover_ai(current("mover_ai"))); }
LObject *sgun_ai(LObject *) { return truth(behaviour::sgun_ai(current("sgun_ai"))); }
LObject *respawn_ai(LObject *) { return truth(behaviour::respawn_ai(current("respawn_ai"))); }
LObject *score_draw(LObject *) { return nullptr; }

}  // namespace ferox::lfun
