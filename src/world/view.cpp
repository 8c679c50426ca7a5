// Making and freeing a view, its centre, colours and team, and the easing
// of ambient light and camera offset toward the area controller the player
// stands in.
#include "world/view.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/wrap.h"
#include "platform/settings.h"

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

// Whether the setting is a persistent player identifier: 32 lower-case
// hexadecimal digits.
bool is_identity(const std::string &id) {
    if (id.size() != 32) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

view::view(game_object *focus_object, view *next_view, int number)
    : player_number(number), next(next_view), focus(focus_object) {
    copy_player_name(name, static_cast<int>(sizeof(name)), get_login());
    int32_t client = view_services.client_number ? view_services.client_number() : 0;
    if (number == 0 && client == 0 && is_identity(settings.multiplayer.player_id))
        std::memcpy(identity, settings.multiplayer.player_id.c_str(), 33);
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
    const bool local = local_player();
    if (local && view_services.status_bar_view) view_services.status_bar_view(this);
    int32_t lower = local ? settings.general.player_lower_skin : number;
    tint = lower < 0 ? 0 : lower;
    apply_to_links(focus, &simple_object::tint, tint);
    int32_t upper = local ? settings.general.player_upper_skin : number;
    upper_tint = upper < 0 ? 0 : upper > 10 ? 10 : upper;
    team = world_services.coop_game && world_services.coop_game() ? 0 : -1;
    apply_to_links(focus, &simple_object::team, team);
    if (view_services.status_bar_redraw) view_services.status_bar_redraw();
}

view::~view() {
    // The player object outlives its view when the level keeps it.
    if (focus && focus->controller == this) focus->controller = nullptr;
    if (view_services.status_bar_forget) view_services.status_bar_forget(this);
    std::free(ammo);
    std::free(shown_ammo);
}

bool view::local_player() const {
    int32_t local = view_services.local_player_number ? view_services.local_player_number() : 0;
    return player_number == local;
}

void view::set_tint(int32_t t) { set_view_tint(this, t); }
void view::set_upper_tint(int32_t t) { set_view_upper_tint(this, t); }

void view::set_team(int32_t t) {
    team = t;
    apply_to_links(focus, &simple_object::team, t);
}

int32_t view::get_view_var_value(int i) const { return ferox::get_view_var_value(this, i); }
int view::set_view_var_value(int i, int32_t value) { return ferox::set_view_var_value(this, i, value); }

// The rectangle comes from packets and scripts: its edges may be anything.
int view::x_center() const { return focus ? focus->x : wrap_add(cx1, cx2) / 2; }
int view::y_center() const { return focus ? focus->y : wrap_add(cy1, cy2) / 2; }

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
