// The camera of a view (the point that follows the player object, the
// drawn offset, the editor's camera) and co-op spectating.  The camera is
// each machine's own: it never feeds the simulation.
#include <cmath>

#include "base/wrap.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/view.h"

namespace ferox {

namespace {

bool coop() { return world_services.coop_game && world_services.coop_game(); }

bool live(const game_object *o) { return o && o->state != dead && o->hp != 0; }

// (pan - last) * t in single precision, rounded half away from zero, plus
// last.  The product is kept inside a range that any int64 holds.
int64_t interpolated(int32_t pan, int32_t last, float t) {
    // The difference is taken in 64 bits because two int32 values can lie further apart than int32
    // holds. With pan 10, last 4 and t 0.5 the step is 3 and the result 7.
    float step = static_cast<float>(static_cast<int64_t>(pan) - last) * t;
    // A NaN or infinite step has no valid integer conversion, so it counts as no step and the
    // result is `last`.
    if (!std::isfinite(step)) step = 0.0f;
    step = std::round(step);
    if (step > 1e12f) step = 1e12f;
    if (step < -1e12f) step = -1e12f;
    return static_cast<int64_t>(step) + last;
}

int32_t clamp_zero(int64_t v) { return v < 0 ? 0 : static_cast<int32_t>(v); }

// The first view other than `self` with the player number.
view *other_view_numbered(const view *self, int32_t number) {
    for (view *v = player_list; v; v = v->next)
        if (v != self && v->player_number == number) return v;
    return nullptr;
}

int64_t view_height(const view *v) {
    // Both edges belong to the view, hence the + 1: cy1 0 and cy2 199 give 200. The hook may then
    // replace this height.
    int64_t h = static_cast<int64_t>(v->cy2) - v->cy1 + 1;
    if (view_services.camera_view_height)
        h = view_services.camera_view_height(static_cast<int32_t>(h), v->cy1);
    return h;
}

}  // namespace

int view::xoff() const {
    int64_t p = interpolated(pan_x, last_pan_x, interp);
    if (!focus) return static_cast<int32_t>(p);
    int64_t w = static_cast<int64_t>(cx2) - cx1 + 1;
    // The camera point lands in the middle of the rectangle. With last_x 500, no pan or shift and
    // edges 0 to 100, w is 101 and the offset 450; with last_x 30 it would be -20 and becomes 0.
    return clamp_zero(p + last_x + shift_right - w / 2);
}

int view::yoff() const {
    int64_t p = interpolated(pan_y, last_pan_y, interp);
    if (!focus) return static_cast<int32_t>(p);
    // shift_down is subtracted where xoff adds shift_right, so a larger value draws the object
    // lower in the view.
    return clamp_zero(p + last_y - view_height(this) / 2 - shift_down);
}

int view::unclamped_xoff(int32_t pan) const {
    if (!focus) return pan;
    int64_t w = static_cast<int64_t>(cx2) - cx1 + 1;
    return static_cast<int32_t>(static_cast<int64_t>(pan) + last_x + shift_right - w / 2);
}

int view::unclamped_yoff(int32_t pan) const {
    if (!focus) return pan;
    return static_cast<int32_t>(static_cast<int64_t>(pan) + last_y - view_height(this) / 2 - shift_down);
}

void view::update_scroll(float t) {
    interp = t;
    // Runs before camera_focus so that a target that has died is replaced before the camera
    // follows it.
    update_spectator();
    game_object *o = camera_focus();
    if (!o) return;
    // The camera point trails by the margin and never moves backward. With last_x 100 and
    // no_xright 20, an object at 115 gives 95 and nothing moves; at 130 the point goes to 110.
    if (o->x > last_x) {
        int32_t to = wrap_sub(o->x, no_xright);
        if (to > last_x) last_x = to;
    } else if (o->x < last_x) {
        int32_t to = wrap_add(o->x, no_xleft);
        if (to < last_x) last_x = to;
    }
    if (o->y > last_y) {
        int32_t to = wrap_sub(o->y, no_ybottom);
        if (to > last_y) last_y = to;
    } else if (o->y < last_y) {
        int32_t to = wrap_add(o->y, no_ytop);
        if (to < last_y) last_y = to;
    }
}

void view::pan_editor(int dx, int dy) {
    int32_t x = unclamped_xoff(pan_x);
    int32_t nx = wrap_add(x < 0 ? 0 : x, dx);
    if (nx < 0) nx = 0;
    // The pan changes by nx - x rather than dx, which also makes up for an offset below 0: x -20
    // and dx 5 give nx 5 and a pan 25 larger. Setting last_pan_x too leaves nothing to
    // interpolate.
    pan_x = last_pan_x = wrap_sub(wrap_add(pan_x, nx), x);
    int32_t y = unclamped_yoff(pan_y);
    int32_t ny = wrap_add(y < 0 ? 0 : y, dy);
    if (ny < 0) ny = 0;
    pan_y = last_pan_y = wrap_sub(wrap_add(pan_y, ny), y);
}

void view::reset_camera() {
    interp = 1.0f;
    pan_x = pan_y = last_pan_x = last_pan_y = 0;
    no_xleft = no_xright = no_ytop = no_ybottom = 0;
    last_x = focus ? focus->x : 0;
    last_y = focus ? focus->y : 0;
}

// --- Spectating -----------------------------------------------------------

bool view::spectating() const { return coop() && spectate_mode && focus && !live(focus); }

bool view::has_live_spectator_target() const {
    for (view *v = player_list; v; v = v->next)
        if (v != this && live(v->focus)) return true;
    return false;
}

game_object *view::camera_focus() const {
    if (spectating()) {
        view *t = other_view_numbered(this, spectate_target);
        if (t && live(t->focus)) return t->focus;
    }
    return focus;
}

void view::next_spectator_target() {
    if (!spectating() || !player_list) return;
    view *start = player_list;
    for (view *v = player_list; v; v = v->next)
        if (v->player_number == spectate_target) {
            // Starting behind the current target makes repeated calls cycle through the players; a
            // target that is last or not in the list starts again at the head.
            if (v->next) start = v->next;
            break;
        }
    view *v = start;
    do {
        if (v != this && live(v->focus)) {
            spectate_target = v->player_number;
            // The camera point jumps onto the new target instead of stopping a margin short of it.
            last_x = v->focus->x;
            last_y = v->focus->y;
            return;
        }
        v = v->next ? v->next : player_list;
    } while (v != start);
    spectate_target = -1;
}

void view::update_spectator() {
    if (!coop() || !focus || live(focus)) {
        spectate_mode = 0;
        spectate_target = -1;
        return;
    }
    if (!spectate_mode) {
        spectate_target = -1;
        return;
    }
    view *t = other_view_numbered(this, spectate_target);
    if (!t || !live(t->focus)) next_spectator_target();
}

}  // namespace ferox
