// The view variables by number and name, the player-object lists and the
// player names: what save games store of the players and their views.

#include <cstring>

#include "world/objects.h"
#include "world/view.h"

namespace ferox {

// Gives the players' views a numbered interface, so that code storing or loading them can walk the
// variables by index without knowing the view struct. A name table, a getter and a setter share
// one numbering from 0 to 47, and the setter also clamps values, copies tints to the focus object
// and notifies the optional hooks in view_services. The remaining functions walk player_list to
// collect the players' objects into a node list and copy a player's name into a fixed buffer.
ViewServices view_services;

namespace {

// The position in this table is the variable's number, so it must agree with the case labels in
// get_view_var_value and set_view_var_value. Adding a name also means changing the 48 in
// total_view_vars and in the bounds check of get_view_var_name.
const char *const vv_names[48] = {
    "view.cx1",          "view.cy1",          "view.cx2",          "view.cy2",
    "view.shift_down",   "view.shift_right",  "view.god",          "view.player_number",
    "view.draw_solid",   "view.lives",        "view.current_weapon", "view.x_suggestion",
    "view.y_suggestion", "view.b1_suggestion", "view.b2_suggestion", "view.b3_suggestion",
    "view.b4_suggestion", "view.pan_x",       "view.pan_y",        "view.no_xleft",
    "view.no_xright",    "view.no_ytop",      "view.no_ybottom",   "view.last_x",
    "view.last_y",       "view.last_left",    "view.last_right",   "view.last_up",
    "view.last_down",    "view.last_b1",      "view.last_b2",      "view.last_b3",
    "view.last_b4",      "view.last_hp",      "view.secrets",      "view.kills",
    "view.tsecrets",     "view.tkills",       "view.ambient",      "view.pointer_x",
    "view.pointer_y",    "view.last_last_x",  "view.last_last_y",  "view.freeze_time",
    "view.tint",         "view.upper_tint",   "view.damage",       "view.total_damage",
};

// Sets a value on the object and every object it links to.
void apply_to_links(game_object *o, int32_t simple_object::*field, int32_t value) {
    // A view may have no focus object, and then there is nothing to update.
    if (!o) return;
    o->*field = value;
    // Goes one level deep: the links of a linked object are not followed, so circular links cannot
    // cause endless recursion.
    for (int i = 0; i < o->object_link_count; i++) o->object_links[i]->*field = value;
}

// Limits a value to 0 through 10: -3 becomes 0, 7 stays 7 and 14 becomes 10.
int32_t clamp10(int32_t v) { return v < 0 ? 0 : v > 10 ? 10 : v; }

// An unset hook counts as "no", which sends the tint cases of the setter down the path that uses
// the caller's value.
bool local_single_play(const view *v) {
    return view_services.local_single_play && view_services.local_single_play(v);
}

}  // namespace

int total_view_vars() { return 48; }

// An index outside the table yields an empty string, not null, so the result can be used as text
// without a check.
const char *get_view_var_name(int i) { return i >= 0 && i < 48 ? vv_names[i] : ""; }

// Raises a negative tint to 0 but sets no upper limit, unlike set_view_upper_tint. The corrected
// value, not the argument, is what reaches the focus object and its links.
void set_view_tint(view *v, int32_t tint) {
    v->tint = tint < 0 ? 0 : tint;
    apply_to_links(v->focus, &simple_object::tint, v->tint);
}

void set_view_upper_tint(view *v, int32_t tint) { v->upper_tint = clamp10(tint); }

// Numbers 9, 41 and 42 have names but no stored value and read as 0. They keep their places so
// that the numbers after them do not shift.
int32_t get_view_var_value(const view *v, int i) {
    switch (i) {
    case 0: return v->cx1;
    case 1: return v->cy1;
    case 2: return v->cx2;
    case 3: return v->cy2;
    case 4: return v->shift_down;
    case 5: return v->shift_right;
    case 6: return v->god;
    case 7: return v->player_number;
    case 8: return v->draw_solid;
    case 9: return 0;
    case 10: return v->current_weapon;
    case 11: return v->x_suggestion;
    case 12: return v->y_suggestion;
    case 13: return v->b1_suggestion;
    case 14: return v->b2_suggestion;
    case 15: return v->b3_suggestion;
    case 16: return v->b4_suggestion;
    case 17: return v->pan_x;
    case 18: return v->pan_y;
    case 19: return v->no_xleft;
    case 20: return v->no_xright;
    case 21: return v->no_ytop;
    case 22: return v->no_ybottom;
    case 23: return v->last_x;
    case 24: return v->last_y;
    case 25: return v->last_left;
    case 26: return v->last_right;
    case 27: return v->last_up;
    case 28: return v->last_down;
    case 29: return v->last_b1;
    case 30: return v->last_b2;
    case 31: return v->last_b3;
    case 32: return v->last_b4;
    case 33: return v->last_hp;
    case 34: return v->secrets;
    case 35: return v->kills;
    case 36: return v->tsecrets;
    case 37: return v->tkills;
    case 38: return v->ambient;
    case 39: return v->pointer_x;
    case 40: return v->pointer_y;
    case 41: return 0;
    case 42: return 0;
    case 43: return v->freeze_time;
    case 44: return v->tint;
    case 45: return v->upper_tint;
    case 46: return v->damage;
    case 47: return v->total_damage;
    default: return 0;
    }
}

// Returns 1 for every number, including the ignored 9, 41 and 42 and numbers out of range, so the
// result does not tell whether anything was stored.
int set_view_var_value(view *v, int i, int32_t x) {
    switch (i) {
    case 0: v->cx1 = x; break;
    case 1: v->cy1 = x; break;
    case 2: v->cx2 = x; break;
    case 3: v->cy2 = x; break;
    case 4: v->shift_down = x; break;
    case 5: v->shift_right = x; break;
    case 6: v->god = x; break;
    case 7:
        // The number is stored before the hook runs, so a status bar that reads the view sees the
        // new player.
        v->player_number = x;
        if (view_services.is_local && view_services.is_local(v) && view_services.status_bar_view)
            view_services.status_bar_view(v);
        break;
    case 8: v->draw_solid = x; break;
    case 9: break;
    case 10:
        v->current_weapon = x;
        if (view_services.status_bar_redraw) view_services.status_bar_redraw();
        break;
    case 11: v->x_suggestion = x; break;
    case 12: v->y_suggestion = x; break;
    case 13: v->b1_suggestion = x; break;
    case 14: v->b2_suggestion = x; break;
    case 15: v->b3_suggestion = x; break;
    case 16: v->b4_suggestion = x; break;
    // Moves the previous pan position along with the current one, so the two are equal after a
    // load and show no movement between them. The next case does the same for y.
    case 17: v->pan_x = v->last_pan_x = x; break;
    case 18: v->pan_y = v->last_pan_y = x; break;
    case 19: v->no_xleft = x; break;
    case 20: v->no_xright = x; break;
    case 21: v->no_ytop = x; break;
    case 22: v->no_ybottom = x; break;
    case 23: v->last_x = x; break;
    case 24: v->last_y = x; break;
    case 25: v->last_left = x; break;
    case 26: v->last_right = x; break;
    case 27: v->last_up = x; break;
    case 28: v->last_down = x; break;
    case 29: v->last_b1 = x; break;
    case 30: v->last_b2 = x; break;
    case 31: v->last_b3 = x; break;
    case 32: v->last_b4 = x; break;
    case 33: v->last_hp = x; break;
    case 34: v->secrets = x; break;
    case 35: v->kills = x; break;
    case 36: v->tsecrets = x; break;
    case 37: v->tkills = x; break;
    // The field takes 16 bits, so the cast makes the narrowing of a 32-bit value explicit.
    case 38: v->ambient = static_cast<int16_t>(x); break;
    case 39: v->pointer_x = x; break;
    case 40: v->pointer_y = x; break;
    case 41: break;
    case 42: break;
    case 43: v->freeze_time = x; break;
    case 44:
        // In local single play the player's own skin setting replaces the passed value and is
        // limited only from below. Otherwise the passed value is clamped to 0 through 10.
        if (local_single_play(v)) {
            int32_t skin = view_services.player_lower_skin ? view_services.player_lower_skin() : x;
            x = skin < 0 ? 0 : skin;
        } else {
            x = clamp10(x);
        }
        v->tint = x;
        apply_to_links(v->focus, &simple_object::tint, x);
        break;
    case 45:
        // Here the skin setting is clamped to 10 as well, unlike the lower tint above.
        if (local_single_play(v) && view_services.player_upper_skin) x = view_services.player_upper_skin();
        v->upper_tint = clamp10(x);
        break;
    case 46: v->damage = x < 0 ? 0 : x; break;
    // The total is never stored below the current damage: with damage 30, an x of 20 is stored as
    // 30. Number 46 should therefore be set before 47, which ascending order does.
    case 47: v->total_damage = x > v->damage ? x : v->damage; break;
    default: break;
    }
    return 1;
}

// Lists the focus objects of the matching views, each followed by the objects it links to; -1
// selects every player. The result is null when nothing matches, and the caller must free the
// nodes.
object_node *make_player_onodes(int player_number) {
    object_node *head = nullptr, *tail = nullptr;
    auto append = [&](game_object *o) {
        // Views can share objects or links, and each object is listed once. The lookup gives 0 for
        // an object that is not in the list yet.
        if (object_to_number_in_list(o, head)) return;
        auto *n = new object_node(o, nullptr);
        if (tail)
            tail->next = n;
        else
            head = n;
        tail = n;
    };
    for (view *v = player_list; v; v = v->next) {
        if (!v->focus || (player_number != -1 && v->player_number != player_number)) continue;
        append(v->focus);
        for (int i = 0; i < v->focus->object_link_count; i++) append(v->focus->object_links[i]);
    }
    return head;
}

// Stores at most 18 characters plus the zero, or fewer if the buffer is smaller: size 32 allows
// 18, size 10 allows 9 and size 1 leaves an empty string. A null name becomes "unknown".
void copy_player_name(char *dst, int size, const char *name) {
    if (!dst || size <= 0) return;
    if (!name) name = "unknown";
    size_t n = std::strlen(name);
    // The cast to size_t relies on the check above: with size at 0 the subtraction would give -1
    // and wrap to a huge limit.
    size_t cap = static_cast<size_t>(size - 1) < 18 ? static_cast<size_t>(size - 1) : 18;
    if (n > cap) n = cap;
    std::memcpy(dst, name, n);
    dst[n] = 0;
}

}  // namespace ferox
