// The parts of a player's view that the simulation itself uses: making and
// freeing a view, its centre, and the easing of ambient light and camera
// offset toward the area controller the player stands in.
#include "world/view.h"

#include <cstdlib>

#include "world/chars.h"
#include "world/level.h"
#include "world/objects.h"
#include "world/services.h"

namespace ferox {

view *player_list = nullptr;

namespace {

// Sets a value on the object and every object it links to.
void apply_to_links(game_object *o, int32_t simple_object::*field, int32_t value) {
    if (!o) return;
    o->*field = value;
    for (int i = 0; i < o->object_link_count; i++) o->object_links[i]->*field = value;
}

}  // namespace

// Input, identity, the status bar and the local players' skin settings
// belong to the player-view layer built on top of this; a view made here
// takes the values that every machine computes alike for it.
view::view(game_object *focus_object, view *next_view, int number)
    : player_number(number), next(next_view), focus(focus_object) {
    if (focus) {
        last_x = focus->x;
        last_y = focus->y;
    }
    if (total_weapons > 0) {
        ammo = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * static_cast<size_t>(total_weapons)));
        shown_ammo = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * static_cast<size_t>(total_weapons)));
        for (int i = 0; i < total_weapons; i++) ammo[i] = shown_ammo[i] = -1;
        ammo[0] = 0;
    }
    tint = number < 0 ? 0 : number;
    apply_to_links(focus, &simple_object::tint, tint);
    upper_tint = number < 0 ? 0 : number > 10 ? 10 : number;
    team = world_services.coop_game && world_services.coop_game() ? 0 : -1;
    apply_to_links(focus, &simple_object::team, team);
}

view::~view() {
    std::free(ammo);
    std::free(shown_ammo);
}

int view::x_center() const { return focus ? focus->x : (cx1 + cx2) / 2; }
int view::y_center() const { return focus ? focus->y : (cy1 + cy2) / 2; }

namespace {

// Moves `value` toward `target` by `speed`; when the step passes the
// target, `last` takes the stepped value and `value` the target.
void ease(int32_t &value, int32_t &last, int32_t target, int32_t speed) {
    if (value == target) return;
    int64_t stepped = value < target ? static_cast<int64_t>(value) + speed
                                     : static_cast<int64_t>(value) - speed;
    bool passed = value < target ? stepped > target : stepped < target;
    if (passed) {
        last = static_cast<int32_t>(stepped);
        value = target;
    } else {
        value = static_cast<int32_t>(stepped);
    }
}

}  // namespace

void view::configure_for_area(const area_controller *a) {
    if (a->ambient >= 0 && a->ambient != ambient) {
        int32_t step = static_cast<int16_t>(a->ambient_speed);
        int32_t n = ambient < a->ambient ? ambient + step : ambient - step;
        if ((ambient < a->ambient && n > a->ambient) || (ambient > a->ambient && n < a->ambient))
            n = a->ambient;
        ambient = static_cast<int16_t>(n);
    }
    if (!view_shift_disabled) {
        ease(pan_x, last_pan_x, a->view_xoff, a->view_xoff_speed);
        ease(pan_y, last_pan_y, a->view_yoff, a->view_yoff_speed);
    }
}

}  // namespace ferox
