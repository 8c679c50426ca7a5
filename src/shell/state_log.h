#pragma once
// The world-state log: a diagnostic that proves two runs of a game (a
// recording and its replay, or the machines of a network game) went through
// the same states.  When the environment variable FEROX_STATE_LOG names a
// file, every executed tick appends one line to it: the level's tick number
// and a hash of the world, in hex.  Unset, the log is one test of a null
// pointer per tick.
#include <cstdint>

namespace ferox {

// A hash of the current world: every object's type, state, frame,
// position, velocity and variables in list order, the lights, rand_on and
// the players' views.  The same on every machine for the same state.
uint64_t world_state_hash();

// Appends this tick's line when the log is on (the game calls it after
// every tick it executes).
void log_world_state();

// Closes the log and reads FEROX_STATE_LOG again at the next tick (for
// tests that change the variable inside one process).  The log is also
// closed, and so flushed, at exit.
void reset_world_state_log();

// A test seam, inert unless FEROX_TEST_TICKS holds a count N from 1 to
// 10,000,000: the game then starts straight in play on its start level
// (the one "-f" names) and ends the session after N executed ticks, so
// that a run without a window or keys plays a level and exits.  0 when
// unset or not such a count; read once.
long test_tick_limit();

}  // namespace ferox
