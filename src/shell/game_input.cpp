// The input pass, the tick and the queue of input events that go into the
// next packet.
#include <SDL3/SDL_clipboard.h>
#include <SDL3/SDL_stdinc.h>

#include <algorithm>
#include <cstring>

#include "base/wrap.h"
#include "bindings/services.h"
#include "gui/window.h"
#include "interpreter/lisp.h"
#include "media/font.h"
#include "platform/event.h"
#include "platform/gamepad.h"
#include "platform/settings.h"
#include "shell/automap.h"
#include "shell/demo.h"
#include "shell/game.h"
#include "shell/packet.h"
#include "shell/profiler.h"
#include "shell/state_log.h"
#include "shell/test_script.h"
#include "shell/status_bar.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/level.h"
#include "world/light.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/view.h"

namespace ferox {

namespace {

// Turns platform events into key bitmap changes and queued input bytes, and runs the simulation
// step that reads them. `get_input` drains the waiting events through `handle_event`, which offers
// an event to its possible takers in a fixed order; keys and chat characters end up in `pending_`,
// and `flush_pending_input` moves them to the outgoing packet. `Step` reads the same bitmap for
// its menu and quit keys, so a path that takes a key for itself must also keep the bitmap right.
// Both passes can change the game state.
constexpr int kKeyTab = 9, kKeyEnter = 13, kKeyEscape = 27, kKeyBackspace = 8;
constexpr int kKeyLeftCtrl = 260, kKeyRightCtrl = 261, kKeyLeftAlt = 262, kKeyRightAlt = 263, kKeyF4 = 274;
constexpr int kMaxChatLine = 40;

bool editing() { return (dev & 1) != 0; }
// The service hooks may be unset, so this and the chat helpers below test the pointer first and
// take an unset one as false, or as nothing to do.
bool editor_started() { return editor_services.editing_started && editor_services.editing_started(); }
bool chat_exists() { return view_services.chat_exists && view_services.chat_exists(); }
bool chat_shown() { return chat_exists() && view_services.chat_shown && view_services.chat_shown(); }
void chat_hide() {
    if (view_services.chat_hide) view_services.chat_hide();
}

// The range matches the 512 bits of the key bitmap, and `handle_event` relies on it when it
// squeezes a code into one byte.
bool is_key(const Event &ev) { return (ev.type == EVENT_KEY_DOWN || ev.type == EVENT_KEY_UP) && ev.key >= 0 && ev.key < 512; }
bool pressed(const Event &ev, int code) { return ev.type == EVENT_KEY_DOWN && ev.key == code; }

// The chat character codes that lengthen a line.
bool chat_printable(int c) { return (c >= 32 && c <= 126) || c >= 128; }

int32_t clamp0(int32_t v) { return v < 0 ? 0 : v; }

}  // namespace

// The views keep key bits of their own beside the game's bitmap. When the chat opens, a key still
// held would stay set in the view, because its release goes to the chat and is not queued.
void Game::clear_local_view_keys() {
    for (view *v = first_view_; v; v = v->next)
        if (v->local_player()) {
            std::memset(v->keys_down, 0, sizeof v->keys_down);
            std::memset(v->keys_down_high, 0, sizeof v->keys_down_high);
        }
}

void Game::queue_chat_text(const std::string &text, int &chat_length) {
    for (unsigned char b : KTFont::EncodeForFont(text)) {
        // Control bytes are dropped so that pasted text cannot act as Enter (13) or Backspace (8),
        // which travel as the same kind of event.
        if (b < 32 || b == 127) continue;
        // With 38 characters already counted, pasting "hello" queues "he" and drops the rest.
        if (chat_length >= kMaxChatLine) break;
        queue(10, b);
        chat_length++;
    }
}

bool Game::handle_chat_event(Event &ev, int &chat_length) {
    last_demo_mbut = 0;
    // A press clears the bit just as a release does, so `Step` never finds a key held that was
    // typed into the chat: Escape here does not also open the menu.
    if (is_key(ev)) set_key(ev.key, false);
    if (ev.type == EVENT_KEY_DOWN) {
        // Ctrl has to come from the window manager, since the game's own bitmap is kept clear
        // while the chat takes the keys.
        const bool ctrl = wm && (wm->key_pressed(kKeyLeftCtrl) || wm->key_pressed(kKeyRightCtrl));
        if ((ev.key == 'v' || ev.key == 'V') && ctrl) {
            if (char *text = SDL_GetClipboardText()) {
                queue_chat_text(text, chat_length);
                SDL_free(text);
            }
        } else if (ev.key == kKeyBackspace) {
            // Backspace is queued even on an empty line; the local count just stays at 0.
            queue(10, kKeyBackspace);
            if (chat_length > 0) chat_length--;
        } else if (ev.key == kKeyEnter) {
            queue(10, kKeyEnter);
            chat_length = 0;
        } else if (ev.key == kKeyEscape) {
            chat_hide();
            clear_keys_and_sources();
            clear_local_view_keys();
        }
    } else if (ev.type == EVENT_TEXT) {
        queue_chat_text(ev.text, chat_length);
    } else if (ev.type == EVENT_CLOSE_WINDOW && ev.window && screen_services.chat_window &&
               ev.window == screen_services.chat_window()) {
        chat_hide();
        clear_keys_and_sources();
        clear_local_view_keys();
    }
    return true;
}

void Game::handle_run_state_key(const Event &ev) {
    if (ev.type != EVENT_KEY_DOWN || ev.window) return;
    switch (ev.key) {
    case kKeyTab:
        if (editor_started()) start_editor_playtest();
        break;
    case '9':
        dev ^= 0x20;
        refresh_ = 1;
        break;
    case 'S':
        if (editor_started() && wm && wm->event_source()) wm->event_source()->Push(Event(3313, nullptr));
        break;
    case 'm':
        // Where the bit is used, presses alternate: while editing, the first sets 0x200 and leaves
        // the toolbar alone, the second clears it and toggles the toolbar. With one local player
        // and no editing, a press toggles the toolbar directly.
        if (dev & 0x200) {
            dev &= ~0x200;
            if (editor_services.toggle_toolbar) editor_services.toggle_toolbar();
        } else if (total_local_players() > 1 || editing()) {
            dev |= 0x200;
        } else if (editor_services.toggle_toolbar) {
            editor_services.toggle_toolbar();
        }
        refresh_ = 1;
        break;
    case 'p': {
        NetConfigState *cfg = net_services.config ? net_services.config() : nullptr;
        if (!editing() && !(cfg && (cfg->state == 1 || cfg->state == 2))) set_state(pause_state);
        break;
    }
    default:
        break;
    }
}

// Returning true early uses the event up. Setting its type to EVENT_NONE also hides it from later
// takers but still lets the state checks at the end run. False comes only from a quit request.
bool Game::handle_event(Event &ev, int &chat_length) {
    if (ev.type == EVENT_QUIT) {
        done_ = true;
        clear_keys_and_sources();
        clear_local_view_keys();
        last_demo_mbut = 0;
        return false;
    }
    if (net_services.handle_net_player_status_event &&
        net_services.handle_net_player_status_event(ev, player_status_overlay)) {
        last_demo_mbut = 0;
        return true;
    }
    if (chat_shown()) return handle_chat_event(ev, chat_length);
    // Returning before `set_key` keeps this Escape out of the bitmap, so closing the overlay does
    // not open the menu as well.
    if (player_status_overlay && pressed(ev, kKeyEscape) && !ev.window) {
        player_status_overlay = false;
        if (net_services.update_net_player_status) net_services.update_net_player_status(false);
        last_demo_mbut = 0;
        return true;
    }
    if (pressed(ev, kKeyEnter) && !ev.window && state_ == run_state && !editing() && chat_exists() &&
        screen_services.chatting_enabled && screen_services.chatting_enabled() && screen_services.chat_toggle) {
        screen_services.chat_toggle();
        clear_keys_and_sources();
        clear_local_view_keys();
        last_demo_mbut = 0;
        return true;
    }
    if (ev.type == EVENT_POINTER_MOTION) pointer_window_ = ev.window;
    if (net_game() && is_key(ev) && ev.key == kKeyTab) {
        if (ev.type == EVENT_KEY_DOWN) {
            // The bitmap tells a first press from key repeat, so holding Tab switches the overlay
            // once. In a network game Tab is never queued.
            if (!key_down(kKeyTab)) player_status_overlay = !player_status_overlay;
            set_key(kKeyTab, true);
        } else {
            set_key(kKeyTab, false);
        }
        return true;
    }
    const bool queue_keys = playing_state(state_) && !editing();
    if (ev.type == EVENT_KEY_DOWN && is_key(ev)) {
        // Key repeat reaches the game only through windows and the editor.
        if (key_down(ev.key) && !ev.window && !editing()) return true;
        set_key(ev.key, true);
        // Escape stays out of the queue; `Step` reads it from the bitmap. Other codes are split by
        // range: 260 goes out as kind 8, code 4.
        if (queue_keys && ev.key != kKeyEscape)
            queue(ev.key < 256 ? 6 : 8, static_cast<uint8_t>(ev.key < 256 ? ev.key : ev.key - 256));
    } else if (ev.type == EVENT_KEY_UP && is_key(ev)) {
        set_key(ev.key, false);
        if (queue_keys && ev.key != kKeyEscape)
            queue(ev.key < 256 ? 7 : 9, static_cast<uint8_t>(ev.key < 256 ? ev.key : ev.key - 256));
    }

    // The profiler is the shell's: its close box works in every mode, and
    // 'P' on the play field switches it wherever the editor takes keys.
    // Either is used up here, so the editor never sees it as well.
    if (profile_handle_event(ev)) {
        ev.type = EVENT_NONE;
    } else if ((editing() || editor_started()) && ev.type == EVENT_KEY_DOWN && ev.key == 'P' && !ev.window) {
        profile_toggle();
        ev.type = EVENT_NONE;
    }
    if ((editing() || editor_started() || ev.type == EVENT_WIDGET_MESSAGE) && editor_services.handle_event)
        editor_services.handle_event(ev);
    // The first local view that takes the event ends the search. Its key has already been queued,
    // but a view that takes 'p', for example, keeps it from pausing the game below.
    for (view *v = first_view_; v; v = v->next)
        if (v->local_player() && v->handle_event(ev)) {
            ev.type = EVENT_NONE;
            break;
        }
    if (current_automap) current_automap->handle_event(ev);
    if (screen_services.help_handle_event) screen_services.help_handle_event(ev);
    pointer_ = last_demo_mpos;

    if (ev.type == EVENT_WIDGET_MESSAGE) {
        if (ev.message_id == 3202) {
            end_session();
        } else if (ev.message_id == 3261) {
            menu_select();
            set_state(editing() ? run_state : menu_state);
        }
    }
    // This state does not last: whatever event comes next, even one already used up, moves the
    // game on to play or the menu.
    if (state_ == menu_select_state) {
        set_state(editing() ? run_state : menu_state);
    } else if (state_ == pause_state) {
        // The branches exclude each other, so the 'p' that pauses does not resume at once, and on
        // the play field its repeats are stopped by the held-key check above.
        if (ev.type == EVENT_KEY_DOWN &&
            (ev.key == kKeyEnter || ev.key == kKeyEscape || ev.key == ' ' || ev.key == 'p'))
            set_state(run_state);
    } else if (state_ == run_state) {
        handle_run_state_key(ev);
    }
    return true;
}

void Game::get_input() {
    int chat_length = 0;
    for (view *v = first_view_; v; v = v->next)
        if (v->local_player()) {
            chat_length = static_cast<int>(strnlen(v->chat_line, sizeof v->chat_line));
            break;
        }
    // Replays the queued chat on top of the view's line, which does not hold those characters yet.
    // A line of 3 with Backspace, 'a' and 'b' queued counts as 4.
    for (const pending_input_event &p : pending_) {
        if (p.kind != 10) continue;
        if (p.code == kKeyBackspace)
            chat_length = std::max(0, chat_length - 1);
        else if (p.code == kKeyEnter)
            chat_length = 0;
        else if (chat_printable(p.code))
            chat_length = std::min(kMaxChatLine, chat_length + 1);
    }

    while (event_waiting()) {
        Event ev;
        get_event(ev);
        if (!handle_event(ev, chat_length)) return;
    }

    // Outside play the overlay is only hidden; its flag is kept, so it comes back when play
    // resumes.
    if (state_ != run_state || editing()) {
        if (net_services.update_net_player_status) net_services.update_net_player_status(false);
    } else {
        if (net_services.update_net_player_status) net_services.update_net_player_status(player_status_overlay);
        if (player_status_overlay) last_demo_mbut = 0;
    }
}

void Game::flush_pending_input() {
    const uint8_t client = static_cast<uint8_t>(client_number());
    size_t sent = 0;
    for (; sent < pending_.size(); sent++) {
        const uint8_t bytes[3] = {pending_[sent].kind, client, pending_[sent].code};
        // Stopping at the first event that does not fit keeps the order. With room for 10 bytes
        // and five events queued, three go out and two stay.
        if (!append_whole(base->packet, bytes, 3)) break;  // the rest waits for the next tick
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(sent));
}

// --- The tick ---------------------------------------------------------------------

void Game::prepare_world_tick() {
    settings.quick_save_allowed = false;
    LSpace::Tmp.Clear();
    if (!current_level) return;
    remember_coop_level_start_ammo();
    // The old active set must go before the loop, which adds the area around each view's focus in
    // turn.
    current_level->unactivate_all();
    total_active = 0;
    const bool network = net_game();
    for (view *v = first_view_; v; v = v->next) {
        game_object *o = v->focus;
        if (!o) continue;
        v->god = !network && settings.god_mode ? 1 : 0;
        // The corners are inclusive, hence the 1: 0 to 319 is 320 wide, then capped to 319. The
        // caps keep a larger view from activating more objects.
        const int32_t w = std::min(wrap_add(wrap_sub(v->cx2, v->cx1), 1), int32_t{319});
        const int32_t h = std::min(wrap_add(wrap_sub(v->cy2, v->cy1), 1), int32_t{total_weapons > 0 ? 168 : 200});
        // Each side takes the opposite side's scroll margin, as the game
        // always has: every machine must activate the same objects.
        const int32_t x_base = wrap_add(wrap_sub(0, w / 2), wrap_add(v->shift_right, v->pan_x));
        const int32_t y_base = wrap_sub(wrap_sub(0, h / 2), wrap_sub(v->shift_down, v->pan_y));
        // The clamp comes before the quarter margin, so the edge may be negative. With w 319 and
        // no shift, pan or scroll margins, x 1000 gives 841 - 79 = 762 on the left and 841 + 398 =
        // 1239 on the right; x 100 gives -79 and 398.
        const int32_t left = wrap_sub(clamp0(wrap_add(wrap_sub(o->x, v->no_xright), x_base)), w / 4);
        const int32_t top = wrap_sub(clamp0(wrap_add(wrap_sub(o->y, v->no_ybottom), y_base)), h / 4);
        const int32_t right =
            wrap_add(clamp0(wrap_add(wrap_add(o->x, v->no_xleft), x_base)), wrap_add(w, w / 4));
        const int32_t bottom =
            wrap_add(clamp0(wrap_add(wrap_add(o->y, v->no_ytop), y_base)), wrap_add(h, h / 4));
        total_active += current_level->add_actives(left, top, right, bottom);
    }
}

void Game::advance_world_tick() {
    if (!current_level) return;
    ambient_ramp = 0;
    current_level->tick();
    sbar.step();
    log_world_state();
    static long ticks_run = 0;
    // The counter is static, so it runs on across restart cycles, and it advances only while a
    // positive limit is set.
    if (const long limit = test_tick_limit(); limit > 0 && ++ticks_run >= limit) end_session();
}

void Game::Step() {
    run_test_script();
    prepare_world_tick();
    if (state_ == run_state) {
        if (editing()) {
            dev_scroll();
        } else {
            if (key_down(kKeyEscape)) {
                // The world still ticks once more below; the menu itself opens in the next `Step`.
                // Clearing the key keeps the same press from opening it again after play resumes.
                set_state(menu_state);
                set_key(kKeyEscape, false);
            }
            cache.prof_poll_start();
            advance_world_tick();
        }
    } else if (state_ == menu_state) {
        // A network game does not stand still for the menu, so the world is ticked and drawn here
        // before the menu takes over.
        if (net_game() && current_level) {
            cache.prof_poll_start();
            advance_world_tick();
            draw(0);
        }
        if (screen_services.main_menu) {
            // Counted so that the main loop takes its tick time afresh instead of treating the
            // time spent in the menu as world time.
            modal_loop_ran();
            screen_services.main_menu();
        } else {
            // Nothing to choose from: play goes on, or starts on the start level.
            if (current_level)
                set_state(run_state);
            else
                start_new_game();
        }
    }

    make_requested_level();

    const bool alt = key_down(kKeyLeftAlt) || key_down(kKeyRightAlt);
    if (alt && key_down('x')) {
        if (editing()) {
            // Without the confirmation hook, Alt+X does nothing in the editor; Alt+F4 below asks
            // nothing in either mode.
            if (editor_services.confirm_quit && editor_services.confirm_quit()) end_session();
        } else {
            done_ = true;
        }
    }
    if (alt && key_down(kKeyF4)) done_ = true;
}

}  // namespace ferox
