// Object movement: deciding and moving through the type's script functions
// or the built-in walker, the physics step with gravity and 8-bit fixed
// point, floating and bullet steps, the clipped move every step rests on,
// and the animation of states and frames.
//
// All of it is integer arithmetic on the lock-step state; every 32-bit sum
// that a script value can push out of range wraps explicitly.

#include <cstdint>

#include "base/wrap.h"
#include "interpreter/lisp.h"
#include "media/lockstep_random.h"
#include "platform/sound.h"
#include "world/calls.h"
#include "world/collide.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/level.h"
#include "world/objects.h"
#include "world/handles.h"
#include "world/services.h"
#include "world/view.h"


namespace ferox {

namespace {

// The signed fraction of a fixed-point value with whole part w and
// fraction byte f.
inline int32_t sf(uint8_t f, int32_t w) { return w >= 0 ? f : ((256 - f) & 255); }

// Integrates a velocity with its acceleration.  Returns the signed sum of
// the two fractions (0 to 510) for callers that look at it.
inline int32_t integrate(int32_t &v, uint8_t &fv, int32_t a, uint8_t fa) {
    // The sum is at most 510, so the shift carries 0 or 1 into the whole part. With v = 2, fv =
    // 200, a = 0 and fa = 100 it is 300: v becomes 3 and fv becomes 44.
    int32_t s = sf(fv, v) + sf(fa, a);
    v = wrap_add(wrap_add(v, a), s >> 8);
    fv = static_cast<uint8_t>(s & 255);
    return s;
}

// The whole step of a position with fraction fp moved by v with fraction
// fv; fp takes the new fraction.
inline int32_t position_step(uint8_t &fp, int32_t v, uint8_t fv) {
    // The same carry applied to a position: with fp = 200, v = 3 and fv = 100 the sum is 300, so
    // the step is 4 and fp keeps 44.
    int32_t s = fp + sf(fv, v);
    fp = static_cast<uint8_t>(s & 255);
    return wrap_add(v, s >> 8);
}

// The smallest 32-bit value has no positive counterpart, and a plain minus on it would be
// undefined; hence wrap_neg.
inline int32_t iabs(int32_t v) { return v < 0 ? wrap_neg(v) : v; }

// Clips a segment against the foreground and the blocking objects.
void clip_segment(game_object *o, int32_t x1, int32_t y1, int32_t &x2, int32_t &y2, bool use_all) {
    // The end point is both input and result. The foreground shortens the segment first, so
    // objects are tested against what is left of it. Without a level the end point stays as
    // passed.
    if (!current_level) return;
    current_level->foreground_intersect(x1, y1, x2, y2);
    current_level->boundary_setback(o, x1, y1, x2, y2, use_all, false);
}

}  // namespace

// ---------------------------------------------------------------------------
// Deciding and moving

bool game_object::decide() {
    ScopedSoundMute mute((flags & OFLAG_MUTED) != 0);
    LObject *fun = type_fun(this, OFUN_AI);
    if (!fun) {
        move(0, 0, 0);
        return true;
    }
    // The script function finds the object it acts for through this global, so it must be set
    // before the call.
    current_object = this;
    uint16_t old_aistate = aistate;
    bool keep;
    {
        profile_scope profile(otype);
        LSpaceMark mark = LSpace::Tmp.Mark();
        // The function's value is reduced to a yes or no here, before the temporary space is
        // restored, so nothing allocated by the script is needed afterwards.
        keep = static_cast<LSymbol *>(fun)->EvalFunction(nullptr) != nullptr;
        LSpace::Tmp.Restore(mark);
    }
    // Counts the decisions made in a row with the same aistate. A function that changes the state
    // from 2 to 3 leaves the time at 0, and the next call that keeps 3 makes it 1. At 65535 the
    // 16-bit count wraps to 0.
    if (aistate == old_aistate)
        aistate_time = static_cast<uint16_t>(aistate_time + 1);
    else
        aistate_time = 0;
    return keep;
}

int game_object::move(int cx, int cy, int buttons) {
    const pose_change_scope reported(this);
    LObject *fun = type_fun(this, OFUN_MOVER);
    // Without a script mover, an object with no hp skips the input handling and just gets the
    // physics step.
    if (!fun) return hp ? mover(cx, cy, buttons) : tick();
    // Kept so that a script which moves another object gets its own current_object back
    // afterwards.
    game_object *previous = current_object;
    current_object = this;
    int32_t result;
    {
        profile_scope profile(otype);
        LSpaceMark mark = LSpace::Tmp.Mark();
        LObject *args = nullptr;
        PtrRef guard(args);
        // Pushed last to first, so the function receives its arguments in the order cx, cy,
        // buttons.
        push_onto_list(LNumber::Create(buttons), args);
        push_onto_list(LNumber::Create(cy), args);
        push_onto_list(LNumber::Create(cx), args);
        LObject *r = static_cast<LSymbol *>(fun)->EvalFunction(args);
        if (!r || r->tag != LType::Number) {
            lprint(r);
            lbreak("Object %s did not return a number from its mover function!\n"
                   "It should return a number to indicate its blocked status to the\n"
                   "ai function.",
                   otype < object_names.size() ? object_names[otype].c_str() : "?");
        }
        // The number is copied out before the temporary space that may hold it is released.
        result = static_cast<LNumber *>(r)->num;
        LSpace::Tmp.Restore(mark);
    }
    current_object = previous;
    return result;
}

// Turns the input into a state and a horizontal acceleration, caps that acceleration by the
// state's top speed, and leaves the motion itself to tick, whose blocked bits it returns. The sign
// of cx is the wanted direction, and a negative cy asks for a jump.
int game_object::mover(int cx, int cy, int) {
    const pose_change_scope reported(this);
    if (!hp) return tick();
    const bool has_running = has_sequence(running);

    // jump sets gravity_on and landing in tick clears it, so holding the jump input cannot start a
    // second jump in mid-air.
    auto grounded = [&] { return gravity_on == 0 && !(flags & OFLAG_NO_GRAVITY); };
    auto jump = [&] {
        gravity_on = 1;
        yvel = ability(jump_yvel);
        set_state(run_jump);
        // An object already moving takes the full jump speed in the direction it faces; one at
        // rest jumps straight up.
        if (xvel != 0) xvel = direction > 0 ? ability(jump_top_speed) : wrap_neg(ability(jump_top_speed));
        xacel = 0;
    };
    auto brake = [&] {
        // Slows towards zero without overshooting. With b = 3, a speed of 10 gets an acceleration
        // of -3 and a speed of -10 gets +3, while any speed from -3 to 3 is set to zero at once,
        // fractions included.
        int32_t b = ability(stop_accel);
        if (xvel < 0 && wrap_add(xvel, b) < 0) {
            xacel = b;
        } else if (xvel > b) {
            xacel = wrap_neg(b);
        } else if (xvel != 0) {
            xvel = 0;
            fxvel = 0;
            xacel = 0;
            fxacel = 0;
            if (gravity_on == 0) set_state(stopped);
        } else {
            xacel = 0;
            fxacel = 0;
            if (state == running) set_state(stopped);
        }
        // The lambda works on mover's own cx, so clearing it also affects the choice of top speed
        // further down.
        cx = 0;
    };
    auto accelerate = [&] {
        if (cx > 0)
            xacel = ability(start_accel);
        else if (cx < 0)
            xacel = wrap_neg(ability(start_accel));
    };
    auto sign = [](int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
    auto face = [&] {
        // Reached with a nonzero cx, so the object turns only when the input points the other way.
        if (sign(direction) != sign(cx)) direction = static_cast<int8_t>(-direction);
    };
    auto fall_check = [&] {
        // Positive y is downwards, so a positive yvel means the top of the jump has passed.
        if (state == run_jump && yvel > 0) set_state(run_jump_fall);
    };

    // A flinching object ignores its input. It brakes on the ground but keeps its horizontal
    // acceleration in the air.
    if (flinch_state(state)) {
        if (!gravity_on) brake();
        cx = 0;
        cy = 0;
    } else if (cx == 0) {
        if (gravity_on) {
            fall_check();
        } else if (state == start_run_jump) {
            // No braking here: brake can switch to stopped, which would cut the run-up to the jump
            // short.
            if (cy < 0 && grounded()) {
                jump();
                fall_check();
            }
        } else {
            brake();
            if (cy < 0 && grounded()) jump();
            fall_check();
        }
    } else if (state == stopped) {
        if (has_running) {
            if (cx > 0) {
                direction = 1;
                // A type with a running sequence starts at full running speed. The acceleration
                // set below is then cut to zero by the cap, unless a jump has changed the state.
                xvel = ability(run_top_speed);
            } else {
                direction = -1;
                xvel = wrap_neg(ability(run_top_speed));
            }
            set_state(running);
            if (cy < 0 && grounded()) jump();
            fall_check();
            accelerate();
        } else {
            if (cy < 0 && grounded()) {
                jump();
                fall_check();
            }
            accelerate();
        }
    } else if (state == run_jump || state == run_jump_fall) {
        // In the air the object turns to the input at once, whatever its velocity.
        direction = cx > 0 ? 1 : -1;
        if (cy < 0 && grounded()) jump();
        fall_check();
        accelerate();
    } else {
        face();
        if (cy < 0 && grounded()) {
            jump();
            fall_check();
        }
        accelerate();
    }

    // Top speed by state.
    int32_t top;
    switch (state) {
    case stopped:
    case end_run_jump: top = ability(walk_top_speed); break;
    case running: top = ability(run_top_speed); break;
    case start_run_jump:
    case run_jump:
    // Letting go of the direction in a jump gives a cap of 0. With xvel = 8 and xacel = 0 the code
    // below sets xacel to -8, and tick brings the horizontal speed to zero in that same step.
    case run_jump_fall: top = cx ? ability(jump_top_speed) : 0; break;
    default: top = 1000; break;
    }
    // Summed in 64 bits so that extreme script values cannot overflow before the comparison.
    int64_t sum = static_cast<int64_t>(xvel) + xacel;
    if (sum < 0) sum = -sum;
    // Replaces the acceleration by what is missing to the cap, on the side xacel points to. With
    // top = 8, xvel = 7 and xacel = 3 the sum is 10, so xacel becomes 1.
    if (sum > top) xacel = xacel >= 0 ? wrap_sub(top, xvel) : wrap_sub(wrap_neg(top), xvel);

    int32_t old_state = state;
    int16_t old_frame = cur_frame;
    int ret = tick();
    // tick may change the state and set_state restarts the frames, so an unblocked run-up is put
    // back to its old frame and then moved on by one. When its last frame has been shown,
    // next_sequence makes the actual leap. A blocked run-up does not advance here.
    if (ret == 0 && old_state == start_run_jump) {
        set_state(start_run_jump);
        cur_frame = old_frame;
        next_picture();
    }
    return ret;
}

// ---------------------------------------------------------------------------
// The physics step

int game_object::tick() {
    // Order matters: lift out of the floor, add gravity, integrate, move with clipping, resolve
    // what was blocked, then look for ground. Positions move by the whole part of the velocity;
    // unlike float_tick, this step leaves fx and fy alone. The result holds the BLOCKED_ bits, or
    // 3 when a stoppable type runs into an object.
    const pose_change_scope reported(this);
    const bool stoppable = has_type_flag(CFLAG_STOPPABLE);

    // Floor recovery: lift an object sunk up to 2 pixels into a floor.
    {
        // The segment runs from two pixels above down to the object, so a floor in between stops
        // it early and y rises to that point. It has to come before the move, which would
        // otherwise start inside the floor.
        int32_t nx = x, ny = y;
        clip_segment(this, x, wrap_sub(y, 2), nx, ny, stoppable);
        y = ny;
    }
    flags &= static_cast<uint8_t>(~OFLAG_TICK);

    if (gravity_on && !(flags & OFLAG_NO_GRAVITY)) {
        // Gravity raises the acceleration itself by 200/256 each tick. Starting from zero, yacel
        // and fyacel go to 0 and 200, then 1 and 144, then 2 and 88.
        int32_t s = yacel >= 0 ? fyacel + 200 : ((256 - fyacel) & 255) - 200;
        fyacel = static_cast<uint8_t>(s & 255);
        yacel = wrap_add(yacel, s >> 8);
    }

    int ret = 0;
    if (xacel || fxacel || yacel || fyacel) {
        integrate(xvel, fxvel, xacel, fxacel);
        integrate(yvel, fyvel, yacel, fyacel);
    } else if (xvel == 0 && yvel == 0) {
        if (gravity_on) return 0;
        // An object at rest still needs the ground check, or it would stay in the air when the
        // floor under it goes away.
        goto ground;  // straight to the ground check
    }

    if (xvel != 0 || yvel != 0) {
        const int32_t vx = xvel, vy = yvel;
        // While falling, just the path of the feet is tested; otherwise the path of the top of the
        // picture is tested too.
        int checks = yvel <= 0 ? 3 : 1;
        // try_move shortens xvel and yvel in place, so the saved vx and vy are what later shows
        // whether, and by how much, the move was blocked.
        game_object *hit = try_move(x, y, xvel, yvel, checks);
        x = wrap_add(x, xvel);
        y = wrap_add(y, yvel);
        if (hit && stoppable) return 3;
        if (xvel != vx || yvel != vy) {
            if (!gravity_on) {
                // Walking on ground: step up to 5 pixels, then try the
                // horizontal distance lost.
                int32_t ux = 0, uy = -5;
                try_move(x, y, ux, uy, 3);
                const int32_t first_y = y;
                y = wrap_add(y, uy);
                // The lost distance is retried diagonally downwards from the raised position. With
                // vx = 6 cut to 2, the object rises up to 5 pixels and then tries 4 across and 4
                // down.
                int32_t r = wrap_sub(vx, xvel);
                int32_t px = r, py = iabs(r);
                try_move(x, y, px, py, 3);
                if (px == 0) {
                    set_state(stopped);
                    ret = vx < 0 ? BLOCKED_LEFT : BLOCKED_RIGHT;
                    // Not one pixel was gained, so it is a wall, and the lift is undone.
                    y = first_y;
                } else {
                    xvel = wrap_add(xvel, px);
                    x = wrap_add(x, px);
                    y = wrap_add(y, py);
                    yvel = 0;
                    fyvel = 0;
                    // Sets the object back on the ground by searching down over the lift and the
                    // distance gained, which lets it follow slopes as well as steps.
                    int32_t sx = x, sy = wrap_add(y, wrap_add(5, iabs(px)));
                    clip_segment(this, x, y, sx, sy, stoppable);
                    y = sy;
                    ret = 0;
                }
            } else {
                // Retries the lost vertical part alone to tell floor from wall. If a fall of 9 was
                // cut to 4, the remaining 5 is tried straight down: falling short of 5 means a
                // floor, while covering all 5 means something at the side was in the way.
                int32_t lost = wrap_sub(vy, yvel);
                int32_t px = 0, p = lost;
                try_move(x, y, px, p, checks);
                if (vy > 0 && p < lost) {
                    if (xvel == 0 && has_sequence(end_run_jump)) {
                        // With a landing sequence the object keeps the horizontal speed it wanted
                        // before the impact; without one it goes to stopped.
                        xvel = vx;
                        set_state(end_run_jump);
                    } else {
                        set_state(stopped);
                    }
                    yacel = 0;
                    fyacel = 0;
                    yvel = 0;
                    fyvel = 0;
                    gravity_on = 0;
                    y = wrap_add(y, p);
                    ret = BLOCKED_DOWN;
                } else if (vy != 0) {
                    // A one-pixel sideways probe chooses the bit to report. If it gets through,
                    // the obstacle was above or below; otherwise it is a wall. The probe does not
                    // move the object.
                    int32_t hx = vx < 0 ? -1 : 1, hy = 0;
                    try_move(x, y, hx, hy, checks);
                    if (hx != 0)
                        ret = vy < 0 ? BLOCKED_UP : BLOCKED_DOWN;
                    else
                        ret = vx < 0 ? BLOCKED_LEFT : BLOCKED_RIGHT;
                    xvel = 0;
                    fxvel = 0;
                    yvel = wrap_add(yvel, p);
                    y = wrap_add(y, p);
                } else {
                    xvel = 0;
                    fxvel = 0;
                    ret = vx < 0 ? BLOCKED_LEFT : BLOCKED_RIGHT;
                    yvel = wrap_add(yvel, p);
                    y = wrap_add(y, p);
                }
            }
            if (xvel != vx && state != run_jump_fall && state != end_run_jump) {
                xacel = 0;
                fxacel = 0;
            }
        }
    }

ground:
    if (yacel == 0 && gravity_on == 0) {
        // Looks 12 pixels below the feet, further when yvel is positive. With yvel = 0, an
        // unclipped distance of 12 starts a fall, while ground 4 pixels down pulls the object onto
        // it and reports BLOCKED_DOWN. Small drops are thus walked down without falling.
        int32_t len = wrap_add(yvel, 12);
        if (len != 0) {
            int32_t gx = x, gy = wrap_add(y, len);
            clip_segment(this, x, y, gx, gy, stoppable);
            int32_t d = wrap_sub(gy, y);
            if (d >= 12) {
                if (state != run_jump_fall) {
                    if (has_sequence(run_jump_fall)) set_state(run_jump_fall);
                    gravity_on = 1;
                }
            } else if (d > 0) {
                y = wrap_add(y, d);
                ret |= BLOCKED_DOWN;
            }
        }
    }
    return ret;
}

// Returns null when a dying type lacks the states for it, the true symbol when the step was free
// or there was none, and otherwise a list describing the collision.
LObject *game_object::float_tick() {
    const pose_change_scope reported(this);
    if (hp == 0 && state != dead) {
        xacel = 0;
        fxacel = 0;
        CharacterType *t = type();
        if (!t || t->state_count == 0) return nullptr;
        // A type without a dieing sequence goes straight to dead.
        if (t->state_count < 2 || !has_sequence(dieing)) {
            xvel = 0;
            fxvel = 0;
            if (!has_sequence(dead)) return nullptr;
            set_state(dead);
        } else if (state != dieing) {
            set_state(dieing);
            xvel = 0;
        }
    }

    // Integration without gravity.
    int32_t sxs = sf(fxvel, xvel) + sf(fxacel, xacel);
    int32_t sys = sf(fyvel, yvel) + sf(fyacel, yacel);
    int32_t nxv = wrap_add(wrap_add(xvel, xacel), sxs >> 8);
    int32_t nyv = wrap_add(wrap_add(yvel, yacel), sys >> 8);
    // With no acceleration the sums equal the stored fractions as sf reads them, and the bytes
    // stay. At xvel = -1 and fxvel = 64 the sum is 192; storing that would alter a velocity
    // nothing acted on.
    if (sxs != sf(fxvel, nxv) || sys != sf(fyvel, nyv)) {
        fxvel = static_cast<uint8_t>(sxs & 255);
        fyvel = static_cast<uint8_t>(sys & 255);
    }
    xvel = nxv;
    yvel = nyv;
    if (nxv == 0 && nyv == 0 && sxs == 0 && sys == 0) return true_symbol;

    uint8_t nfx = fx, nfy = fy;
    const int32_t dx0 = position_step(nfx, xvel, fxvel);
    const int32_t dy0 = position_step(nfy, yvel, fyvel);
    fx = nfx;
    fy = nfy;
    int32_t dx = dx0, dy = dy0;
    game_object *hit = try_move(x, y, dx, dy, 3);
    x = wrap_add(x, dx);
    y = wrap_add(y, dy);
    if (dx == dx0 && dy == dy0) return true_symbol;

    // Any clipping, even on one axis, ends all motion; dx0 and dy0 still hold the wanted step for
    // working out the side.
    xvel = yvel = xacel = yacel = 0;
    fxvel = fyvel = fxacel = fyacel = 0;
    int blocked;
    const int hbit = dx0 < 0 ? BLOCKED_LEFT : BLOCKED_RIGHT;
    const int vbit = dy0 < 0 ? BLOCKED_UP : BLOCKED_DOWN;
    if (dx0 == 0) {
        blocked = vbit;
    } else if (dy0 == 0) {
        blocked = hbit;
    } else {
        // For a diagonal step each axis is probed by one pixel from where the object stopped. If
        // both probes get through, it touched a corner, and both sides are reported.
        blocked = 0;
        int32_t hx = dx0 < 0 ? -1 : 1, hy = 0;
        try_move(x, y, hx, hy, 3);
        if (hx == 0) blocked |= hbit;
        int32_t vx = 0, vy = dy0 < 0 ? -1 : 1;
        try_move(x, y, vx, vy, 3);
        if (vy == 0) blocked |= vbit;
        if (!blocked) blocked = hbit | vbit;
    }

    LSymbol *obj_sym = l_object ? l_object : LSymbol::FindOrCreate("object");
    LSymbol *tile_sym = l_tile ? l_tile : LSymbol::FindOrCreate("tile");
    LObject *result = nullptr;
    PtrRef guard(result);
    // Built back to front: the script sees the blocked bits, then either the symbol object and the
    // object hit, or the symbol tile and the tile's x and y.
    if (hit) {
        push_onto_list(object_value(hit), result);
        push_onto_list(obj_sym, result);
    } else {
        push_onto_list(LNumber::Create(last_tile_hit_y), result);
        push_onto_list(LNumber::Create(last_tile_hit_x), result);
        push_onto_list(tile_sym, result);
    }
    push_onto_list(LNumber::Create(blocked), result);
    return result;
}

// Returns the hurtable object that was hit, and in that case leaves blocked unwritten, so callers
// must look at the result first. With a null result, blocked tells whether the flight was stopped.
game_object *game_object::bmove(int &blocked, game_object *owner) {
    const pose_change_scope reported(this);
    if (xacel || fxacel || yacel || fyacel) {
        integrate(xvel, fxvel, xacel, fxacel);
        integrate(yvel, fyvel, yacel, fyacel);
    }
    uint8_t nfx = fx, nfy = fy;
    const int32_t tx = wrap_add(x, position_step(nfx, xvel, fxvel));
    const int32_t ty = wrap_add(y, position_step(nfy, yvel, fyvel));
    int32_t ex = tx, ey = ty;
    game_object *hit = nullptr;
    if (current_level) {
        current_level->foreground_intersect(x, y, ex, ey);
        // The owner is passed where the other moves pass the moving object itself.
        hit = current_level->boundary_setback(owner, x, y, ex, ey, true, true);
    }
    fx = nfx;
    fy = nfy;
    x = ex;
    y = ey;
    if (!hit) {
        blocked = (ex != tx || ey != ty) ? 1 : 0;
        return nullptr;
    }
    // An object that cannot be hurt stops the bullet just as a wall does.
    if (!hit->has_type_flag(CFLAG_HURTABLE)) {
        blocked = 1;
        return nullptr;
    }
    return hit;
}

// Clips the velocity in xv and yv to what is free and leaves applying it to the caller. Bit 1 of
// checks tests the path from the given point, bit 2 the path of the picture's top row. The second
// test starts from the velocity the first one left, so the shorter move wins.
game_object *game_object::try_move(int32_t x0, int32_t y0, int32_t &xv, int32_t &yv, int checks) {
    if (xv == 0 && yv == 0) return nullptr;
    if (!current_level) return nullptr;
    const bool stoppable = has_type_flag(CFLAG_STOPPABLE);
    game_object *hit = nullptr;
    if (checks & 1) {
        int32_t ex = wrap_add(x0, xv), ey = wrap_add(y0, yv);
        current_level->foreground_intersect(x0, y0, ex, ey);
        if (game_object *o = current_level->boundary_setback(this, x0, y0, ex, ey, stoppable, false))
            hit = o;
        xv = wrap_sub(ex, x0);
        yv = wrap_sub(ey, y0);
    }
    if (checks & 2) {
        // The picture's top row: with y0 = 100 and a height of 20 it is 81, as rows 81 to 100 are
        // covered.
        int32_t hx = x0, hy = wrap_add(wrap_sub(y0, picture_height()), 1);
        int32_t ex = wrap_add(hx, xv), ey = wrap_add(hy, yv);
        current_level->foreground_intersect(hx, hy, ex, ey);
        if (game_object *o = current_level->boundary_setback(this, hx, hy, ex, ey, !stoppable, false))
            hit = o;
        xv = wrap_sub(ex, hx);
        yv = wrap_sub(ey, hy);
    }
    return hit;
}

// ---------------------------------------------------------------------------
// States and frames

void game_object::set_state(int32_t s, int frame_direction) {
    const pose_change_scope reported(this);
    // A state the type has no pictures for falls back to stopped, so callers may ask for optional
    // states without checking first.
    state = has_sequence(s) ? s : stopped;
    cur_frame = 0;
    // A value of 1 leaves frame_dir as it is; it does not turn a backward animation forward.
    if (frame_direction != 1) frame_dir = static_cast<int8_t>(frame_direction);
    // Needs the new state and frame in place, because the distance comes from the current figure.
    // A change of state can therefore move the object.
    frame_advance();
}

void game_object::frame_advance() {
    const pose_change_scope reported(this);
    if (!current_level) return;
    figure *f = current_figure();
    if (!f || f->advance == 0) return;
    int32_t xv = direction > 0 ? f->advance : -f->advance;
    int32_t yv = 0;
    // The figure's advance is clipped like any other move, so an animation cannot carry the object
    // through a wall; just the horizontal part is applied.
    try_move(x, y, xv, yv, 3);
    x = wrap_add(x, xv);
}

// Returns false when the sequence has run out and the following state was chosen. A state without
// a sequence counts as length 0 and runs out at once.
bool game_object::next_picture() {
    const pose_change_scope reported(this);
    CharacterType *t = type();
    if (!t) return false;
    sequence *seq = t->get_sequence(state);
    int length = seq ? seq->count : 0;
    bool result;
    if (frame_dir > 0) {
        if (cur_frame + 1 < length) {
            cur_frame = static_cast<int16_t>(cur_frame + 1);
            result = true;
        } else {
            cur_frame = 0;
            next_sequence();
            result = false;
        }
    } else {
        // The upper test catches a frame number beyond the sequence: frame 9 of 4 is not stepped
        // to 8 but goes to the last frame, 3.
        if (cur_frame - 1 >= 0 && cur_frame - 1 < length) {
            cur_frame = static_cast<int16_t>(cur_frame - 1);
            result = true;
        } else {
            cur_frame = static_cast<int16_t>(length > 0 ? length - 1 : 0);
            next_sequence();
            result = false;
        }
    }
    frame_advance();
    return result;
}

void game_object::next_sequence() {
    // A type's own function replaces the whole table of successors below.
    if (LObject *fun = type_fun(this, OFUN_NEXT_STATE)) {
        current_object = this;
        LSpaceMark mark = LSpace::Tmp.Mark();
        static_cast<LSymbol *>(fun)->EvalFunction(nullptr);
        LSpace::Tmp.Restore(mark);
        return;
    }
    switch (state) {
    case dead:
    case run_jump:
    case run_jump_fall:
    // Setting the same state again restarts its sequence, so these states loop.
    case running: set_state(state); break;
    case dieing: set_state(dead); break;
    case start_run_jump: {
        // The leap at the end of the run-up: a moving object gets jump_xvel in its current
        // direction, one at rest goes straight up, and gravity_on makes tick pull it down again.
        yvel = ability(jump_yvel);
        int32_t jx = ability(jump_xvel);
        xvel = xvel > 0 ? jx : xvel < 0 ? wrap_neg(jx) : 0;
        xacel = 0;
        fxacel = 0;
        gravity_on = 1;
        set_state(run_jump);
        break;
    }
    case end_run_jump: set_state(running); break;
    case flinch_up:
    case flinch_down:
        // An object hit in the air goes on to the landing sequence if its type has one.
        set_state(gravity_on && has_sequence(end_run_jump) ? end_run_jump : stopped);
        break;
    default: set_state(stopped); break;
    }
}

}  // namespace ferox
