// The level: its maps, object lists and area controllers; activation of
// the world around the players; one simulation tick; the queries that
// scripts and behaviours use; pushes and radial damage; the editor's
// resizing, restarting and picking; level names and music.

#include "world/level.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/check.h"
#include "base/wrap.h"
#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/lockstep_random.h"
#include "world/chars.h"
#include "world/collide.h"
#include "world/items.h"
#include "world/light.h"
#include "world/objects.h"
#include "world/particles.h"
#include "world/services.h"
#include "world/view.h"

namespace ferox {

// Keeps the objects of a level on two linked lists: the object list (`first`, `last`), which
// load_fail deletes from, and the active list (`first_active`), which add_actives and
// add_drawables fill with objects near a rectangle. tick runs the active objects in order, gathers
// attackers and targets as it goes, and checks collisions at the end. Passes that run object code
// raise `pass_depth`; while it is above zero, delete_object only unlinks and queues, and the
// outermost pass frees the queue. draw_objects shares the tick's `tick_current` bookkeeping, so
// both loops survive the removal of the object being run. For drawing between ticks,
// interpolate_object_positions overwrites the real positions, and restore_object_positions must
// put them back before the next tick.
level *current_level = nullptr;
int32_t total_active = 0;
int32_t bg_xmul = 1, bg_xdiv = 8, bg_ymul = 1, bg_ydiv = 8;

namespace {

// The copy comes from malloc and must be released with std::free, as load_fail does for `name`.
// Null gives null, not an empty string.
char *copy_text(const char *s) {
    if (!s) return nullptr;
    size_t n = std::strlen(s) + 1;
    char *c = static_cast<char *>(std::malloc(n));
    FEROX_CHECK(c, "out of memory");
    std::memcpy(c, s, n);
    return c;
}

// The distance estimate |dx| + |dy| - min(|dx|, |dy|) / 2.
int64_t estimate(int64_t a, int64_t b) {
    // Example: (30, -40) becomes 30 and 40, and 70 - 15 gives 55 where the true distance is 50.
    // The result is never below the larger of the two sides.
    if (a < 0) a = -a;
    if (b < 0) b = -b;
    return a + b - ((a < b ? a : b) >> 1);
}

int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

// A type number beyond the name table matches no name, so the table is not indexed out of range.
bool type_named(const game_object *o, const char *name) {
    return o->otype < object_names.size() && object_names[o->otype] == name;
}

// The START type: the last type named "START", type 0 when none is.
int start_type_number() {
    // The test reads i before lowering it, so the body sees size - 1 down to 0 and an empty table
    // skips the loop, although size_t cannot go below zero.
    for (size_t i = object_names.size(); i-- > 0;)
        if (object_names[i] == "START") return static_cast<int>(i);
    return 0;
}

// The walk stops at the first thing that is not a cons cell, and elements that are not numbers are
// passed over. A null list therefore matches no type at all, rather than every type.
bool in_type_list(int type, LObject *list) {
    for (LObject *p = list; p && p->tag == LType::Cons; p = lcdr(p)) {
        LObject *v = lcar(p);
        if (v && v->tag == LType::Number && static_cast<LNumber *>(v)->num == type) return true;
    }
    return false;
}

void show_help(const char *text) {
    if (world_services.show_help) world_services.show_help(text);
}

view *game_view_list() { return world_services.game_views ? world_services.game_views() : player_list; }

// Each side must fit the uint16_t fields that store it. The product is taken in 64 bits, so two
// large sides cannot overflow and slip under the cell limit.
bool sizes_ok(int64_t w, int64_t h) {
    return w >= 1 && w <= 65535 && h >= 1 && h <= 65535 && w * h <= kMaxLevelCells;
}

}  // namespace

// Example: a foreground of 100 x 50 cells gets a background of 33 x 20. The largest side, 65535,
// gives 16391, so the casts lose nothing.
void calc_bgsize(uint16_t fgw, uint16_t fgh, uint16_t &bgw, uint16_t &bgh) {
    bgw = static_cast<uint16_t>(fgw / 4 + 8);
    bgh = static_cast<uint16_t>(fgh / 4 + 8);
}

// ---------------------------------------------------------------------------
// Per-tick lists

object_array::~object_array() { std::free(data); }

// Grows by one slot when full; on the first call realloc gets a null pointer and acts as malloc.
// Duplicates are accepted, and remove_all later drops all copies together.
void object_array::append(game_object *o) {
    if (count == capacity) {
        game_object **grown =
            static_cast<game_object **>(std::realloc(data, sizeof(game_object *) * (capacity + 1u)));
        FEROX_CHECK(grown, "out of memory for an object list");
        data = grown;
        capacity++;
    }
    data[count++] = o;
    version++;
}

// Closes the gaps in place, so the remaining entries keep their order and the capacity stays. The
// version goes up even when o was not in the list.
void object_array::remove_all(game_object *o) {
    int32_t j = 0;
    for (int32_t i = 0; i < count; i++)
        if (data[i] != o) data[j++] = data[i];
    count = j;
    version++;
}

// ---------------------------------------------------------------------------
// Construction and destruction

level::level(int width, int height, const char *level_name) {
    // Checked before the casts below, which would otherwise cut a wrong size down to 16 bits
    // without notice.
    FEROX_CHECK(sizes_ok(width, height), "level size out of range");
    if (world_services.request_full_redraw) world_services.request_full_redraw();
    name = copy_text(level_name ? level_name : "");
    fg_width = static_cast<uint16_t>(width);
    fg_height = static_cast<uint16_t>(height);
    calc_bgsize(fg_width, fg_height, bg_width, bg_height);
    map_fg = static_cast<uint16_t *>(std::calloc(static_cast<size_t>(fg_width) * fg_height, 2));
    map_bg = static_cast<uint16_t *>(std::calloc(static_cast<size_t>(bg_width) * bg_height, 2));
    FEROX_CHECK(map_fg && map_bg, "out of memory for the level maps");
    // The maps start zeroed, then tile 1 is laid along all four edges, so a new level is closed in
    // by a one-cell frame.
    for (int i = 0; i < fg_width; i++) {
        put_fg(i, 0, 1);
        put_fg(i, fg_height - 1, 1);
    }
    for (int j = 0; j < fg_height; j++) {
        put_fg(0, j, 1);
        put_fg(fg_width - 1, j, 1);
    }
    // Must be zero before insert_players, which counts each player object it puts on the list.
    object_count = 0;
    insert_players();
}

// load_fail frees `name` but leaves `first_name`, so that one is released here.
level::~level() {
    load_fail();
    std::free(first_name);
    first_name = nullptr;
}

// Empties the level but leaves the level object itself alive. Each pointer is set to null once its
// data is freed, so the destructor can run this again after an earlier call.
void level::load_fail() {
    std::free(map_fg);
    map_fg = nullptr;
    std::free(map_bg);
    map_bg = nullptr;
    std::free(name);
    name = nullptr;
    first_active = nullptr;
    // The players keep their objects across levels: take them out of this
    // level (the one being destroyed) before everything else is deleted.
    for (view *v = player_list; v; v = v->next)
        if (v->focus) remove_object(v->focus);
    // `first` moves on before the delete, because o->next cannot be read afterwards.
    while (first) {
        game_object *o = first;
        if (world_services.notify_deleted_object) world_services.notify_deleted_object(o);
        first = o->next;
        object_count--;
        delete o;
    }
    object_count = 0;
    // Objects waiting here left the object list when delete_object was called, so the loop above
    // has not already freed them.
    free_deferred();
    while (area_list) {
        area_controller *a = area_list->next;
        delete area_list;
        area_list = a;
    }
    last = nullptr;
    block_list.clear();
    all_block_list.clear();
    attack_list.clear();
    target_list.clear();
    delete_panims();
    delete_all_lights();
}

// ---------------------------------------------------------------------------
// The object list

void level::add_object(game_object *o) {
    // Types with CFLAG_ADD_FRONT go to the end of the list and the others to its head. add_actives
    // appends in list order and draw_objects follows the active list, so objects near the end tend
    // to be drawn later, over the earlier ones.
    object_count++;
    if (o->has_type_flag(CFLAG_ADD_FRONT)) {
        o->next = nullptr;
        if (last)
            last->next = o;
        else
            first = o;
        last = o;
    } else {
        o->next = first;
        first = o;
        if (!last) last = o;
    }
}

// `after` must be on this level's list. The position is taken as given: CFLAG_ADD_FRONT counts
// only when `after` is null and add_object decides.
void level::add_object_after(game_object *o, game_object *after) {
    if (!after) {
        add_object(o);
        return;
    }
    object_count++;
    o->next = after->next;
    after->next = o;
    if (last == after) last = o;
}

// Unlinks o from the lists, links and lights but does not free it; the caller still owns it.
// load_fail relies on this to keep the players' objects. An object that is not on the object list
// causes the notification and nothing else.
void level::remove_object(game_object *o) {
    if (world_services.notify_deleted_object) world_services.notify_deleted_object(o);
    // The object list.
    game_object *prev = nullptr, *p = first;
    while (p && p != o) {
        prev = p;
        p = p->next;
    }
    if (!p) return;
    if (prev)
        prev->next = o->next;
    else
        first = o->next;
    if (last == o) last = prev;
    o->next = nullptr;
    object_count--;

    // The active list; a tick that is running o, or is about to run the
    // object after it, is told where to go on.
    if (tick_current == o && !tick_current_removed) {
        tick_current_removed = true;
        // Example with actives A, B, C: A runs and removes itself, so B is remembered here. If A
        // then removes B as well, the branch below moves the memory on to C. If A removes only B,
        // the unlinking below makes A's own link point to C and no memory is needed.
        tick_after_removed = o->next_active;
    } else if (tick_current_removed && tick_after_removed == o) {
        tick_after_removed = o->next_active;
    }
    prev = nullptr;
    for (p = first_active; p && p != o; p = p->next_active) prev = p;
    if (p) {
        if (prev)
            prev->next_active = o->next_active;
        else
            first_active = o->next_active;
    }
    // Cleared only after the unlinking and the tick's memory above have read it; clearing it
    // earlier would cut off the rest of the active list.
    o->next_active = nullptr;

    // The flag spares unlinked objects a walk over the whole level. o is already off the object
    // list here, so the walk does not visit it.
    if (o->flags & OFLAG_LINKED)
        for (game_object *q = first; q; q = q->next) q->remove_object(o);
    if (o->type()) {
        // Undoes what activate did, with the same order of tests: a blocker is in both block
        // lists, while an object that is only hurtable is in the full one alone.
        if (o->has_type_flag(CFLAG_CAN_BLOCK)) {
            remove_block(o);
            remove_all_block(o);
        } else if (o->has_type_flag(CFLAG_HURTABLE)) {
            remove_all_block(o);
        }
    }
    while (o->object_link_count) o->simple_object::remove_object(o->object_links[0]);
    while (o->light_link_count) o->simple_object::remove_light(o->light_links[0]);
}

// Outside a pass the object is gone on return and the caller's pointer is dead. Inside a pass it
// stays readable with `deleted_in_pass` set, which is what the loops test before they touch an
// object again.
void level::delete_object(game_object *o) {
    remove_object(o);
    if (in_pass()) {
        // Freed when the pass ends; until then nothing in the pass uses it.
        if (!o->deleted_in_pass) {
            // Set before queueing, so a second delete_object in the same pass does not queue the
            // object twice and free it twice.
            o->deleted_in_pass = true;
            // The view lets go of the object now, so it does not hold the pointer when the queue
            // is freed.
            if (o->controller && o->controller->focus == o) o->controller->focus = nullptr;
            deferred.append(o);
        }
        return;
    }
    delete o;
}

void level::free_deferred() {
    for (int32_t i = 0; i < deferred.count; i++) delete deferred[i];
    deferred.clear();
}

// Changes the object list only; the active list keeps its order until it is rebuilt.
void level::to_front(game_object *o) {
    game_object *prev = nullptr, *p = first;
    while (p && p != o) {
        prev = p;
        p = p->next;
    }
    // An object that is already last must be left alone: linking it behind `last` would make it
    // point to itself.
    if (!p || last == o) return;
    if (prev)
        prev->next = o->next;
    else
        first = o->next;
    o->next = nullptr;
    last->next = o;
    last = o;
}

// Without a predecessor o is already the head, and there is nothing to do. If o was last, its
// predecessor becomes the new end before o is relinked.
void level::to_back(game_object *o) {
    game_object *prev = nullptr, *p = first;
    while (p && p != o) {
        prev = p;
        p = p->next;
    }
    if (!p || !prev) return;
    prev->next = o->next;
    if (last == o) last = prev;
    o->next = first;
    first = o;
}

// Returns new nodes, in object-list order, for the objects that `list` lacks; the caller owns
// them. The result is null when `list` covers every object.
object_node *level::make_not_list(object_node *list) {
    object_node *head = nullptr, *tail = nullptr;
    for (game_object *o = first; o; o = o->next) {
        if (object_to_number_in_list(o, list)) continue;
        object_node *n = new object_node(o, nullptr);
        if (tail)
            tail->next = n;
        else
            head = n;
        tail = n;
    }
    return head;
}

// ---------------------------------------------------------------------------
// Activity

void level::unactivate_all() {
    // The `next_active` links keep their old values, which does no harm because activate and
    // add_drawables overwrite them when an object joins again.
    first_active = nullptr;
    attack_list.clear();
    target_list.clear();
    block_list.clear();
    all_block_list.clear();
    for (game_object *o = first; o; o = o->next) {
        o->active = 0;
        // An object that comes back later has an outdated last position. With 0 here it is drawn
        // where it stands until a tick has recorded a fresh one.
        o->interpolate = 0;
    }
}

// Call only for an object that is not active: appending one twice would cut or loop the list.
// `tail` must be the real end of the active list, and it moves to o so that the next call can
// append behind it.
void level::activate(game_object *o, game_object *&tail, int &count) {
    if (o->has_type_flag(CFLAG_CAN_BLOCK)) {
        add_block(o);
        add_all_block(o);
    } else if (o->has_type_flag(CFLAG_HURTABLE)) {
        add_all_block(o);
    }
    count++;
    o->active = 1;
    o->next_active = nullptr;
    if (tail)
        tail->next_active = o;
    else
        first_active = o;
    tail = o;
}

// Brings in linked objects however far away they are, and then the objects linked to those. Each
// is marked active before the recursion, so a ring of links comes to an end.
void level::pull_actives(game_object *o, game_object *&tail, int &count) {
    for (int i = o->object_link_count - 1; i >= 0; i--) {
        game_object *l = o->object_links[i];
        if (l->active) continue;
        activate(l, tail, count);
        pull_actives(l, tail, count);
    }
}

int level::add_actives(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // Appends behind what is already active, so several rectangles can be added in turn. Objects
    // in more than one of them are taken once, and the return value counts only the new ones.
    game_object *tail = first_active;
    while (tail && tail->next_active) tail = tail->next_active;
    int count = 0;
    for (game_object *o = first; o; o = o->next) {
        if (o->active) continue;
        CharacterType *t = o->type();
        int64_t rx = t ? t->range_x : 0, ry = t ? t->range_y : 0;
        // The rectangle is widened by the type's own range. Example: with x1 = 120, an object at x
        // = 50 and range 100 reaches 150 and is taken. The 64-bit ranges keep the sums from
        // overflowing.
        if (o->x + rx >= x1 && o->x - rx <= x2 && o->y + ry >= y1 && o->y - ry <= y2) {
            activate(o, tail, count);
            pull_actives(o, tail, count);
        }
    }
    if (tail) tail->next_active = nullptr;
    return count;
}

// Uses the draw ranges, enters no block lists and follows no links: objects added here can be
// drawn but do not become obstacles as those from add_actives do.
int level::add_drawables(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    game_object *tail = first_active;
    while (tail && tail->next_active) tail = tail->next_active;
    int count = 0;
    for (game_object *o = first; o; o = o->next) {
        if (o->active) continue;
        CharacterType *t = o->type();
        int64_t rx = t ? t->draw_range_x : 0, ry = t ? t->draw_range_y : 0;
        if (o->x + rx >= x1 && o->x - rx <= x2 && o->y + ry >= y1 && o->y - ry <= y2) {
            count++;
            o->active = 1;
            o->next_active = nullptr;
            if (tail)
                tail->next_active = o;
            else
                first_active = o;
            tail = o;
        }
    }
    return count;
}

// ---------------------------------------------------------------------------
// The tick

void level::tick() {
    if (profiling && world_services.profile_reset) world_services.profile_reset();
    // A depth rather than a flag, because object code run from here can start further passes such
    // as hurt_radius or crush. Only the outermost one may free the queue.
    pass_depth++;
    // All positions are recorded before any object runs. Objects can move one another, so
    // recording each one just before its turn would miss a push it received earlier in the tick.
    for (game_object *o = first_active; o; o = o->next_active) {
        o->last_x = o->x;
        o->last_y = o->y;
        o->interpolate = 1;
    }

    for (game_object *o = first_active; o;) {
        tick_current = o;
        tick_current_removed = false;
        o->flags &= static_cast<uint8_t>(~(OFLAG_HIT | OFLAG_TICK));
        bool keep = true;
        // Objects without a controller decide for themselves, and false from decide asks for
        // deletion. Objects with a controller are moved by their view's input and stay.
        if (!o->controller) {
            keep = o->decide();
        } else {
            view *v = o->controller;
            area_controller *best = nullptr;
            int64_t best_size = 0;
            for (area_controller *a = area_list; a; a = a->next) {
                // Edges count as inside. Of several areas around the object the smallest wins:
                // between 400 x 400 and 100 x 50, 5000 beats 160000. Equal sizes go to the earlier
                // one in the list. Outside all areas the view is not reconfigured.
                if (o->x >= a->x && o->y >= a->y && o->x <= static_cast<int64_t>(a->x) + a->w &&
                    o->y <= static_cast<int64_t>(a->y) + a->h) {
                    int64_t size = static_cast<int64_t>(a->w) * a->h;
                    if (!best || size < best_size) {
                        best = a;
                        best_size = size;
                    }
                }
            }
            if (best) v->configure_for_area(best);
            // The buttons are packed into bits 0, 1 and 2: with suggestions of 0 or 1, the first
            // and third pressed give 1 | 4 = 5.
            o->move(v->x_suggestion, v->y_suggestion,
                    v->b1_suggestion | (v->b2_suggestion << 1) | (v->b3_suggestion << 2));
        }
        if (!keep && !o->deleted_in_pass) delete_object(o);
        LSpace::Tmp.Clear();
        // Done after the object has run, so the attack points tested are those of the frame it
        // ends on. Objects deleted by now are not listed.
        if (keep && !o->deleted_in_pass) {
            figure *f = o->current_figure();
            if (f && f->attack && f->attack->count > 0) add_attacker(o);
            if (o->has_type_flag(CFLAG_HURTABLE)) add_target(o);
        }
        // The filters learn where the object went on its own.
        if (!o->deleted_in_pass) {
            block_index.refresh(block_list, o);
            all_block_index.refresh(all_block_list, o);
            target_index.refresh(target_list, o);
        }
        // The next object is taken only now that this one has run; if it
        // left the active list meanwhile, the tick goes on where it was.
        game_object *next = tick_current_removed ? tick_after_removed : o->next_active;
        // Reset between objects, so that removals made outside an object's turn are not mistaken
        // for removals during it.
        tick_current = nullptr;
        tick_current_removed = false;
        tick_after_removed = nullptr;
        o = next;
    }

    tick_panims();
    // Runs before the pass closes, so an object that was listed as attacker or target and then
    // deleted later in the tick is still allocated here.
    check_collisions();
    tick_counter++;
    pass_depth--;
    if (pass_depth == 0) free_deferred();

    // -1 means off. Counting from 0, the first picture is written on tick 70 and the next on tick
    // 140, numbered by `screen_shot_on`.
    if (sshot_fcount != -1) {
        sshot_fcount = wrap_add(sshot_fcount, 1);
        if (sshot_fcount % 70 == 0) {
            if (world_services.write_screenshot) world_services.write_screenshot(screen_shot_on);
            screen_shot_on = wrap_add(screen_shot_on, 1);
        }
    }
}

void level::interpolate_object_positions(float fraction) {
    for (game_object *o = first_active; o; o = o->next_active) {
        // Saved before the test below, because restore_object_positions copies these back for each
        // active object, including those not interpolated. A second call without a restore would
        // save in-between positions as the real ones.
        o->draw_x = o->x;
        o->draw_y = o->y;
        if (!o->interpolate) continue;
        float dx = static_cast<float>(wrap_sub(o->x, o->last_x)) * fraction;
        float dy = static_cast<float>(wrap_sub(o->y, o->last_y)) * fraction;
        // Example: from 100 to 110 at fraction 0.25 the step is 2.5, which lround takes to 3,
        // giving 103. Fraction 0 gives the last position and 1 the present one.
        o->x = wrap_add(o->last_x, static_cast<int32_t>(std::lround(dx)));
        o->y = wrap_add(o->last_y, static_cast<int32_t>(std::lround(dy)));
    }
}

// The active list must not gain objects between the interpolation and this call: a newcomer's
// draw_x and draw_y hold no position saved for it.
void level::restore_object_positions() {
    for (game_object *o = first_active; o; o = o->next_active) {
        o->x = o->draw_x;
        o->y = o->draw_y;
    }
}

void level::draw_objects(view *v) {
    current_view = v;
    // Drawing functions are scripts too: objects they delete stay allocated
    // until every object has been drawn.
    pass_depth++;
    // Walks the active list as tick does: the successor is read only after fn has run, with
    // remove_object keeping track if the object left the list meanwhile.
    auto each = [&](auto &&fn) {
        for (game_object *o = first_active; o;) {
            tick_current = o;
            tick_current_removed = false;
            fn(o);
            game_object *next = tick_current_removed ? tick_after_removed : o->next_active;
            tick_current = nullptr;
            tick_current_removed = false;
            tick_after_removed = nullptr;
            o = next;
        }
    };
    if (dev & 0x200) {
        each([](game_object *o) { o->map_draw(); });
    } else {
        // Two full walks, so that objects flagged CFLAG_DRAW_BEHIND lie under the others whatever
        // their place in the list.
        each([](game_object *o) {
            if (o->has_type_flag(CFLAG_DRAW_BEHIND)) o->draw();
        });
        each([](game_object *o) {
            if (!o->has_type_flag(CFLAG_DRAW_BEHIND)) o->draw();
        });
    }
    pass_depth--;
    if (pass_depth == 0) free_deferred();
    LSpace::Tmp.Clear();
}

// ---------------------------------------------------------------------------
// Queries

game_object *level::find_object(int32_t x, int32_t y) {
    // Covers inactive objects too and returns the first match in list order. The right and bottom
    // edges lie outside, so a point on the shared edge of two adjoining pictures hits only one.
    for (game_object *o = first; o; o = o->next) {
        int32_t x1, y1, x2, y2;
        o->picture_space(x1, y1, x2, y2);
        if (x1 <= x && x < x2 && y1 <= y && y < y2) return o;
    }
    return nullptr;
}

// n counts from 0, and a number past the end gives the last object of the type. With three of
// them, n = 1 gives the second and n = 7 the third; null comes back only when there is none.
game_object *level::find_type(int type, int n) {
    game_object *found = nullptr;
    int i = 0;
    for (game_object *o = first; o; o = o->next) {
        if (o->otype != type) continue;
        found = o;
        if (i++ == n) return o;
    }
    return found;
}

game_object *level::find_closest(int32_t x, int32_t y, int type, game_object *exclude) {
    game_object *best = nullptr;
    // A squared distance, so the search reaches 316 pixels (99856) but not 317 (100489). Ties go
    // to the object earlier in the active list.
    int64_t best_d = 100000;
    for (game_object *o = first_active; o; o = o->next_active) {
        if (o->otype != type || o == exclude) continue;
        int64_t dx = static_cast<int64_t>(o->x) - x, dy = static_cast<int64_t>(o->y) - y;
        int64_t d = dx * dx + dy * dy;
        if (d < best_d) {
            best = o;
            best_d = d;
        }
    }
    return best;
}

game_object *level::find_xclosest(int32_t x, int32_t y, int type, game_object *exclude) {
    game_object *best = nullptr;
    int64_t best_dx = 0xffffff, best_dy = 0;
    for (game_object *o = first_active; o; o = o->next_active) {
        if (o->otype != type || o == exclude) continue;
        int64_t dx = abs64(static_cast<int64_t>(o->x) - x);
        int64_t dy = abs64(static_cast<int64_t>(o->y) - y);
        // Horizontal distance decides and the vertical one only breaks ties: of two objects 10
        // away in x, the one 5 away in y beats the one 50 away. The test of `best` keeps the
        // starting values from taking part in a tie.
        if (dx < best_dx || (best && dx == best_dx && dy < best_dy)) {
            best = o;
            best_dx = dx;
            best_dy = dy;
        }
    }
    return best;
}

// Among objects less than `xrange` to either side, picks the one nearest in height. The limit is
// strict, so an `xrange` of 0 finds nothing.
game_object *level::find_xrange(int32_t x, int32_t y, int type, int32_t xrange) {
    game_object *best = nullptr;
    int64_t best_dy = 100000;
    for (game_object *o = first_active; o; o = o->next_active) {
        if (o->otype != type) continue;
        int64_t dx = abs64(static_cast<int64_t>(o->x) - x);
        int64_t dy = abs64(static_cast<int64_t>(o->y) - y);
        if (dx < xrange && dy < best_dy) {
            best = o;
            best_dy = dy;
        }
    }
    return best;
}

game_object *level::find_object_in_area(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2,
                                        int32_t y2, LObject *list, game_object *who,
                                        bool hurtable_only) {
    game_object *best = nullptr;
    int64_t best_d = 0xfffffff;
    for (game_object *o = first_active; o; o = o->next_active) {
        if (o == who) continue;
        int32_t px1, py1, px2, py2;
        o->picture_space(px1, py1, px2, py2);
        // Skips pictures entirely outside the area; one that only touches its edge still counts.
        // Distance is then measured from (x, y), which need not lie in the area.
        if (px2 < x1 || x2 < px1 || py2 < y1 || y2 < py1) continue;
        if (!in_type_list(o->otype, list)) continue;
        // Without a `who` there is nobody to ask, so `hurtable_only` filters nothing.
        if (hurtable_only && who && !who->can_hurt(o)) continue;
        int64_t dx = static_cast<int64_t>(o->x) - x, dy = static_cast<int64_t>(o->y) - y;
        int64_t d = dx * dx + dy * dy;
        if (d < best_d) {
            best = o;
            best_d = d;
        }
    }
    return best;
}

game_object *level::find_object_in_angle(int32_t x, int32_t y, int32_t a1, int32_t a2,
                                         LObject *list, game_object *who) {
    game_object *best = nullptr;
    int64_t best_d = 0xfffffff;
    for (game_object *o = first_active; o; o = o->next_active) {
        if (o == who || !in_type_list(o->otype, list)) continue;
        int32_t angle = lisp_atan2(wrap_sub(o->y, y), wrap_sub(o->x, x));
        // When a1 > a2 the range runs through zero. From 350 to 10, an angle of 355 or 5 is
        // inside, while 90 lies in the gap between a2 and a1 and is not. Both ends are included.
        bool inside = a1 <= a2 ? (a1 <= angle && angle <= a2) : !(angle > a2 && angle < a1);
        if (!inside) continue;
        int64_t dx = static_cast<int64_t>(o->x) - x, dy = static_cast<int64_t>(o->y) - y;
        int64_t d = dx * dx + dy * dy;
        if (d < best_d) {
            best = o;
            best_d = d;
        }
    }
    return best;
}

// Picks the living player object nearest to `who`, by the sum of the two axis distances. When all
// are dead it falls back to the first player object found, so callers can get a dead one.
game_object *level::attacker(game_object *who) {
    game_object *best = nullptr, *any = nullptr;
    int64_t best_d = 0;
    for (view *v = game_view_list(); v; v = v->next) {
        game_object *f = v->focus;
        if (!f) continue;
        if (!any) any = f;
        if (f->state == dead || f->hp == 0) continue;
        int64_t d = abs64(static_cast<int64_t>(f->x) - who->x) + abs64(static_cast<int64_t>(f->y) - who->y);
        if (!best || d < best_d) {
            best = f;
            best_d = d;
        }
    }
    return best ? best : any;  // none when no player has an object
}

game_object *level::main_character() {
    view *v = game_view_list();
    return v ? v->focus : nullptr;
}

game_object *level::get_random_start(int32_t radius, view *exclude) {
    int n = 0;
    for (game_object *o = first; o; o = o->next)
        if (o->otype == start_position_type) n++;
    if (!n) return nullptr;
    game_object *pick = nullptr;
    // At most n draws, and the same start can come up again. If each pick was too close to another
    // view, the last one is returned anyway, so null means only that the level has no start.
    for (int attempt = 0; attempt < n; attempt++) {
        // k counts from 1, like the ++i below: with 3 starts, a draw of 7 gives 7 % 3 + 1 = 2, the
        // second start.
        int k = rtable_draw() % n + 1;
        int i = 0;
        for (game_object *o = first; o; o = o->next)
            if (o->otype == start_position_type && ++i == k) {
                pick = o;
                break;
            }
        bool too_close = false;
        for (view *v = player_list; v && !too_close; v = v->next) {
            if (v == exclude) continue;
            int64_t d = estimate(static_cast<int64_t>(v->x_center()) - pick->x,
                                 static_cast<int64_t>(v->y_center()) - pick->y);
            if (d < radius) too_close = true;
        }
        if (!too_close) return pick;
    }
    return pick;
}

// ---------------------------------------------------------------------------
// Damage and pushes

void level::hurt_radius(int32_t x, int32_t y, int32_t r, int32_t m, game_object *from,
                        game_object *exclude, int32_t max_push) {
    // Also protects the divisions by r below.
    if (r <= 0) return;
    pass_depth++;
    // Damage functions may delete objects: walk a copy of the active list.
    std::vector<game_object *> actives;
    for (game_object *o = first_active; o; o = o->next_active) actives.push_back(o);
    for (game_object *o : actives) {
        // Damage to an earlier object may have deleted this one. The flag can still be read
        // because the raised `pass_depth` keeps it allocated.
        if (o == exclude || o->deleted_in_pass || !o->has_type_flag(CFLAG_HURTABLE)) continue;
        // The object's y is taken as one end of its picture and y - h as the other. The end nearer
        // to the centre decides the distance, so a tall object is hit when only its top is within
        // reach.
        int64_t h = o->picture_height();
        int64_t dx = abs64(static_cast<int64_t>(o->x) - x);
        int64_t dy = abs64(static_cast<int64_t>(o->y) - y);
        int64_t dtop = abs64(static_cast<int64_t>(o->y) - h - y);
        int64_t e1 = estimate(dx, dtop), e2 = estimate(dx, dy);
        int64_t d = e1 < e2 ? e1 : e2;
        if (d >= r) continue;
        // Falls off in a straight line: with r = 100 and m = 50, a distance of 40 gives 50 * 60 /
        // 100 = 30. Objects at r or beyond were skipped above.
        int32_t damage = static_cast<int32_t>(static_cast<int64_t>(m) * (r - d) / r);
        int32_t px = static_cast<int32_t>(static_cast<int64_t>(max_push) * (r - dx) / r);
        int32_t py = static_cast<int32_t>(static_cast<int64_t>(max_push) * (r - dy) / r);
        if (o->x < x) px = wrap_neg(px);
        if (o->y < y) py = wrap_neg(py);
        o->do_damage(damage, from, x, o->y, px, py);
    }
    pass_depth--;
    if (pass_depth == 0) free_deferred();
}

// Carries the objects that stand on the platform along with it. Returns false when at least one of
// them could not make the whole move; those are still moved as far as they could go.
bool level::platform_push(game_object *platform, int32_t dx, int32_t dy) {
    bool ok = true;
    for (game_object *o = first_active; o; o = o->next_active) {
        if (o == platform || !o->has_type_flag(CFLAG_HURTABLE) || o->state == dead ||
            o->state == dieing)
            continue;
        if (dy < 0) {
            int32_t xv = wrap_neg(dx), yv = wrap_neg(dy);
            if (o->try_move(o->x, o->y, xv, yv, 1) == platform) {
                o->x = wrap_add(o->x, xv);
                o->y = wrap_add(o->y, yv);
                note_pose_change(o);
            }
        }
        // An object counts as a rider if a probe of 2 pixels downward meets this platform.
        int32_t sx = 0, sy = 2;
        if (o->try_move(o->x, o->y, sx, sy, 1) != platform) continue;
        int32_t xv = dx, yv = dy;
        // The platform is put at its mirrored x for the moment, so that it does not block its own
        // rider's move. Each change of position is reported with note_pose_change, and the
        // platform returns before the next object is tested.
        platform->x = wrap_neg(platform->x);
        note_pose_change(platform);
        o->try_move(o->x, o->y, xv, yv, 3);
        platform->x = wrap_neg(platform->x);
        note_pose_change(platform);
        o->x = wrap_add(o->x, xv);
        o->y = wrap_add(o->y, yv);
        note_pose_change(o);
        if (xv != dx || yv != dy) ok = false;
    }
    return ok;
}

bool level::push_characters(game_object *pusher, int32_t dx, int32_t dy) {
    // Turns the move round and makes it one pixel longer: 5 becomes -6, -3 becomes 4, and 0 stays
    // 0.
    auto probe = [](int32_t v) -> int32_t {
        if (v > 0) return wrap_neg(wrap_add(v, 1));
        if (v < 0) return wrap_neg(wrap_sub(v, 1));
        return 0;
    };
    bool ok = true;
    for (game_object *o = first_active; o; o = o->next_active) {
        if (o == pusher) continue;
        if (!(o->has_type_flag(CFLAG_HURTABLE) || o->has_type_flag(CFLAG_PUSHABLE))) continue;
        if (o->state == dead || o->state == dieing) continue;
        int32_t px = probe(dx), py = probe(dy);
        // Imagines the object already displaced and looks back toward where it came from. Only
        // objects whose way back meets the pusher are moved.
        if (o->try_move(wrap_add(o->x, dx), wrap_add(o->y, dy), px, py, 3) != pusher) continue;
        int32_t xv = wrap_sub(dx, px), yv = wrap_sub(dy, py);
        // try_move shortens xv and yv in place, so the wanted values are kept to tell afterwards
        // whether something stopped the object.
        const int32_t want_x = xv, want_y = yv;
        o->try_move(o->x, o->y, xv, yv, 3);
        o->x = wrap_add(o->x, xv);
        o->y = wrap_add(o->y, yv);
        note_pose_change(o);
        if (xv != want_x || yv != want_y) ok = false;
    }
    return ok;
}

bool level::crush(game_object *mover, int32_t dx, int32_t dy) {
    bool crushed = false;
    // do_damage may delete objects, so this walks a copy inside a pass, as hurt_radius does.
    pass_depth++;
    std::vector<game_object *> actives;
    for (game_object *o = first_active; o; o = o->next_active) actives.push_back(o);
    for (game_object *o : actives) {
        if (o == mover || o->deleted_in_pass || !o->has_type_flag(CFLAG_HURTABLE)) continue;
        int32_t bx = wrap_neg(dx), by = wrap_neg(dy);
        // Two probes decide. Backward against the movement the object must meet the mover, and
        // forward it must be unable to move at all on either axis; one free pixel is enough to
        // escape.
        if (o->try_move(o->x, o->y, bx, by, 3) != mover) continue;
        int32_t fx = dx, fy = dy;
        o->try_move(o->x, o->y, fx, fy, 3);
        if (fx != 0 || fy != 0) continue;
        // Dead and dying objects also make the result true, but they take no damage.
        crushed = true;
        if (o->state != dead && o->state != dieing) {
            figure *f = mover->current_figure();
            o->do_damage(f ? f->hit_damage : 0, mover, o->x, o->y, 0, 0);
        }
    }
    pass_depth--;
    if (pass_depth == 0) free_deferred();
    return crushed;
}

void level::wall_push() {
    for (game_object *o = first_active; o; o = o->next_active) {
        if (!o->has_type_flag(CFLAG_PUSHABLE)) continue;
        int32_t x1, y1, x2, y2;
        o->picture_space(x1, y1, x2, y2);
        // The side probes run one pixel above the object's y, starting from its x and reaching to
        // the edge of its picture.
        const int32_t sy = wrap_sub(o->y, 1);
        int32_t lx = wrap_sub(x1, o->x), ly = 0;
        const int32_t want_l = lx;
        o->try_move(o->x, sy, lx, ly, 1);
        if (lx != want_l) {
            // Example: the left edge is 10 away, so lx starts at -10; a wall stops it at -4, and
            // -4 - (-10) = 6 moves the object 6 to the right. That move is tried as well, so a
            // wall on the other side can shorten it.
            int32_t back = wrap_sub(lx, want_l), zy = 0;  // the other way
            o->try_move(o->x, o->y, back, zy, 1);
            o->x = wrap_add(o->x, back);
            note_pose_change(o);
        }
        int32_t rx = wrap_sub(x2, o->x), ry = 0;
        const int32_t want_r = rx;
        o->try_move(o->x, sy, rx, ry, 1);
        if (rx != want_r) {
            int32_t back = wrap_sub(rx, want_r), zy = 0;
            o->try_move(o->x, o->y, back, zy, 1);
            o->x = wrap_add(o->x, back);
            note_pose_change(o);
        }
    }
}

// Separates two pushable objects that stand closer than the sum of their push ranges. Only the
// horizontal distance is looked at.
void level::try_pushback(game_object *a, game_object *b) {
    if (!a->has_type_flag(CFLAG_PUSHABLE) || !b->has_type_flag(CFLAG_PUSHABLE)) return;
    if (a->state == dead || a->state == dieing || b->state <= dieing) return;
    int64_t s = static_cast<int64_t>(a->push_range()) + b->push_range();
    int64_t d = abs64(static_cast<int64_t>(b->x) - a->x);
    if (d >= s) return;
    int32_t o = static_cast<int32_t>(s - d);
    // Each takes half the overlap. With ranges 10 and 8, a at 100 and b at 106, the overlap is 18
    // - 6 = 12, so a goes to 94 and b to 112 if nothing is in the way. An odd overlap leaves one
    // pixel. At equal x, a goes left.
    int32_t amove = b->x < a->x ? (o >> 1) : -(o / 2);
    int32_t xv = amove, yv = 0;
    a->try_move(a->x, a->y, xv, yv, 3);
    a->x = wrap_add(a->x, xv);
    note_pose_change(a);
    xv = wrap_neg(amove);
    yv = 0;
    b->try_move(b->x, b->y, xv, yv, 3);
    b->x = wrap_add(b->x, xv);
    note_pose_change(b);
}

// ---------------------------------------------------------------------------
// Players

void level::insert_players() {
    const int start = start_type_number();
    for (view *v = player_list; v; v = v->next) {
        game_object *f = v->focus;
        if (!f) continue;
        // On an empty level the player's object becomes the whole list and keeps its position,
        // since there is no start to look for.
        if (!first) {
            f->next = nullptr;
            first = last = f;
            object_count++;
            continue;
        }
        game_object *chosen = nullptr;
        int rank = 0;
        for (game_object *o = first; o; o = o->next) {
            if (o == f || o->otype != start) continue;
            chosen = o;
            // Player 0 takes the first start, player 1 the second, and so on. When there are too
            // few, `chosen` is left at the last one, so player 3 on a level with two starts shares
            // the second.
            if (rank++ == v->player_number) break;
        }
        if (chosen) {
            f->x = chosen->x;
            f->y = chosen->y;
            add_object_after(f, chosen);
        } else {
            add_object(f);
        }
    }
}

// Creates one player object for each START until n are made. New views go in front, so the
// returned list begins with the highest player number.
view *level::make_view_list(int n) {
    FEROX_CHECK(n > 0, "make_view_list with <=0 players!\n");
    if (current_start_type < figures.size()) figures[current_start_type]->cache_in();
    view *head = nullptr;
    int made = 0;
    game_object *last_start = nullptr, *last_player = nullptr;
    for (game_object *o = first; o && made < n; o = o->next) {
        if (!type_named(o, "START")) continue;
        last_start = o;
        game_object *p = create(current_start_type, o->x, o->y);
        add_object_after(p, o);
        head = new view(p, head, made++);
        p->controller = head;
        last_player = p;
        o = p;  // go on after the new player
    }
    // Without a START the views are still made, but with no object, so code that uses `focus` has
    // to allow for null.
    if (!last_start) {
        while (made < n) head = new view(nullptr, head, made++);
        return head;
    }
    // More players than STARTs: with two STARTs and n = 3, the third player appears where the
    // second one stands. `last_player` is set here because it is assigned together with
    // `last_start`.
    while (made < n) {
        game_object *p = create(current_start_type, last_player->x, last_player->y);
        add_object_after(p, last_start);
        head = new view(p, head, made++);
        p->controller = head;
        last_player = p;
    }
    return head;
}

void level::restart() {
    game_object *start = first;
    game_object *first_start = nullptr;
    for (game_object *o = first; o; o = o->next)
        if (type_named(o, "START")) {
            first_start = o;
            break;
        }
    // Without a START object there is nowhere to put the players: they stay.
    if (!first_start) return;
    for (view *v = game_view_list(); v; v = v->next) {
        game_object *f = v->focus;
        if (!f) continue;
        while (start && !type_named(start, "START")) start = start->next;
        // Each player with an object uses up one START. Once they run out, all the remaining
        // players share the first: with two STARTs, four players get first, second, first, first.
        game_object *place = start ? start : first_start;
        if (start) start = start->next;
        f->x = place->x;
        f->y = place->y;
        f->hp = static_cast<uint16_t>(f->ability(start_hp));
        f->set_state(stopped, 1);
    }
}

void level::set_size(int w, int h) {
    // A size out of range leaves the level as it was and only shows a message, which falls back to
    // the key itself when there is no text for it.
    if (!sizes_ok(w, h)) {
        const char *msg = world_services.symbol_str ? world_services.symbol_str("too_big") : nullptr;
        show_help(msg ? msg : "too_big");
        return;
    }
    uint16_t nbw, nbh;
    calc_bgsize(static_cast<uint16_t>(w), static_cast<uint16_t>(h), nbw, nbh);
    uint16_t *nfg = static_cast<uint16_t *>(std::calloc(static_cast<size_t>(w) * h, 2));
    uint16_t *nbg = static_cast<uint16_t *>(std::calloc(static_cast<size_t>(nbw) * nbh, 2));
    FEROX_CHECK(nfg && nbg, "out of memory for the level maps");
    // Cells keep their column and row, so growing adds zeroed cells at the right and bottom and
    // shrinking cuts there. Only the low 14 bits of a foreground cell are carried over. get_fg
    // still needs the old map and width, so the swap must come after both copies.
    for (int y = 0; y < h && y < fg_height; y++)
        for (int x = 0; x < w && x < fg_width; x++)
            nfg[x + y * w] = static_cast<uint16_t>(get_fg(x, y) & 0x3fff);
    for (int y = 0; y < nbh && y < bg_height; y++)
        for (int x = 0; x < nbw && x < bg_width; x++) nbg[x + y * nbw] = get_bg(x, y);
    std::free(map_fg);
    std::free(map_bg);
    map_fg = nfg;
    map_bg = nbg;
    fg_width = static_cast<uint16_t>(w);
    fg_height = static_cast<uint16_t>(h);
    bg_width = nbw;
    bg_height = nbh;
    char msg[300];
    std::snprintf(msg, sizeof msg, "Level %s size now %d %d\n", name ? name : "", w, h);
    show_help(msg);
}

// ---------------------------------------------------------------------------
// Names, music, lights

const char *level::display_name(char *buffer, int size) const {
    const char *text = first_name ? first_name : (name ? name : "");
    size_t n = std::strlen(text);
    // Looks for two digits just before the last four characters: "level07.xyz" shows as "7" and
    // "level12.xyz" as "12". Other names are shown whole, cut to `size`. The length test keeps n -
    // 6 from going below zero.
    if (n > 5) {
        char d1 = text[n - 6], d2 = text[n - 5];
        if (d1 >= '0' && d1 <= '9' && d2 >= '0' && d2 <= '9') {
            if (d1 == '0')
                std::snprintf(buffer, static_cast<size_t>(size), "%c", d2);
            else
                std::snprintf(buffer, static_cast<size_t>(size), "%c%c", d1, d2);
            return buffer;
        }
    }
    std::snprintf(buffer, static_cast<size_t>(size), "%s", text);
    return buffer;
}

void level::level_loaded_notify() {
    const char *text = first_name ? first_name : (name ? name : "");
    size_t n = std::strlen(text);
    if (n <= 5) return;
    char digits[3] = {text[n - 6], text[n - 5], 0};
    int m = 0;
    // Reads the same two characters as display_name. "07" gives 7, and text that does not start
    // with a number gives 0.
    if (std::sscanf(digits, "%d", &m) != 1) m = 0;
    // Counts down to the first music file that exists: level 7 without a file of its own tries 06,
    // then 05, down to 00. If none is found, play_music is not called.
    for (; m >= 0; m--) {
        char file[64];
        if (m < 10)
            std::snprintf(file, sizeof file, "music/ferox%c%d.mid", '0', m);
        else
            std::snprintf(file, sizeof file, "music/ferox%d.mid", m);
        bFILE *fp = open_file(file, "rb");
        bool found = fp && !fp->open_failure();
        // The file was opened only to see whether it exists. open_file may have given null, which
        // delete accepts.
        delete fp;
        if (found) {
            if (world_services.play_music) world_services.play_music(file);
            return;
        }
    }
}

// Returns 0 when the file cannot be opened and 1 otherwise. The coordinates are cast to long
// because %ld requires it and int32_t need not be that type.
int level::write_object_info(const char *file) {
    FILE *fp = prefix_fopen(file, "wb");
    if (!fp) return 0;
    int i = 0;
    for (game_object *o = first; o; o = o->next, i++) {
        const char *tname = o->otype < object_names.size() ? object_names[o->otype].c_str() : "";
        std::fprintf(fp, "%3d %s %4ld %4ld %4ld %4ld %04d\n", i, tname, static_cast<long>(o->x),
                     static_cast<long>(o->y), static_cast<long>(o->xvel), static_cast<long>(o->yvel),
                     o->cur_frame);
    }
    std::fclose(fp);
    return 1;
}

void level::remove_light(light_source *l) {
    // Objects drop their links before the light is freed, or they would keep a dangling pointer.
    // `linked` spares the walk for a light that no object refers to.
    if (l->linked)
        for (game_object *o = first; o; o = o->next) o->simple_object::remove_light(l);
    delete_light(l);
}

}  // namespace ferox
