// Built-ins: the ant enemy and the trigger zone.
//
// The ant hangs from the ceiling (or hides), drops on its target, runs,
// pounces, jumps, walks on the ceiling and fires.  Its behaviour state is
// its aistate; the numbers are the ones saved levels hold.  The trigger
// zone switches to its blocking state while the target is inside its box.

#include <cstdint>

#include "base/wrap.h"
#include "bindings/behaviours.h"
#include "bindings/builtins.h"
#include "bindings/handles.h"
#include "bindings/symbols.h"
#include "interpreter/lisp.h"
#include "media/lockstep_random.h"
#include "world/chars.h"
#include "world/level.h"
#include "world/objects.h"
#include "world/view.h"

namespace ferox::behaviour {

namespace {

// The ant's behaviour states (its aistate).
enum : int {
    ANT_START = 0,
    ANT_FALLING = 1,
    ANT_RUNNING = 2,
    ANT_POUNCING = 4,
    ANT_JUMPING = 6,
    ANT_FIRING = 8,
    ANT_SETTLING = 9,
    ANT_CEILING_JUMP = 12,
    ANT_CEILING_WALK = 13,
    ANT_CEILING_FIRE = 14,
    ANT_HANGING = 15,
    ANT_HIDDEN = 16,
};
// The ant's variables.
enum : int { ANT_DODGE = 0, ANT_UNSEEN = 1, ANT_START_HIDDEN = 2 };
// Flags of co-op copies.
constexpr uint8_t kMadeCopies = 0x10, kIsCopy = 0x20;

// The subtraction is done in 64 bits because two int32 positions can lie up to 4294967295 apart,
// which an int32 cannot hold.
int64_t distance(int32_t a, int32_t b) {
    const int64_t d = static_cast<int64_t>(a) - b;
    return d < 0 ? -d : d;
}

void set_aistate(game_object *o, int s) { o->aistate = static_cast<uint16_t>(s); }

// Direction 0 counts as facing right; only a negative direction turns the speed round.
int32_t run_speed(const game_object *ant) {
    const int32_t s = ant->ability(run_top_speed);
    return ant->direction < 0 ? wrap_neg(s) : s;
}

// About one call in 128 makes the sound. The draw is taken on each call, even when S_SCARE_SND is
// undefined, so the number of draws does not depend on the sounds a script defines. The pitch
// comes from presentation_pitch, which has its own generator.
void scare_chance(game_object *ant) {
    if ((rtable_draw() & 127) == 0) play_at(S_SCARE_SND, ant, 1.0f, presentation_pitch(0.2f, 1.0f));
}

// ANT_UNSEEN is 1 after a tick with the target in sight and grows by one for each tick without.
// The ant screams at a sighting when the count is 0 or above 20: after 19 ticks out of sight the
// count is 20 and it stays quiet, after 20 ticks it is 21 and it screams again.
void scream_check(game_object *ant, int32_t tx, int32_t ty) {
    int32_t &unseen = ant->lvars[ANT_UNSEEN];
    if (can_see(ant, ant->x, ant->y, tx, ty)) {
        if (unseen == 0 || unseen > 20) play_at(S_ASCREAM_SND, ant, 1.0f, presentation_pitch(0.7f, 1.0f));
        unseen = 1;
    } else {
        unseen = wrap_add(unseen, 1);
    }
}

// Fires from a muzzle 15 ahead of the ant and 15 above its y. The first sight test, from the ant
// to that muzzle, keeps it from shooting out of the far side of a wall it stands against. If
// either sight test fails, nothing is fired and the state stays as it was.
void fire_at_player(game_object *ant, game_object *target) {
    const int32_t mx = wrap_add(ant->x, ant->direction > 0 ? 15 : -15), my = wrap_sub(ant->y, 15);
    if (!can_see(ant, ant->x, ant->y, mx, my)) return;
    // Leads the target by 8 ticks of its x speed and 2 of its y speed: a target at x 100 moving 5
    // per tick is aimed at as if it stood at 140. The second sight test runs to this predicted
    // point, not to where the target is now.
    const int32_t ax = wrap_add(target->x, wrap_mul(8, target->xvel));
    const int32_t ay = wrap_sub(wrap_add(target->y, wrap_mul(2, target->yvel)), 15);
    if (!can_see(ant, mx, my, ax, ay)) return;
    // y grows downward, so the y difference is taken as muzzle minus aim point to make upward
    // angles positive.
    const int32_t angle = lisp_atan2(wrap_sub(my, ay), wrap_sub(ax, mx));
    call_fire_object(ant, ant->aitype, mx, my, angle, target);
    ant->set_state(S_weapon_fire);
}

// What a dodge means for the caller: `none` lets its own step go on, `acted` ends the tick (also
// when the draw dropped the dodge), and `to_ceiling` asks it to run the ANT_CEILING_JUMP step in
// the same tick.
enum class dodge { none, acted, to_ceiling };

// A requested dodge: dropped on an odd draw, else a jump away, or up to the
// ceiling when something is close above.
dodge ant_dodge(game_object *ant) {
    if (ant->lvars[ANT_DODGE] != 1) return dodge::none;
    // Cleared before the draw, so one request gets one chance, whichever way the draw goes.
    ant->lvars[ANT_DODGE] = 0;
    if (rtable_draw() & 1) return dodge::acted;
    ant->set_state(stopped);
    // With the 120 above the ant clear there is no ceiling to reach, so it leaps the way it faces;
    // otherwise it goes straight up.
    if (can_see(ant, ant->x, ant->y, ant->x, wrap_sub(ant->y, 120))) {
        ant->yvel = -12;
        ant->xvel = ant->direction > 0 ? 22 : -22;
        set_aistate(ant, ANT_JUMPING);
        return dodge::acted;
    }
    ant->xvel = 0;
    ant->yvel = -17;
    set_aistate(ant, ANT_CEILING_JUMP);
    return dodge::to_ceiling;
}

// Hanging or hidden: waits for its first link to switch on, or without
// links for the target to come within reach below.
bool waits_hidden(game_object *ant, const game_object *target) {
    // Set again on each waiting tick; the hanging and hidden cases of ant_ai put it back to 1 when
    // the ant drops.
    ant->targetable = 0;
    // With a link the switch alone decides and the target's distance plays no part. Without one,
    // the ant drops when the target is at most 129 to either side and has a larger y, that is,
    // lies below.
    if (game_object *sw = first_link(ant)) return sw->aistate == 0;
    return !(distance(target->x, ant->x) <= 129 && ant->y < target->y);
}

// Another ant of the same type close by keeps a far ant running.
bool has_company(const game_object *ant) {
    for (game_object *o = current_level ? current_level->first_active : nullptr; o; o = o->next_active)
        if (o != ant && o->otype == ant->otype && distance(o->x, ant->x) <= 29 && distance(o->y, ant->y) <= 19)
            return true;
    return false;
}

// Setting kMadeCopies first makes this happen once per ant, since ant_ai tests the flag. The
// multiplier counts the ant itself: 2 adds one copy, 10 is cut to seven, and 1 or less adds none.
void make_copies(game_object *ant) {
    ant->flags |= kMadeCopies;
    int32_t copies = ant_multiplier() - 1;
    if (copies > 7) copies = 7;  // never more ants than players
    for (int32_t i = 0; i < copies && current_level; i++) {
        game_object *c = ant->copy();
        c->flags |= kIsCopy;
        c->fade_count = 0;
        c->active = 0;
        current_level->add_object_after(c, ant);
    }
}

// The running ant; true when it dodged to the ceiling, whose first step
// runs at once.
bool run(game_object *ant, game_object *target) {
    scream_check(ant, target->x, target->y);
    // One running tick in 16 asks for a dodge on average, and ant_dodge then drops half of the
    // requests.
    if ((rtable_draw() & 15) == 0) ant->lvars[ANT_DODGE] = 1;
    if (dodge d = ant_dodge(ant); d != dodge::none) return d == dodge::to_ceiling;
    if (target->x < ant->x) {
        if (ant->direction >= 0) {
            ant->direction = -1;
            set_aistate(ant, ANT_SETTLING);
            return false;
        }
    } else if (target->x == ant->x || ant->direction <= 0) {
        // Also reached at equal x when the ant already faces right, so an ant exactly at the
        // target's x settles instead of running on.
        ant->direction = 1;
        set_aistate(ant, ANT_SETTLING);
        return false;
    }

    ant->next_picture();
    const int64_t dx = distance(target->x, ant->x), dy = distance(target->y, ant->y);
    // The order of the conditions decides how many draws a tick takes: here the draw comes first
    // and is made at any distance, while the pounce test below draws only when the target is in
    // reach. Swapping them would shift the draws that follow.
    if ((rtable_draw() & 3) == 0 && dx <= 179 && dy <= 99 &&
        can_see(ant, wrap_add(ant->x, ant->direction < 0 ? -15 : 15), wrap_sub(ant->y, 15), target->x,
                wrap_sub(target->y, 15))) {
        ant->set_state(S_weapon_fire);
        set_aistate(ant, ANT_FIRING);
        return false;
    }
    if (dx <= 99 && dy <= 9 && (rtable_draw() & 3) == 0) {
        set_aistate(ant, ANT_POUNCING);
        return false;
    }
    // A lone ant more than 140 away leaps to close the gap.
    if (dx > 140 && !has_company(ant)) {
        set_aistate(ant, ANT_JUMPING);
        return false;
    }

    if (ant->state != running) ant->set_state(running);
    const int32_t s = run_speed(ant);
    int32_t xv = s, yv = 0;
    // try_move cuts xv and yv down to the part of the step that is free, so an unchanged pair
    // means the level step fits.
    ant->try_move(ant->x, ant->y, xv, yv, 3);
    if (xv == s && yv == 0) {
        ant->x = wrap_add(ant->x, s);
    } else {
        // The level step was blocked, so this tries a slope: one step forward and equally far up,
        // then back down by up to the same amount. At speed 6 that is (6, -6) and then up to 6
        // down. If the raised step loses any of its x, it is a wall, and the ant turns and jumps.
        const int32_t up = s < 0 ? wrap_neg(s) : s;
        xv = s;
        yv = wrap_neg(up);
        ant->try_move(ant->x, ant->y, xv, yv, 3);
        if (xv != s) {
            ant->direction = static_cast<int8_t>(-ant->direction);
            set_aistate(ant, ANT_JUMPING);
            return false;
        }
        ant->x = wrap_add(ant->x, xv);
        ant->y = wrap_add(ant->y, yv);
        xv = 0;
        yv = up;
        ant->try_move(ant->x, ant->y, xv, yv, 3);
        ant->x = wrap_add(ant->x, xv);
        ant->y = wrap_add(ant->y, yv);
    }
    // Looks for floor up to 10 below. A shortened yv means there is some, and the ant is set down
    // on it, which keeps it on downward slopes. A full 10 means it ran off an edge; y is then left
    // alone for the falling state.
    xv = 0;
    yv = 10;
    ant->try_move(ant->x, ant->y, xv, yv, 3);
    if (yv < 10)
        ant->y = wrap_add(ant->y, yv);
    else
        set_aistate(ant, ANT_FALLING);
    return false;
}

// The wait of the pounce, by difficulty.
int pounce_wait(int d) { return d == 0 ? 6 : d == 1 ? 4 : d == 2 ? 2 : 1; }

}  // namespace

// Both level calls may pull the end point nx, ny back to where something stops the line, so the
// view is clear when the point comes through both unchanged. Without a level nothing can be in the
// way and the answer is true.
bool can_see(game_object *o, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (!current_level) return true;
    int32_t nx = x2, ny = y2;
    current_level->foreground_intersect(x1, y1, nx, ny);
    if (nx != x2 || ny != y2) return false;
    current_level->boundary_setback(o, x1, y1, nx, ny, false, false);
    return nx == x2 && ny == y2;
}

// Knows an ant by the hidden type or by sharing its constructor with the S_ANT_ROOF type, so
// script types built on that constructor count too. Objects driven by a view are ruled out first.
bool is_ant_enemy(game_object *o) {
    if (!o || o->controller) return false;
    if (S_HIDDEN_ANT >= 0 && o->otype == S_HIDDEN_ANT) return true;
    if (S_ANT_ROOF < 0 || S_ANT_ROOF >= total_objects) return false;
    CharacterType *roof = figures[static_cast<size_t>(S_ANT_ROOF)];
    LObject *constructor = roof ? roof->funs[OFUN_CONSTRUCTOR] : nullptr;
    CharacterType *t = o->type();
    return constructor && t && t->funs[OFUN_CONSTRUCTOR] == constructor;
}

// One tick of the ant; false means it is finished. Death comes before the co-op copies, so a dead
// ant makes none, and a flinch suspends the state machine while leaving aistate as it is.
bool ant_ai(game_object *ant) {
    if (!has_vars(ant, kAntVars)) return true;
    if (ant->hp == 0) {
        // One tick in the dead state, then gone (at once for a type that
        // cannot show it).
        if (ant->state != dead && ant->has_sequence(dead)) {
            ant->set_state(dead);
            return true;
        }
        return false;
    }
    if (coop_game() && !(ant->flags & kMadeCopies)) make_copies(ant);
    if (ant->state == flinch_up || ant->state == flinch_down) {
        ant->next_picture();
        return true;
    }
    game_object *target = target_of(ant);
    if (!target) return true;

    // `continue` runs the newly set state in the same tick. Running, pouncing and firing continue
    // only into the ceiling jump, the ceiling walk only into jumping or ceiling fire, and those
    // three states return, so there are at most two passes.
    for (;;) {
        switch (ant->aistate) {
        case ANT_START:
            ant->set_state(S_hanging);
            set_aistate(ant, ant->lvars[ANT_START_HIDDEN] ? ANT_HIDDEN : ANT_HANGING);
            return true;

        case ANT_HANGING:
            scare_chance(ant);
            if (ant->lvars[ANT_START_HIDDEN]) {
                set_aistate(ant, ANT_HIDDEN);
                return true;
            }
            ant->set_state(S_hanging);
            if (waits_hidden(ant, target)) return true;
            ant->set_state(S_fall_start);
            ant->targetable = 1;
            set_aistate(ant, ANT_FALLING);
            return true;

        case ANT_HIDDEN:
            scare_chance(ant);
            if (S_HIDDEN_ANT >= 0 && ant->otype != S_HIDDEN_ANT) {
                // Each change of type is followed by has_vars, because the new type may have fewer
                // variables than the indexes used here.
                ant->change_type(S_HIDDEN_ANT);
                ant->set_state(stopped);
                if (!has_vars(ant, kAntVars)) return true;
            }
            if (waits_hidden(ant, target)) return true;
            if (S_ANT_ROOF >= 0) {
                ant->change_type(S_ANT_ROOF);
                if (!has_vars(ant, kAntVars)) return true;
            }
            ant->set_state(S_falling);
            ant->targetable = 1;
            set_aistate(ant, ANT_FALLING);
            return true;

        case ANT_FALLING: {
            ant->set_state(S_falling);
            scream_check(ant, target->x, target->y);
            const int blocked = ant->mover(0, 0, 0);
            // The sight test one step down also counts as landing, for ground that mover did not
            // report as blocking.
            if (!(blocked & BLOCKED_DOWN) && can_see(ant, ant->x, ant->y, ant->x, wrap_add(ant->y, 1)))
                return true;
            ant->set_state(S_landing);
            play_at(S_ALAND_SND, ant, 1.0f);
            set_aistate(ant, ANT_SETTLING);
            return true;
        }

        case ANT_SETTLING: {
            if (ant->next_picture()) return true;
            // After the landing or turning pictures, a probe of 2 down decides: shortened means
            // floor and the ant runs, a full 2 means it hangs in the air and must fall.
            int32_t xv = 0, yv = 2;
            ant->try_move(ant->x, ant->y, xv, yv, 1);
            if (yv != 2) {
                ant->set_state(stopped);
                set_aistate(ant, ANT_RUNNING);
            } else {
                ant->gravity_on = 1;
                set_aistate(ant, ANT_FALLING);
            }
            return true;
        }

        case ANT_RUNNING:
            if (run(ant, target)) continue;
            return true;

        case ANT_POUNCING:
            if (dodge d = ant_dodge(ant); d != dodge::none) {
                if (d == dodge::to_ceiling) continue;
                return true;
            }
            ant->set_state(S_pounce_wait);
            // Waits 6 ticks on easy, 4 on medium and 2 on hard. Extreme and an undefined
            // difficulty (-1) both wait 1.
            if (ant->aistate_time <= pounce_wait(difficulty())) return true;
            play_at(S_ASLASH_SND, ant, 1.0f);
            ant->set_state(stopped);
            set_aistate(ant, ANT_JUMPING);
            return true;

        case ANT_JUMPING:
            ant->lvars[ANT_DODGE] = 0;
            if (ant->move(ant->direction, -1, 0) & BLOCKED_DOWN) set_aistate(ant, ANT_RUNNING);
            return true;

        case ANT_FIRING:
            if (dodge d = ant_dodge(ant); d != dodge::none) {
                if (d == dodge::to_ceiling) continue;
                return true;
            }
            if (ant->state != S_fire_wait) ant->set_state(S_fire_wait);
            // On extreme (3) the wait pictures are skipped and the shot comes in the first firing
            // tick.
            if (difficulty() != 3 && ant->next_picture()) return true;
            fire_at_player(ant, target);
            ant->set_state(stopped);
            set_aistate(ant, ANT_RUNNING);
            return true;

        case ANT_CEILING_JUMP: {
            ant->lvars[ANT_DODGE] = 0;
            ant->set_state(S_jump_up);
            ant->xacel = 0;
            const int32_t yvel = ant->yvel;
            int32_t xv = 0, yv = yvel;
            // The move is tried from the head, 31 above y, and what is left of it is applied to
            // the ant. With yvel -17 and 9 free above, it rises 9, counts as blocked and starts to
            // walk the ceiling. A blocked move with yvel of 1 or more ends in running instead.
            ant->try_move(ant->x, wrap_sub(ant->y, 31), xv, yv, 1);
            ant->x = wrap_add(ant->x, xv);
            ant->y = wrap_add(ant->y, yv);
            if (xv != 0 || yv != yvel) {
                if (yvel < 1) {
                    ant->set_state(S_top_walk);
                    set_aistate(ant, ANT_CEILING_WALK);
                } else {
                    ant->set_state(stopped);
                    set_aistate(ant, ANT_RUNNING);
                }
                ant->yvel = 0;
            }
            return true;
        }

        case ANT_CEILING_WALK: {
            scream_check(ant, target->x, target->y);
            const uint16_t r1 = rtable_draw();
            const int64_t dx = distance(target->x, ant->x);
            // Lets go of the ceiling on a requested dodge, or one time in eight when the target is
            // below and within 9 to either side.
            if (ant->lvars[ANT_DODGE] == 1 || ((r1 & 7) == 0 && dx <= 9 && ant->y < target->y)) {
                ant->gravity_on = 1;
                ant->set_state(run_jump);
                set_aistate(ant, ANT_JUMPING);
                continue;
            }
            if ((target->x < ant->x && ant->direction > 0) || (target->x > ant->x && ant->direction < 0)) {
                ant->direction = static_cast<int8_t>(-ant->direction);
                return true;
            }
            if (dx <= 119 && (rtable_draw() & 3) == 0) {
                ant->set_state(S_ceil_fire);
                set_aistate(ant, ANT_CEILING_FIRE);
                continue;
            }
            const int32_t s = run_speed(ant);
            const int32_t head = wrap_sub(ant->y, 31), nx = wrap_add(ant->x, s);
            // A step needs a clear path at head height and something solid directly above the new
            // place. A wall ahead or the end of the ceiling fails this and the ant falls.
            if (can_see(ant, ant->x, head, nx, head) && !can_see(ant, nx, head, nx, wrap_sub(ant->y, 32))) {
                ant->x = nx;
                if (!ant->next_picture()) ant->set_state(S_top_walk);
            } else {
                set_aistate(ant, ANT_FALLING);
            }
            return true;
        }

        case ANT_CEILING_FIRE:
            if (ant->next_picture()) return true;
            fire_at_player(ant, target);
            ant->set_state(S_top_walk);
            set_aistate(ant, ANT_CEILING_WALK);
            return true;

        // An aistate that is not listed leaves the ant alive and idle.
        default: return true;
        }
    }
}

// Uses two boxes: xvel and yvel are the half sizes of the one that switches the zone on, xacel and
// yacel of the one that must be left to switch it off. A larger second box keeps the zone from
// flickering at the edge.
void sensor_ai(game_object *sensor) {
    if (!has_vars(sensor, kSensorVars)) return;
    // Without a target nothing is inside either box.
    game_object *target = target_of(sensor);
    const int64_t dx = target ? distance(target->x, sensor->x) : INT64_MAX;
    const int64_t dy = target ? distance(target->y, sensor->y) : INT64_MAX;
    if (sensor->aistate == 0) {
        if (dx < sensor->xvel && dy < sensor->yvel) {
            // With hp set, aistate is a countdown: hp 10 holds the zone on for 10 ticks wherever
            // the target goes. With hp 0 it stays at 1 until the target leaves the outer box. The
            // picture returns to `stopped` in the next call, which finds aistate 0.
            sensor->aistate = static_cast<uint16_t>(sensor->hp ? sensor->hp : 1);
            sensor->set_state(S_blocking);
        } else if (sensor->state != stopped) {
            sensor->set_state(stopped);
        }
        return;
    }
    if (sensor->lvars[0] != 0) return;  // latched
    if (sensor->hp != 0)
        sensor->aistate--;
    else if (dx > sensor->xacel || dy > sensor->yacel)
        sensor->aistate = 0;
}

}  // namespace ferox::behaviour

namespace ferox::lfun {

LObject *ant_ai(LObject *) { return behaviour::ant_ai(current("ant_ai")) ? true_symbol : nullptr; }

LObject *sensor_ai(LObject *) {
    behaviour::sensor_ai(current("sensor_ai"));
    return true_symbol;
}

}  // namespace ferox::lfun
