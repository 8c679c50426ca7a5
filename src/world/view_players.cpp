// The local players and their screen layout, player names, respawning,
// the status bar's updates and the sync value of the players' positions.
#include <cstring>
#include <string>

#include "base/wrap.h"
#include "media/lockstep_random.h"
#include "platform/settings.h"
#include "world/calls.h"
#include "world/chars.h"
#include "world/level.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/view.h"

namespace ferox {

// Keeps the linked list of views that starts at player_list, and the focus object of each view.
// set_local_players grows or shrinks that list and ends in recalc_local_view_space, which hands
// out the screen rectangles; a view that is dropped takes its objects out of the level with it.
// The status bar methods compare live values with last_hp and shown_ammo and draw the differences,
// so whoever changes those caches decides what is drawn next. The hooks in view_services may be
// empty and are tested before each call.
char cur_user_name[20] = {};

namespace {

bool coop() { return world_services.coop_game && world_services.coop_game(); }

// The field is passed as a pointer to member, so one loop serves both tint and team. Only direct
// links are written, not the links of linked objects.
void apply_to_links(game_object *o, int32_t simple_object::*field, int32_t value) {
    if (!o) return;
    o->*field = value;
    for (int i = 0; i < o->object_link_count; i++) o->object_links[i]->*field = value;
}

void zero_vars(game_object *o) {
    for (int i = 0; i < o->var_count(); i++) o->lvars[i] = 0;
}

// Takes a local view out of the list with its objects.
void drop_view(view *gone) {
    // Walks the addresses of the next pointers, so removing the first view needs no special case.
    // The view leaves the list before it is deleted, so the list never leads to a freed view.
    for (view **link = &player_list; *link; link = &(*link)->next)
        if (*link == gone) {
            *link = gone->next;
            break;
        }
    delete_view_objects(gone);
    delete gone;
}

}  // namespace

// Collects the focus and its links in a list of their own first, because o's link array must not
// be read once deletion has started.
void delete_view_objects(view *v) {
    game_object *o = v->focus;
    if (!o) return;
    object_node *head = nullptr, *tail = nullptr;
    auto append = [&](game_object *x) {
        // An object linked twice, or linked back to the focus, is entered once and so deleted
        // once.
        if (object_to_number_in_list(x, head)) return;
        auto *n = new object_node(x, nullptr);
        if (tail)
            tail->next = n;
        else
            head = n;
        tail = n;
    };
    append(o);
    for (int i = 0; i < o->object_link_count; i++) append(o->object_links[i]);
    // Both directions of the tie between view and object are cut before the level deletes
    // anything.
    v->focus = nullptr;
    if (o->controller == v) o->controller = nullptr;
    if (current_level)
        for (object_node *n = head; n; n = n->next) current_level->delete_object(n->me);
    delete_object_list(head);
}

int total_local_players() {
    int n = 0;
    for (view *v = player_list; v; v = v->next)
        if (v->local_player()) n++;
    return n;
}

void set_local_players(int count) {
    // Zero and negative counts are ignored, so this call cannot remove the last local player.
    if (count <= 0) return;
    int have = total_local_players();
    const int32_t local = view_services.local_player_number ? view_services.local_player_number() : 0;
    while (have < count) {
        view *last = player_list;
        while (last && last->next) last = last->next;
        // Numbers continue from the last view in the list. With an empty list, local number 0 and
        // a count of 2, the first pass adds view 0; the second gets number 1, which is not 0, and
        // stops. One call therefore adds at most one view.
        const int32_t number = last ? wrap_add(last->player_number, 1) : 0;
        // A view numbered otherwise would belong to no machine.
        if (number != local) break;
        game_object *o = create(current_start_type, 50, 50);
        view *v = new view(o, nullptr, number);
        // Starting rectangle, which stays in force until the layout below is applied.
        v->cx1 = 5;
        v->cy1 = 5;
        v->cx2 = 315;
        v->cy2 = 60;
        o->controller = v;
        if (current_level) current_level->add_object(o);
        if (last)
            last->next = v;
        else
            player_list = v;
        have++;
    }
    while (have > count) {
        view *surplus = nullptr;
        // Runs to the end of the list without stopping, so the last local view is the one dropped.
        for (view *v = player_list; v; v = v->next)
            if (v->local_player()) surplus = v;
        if (!surplus) break;
        drop_view(surplus);
        have--;
    }
    recalc_local_view_space();
}

void recalc_local_view_space() {
    int32_t xres = 0, yres = 0;
    bool small = false;
    if (!view_services.screen_size || !view_services.screen_size(xres, yres, small)) return;
    if (!player_list || total_local_players() == 0) return;
    const int32_t w = small ? xres / 2 : xres;
    const int32_t h = yres;
    bool below = view_services.status_bar_visible && view_services.status_bar_visible() &&
                 !(view_services.status_bar_overlays_view && view_services.status_bar_overlays_view());
    // A status bar beneath the view takes 33 rows: at a height of 480 the view ends at 447,
    // otherwise at 479.
    const int32_t bottom = below ? wrap_sub(h, 33) : wrap_sub(h, 1);
    int32_t y = 0;
    for (view *v = player_list; v; v = v->next) {
        if (!v->local_player()) continue;
        v->req_cx1 = 0;
        v->req_cy1 = y;
        v->req_cx2 = wrap_sub(w, 2);
        v->req_cy2 = bottom;
        // Pan and shift are requested at their present values, so the pending resize changes the
        // rectangle alone.
        v->req_pan_x = v->pan_x;
        v->req_pan_y = v->pan_y;
        v->req_shift_right = v->shift_right;
        v->req_shift_down = v->shift_down;
        v->resize_pending = 1;
        y = wrap_add(y, h);
    }
    // A lone view gets its rectangle at once. The test covers the whole list, so a remote view in
    // it leaves the request pending. The early return above ensures that a lone view is local and
    // has just been filled in.
    if (player_list && !player_list->next) {
        view *v = player_list;
        v->cx1 = v->req_cx1;
        v->cy1 = v->req_cy1;
        v->cx2 = v->req_cx2;
        v->cy2 = v->req_cy2;
        v->resize_pending = 0;
    }
}

// An empty buffer means no name is set yet, and the system login fills it on first use. The result
// points into the shared buffer, so a later set_login changes it.
const char *get_login() {
    if (!cur_user_name[0]) set_login(login_name().c_str());
    return cur_user_name;
}

void set_login(const char *name) {
    if (!name) name = "unknown";
    size_t n = std::strlen(name);
    // Longer names are cut to 18 characters, which puts the terminator at index 18 at most, inside
    // the 20 bytes.
    if (n > 18) n = 18;
    std::memcpy(cur_user_name, name, n);
    cur_user_name[n] = 0;
}

// XORs the low 16 bits of each focus position with the random table index, so the order of the
// views does not matter. One player at x 200, y 35 gives 235, and with rand_on at 500 the result
// is 287.
uint16_t make_sync() {
    if (!current_level) return 0;
    uint16_t s = 0;
    for (view *v = player_list; v; v = v->next)
        if (v->focus) {
            s ^= static_cast<uint16_t>(v->focus->y);
            s ^= static_cast<uint16_t>(v->focus->x);
        }
    return static_cast<uint16_t>(s ^ rand_on);
}

// --- Status bar -----------------------------------------------------------

void view::draw_hp() {
    if (!focus) {
        if (view_services.status_bar_draw_health) view_services.status_bar_draw_health(0);
        return;
    }
    // Remembered here so that draw_character_damage does not draw the same value again.
    last_hp = focus->hp;
    if (view_services.status_bar_draw_health) view_services.status_bar_draw_health(focus->hp);
}

void view::draw_character_damage() {
    if (!local_player() || !focus) return;
    if (focus->hp != last_hp) {
        last_hp = focus->hp;
        if (view_services.status_bar_draw_health) view_services.status_bar_draw_health(focus->hp);
    }
    if (!ammo) return;
    // A slot is drawn when its amount changes; a change of current_weapon alone draws nothing
    // here.
    for (int i = 0; i < total_weapons; i++)
        if (ammo[i] != shown_ammo[i]) {
            shown_ammo[i] = ammo[i];
            if (view_services.status_bar_draw_ammo)
                view_services.status_bar_draw_ammo(i, ammo[i], i == current_weapon);
        }
}

// --- Respawning -----------------------------------------------------------

void view::reset_player() {
    game_object *o = focus;
    if (!o) return;
    const bool checkpoint = coop() && o->var_count() >= 20 && o->lvars[17] != 0;
    if (checkpoint) {
        // Saved now because zero_vars below wipes the checkpoint variables.
        const int32_t cx = o->lvars[18], cy = o->lvars[19];
        // The returned start is not used, but the call is made in both branches whenever there is
        // a level, so its side effects do not depend on the checkpoint.
        if (current_level) current_level->get_random_start(320, o->controller);
        o->defaults();
        o->x = cx;
        o->y = cy;
    } else if (current_level) {
        game_object *start = current_level->get_random_start(320, o->controller);
        o->defaults();
        if (start) {
            o->x = start->x;
            o->y = start->y;
        }
    } else {
        o->defaults();
    }
    o->set_state(stopped, 1);
    apply_to_links(o, &simple_object::tint, tint);
    apply_to_links(o, &simple_object::team, team);

    if (ammo)
        for (int i = 0; i < total_weapons; i++) ammo[i] = shown_ammo[i] = -1;
    shift_right = 0;
    shift_down = 24;
    // Slot 0 now differs from its shown value of -1, so the next draw_character_damage draws it;
    // the other slots match and stay untouched.
    if (ammo) ammo[0] = 0;
    current_weapon = 0;

    // Cleared before the constructor runs, so that it starts from zeros and what it sets in o
    // survives.
    zero_vars(o);
    o->aistate = 0;
    if (LObject *fun = type_fun(o, OFUN_CONSTRUCTOR)) call_type_fun(o, fun, true, false);
    // The constructor may have deleted or replaced the player's object.
    if (focus != o) return;
    // Puts back the checkpoint that zero_vars erased, using the position the constructor left. The
    // variable count is asked again because the constructor has run since the first test.
    if (checkpoint && o->var_count() >= 20) {
        o->lvars[17] = 1;
        o->lvars[18] = o->x;
        o->lvars[19] = o->y;
    }
    if (view_services.status_bar_redraw_now) view_services.status_bar_redraw_now();
    // Comes after the constructor, so values it stored in the linked objects' variables are
    // cleared too.
    for (int i = 0; i < o->object_link_count; i++) zero_vars(o->object_links[i]);
}

}  // namespace ferox
