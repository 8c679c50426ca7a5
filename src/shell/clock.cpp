/*
 * Fills a replaceable table of plain function pointers with SDL's timer calls, through lambdas
 * that capture nothing and so convert to pointers.
 */
#include "shell/clock.h"

#include <SDL3/SDL_timer.h>

namespace ferox {

Clock sdl_clock() {
    Clock c;
    c.ticks = [] { return static_cast<uint64_t>(SDL_GetTicks()); };
    c.ticks_ns = [] { return static_cast<uint64_t>(SDL_GetTicksNS()); };
    c.delay_precise_ns = [](uint64_t ns) { SDL_DelayPrecise(ns); };
    c.delay_ms = [](uint32_t ms) { SDL_Delay(ms); };
    return c;
}

Clock game_clock = sdl_clock();

}  // namespace ferox
