/*
 * Reads SDL's nanosecond tick count at construction and on each get_time, and turns the gap
 * between two stamps into signed seconds.
 */
#include "platform/timing.h"

#include <SDL3/SDL_timer.h>

time_marker::time_marker() { get_time(); }

void time_marker::get_time() { nanoseconds = SDL_GetTicksNS(); }

double time_marker::diff_time(time_marker *other) {
    // Unsigned stamps: subtract the smaller from the larger.
    if (nanoseconds >= other->nanoseconds)
        return static_cast<double>(nanoseconds - other->nanoseconds) / 1e9;
    return -(static_cast<double>(other->nanoseconds - nanoseconds) / 1e9);
}
