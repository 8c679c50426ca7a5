#pragma once
// The one clock the game shell reads: milliseconds and nanoseconds since
// the start, a precise delay and a plain one.  SDL's timer is the real
// clock; tests install one of their own and put SDL's back.  Nothing in the
// simulation reads it: only the loop's pacing, the transient messages, the
// frame-rate counter, the fades and the teardown's pause.

#include <cstdint>

namespace ferox {

struct Clock {
    uint64_t (*ticks)() = nullptr;              // milliseconds
    uint64_t (*ticks_ns)() = nullptr;           // nanoseconds
    void (*delay_precise_ns)(uint64_t ns) = nullptr;
    void (*delay_ms)(uint32_t ms) = nullptr;
};

// SDL's clock.
Clock sdl_clock();

extern Clock game_clock;

inline uint64_t clock_ms() { return game_clock.ticks(); }
inline uint64_t clock_ns() { return game_clock.ticks_ns(); }

}  // namespace ferox
