// Weapons and ammunition of a view, the weapon and spectating keys, and
// the sampling of a local player's input into the commands of the
// outgoing packet.  Weapon changes are only requested here: they take
// effect when the packet command carrying them is executed, on every
// machine alike.
#include <cstdio>

#include "interpreter/lisp.h"
#include "platform/event.h"
#include "platform/settings.h"
#include "world/chars.h"
#include "world/objects.h"
#include "world/packet.h"
#include "world/services.h"
#include "world/view.h"

namespace ferox {

namespace {

bool coop() { return world_services.coop_game && world_services.coop_game(); }

bool live(const game_object *o) { return o && o->state != dead && o->hp != 0; }

bool weapon_in_range(int w) {
    if (w >= 0 && w < total_weapons) return true;
    std::printf("weapon out of range\n");
    return false;
}

// Whether the script asks for the most powerful weapon left when one runs
// dry (a value other than nil).
bool switch_to_powerful() {
    // A missing symbol, or one whose value is l_undefined, counts as no.
    LSymbol *s = LSymbol::Find("switch_to_powerful");
    return s && s->value && s->value != l_undefined;
}

}  // namespace

void view::add_ammo(int w, int amount) {
    if (!weapon_in_range(w) || !ammo) return;
    // Ammunition for a weapon not owned is dropped, so give_weapon has to come first.
    if (ammo[w] == -1) return;
    // Summed in 64 bits and then held to 0 .. 999: 990 plus 50 gives 999, 5 minus 8 gives 0.
    int64_t n = static_cast<int64_t>(ammo[w]) + amount;
    if (n > 999) n = 999;
    if (n < 0) n = 0;
    ammo[w] = static_cast<int32_t>(n);

    if (current_weapon == 0) return;
    // This tests the current weapon, not `w`, so a change to another weapon's ammunition can also
    // trigger the switch.
    bool dry = !weapon_in_range(current_weapon) || ammo[current_weapon] <= 0;
    if (!dry) return;
    int32_t to = 0;
    // Searches from the highest number down and passes over weapon 3: with ammunition in 2 and 3
    // only, 2 is chosen. Weapon 0 is the fallback.
    if (switch_to_powerful())
        for (int i = total_weapons - 1; i > 0; i--)
            if (i != 3 && ammo[i] > 0) {
                to = i;
                break;
            }
    requested_weapon = to;
    weapon_change_pending = 1;
}

void view::give_weapon(int w) {
    if (!weapon_in_range(w) || !ammo) return;
    // Only -1 turns into 0, so giving an owned weapon again keeps its ammunition.
    if (ammo[w] != -1) return;
    ammo[w] = 0;
    if (view_services.status_bar_redraw) view_services.status_bar_redraw();
}

int view::weapon_total(int w) const {
    if (!weapon_in_range(w) || !ammo) return 0;
    return ammo[w] < 0 ? 0 : ammo[w];
}

void view::next_weapon() {
    if (!ammo) return;
    // A current weapon set by a script or a packet may lie anywhere.
    int first = current_weapon < 0 ? 0 : current_weapon >= total_weapons ? total_weapons : current_weapon + 1;
    // With weapon 3 of 8 current, this pass tries 4 to 7 and the one below 0 to 2. Weapon 0 gets
    // no preference here: it needs ammunition like the others, whereas last_weapon falls back to
    // it regardless.
    for (int i = first; i < total_weapons; i++)
        if (ammo[i] > 0) {
            requested_weapon = i;
            weapon_change_pending = 1;
            return;
        }
    if (current_weapon == 0) return;
    for (int i = 0; i < current_weapon && i < total_weapons; i++)
        if (ammo[i] > 0) {
            requested_weapon = i;
            weapon_change_pending = 1;
            return;
        }
}

void view::last_weapon() {
    if (!ammo) return;
    if (current_weapon > 0) {
        int32_t to = 0;
        // Keeps the index inside the table when the current weapon lies beyond it: 12 with 8
        // weapons starts at 7.
        int top = current_weapon - 1 < total_weapons - 1 ? current_weapon - 1 : total_weapons - 1;
        for (int i = top; i > 0; i--)
            if (ammo[i] > 0) {
                to = i;
                break;
            }
        requested_weapon = to;
        weapon_change_pending = 1;
    } else if (current_weapon == 0 && total_weapons > 1) {
        for (int i = total_weapons - 1; i > 0; i--)
            if (ammo[i] > 0) {
                requested_weapon = i;
                weapon_change_pending = 1;
                return;
            }
    }
}

int view::handle_event(const Event &ev) {
    if (ev.type != EVENT_KEY_DOWN) return 0;
    const int key = ev.key;
    if (key == ' ' && coop() && focus && !live(focus)) {
        if (spectate_mode) {
            next_spectator_target();
        } else if (has_live_spectator_target()) {
            // The mode must be set first, because next_spectator_target returns at once unless the
            // view is spectating.
            spectate_mode = 1;
            next_spectator_target();
        }
        return 1;
    }
    if (key == get_key_binding("b3", 0) || key == 261) {
        if (total_weapons > 0) last_weapon();
        return 1;
    }
    if (key == get_key_binding("b4", 0) || key == 281) {
        if (total_weapons > 0) next_weapon();
        return 1;
    }
    if (key >= '1' && key <= '7') {
        if (dev & 1) return 0;
        // Key '1' means weapon 0 and '7' weapon 6. Even after a request the result is 0, so the
        // caller sees the key as unused.
        int n = key - '1';
        if (weapon_in_range(n) && ammo && ammo[n] > 0) {
            requested_weapon = n;
            weapon_change_pending = 1;
        }
        return 0;
    }
    return 0;
}

// --- Outgoing commands ----------------------------------------------------

void command_packet::put8(uint8_t v) {
    // A full packet drops the value and keeps its length. put16 and put32 check room for the whole
    // value, so none is written in part.
    if (length >= 0 && length <= kPacketDataSize - 1) data[length++] = v;
}

void command_packet::put16(uint16_t v) {
    if (length < 0 || length > kPacketDataSize - 2) return;
    // Low byte first: 0x1234 is stored as 0x34, 0x12.
    data[length++] = static_cast<uint8_t>(v);
    data[length++] = static_cast<uint8_t>(v >> 8);
}

void command_packet::put32(uint32_t v) {
    if (length < 0 || length > kPacketDataSize - 4) return;
    for (int i = 0; i < 4; i++) data[length++] = static_cast<uint8_t>(v >> (8 * i));
}

void view::get_input() {
    command_packet *out = view_services.outgoing_packet ? view_services.outgoing_packet() : nullptr;
    if (out) get_input(*out);
}

void view::get_input(command_packet &out) {
    int x = 0, y = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0;
    int32_t px = pointer_x, py = pointer_y;
    bool chat_open = view_services.chat_shown && view_services.chat_shown();
    bool menu = view_services.multiplayer_menu_active && view_services.multiplayer_menu_active();
    // With the chat or menu open the input command still goes out, with no buttons or direction
    // and the view's stored pointer position.
    if (!chat_open && !menu) {
        get_movement(0, x, y, b1, b2, b3, b4);
        if (!focus) {
            px = py = 0;
        } else if (view_services.pointer_state) {
            int32_t buttons = 0;
            view_services.pointer_state(this, px, py, buttons);
            // Mouse buttons are added to the keys and never clear them: left sets b2, right sets
            // b1.
            if (buttons & 1) b2 = 1;
            if (buttons & 2) b1 = 1;
        }
    }

    const uint8_t player = static_cast<uint8_t>(player_number);
    // The pending flags are only read here, so a request is written again on each call until the
    // flag is cleared elsewhere.
    if (resize_pending) {
        out.put8(CMD_VIEW_RESIZE);
        out.put8(player);
        // shift_down goes before shift_right, the reverse of the field order; whoever reads the
        // command must take them in this sequence.
        const int32_t values[8] = {req_cx1, req_cy1, req_cx2, req_cy2,
                                   req_pan_x, req_pan_y, req_shift_down, req_shift_right};
        for (int32_t v : values) out.put32(static_cast<uint32_t>(v));
    }
    if (weapon_change_pending) {
        out.put8(CMD_WEAPON_CHANGE);
        out.put8(player);
        out.put32(static_cast<uint32_t>(requested_weapon));
    }
    uint8_t flags = 0;
    // Each direction and button has its own bit: x 1 with b2 held gives 1 + 32 = 33.
    if (x == 1) flags |= 1;
    if (x == -1) flags |= 2;
    if (y == 1) flags |= 4;
    if (y == -1) flags |= 8;
    if (b1) flags |= 16;
    if (b2) flags |= 32;
    if (b3) flags |= 64;
    if (b4) flags |= 128;
    out.put8(CMD_INPUT);
    out.put8(player);
    out.put8(flags);
    // Just the low 16 bits travel, so -1 is sent as 65535.
    out.put16(static_cast<uint16_t>(px));
    out.put16(static_cast<uint16_t>(py));
}

}  // namespace ferox
