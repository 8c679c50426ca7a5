// Teams, damage and morphing: who may hurt whom, what a hit does to an
// object (hit points, flinching, push, kill and co-op damage counts), and
// the switch of an object to another type with its morph.

#include <cstdint>
#include <cstdlib>

#include "base/wrap.h"
#include "interpreter/lisp.h"
#include "media/lockstep_random.h"
#include "platform/sound.h"
#include "world/calls.h"
#include "world/chars.h"
#include "world/collide.h"
#include "world/level.h"
#include "world/objects.h"
#include "world/handles.h"
#include "world/services.h"
#include "world/view.h"

namespace ferox {

int32_t morph_detail = 1;

int32_t game_object::attack_team() const {
    if (team != -1) return team;
    if (object_link_count) return object_links[0]->team;
    return -1;
}

bool game_object::is_friendly_to(const game_object *other) const {
    if (!other) return false;
    int32_t t = attack_team();
    return t != -1 && other->team == t;
}

bool game_object::can_hurt(const game_object *target) const {
    if (!target->has_type_flag(CFLAG_HURTABLE)) return false;
    int32_t t = attack_team();
    if (t != -1 && t == target->team) return false;
    if (controller || target->controller) return true;  // an attacker of the level
    return has_type_flag(CFLAG_HURT_ALL);
}

bool game_object::is_enemy() const {
    if (controller) return false;
    if (otype == current_start_type || otype == S_ROCKET) return false;
    if (world_services.is_ant_enemy && world_services.is_ant_enemy(const_cast<game_object *>(this)))
        return true;
    return bad_guy_array && otype < bad_guy_array_size && bad_guy_array[otype] != 0;
}

bool game_object::facing_attacker(int32_t attacker_x) const {
    if (attacker_x < x) return direction < 0;
    return direction > 0;
}

int32_t game_object::push_range() const { return ability(push_xrange); }

void game_object::do_damage(int amount, game_object *from, int32_t hitx, int32_t hity,
                            int32_t push_xvel, int32_t push_yvel) {
    ScopedSoundMute mute((flags & OFLAG_MUTED) != 0);
    if (from) {
        int32_t t = from->attack_team();
        if (t != -1 && t == team) return;
    }
    LObject *fun = type_fun(this, OFUN_DAMAGE);
    if (!fun) {
        damage_fun(amount, from, hitx, hity, push_xvel, push_yvel);
        note_pose_change(this);  // a flinch may have moved the object
        return;
    }
    game_object *previous = current_object;
    current_object = this;
    {
        profile_scope timing(otype);
        LSpaceMark mark = LSpace::Tmp.Mark();
        LObject *args = nullptr;
        PtrRef guard(args);
        push_onto_list(LNumber::Create(push_yvel), args);
        push_onto_list(LNumber::Create(push_xvel), args);
        push_onto_list(LNumber::Create(hity), args);
        push_onto_list(LNumber::Create(hitx), args);
        push_onto_list(object_value(from), args);
        push_onto_list(LNumber::Create(amount), args);
        static_cast<LSymbol *>(fun)->EvalUserFunction(args);
        LSpace::Tmp.Restore(mark);
    }
    current_object = previous;  // this object, having left the post, is reported
}

namespace {

int32_t max_hp_cap(bool &found) {
    LSymbol *s = l_max_hp ? l_max_hp : LSymbol::Find("max_hp");
    found = s && s->value && s->value->tag == LType::Number;
    return found ? static_cast<LNumber *>(s->value)->num : 0;
}

}  // namespace

void game_object::damage_fun(int amount, game_object *from, int32_t, int32_t, int32_t push_xvel,
                             int32_t push_yvel) {
    if (!has_type_flag(CFLAG_HURTABLE) || state == dead || hp == 0) return;
    const uint16_t old = hp;
    if (!(controller && controller->god)) {
        int64_t v = static_cast<int64_t>(old) - amount;
        if (v < 0) v = 0;
        bool found;
        int32_t cap = max_hp_cap(found);
        if (found && v > cap) v = cap;
        hp = static_cast<uint16_t>(v);
    }

    // Damage dealt to enemies in a co-op game counts for the attacker's player.
    if (world_services.coop_game && world_services.coop_game() && from && !controller && is_enemy()) {
        view *v = from->controller;
        if (!v && from->object_link_count) v = from->object_links[0]->controller;
        if (v) {
            int32_t taken = static_cast<int32_t>(old) - static_cast<int32_t>(hp);
            if (taken < 0) taken = 0;
            int64_t room = INT32_MAX - static_cast<int64_t>(v->total_damage);
            if (room < 0) room = 0;
            if (taken > room) taken = static_cast<int32_t>(room);
            v->damage = wrap_add(v->damage, taken);
            v->total_damage = wrap_add(v->total_damage, taken);
        }
    }

    flags |= OFLAG_HIT;
    do_flinch(from);
    xvel = wrap_add(xvel, push_xvel);
    if (push_yvel < 0 && gravity_on == 0) gravity_on = 1;
    yvel = wrap_add(yvel, push_yvel);

    if (controller && hp == 0 && from) {
        if (from->controller) {
            from->controller->kills = wrap_add(from->controller->kills, 1);
        } else if (from->object_link_count) {
            game_object *owner = from->object_links[0];
            if (!owner->controller || owner->controller == controller)
                controller->kills = wrap_sub(controller->kills, 1);
            else
                owner->controller->kills = wrap_add(owner->controller->kills, 1);
        }
    }
}

void game_object::do_flinch(game_object *) {
    uint16_t r = rtable_draw();
    CharacterType *t = type();
    if (!t) return;
    if ((r & 1) && t->state_count > 8 && has_sequence(flinch_down))
        set_state(flinch_down);
    else if (t->state_count > 7 && has_sequence(flinch_up))
        set_state(flinch_up);
}

bool game_object::can_morph_into(int to_type) const {
    if (to_type < 0 || to_type >= total_objects || to_type == otype) return false;
    return mp >= figures[static_cast<size_t>(to_type)]->morph_mp;
}

void game_object::morph_into(int to_type, void (*stat_fun)(int), int anneal, int frames) {
    const pose_change_scope reported(this);
    check_type_number(to_type, "morph_into");
    morph_char *m = new morph_char(this, to_type, stat_fun, anneal, frames);
    delete morph;  // a morph still running is replaced
    // A morph with nothing to show is dropped at once: kept, it would end
    // only when the object is next drawn, and scripts that ask whether the
    // object is morphing would then see what this machine happened to draw
    // (an object off one player's screen is not drawn there).
    if (m->frames_left <= 0) {
        delete m;
        m = nullptr;
    }
    morph = m;
    // The type variables follow the new type: the common prefix is kept
    // and the rest zeroed; no constructor runs.
    resize_lvars(to_type);
    otype = static_cast<uint16_t>(to_type);
    state = stopped;
    cur_frame = 0;
    frame_advance();
}

}  // namespace ferox
