// Built-ins: the current object: its variables, movement, damage, angles,
// links and lights.
//
// These run for every scripted object on every tick, so they read their
// arguments straight off the list and allocate nothing (the interpreter
// makes the result number).  None of them changes which object is current.

#include <cstdint>
#include <cstdlib>

#include "base/wrap.h"
#include "bindings/builtins.h"
#include "bindings/handles.h"
#include "bindings/symbols.h"
#include "interpreter/lisp.h"
#include "platform/settings.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/level.h"
#include "world/light.h"
#include "world/objects.h"
#include "world/view.h"

namespace ferox::cfun {

namespace {

// A missing argument is not caught here: lcar and then lnumber_value decide what an empty list or
// a non-number gives. The one-argument setters below all rely on this.
int32_t first_number(LObject *args) { return lnumber_value(lcar(args)); }

// The object the current object is compared with: the nearest living
// player object, null when the level has none (or there is no level).
game_object *attacker_of(game_object *o) { return current_level ? current_level->attacker(o) : nullptr; }

// The subtraction is widened to 64 bits so that two coordinates far apart, one very negative and
// one very positive, cannot overflow int32_t before the sign is dropped.
int32_t distance(int32_t a, int32_t b) {
    int64_t d = static_cast<int64_t>(a) - b;
    return static_cast<int32_t>(d < 0 ? -d : d);
}

// Gives 0 both when the object has no type and when its type has no sequence for the state, so
// callers can treat 0 as "no frames here" and need no null checks of their own.
int32_t frames_of_state(const game_object *o, int32_t state) {
    CharacterType *t = o->type();
    sequence *s = t ? t->get_sequence(state) : nullptr;
    return s ? s->length() : 0;
}

// The hook is optional: with no function installed the game counts as single play.
bool is_network_game() { return view_services.net_game_active && view_services.net_game_active(); }

light_source *first_light(LObject *args, const char *who) { return arg_light(lcar(args), who); }
int32_t second_number(LObject *args) { return lnumber_value(lcar(lcdr(args))); }

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

// --- Plain accessors -------------------------------------------------------

int32_t x(LObject *) { return current("x")->x; }
int32_t y(LObject *) { return current("y")->y; }
// Writes the coordinate straight into the object, with no test for walls or other objects;
// try_move is the built-in that tests the path. The result, 1 here and 0 in some other setters, is
// what the script receives, so changing it can change a script that uses the value.
int32_t set_x(LObject *args) {
    current("set_x")->x = first_number(args);
    return 1;
}
int32_t set_y(LObject *args) {
    current("set_y")->y = first_number(args);
    return 1;
}
int32_t set_last_x(LObject *args) {
    current("set_last_x")->last_x = first_number(args);
    return 1;
}
int32_t set_last_y(LObject *args) {
    current("set_last_y")->last_y = first_number(args);
    return 1;
}
int32_t xvel(LObject *) { return current("xvel")->xvel; }
int32_t yvel(LObject *) { return current("yvel")->yvel; }
int32_t set_xvel(LObject *args) {
    current("set_xvel")->xvel = first_number(args);
    return 1;
}
int32_t set_yvel(LObject *args) {
    current("set_yvel")->yvel = first_number(args);
    return 1;
}
int32_t xacel(LObject *) { return current("xacel")->xacel; }
int32_t yacel(LObject *) { return current("yacel")->yacel; }
int32_t set_xacel(LObject *args) {
    current("set_xacel")->xacel = first_number(args);
    return 1;
}
int32_t set_yacel(LObject *args) {
    current("set_yacel")->yacel = first_number(args);
    return 1;
}
int32_t fx(LObject *) { return current("fx")->fx; }
int32_t fy(LObject *) { return current("fy")->fy; }
// The cast keeps the low eight bits, so 256 stores 0 and -1 stores 255; nothing carries into the
// whole part, x. The other fraction setters (fy, fxvel, fyvel, fxacel, fyacel) behave the same
// way.
int32_t set_fx(LObject *args) {
    current("set_fx")->fx = static_cast<uint8_t>(first_number(args));
    return 0;
}
int32_t set_fy(LObject *args) {
    current("set_fy")->fy = static_cast<uint8_t>(first_number(args));
    return 0;
}
int32_t fxvel(LObject *) { return current("fxvel")->fxvel; }
int32_t fyvel(LObject *) { return current("fyvel")->fyvel; }
int32_t set_fxvel(LObject *args) {
    current("set_fxvel")->fxvel = static_cast<uint8_t>(first_number(args));
    return 0;
}
int32_t set_fyvel(LObject *args) {
    current("set_fyvel")->fyvel = static_cast<uint8_t>(first_number(args));
    return 0;
}
int32_t fxacel(LObject *) { return current("fxacel")->fxacel; }
int32_t fyacel(LObject *) { return current("fyacel")->fyacel; }
int32_t set_fxacel(LObject *args) {
    current("set_fxacel")->fxacel = static_cast<uint8_t>(first_number(args));
    return 0;
}
int32_t set_fyacel(LObject *args) {
    current("set_fyacel")->fyacel = static_cast<uint8_t>(first_number(args));
    return 0;
}
int32_t hp(LObject *) { return current("hp")->hp; }
int32_t set_hp(LObject *args) {
    current("set_hp")->hp = static_cast<uint16_t>(first_number(args));
    return 0;
}
int32_t aitype(LObject *) { return current("aitype")->aitype; }
// Goes through change_aitype rather than assigning the field as most setters here do; keep it that
// way so that whatever the object does on a change still happens.
int32_t set_aitype(LObject *args) {
    current("set_aitype")->change_aitype(first_number(args));
    return 1;
}
int32_t aistate(LObject *) { return current("aistate")->aistate; }
int32_t set_aistate(LObject *args) {
    game_object *o = current("set_aistate");
    o->aistate = static_cast<uint16_t>(first_number(args));
    // Every call restarts the time that state_time reports, even when the new state equals the old
    // one. A script that sets the same state on each tick therefore keeps putting it back to 0.
    o->aistate_time = 0;
    return 1;
}
int32_t state_time(LObject *) { return current("state_time")->aistate_time; }
int32_t direction(LObject *) { return current("direction")->direction; }
int32_t set_direction(LObject *args) {
    current("set_direction")->direction = static_cast<int8_t>(first_number(args));
    return 0;
}
int32_t fade_dir(LObject *) { return current("fade_dir")->fade_dir; }
int32_t set_fade_dir(LObject *args) {
    current("set_fade_dir")->fade_dir = static_cast<int8_t>(first_number(args));
    return 1;
}
int32_t fade_count(LObject *) { return current("fade_count")->fade_count; }
int32_t set_fade_count(LObject *args) {
    current("set_fade_count")->fade_count = static_cast<uint8_t>(first_number(args));
    return 1;
}
int32_t gravity(LObject *) { return current("gravity")->gravity_on != 0; }
int32_t set_gravity(LObject *args) {
    current("set_gravity")->gravity_on = static_cast<uint8_t>(first_number(args));
    return 1;
}
int32_t targetable(LObject *) { return current("targetable")->targetable != 0; }
int32_t set_targetable(LObject *args) {
    // Tests for nil, not for a number: a script that passes 0 still turns targeting on, because 0
    // is an object. set_gravity differs, as it reads its argument as a number and 0 turns gravity
    // off.
    current("set_targetable")->targetable = lcar(args) ? 1 : 0;
    return 0;
}
int32_t current_frame(LObject *) { return current("current_frame")->cur_frame; }
// The limit is the length of the current state's sequence, so the state has to be set before the
// frame. A state without a sequence has length 0, and then even frame 0 is out of range.
int32_t set_current_frame(LObject *args) {
    game_object *o = current("set_current_frame");
    int32_t frame = first_number(args);
    // A negative frame is as far out of range as one past the end.
    if (frame < 0 || frame >= frames_of_state(o, o->state)) lbreak("%d out of range for set_current_frame", frame);
    o->cur_frame = static_cast<int16_t>(frame);
    return 0;
}
int32_t state(LObject *) { return current("state")->state; }
int32_t set_state(LObject *args) {
    game_object *o = current("set_state");
    int32_t s = first_number(args);
    o->set_state(s);
    // Compares after the call because set_state need not end up in the requested state; the script
    // gets 1 only if the object is now in it.
    return o->state == s;
}
int32_t otype(LObject *) { return current("otype")->otype; }
int32_t set_otype(LObject *args) {
    game_object *o = current("set_otype");
    int32_t type = first_number(args);
    // The number comes from a script, so it is checked before change_type gets to use it.
    check_type_number(type, "set_otype");
    o->change_type(type);
    return 0;
}

// --- Queries and actions ---------------------------------------------------

int32_t facing(LObject *) { return current("facing")->direction < 1 ? -1 : 1; }

// Changes state without restarting the animation: the frame number is saved first and put back
// afterwards, whatever set_state did to it. An object at frame 3 of one state goes on at frame 3
// of the next.
int32_t jump_state(LObject *args) {
    game_object *o = current("jump_state");
    int16_t frame = o->cur_frame;
    o->set_state(first_number(args));
    o->cur_frame = frame;
    return 0;
}

int32_t next_picture(LObject *) { return current("next_picture")->next_picture(); }

int32_t total_frames(LObject *) {
    game_object *o = current("total_frames");
    return frames_of_state(o, o->state);
}

int32_t sequence_length(LObject *args) {
    game_object *o = current("sequence_length");
    int32_t s = first_number(args);
    CharacterType *t = o->type();
    // The missing type is tested first because state_count is read through it. A state number
    // outside the type is an error, while a valid state that merely has no sequence passes and
    // gives length 0.
    if (!t || s < 0 || s >= t->state_count)
        lbreak("sequence_length : state %d is not a state of the object's type\n", s);
    return frames_of_state(o, s);
}

int32_t picture_width(LObject *) {
    // There may be no figure to measure for the current state and frame; the width is then 0, and
    // picture_height answers likewise.
    figure *f = current("picture_width")->current_figure();
    return f ? f->width() : 0;
}
int32_t picture_height(LObject *) {
    figure *f = current("picture_height")->current_figure();
    return f ? f->height() : 0;
}

int32_t isa_player(LObject *) { return current("isa_player")->controller != nullptr; }
int32_t morphing(LObject *) { return current("morphing")->morph != nullptr; }

int32_t move(LObject *args) {
    game_object *o = current("move");
    arg_list a(args);
    // The three reads are separate declarators because those run from left to right. Written as
    // arguments of the call below, their order would be unspecified in C++ and the values could be
    // swapped. The same holds for the other built-ins that use arg_list.
    int32_t cx = a.number(), cy = a.number(), buttons = a.number();
    return o->move(cx, cy, buttons);
}
int32_t mover(LObject *args) {
    game_object *o = current("mover");
    arg_list a(args);
    int32_t cx = a.number(), cy = a.number(), buttons = a.number();
    return o->mover(cx, cy, buttons);
}
int32_t tick(LObject *) { return current("tick")->tick(); }

// This and the next three test one bit of the number passed in and do not look at the current
// object. Comparing with 0 turns the bit, whatever its position, into a plain 0 or 1.
int32_t blocked_left(LObject *args) { return (first_number(args) & BLOCKED_LEFT) != 0; }
int32_t blocked_right(LObject *args) { return (first_number(args) & BLOCKED_RIGHT) != 0; }
int32_t blocked_up(LObject *args) { return (first_number(args) & BLOCKED_UP) != 0; }
int32_t blocked_down(LObject *args) { return (first_number(args) & BLOCKED_DOWN) != 0; }

int32_t try_move(LObject *args) {
    game_object *o = current("try_move");
    arg_list a(args);
    const int32_t want_x = a.number(), want_y = a.number();
    // Only a third argument that is there and nil leaves objects out.
    const int mode = a.more() && !a.next() ? 1 : 3;
    // try_move works on these copies and leaves in them the distance that is really free, so the
    // wanted values survive for the comparison at the end. If 10 is wanted and only 4 is free, x
    // grows by 4 and the result is 0.
    int32_t xv = want_x, yv = want_y;
    o->try_move(o->x, o->y, xv, yv, mode);
    o->x = wrap_add(o->x, xv);
    o->y = wrap_add(o->y, yv);
    return xv == want_x && yv == want_y;
}

// Answers whether the line from the first point to the second is clear. Each test may pull the end
// point (nx, ny) back to where the line is stopped, so an end point that has not moved means
// nothing was in the way. Without a level there is nothing to block the view and the answer is 1.
int32_t can_see(LObject *args) {
    game_object *o = current("can_see");
    arg_list a(args);
    const int32_t x1 = a.number(), y1 = a.number(), x2 = a.number(), y2 = a.number();
    const bool objects = a.next() != nullptr;
    if (!current_level) return 1;
    int32_t nx = x2, ny = y2;
    current_level->foreground_intersect(x1, y1, nx, ny);
    // Leaving here saves the second test, and also ensures that boundary_setback starts from the
    // full, unshortened line.
    if (nx != x2 || ny != y2) return 0;
    current_level->boundary_setback(o, x1, y1, nx, ny, objects, false);
    return nx == x2 && ny == y2;
}

int32_t push_characters(LObject *args) {
    game_object *o = current("push_characters");
    arg_list a(args);
    int32_t dx = a.number(), dy = a.number();
    // The level is tested first, so without one the call is skipped and the script gets 0, as if
    // nothing had been pushed.
    return current_level && current_level->push_characters(o, dx, dy);
}
int32_t platform_push(LObject *args) {
    game_object *o = current("platform_push");
    arg_list a(args);
    int32_t dx = a.number(), dy = a.number();
    return current_level && current_level->platform_push(o, dx, dy);
}

int32_t add_power(LObject *args) {
    current("add_power")->add_power(first_number(args));
    return 0;
}
int32_t add_hp(LObject *args) {
    current("add_hp")->add_hp(first_number(args));
    return 0;
}

int32_t do_damage(LObject *args) {
    game_object *o = current("do_damage");
    arg_list a(args);
    const int32_t amount = a.number();
    game_object *target = a.object("do_damage");
    // The push comes as a pair; a lone x pushes only sideways.
    const int32_t push_x = a.more() ? a.number() : 0;
    const int32_t push_y = a.more() ? a.number() : 0;
    // The current object deals the damage, and its own position is passed as the place the hit
    // comes from.
    target->do_damage(amount, o, o->x, o->y, push_x, push_y);
    return 0;
}

// The reverse of do_damage: here the current object is the one being hurt, and the script supplies
// the hit position and the push. The hitter may be nil, for damage that no object caused.
int32_t damage_fun(LObject *args) {
    game_object *o = current("damage_fun");
    arg_list a(args);
    const int32_t amount = a.number();
    game_object *hitter = arg_object_or_null(a.next(), "damage_fun");
    const int32_t hx = a.number(), hy = a.number(), px = a.number(), py = a.number();
    o->damage_fun(amount, hitter, hx, hy, px, py);
    return 0;
}

int32_t hurt_radius(LObject *args) {
    game_object *o = current("hurt_radius");
    arg_list a(args);
    const int32_t hx = a.number(), hy = a.number(), r = a.number(), m = a.number();
    // Nil is accepted and means that no extra object is left out. The current object is passed
    // separately, so it need not be named here.
    game_object *exclude = arg_object_or_null(a.next(), "hurt_radius");
    const int32_t max_push = a.number();
    if (current_level) current_level->hurt_radius(hx, hy, r, m, o, exclude, max_push);
    return 0;
}

int32_t morph_into(LObject *args) {
    game_object *o = current("morph_into");
    arg_list a(args);
    const int32_t type = a.number(), anneal = a.number(), frames = a.number();
    check_type_number(type, "morph_into");
    o->morph_into(type, nullptr, anneal, frames);
    return 1;
}

int32_t get_ability(LObject *args) {
    game_object *o = current("get_ability");
    int32_t n = first_number(args);
    if (n < 0 || n >= TOTAL_ABILITIES) {
        // The whole argument list is printed before the break, so that the offending call can be
        // recognised in the output.
        lprint(args);
        lbreak("bad ability number for get_ability, should be 0..%d, not %d\n", TOTAL_ABILITIES, n);
    }
    return o->ability(n);
}

int32_t raise(LObject *) {
    game_object *o = current("raise");
    if (current_level) current_level->to_front(o);
    return 0;
}
int32_t lower(LObject *) {
    game_object *o = current("lower");
    if (current_level) current_level->to_back(o);
    return 0;
}

// --- The attacker ----------------------------------------------------------
// Without a player object on the level the answers are neutral: no
// distance, no direction, no state.

int32_t distx(LObject *) {
    game_object *o = current("distx");
    game_object *b = attacker_of(o);
    return b ? distance(b->x, o->x) : 0;
}
int32_t disty(LObject *) {
    game_object *o = current("disty");
    game_object *b = attacker_of(o);
    return b ? distance(b->y, o->y) : 0;
}
// An equal x counts as the player being to the left, giving -1. away makes the same comparison
// with the signs exchanged, so the two are always opposite while a player exists; change them
// together.
int32_t toward(LObject *) {
    game_object *o = current("toward");
    game_object *b = attacker_of(o);
    return b ? (o->x < b->x ? 1 : -1) : 0;
}
int32_t away(LObject *) {
    game_object *o = current("away");
    game_object *b = attacker_of(o);
    return b ? (o->x < b->x ? -1 : 1) : 0;
}
int32_t bg_state(LObject *) {
    game_object *b = attacker_of(current("bg_state"));
    return b ? b->state : 0;
}
int32_t bg_x(LObject *) {
    game_object *b = attacker_of(current("bg_x"));
    return b ? b->x : 0;
}
int32_t bg_y(LObject *) {
    game_object *b = attacker_of(current("bg_y"));
    return b ? b->y : 0;
}

int32_t touching_bg(LObject *) {
    game_object *o = current("touching_bg");
    game_object *b = attacker_of(o);
    if (!b) return 0;
    int32_t ax1, ay1, ax2, ay2, bx1, by1, bx2, by2;
    b->picture_space(ax1, ay1, ax2, ay2);
    o->picture_space(bx1, by1, bx2, by2);
    // The boxes overlap unless one lies wholly beyond the other on some axis. The comparisons are
    // strict, so shared edges count: a box ending at x 100 touches one that starts at 100.
    const bool touching = !(ax2 < bx1 || bx2 < ax1 || ay2 < by1 || by2 < ay1);
    // Reaching the save point (the player on this one object type) allows
    // the quick save from then on, in single play.
    if (touching && !is_network_game() && b->otype == 56 && o->otype == 61) settings.quick_save_allowed = true;
    return touching;
}

// --- Angles and courses ----------------------------------------------------

int32_t site_angle(LObject *args) {
    game_object *o = current("site_angle");
    game_object *other = arg_object(lcar(args), "site_angle");
    // Each object is aimed from and at a point half its picture height above its y, so two objects
    // of different heights standing on one level are not quite at angle 0.
    const int32_t my_y = wrap_sub(o->y, o->picture_height() / 2);
    const int32_t its_y = wrap_sub(other->y, other->picture_height() / 2);
    // Screen y grows downwards, so the vertical difference is taken as mine minus its: a higher
    // target gives a positive value and an upward angle. The horizontal one is its minus mine.
    // set_course negates the sine to match.
    return lisp_atan2(wrap_sub(my_y, its_y), wrap_sub(other->x, o->x));
}

int32_t set_course(LObject *args) {
    game_object *o = current("set_course");
    arg_list a(args);
    const int32_t angle = a.number();
    // Speed and cosine each drop to 8 fraction bits, so that their product has 16 again and leaves
    // more room in 32 bits. A speed of 2.5 is 163840 and becomes 640; times 256 for a cosine of 1,
    // that is 163840 once more.
    const int32_t s = lfixed_point_value(a.next()) >> 8;
    const int32_t cx = wrap_mul(lisp_cos(angle) >> 8, s);
    const int32_t cy = wrap_mul(wrap_neg(lisp_sin(angle) >> 8), s);
    // The product is split into a whole part and a fraction in 256ths: 163840 gives xvel 2 and
    // fxvel 128. The shift rounds down, so -2.5 becomes -3 with the same 128, and the fraction is
    // always added, never subtracted.
    o->xvel = cx >> 16;
    o->fxvel = static_cast<uint8_t>(cx >> 8);
    o->yvel = cy >> 16;
    o->fyvel = static_cast<uint8_t>(cy >> 8);
    return 0;
}

// Picks the frame of the current state that shows a given angle, spreading the state's frames
// evenly over the arc from the first angle to the second. An angle outside the arc gives 0 and
// leaves the frame as it was.
int32_t set_frame_angle(LObject *args) {
    game_object *o = current("set_frame_angle");
    arg_list a(args);
    // In C++ the remainder keeps the sign of v, so -30 stays -30 and needs the added 360 to become
    // 330. Since 360 itself becomes 0, a full circle has to be given as 0 to 359.
    auto degrees = [](int32_t v) {
        int32_t d = v % 360;
        return d < 0 ? d + 360 : d;
    };
    const int32_t from = degrees(a.number()), to = degrees(a.number());
    const int32_t angle_in = a.number();
    const int32_t n = frames_of_state(o, o->state);
    if (n <= 0) return 0;  // nothing to choose from
    // The offset can carry the angle past 359, so it is folded a second time: with 9 frames, 355
    // becomes 365 and then 5.
    const int32_t angle = degrees(degrees(angle_in) + 90 / n);
    int64_t index;
    if (from <= to) {
        if (angle < from || angle > to) return 0;
        // The extra 1 keeps the last angle inside the sequence. For an arc of 0 to 180 and 4
        // frames, angle 180 gives 720 / 181 = 3; dividing by 180 would give 4, one past the end.
        index = static_cast<int64_t>(angle - from) * n / (to - from + 1);
    } else {
        // The arc runs through 0 here. From 350 to 10 the span is 20: with 4 frames, angle 355
        // gives 5 * 4 / 20 = 1, and angle 5, counted on from 359, gives 14 * 4 / 20 = 2. The far
        // end, 10, gives 19 * 4 / 20 = 3, still a valid frame.
        const int32_t span = to + 360 - from;
        if (angle >= from)
            index = static_cast<int64_t>(angle - from) * n / span;
        else if (angle <= to)
            index = static_cast<int64_t>(angle + 359 - from) * n / span;
        else
            return 0;
    }
    const int32_t frame = static_cast<int32_t>(index);
    // Objects facing left use the frames in reverse order, so with 8 frames, index 1 becomes frame
    // 6.
    o->cur_frame = static_cast<int16_t>(o->direction < 1 ? n - 1 - frame : frame);
    return 1;
}

// --- Links -----------------------------------------------------------------

int32_t link_object(LObject *args) {
    game_object *o = current("link_object");
    o->add_object(arg_object(lcar(args), "link_object"));
    return 1;
}
int32_t remove_object(LObject *args) {
    game_object *o = current("remove_object");
    o->remove_object(arg_object(lcar(args), "remove_object"));
    return 1;
}
int32_t total_objects(LObject *) { return current("total_objects")->object_link_count; }
int32_t has_object(LObject *args) {
    game_object *o = current("has_object");
    game_object *which = arg_object(lcar(args), "has_object");
    // Compares pointers, so only the very same object matches, not another of the same type. Links
    // held by the linked objects are not searched.
    for (int i = 0; i < o->object_link_count; i++)
        if (o->object_links[i] == which) return 1;
    return 0;
}
int32_t link_light(LObject *args) {
    game_object *o = current("link_light");
    o->add_light(arg_light(lcar(args), "link_light"));
    return 1;
}
int32_t remove_light(LObject *args) {
    game_object *o = current("remove_light");
    o->remove_light(arg_light(lcar(args), "remove_light"));
    return 1;
}
int32_t total_lights(LObject *) { return current("total_lights")->light_link_count; }

int32_t set_object_tint(LObject *args) {
    game_object *o = current("set_object_tint");
    const int32_t tint = first_number(args);
    // With a controller the tint is kept there, and the object's own field and its links stay
    // untouched. Otherwise the directly linked objects are tinted along with this one, but not the
    // objects linked to them in turn. get_object_tint reads from the same place, and the team
    // functions follow the same pattern.
    if (o->controller) {
        o->controller->set_tint(tint);
    } else {
        for (int i = 0; i < o->object_link_count; i++) o->object_links[i]->tint = tint;
        o->tint = tint;
    }
    return 0;
}
int32_t get_object_tint(LObject *) {
    game_object *o = current("get_object_tint");
    return o->controller ? o->controller->get_tint() : o->tint;
}
int32_t set_object_team(LObject *args) {
    game_object *o = current("set_object_team");
    const int32_t team = first_number(args);
    if (o->controller) {
        o->controller->set_team(team);
    } else {
        for (int i = 0; i < o->object_link_count; i++) o->object_links[i]->team = team;
        o->team = team;
    }
    return 0;
}
int32_t get_object_team(LObject *) {
    game_object *o = current("get_object_team");
    return o->controller ? o->controller->get_team() : o->team;
}

// --- Lights ----------------------------------------------------------------

int32_t set_light_r1(LObject *args) {
    light_source *l = first_light(args, "set_light_r1");
    const int32_t r = second_number(args);
    // A radius of 0 or less is ignored and the old one stays, yet the script still gets 1.
    if (r > 0) l->r1 = r;
    l->calc_range();
    return 1;
}
int32_t set_light_r2(LObject *args) {
    light_source *l = first_light(args, "set_light_r2");
    const int32_t r = second_number(args);
    // The outer radius has to exceed the inner one, otherwise it is ignored. To enlarge both,
    // either order works; to shrink both, set r1 first, or the new r2 may be refused against the
    // old r1.
    if (r > l->r1) l->r2 = r;
    l->calc_range();
    return 1;
}
int32_t set_light_x(LObject *args) {
    light_source *l = first_light(args, "set_light_x");
    l->x = second_number(args);
    // calc_range has to follow each change to a light's position, shift or radii, since it works
    // from those fields. Colour and intensity are set without it.
    l->calc_range();
    return 1;
}
int32_t set_light_y(LObject *args) {
    light_source *l = first_light(args, "set_light_y");
    l->y = second_number(args);
    l->calc_range();
    return 1;
}
int32_t set_light_xshift(LObject *args) {
    light_source *l = first_light(args, "set_light_xshift");
    l->xshift = second_number(args);
    l->calc_range();
    return 1;
}
int32_t set_light_yshift(LObject *args) {
    light_source *l = first_light(args, "set_light_yshift");
    l->yshift = second_number(args);
    l->calc_range();
    return 1;
}
int32_t set_light_color(LObject *args) {
    light_source *l = first_light(args, "set_light_color");
    // Out-of-range values are pulled to the nearest limit instead of being ignored as a bad radius
    // is: 12 is stored as 8.
    l->color = clamp(second_number(args), 0, 8);
    return 1;
}
int32_t set_light_intensity(LObject *args) {
    light_source *l = first_light(args, "set_light_intensity");
    l->intensity = clamp(second_number(args), 0, 63);
    return 1;
}
int32_t light_r1(LObject *args) { return first_light(args, "light_r1")->r1; }
int32_t light_r2(LObject *args) { return first_light(args, "light_r2")->r2; }
int32_t light_x(LObject *args) { return first_light(args, "light_x")->x; }
int32_t light_y(LObject *args) { return first_light(args, "light_y")->y; }
int32_t light_xshift(LObject *args) { return first_light(args, "light_xshift")->xshift; }
int32_t light_yshift(LObject *args) { return first_light(args, "light_yshift")->yshift; }
int32_t light_color(LObject *args) { return first_light(args, "light_color")->color; }
int32_t light_intensity(LObject *args) { return first_light(args, "light_intensity")->intensity; }

int32_t set_light_line(LObject *args) {
    arg_list a(args);
    light_source *l = a.light("set_light_line");
    const int32_t x1 = a.number(), y1 = a.number(), x2 = a.number(), y2 = a.number();
    // The second point goes into the shift fields just as given, not as an offset from the first.
    l->x = x1;
    l->y = y1;
    l->xshift = x2;
    l->yshift = y2;
    l->calc_range();
    return 1;
}

// While a level exists the light has to go through it, so that the level drops it too; only
// without one is it deleted directly. The ferox:: prefix is needed because the plain name here
// means this built-in.
int32_t delete_light(LObject *args) {
    light_source *l = first_light(args, "delete_light");
    if (current_level)
        current_level->remove_light(l);
    else
        ferox::delete_light(l);
    return 0;
}

int32_t set_light_detail(LObject *args) {
    ferox::light_detail = first_number(args);
    return 1;
}
int32_t light_detail(LObject *) { return ferox::light_detail; }

int32_t set_ambient_light(LObject *args) {
    arg_list a(args);
    game_object *who = a.object("set_ambient_light");
    const int32_t level = a.number();
    if (!who->controller) lget_view("set_ambient_light");
    // A level outside 0 to 63 leaves the old one in place rather than being clamped as in
    // set_light_intensity. The view belongs to the object passed in, which need not be the current
    // one.
    if (level >= 0 && level <= 63) who->controller->ambient = static_cast<int16_t>(level);
    return 0;
}
int32_t ambient_light(LObject *args) {
    game_object *who = arg_object(lcar(args), "ambient_light");
    if (!who->controller) lget_view("ambient_light");
    return who->controller->ambient;
}

int32_t ambient_ramp(LObject *args) {
    // Adds to the ramp instead of replacing it, so calls accumulate: 3 and then -1 raise it by 2.
    ferox::ambient_ramp = static_cast<int16_t>(wrap_add(ferox::ambient_ramp, first_number(args)));
    return 0;
}

}  // namespace ferox::cfun
