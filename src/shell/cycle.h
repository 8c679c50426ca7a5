#pragma once
// The restart cycle of the whole game, and networking's start in each
// cycle.

namespace ferox {

// Starts networking for a cycle; false when this cycle must not run (a
// failed host or client start, which restarts in single play).
bool game_net_init(int argc, char **argv);

// Runs cycles of the game on the saved command line until no restart is
// asked for; then ends the process's use of the platform.  Returns the
// process status.  `cycle` replaces the body of a cycle (null: the game's
// own, which builds, runs and tears down a Game).
using CycleBody = void (*)(int argc, char **argv);
int run_game(CycleBody cycle = nullptr);

// The exchange that opens a cycle's game, before its main loop: the first
// packet (sent even in edit mode), then the world's first tick where the
// game is a network one.
void open_game_exchange();

// Shows the errors that the last cycle left in the network configuration
// (a failed host or join, a lost host) and clears their flags.
void show_last_cycle_errors();

}  // namespace ferox
