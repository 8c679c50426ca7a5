/*
 * Feeds the front end's loops from the window manager's queue and steps the lobby between polls.
 * get_menu_event calls update_multiplayer_menu on each pass, which decides from the file-level
 * timestamp and flags whether a tick is due. Without a window manager both getters return a quit
 * event, so a waiting loop can end.
 */
#include "screens/modal.h"

#include "gui/window.h"
#include "platform/event.h"
#include "platform/settings.h"
#include "shell/clock.h"
#include "shell/game.h"

namespace ferox {

namespace {

uint64_t last_update = 0;
bool last_update_set = false;
// Set while a tick runs, so a call made from inside that tick returns false instead of nesting.
bool updating = false;

bool lobby_active() { return the_game && the_game->multiplayer_menu_active(); }

}  // namespace

bool quit_requested(const Event &ev) { return ev.type == EVENT_QUIT || application_quit_requested(); }

void pass_quit_on(const Event &ev) {
    // A quit the platform delivered stays visible through
    // application_quit_requested; one posted by the game must be posted again.
    if (ev.type == EVENT_QUIT && !application_quit_requested() && wm && wm->event_source()) {
        Event quit;
        quit.type = EVENT_QUIT;
        wm->event_source()->Push(quit);
    }
}

bool event_pending() { return wm && wm->event_source() && wm->event_source()->IsPending(); }

void idle_wait(uint32_t ms) { game_clock.delay_ms(ms); }

bool update_multiplayer_menu() {
    if (updating) return false;
    const uint64_t now = clock_ms();
    if (!the_game || !lobby_active()) {
        // With no lobby the timestamp follows the clock, so idle time never counts towards the
        // first tick.
        last_update = now;
        last_update_set = true;
        return false;
    }
    if (!last_update_set) {
        last_update = now;
        last_update_set = true;
    }
    if (now - last_update < static_cast<uint64_t>(settings.gameplay.physics_tick_ms)) return false;
    updating = true;
    the_game->run_multiplayer_menu_tick();
    updating = false;
    // Read again because the tick takes time: with a 50 ms interval, one running from 1000 to 1080
    // makes the next due at 1130, and missed ticks are not made up.
    last_update = clock_ms();
    return true;
}

void get_menu_event(Event &ev) {
    for (;;) {
        update_multiplayer_menu();
        if (application_quit_requested() || !wm || !wm->event_source()) {
            // Quit wins over events still queued.
            ev = Event();
            ev.type = EVENT_QUIT;
            return;
        }
        // Polled rather than waited for, so that lobby steps run meanwhile
        // and a loop waiting here notices a quit at once.
        if (!event_pending()) {
            idle_wait(10);
            continue;
        }
        wm->get_event(ev);
        return;
    }
}

void get_window_event(Event &ev) {
    if (!wm) {
        ev = Event();
        ev.type = EVENT_QUIT;
        return;
    }
    wm->get_event(ev);
}

void take_coalesced(Event &ev, void (*get)(Event &ev)) {
    get(ev);
    while (ev.type == EVENT_POINTER_MOTION && event_pending()) get(ev);
}

}  // namespace ferox
