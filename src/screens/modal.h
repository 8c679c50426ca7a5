#pragma once
// What every modal loop of the front end shares: the event source that
// keeps a network lobby running behind a menu, the coalescing of pointer
// motion, the short idle waits, and the rule that a quit ends every loop
// at once and stays visible to the loop outside it.

#include <cstdint>

struct Event;

namespace ferox {

// A quit: the event is one, or the platform has delivered one.
bool quit_requested(const Event &ev);
// A loop that ends because of a quit calls this, so that the loop around
// it (the menu, the game's input pass) sees the quit too.
void pass_quit_on(const Event &ev);

// Whether the window manager has an event waiting.
bool event_pending();
// The front end's idle wait (the shell's clock).
void idle_wait(uint32_t ms);

// One lobby step when one is due: while the menu is open over a network
// game, the game goes on receiving, sending and ticking at most once per
// physics tick.  True when a step ran.
bool update_multiplayer_menu();

// The next event for a front-end loop.  A quit request gives a quit event.
// It polls every 10 ms until an event waits, running the lobby steps that
// fall due meanwhile.
void get_menu_event(Event &ev);

// Takes an event through `get`; while the event taken is pointer motion
// and another waits, takes the next one at once.
void take_coalesced(Event &ev, void (*get)(Event &ev));
// The window manager's own event pump, for take_coalesced.
void get_window_event(Event &ev);

}  // namespace ferox
