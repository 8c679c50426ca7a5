// The chat line that players type through packet commands (every machine
// edits every player's line alike), the key bindings and the decoding of
// held keys into movement.
#include <cctype>
#include <cstring>

#include "interpreter/lisp.h"
#include "media/keys.h"
#include "platform/settings.h"
#include "world/chars.h"
#include "world/objects.h"
#include "world/packet.h"
#include "world/services.h"
#include "world/view.h"

namespace ferox {

int32_t key_players = 1;
// Flat table of 12 codes per player: those of player p start at 12 * p. While it is null,
// get_movement reports nothing held.
int32_t *key_map = nullptr;

namespace {

// The order here is the layout of key_map. get_movement reads the codes by index (0 left, 4 b1, 9
// right2), so moving a name moves its key to another action.
const char *const kBindingNames[12] = {"left", "right", "up", "down", "b1", "b2",
                                       "b3", "b4", "left2", "right2", "up2", "down2"};

// An unset hook counts as "no" in both of these queries.
bool chat_shown() { return view_services.chat_shown && view_services.chat_shown(); }
bool chat_exists() { return view_services.chat_exists && view_services.chat_exists(); }

void put_all(const char *line) {
    if (chat_exists() && view_services.chat_put_all) view_services.chat_put_all(line);
}

// Hands the line to the script's chat handler, else shows it to everyone.
void deliver(view *v, const char *line) {
    LSymbol *s = LSymbol::Find("chat_input");
    if (s && s->function && s->function != l_undefined) {
        // The handler runs with the player's focus as current_object. The previous object is put
        // back afterwards, so the caller sees no change.
        game_object *previous = current_object;
        current_object = v->focus;
        LSpaceMark mark = LSpace::Tmp.Mark();
        LObject *args = nullptr;
        PtrRef guard(args);
        push_onto_list(LString::Create(line), args);
        s->EvalFunction(args);
        LSpace::Tmp.Restore(mark);
        current_object = previous;
    } else {
        put_all(line);
    }
}

// Only an exact match of the whole line counts: "/god" with a trailing blank is ordinary chat. The
// list has to keep step with the commands in add_chat_key, since one left out here would also run
// in a network game.
bool is_cheat(const char *line) {
    static const char *const cheats[] = {"/god",      "/kill",      "/giveall",     "/nopower",
                                         "/flypower", "/fastpower", "/sneakypower", "/healthpower"};
    for (const char *c : cheats)
        if (std::strcmp(line, c) == 0) return true;
    return false;
}

// Sets the player's special power (script variable 4) when its type has
// room for it.
void set_power(view *v, int32_t power) {
    // Index 4 is the fifth variable, hence the test for at least 5.
    if (v->focus && v->focus->var_count() >= 5) v->focus->lvars[4] = power;
}

}  // namespace

// Key 8 deletes the last character, 13 sends the line and other keys append. The edits and
// commands apply whether or not the view is local; only drawing, hiding and the refusal message
// depend on that.
void view::add_chat_key(int key) {
    const bool local = local_player();
    auto redraw = [&] {
        if (local && view_services.chat_draw_user) view_services.chat_draw_user(chat_line);
    };
    // The bounded length and the terminator written after it make chat_line a proper string before
    // anything is changed.
    size_t len = strnlen(chat_line, sizeof(chat_line) - 1);
    chat_line[len] = 0;
    if (key == 8) {
        if (len > 0) chat_line[len - 1] = 0;
        redraw();
        return;
    }
    if (key != 13) {
        // At length 39 the fortieth character goes to index 39 and the terminator to 40. Later
        // characters are dropped until something is deleted or sent.
        if (len <= 39) {
            chat_line[len] = static_cast<char>(key & 0xff);
            chat_line[len + 1] = 0;
        }
        redraw();
        return;
    }

    // Enter sends the line.
    if (len == 0) {
        if (local && chat_shown() && view_services.chat_hide) view_services.chat_hide();
        redraw();
        return;
    }
    // Commands overwrite this copy with their result, and deliver passes on that text instead of
    // what was typed.
    char line[64];
    std::memcpy(line, chat_line, len + 1);
    // These words close the chat on the typing player's machine, yet are still delivered below
    // like other lines.
    if (std::strcmp(line, "exit") == 0 || std::strcmp(line, "quit") == 0) {
        if (local && chat_shown() && view_services.chat_hide) view_services.chat_hide();
    } else if (is_cheat(line) && view_services.net_game_active && view_services.net_game_active()) {
        // A refused cheat returns early, so it never reaches deliver or the script handler.
        if (local) put_all("Cheats are disabled in multiplayer");
        chat_line[0] = 0;
        redraw();
        return;
    } else if (std::strcmp(line, "/god") == 0) {
        settings.god_mode = !settings.god_mode;
        std::strcpy(line, settings.god_mode ? "god ENABLED" : "god DISABLED");
    } else if (std::strcmp(line, "/kill") == 0) {
        if (focus) focus->hp = 0;
        std::strcpy(line, "kill DONE");
    } else if (std::strcmp(line, "/giveall") == 0) {
        if (ammo)
            for (int i = 0; i < total_weapons; i++) ammo[i] = 999;
        if (view_services.status_bar_redraw_now) view_services.status_bar_redraw_now();
        std::strcpy(line, "giveall DONE");
    } else if (std::strcmp(line, "/nopower") == 0) {
        set_power(this, 0);
        std::strcpy(line, "nopower ENABLED");
    } else if (std::strcmp(line, "/fastpower") == 0) {
        set_power(this, 1);
        std::strcpy(line, "fastpower ENABLED");
    } else if (std::strcmp(line, "/flypower") == 0) {
        set_power(this, 2);
        std::strcpy(line, "flypower ENABLED");
    } else if (std::strcmp(line, "/sneakypower") == 0) {
        set_power(this, 3);
        std::strcpy(line, "sneakypower ENABLED");
    } else if (std::strcmp(line, "/healthpower") == 0) {
        set_power(this, 4);
        std::strcpy(line, "healthpower ENABLED");
    }
    deliver(this, line);
    chat_line[0] = 0;
    redraw();
}

// --- Key bindings ---------------------------------------------------------

void get_key_bindings() {
    // Frees an earlier table first, so the bindings can be rebuilt repeatedly.
    config_cleanup();
    key_players = 1;
    key_map = new int32_t[12 * static_cast<size_t>(key_players)];
    for (int i = 0; i < 12; i++) key_map[i] = get_key_binding(kBindingNames[i], 0);
}

void config_cleanup() {
    delete[] key_map;
    key_map = nullptr;
}

namespace {

// Codes outside 0 to 511 count as not held, and the hook is not asked about them.
bool held(int32_t code) {
    return code >= 0 && code < 512 && view_services.key_held && view_services.key_held(code);
}

}  // namespace

void get_movement(int player, int &x, int &y, int &b1, int &b2, int &b3, int &b4) {
    x = y = b1 = b2 = b3 = b4 = 0;
    if (player < 0 || player >= key_players || !key_map) return;
    const int32_t *k = key_map + 12 * player;
    if (held(k[1]) || held(k[9])) x = 1;
    if (held(k[0]) || held(k[8])) x -= 1;
    if (held(k[2]) || held(k[10]))
        y = -1;
    else if (held(k[3]) || held(k[11]))
        y = 1;
    b1 = held(k[4]);
    b2 = held(k[5]);
    b3 = held(k[6]);
    b4 = held(k[7]);
}

int get_keycode(const char *name) {
    if (!name || !name[0]) return -1;
    // The sign is kept: the byte 0xE9 gives -23, not 233.
    if (!name[1]) return static_cast<signed char>(name[0]);
    for (int code = JK_UP; code < JK_COMMAND; code++) {
        char buf[KEY_NAME_MAX];
        key_name(code, buf, sizeof(buf));
        // Only the table's name is converted. The caller must already pass lower case with
        // underscores, as "Page_Up" would match nothing.
        for (char *c = buf; *c; c++)
            *c = *c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        if (std::strcmp(buf, name) == 0) return code;
    }
    return -1;
}

}  // namespace ferox
