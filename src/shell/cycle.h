#pragma once
// The restart cycle of the whole game, and networking's start in each
// cycle.

namespace ferox {

// Starts networking for a cycle; false when this cycle must not run (a
// failed host or client start, which restarts in single play).
bool game_net_init(int argc, char **argv);

// Runs cycles of the game on the saved command line until no restart is
// asked for; then ends the process's use of the platform.  Returns the
// process status.
int run_game();

}  // namespace ferox
