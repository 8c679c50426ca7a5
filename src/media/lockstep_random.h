#pragma once
// The shared random table: the game's single source of randomness.  Every
// machine and every replay fills the same table; only the start position
// varies, and it travels with the game state, so draws reproduce.

#include <cstdint>

constexpr int RAND_TABLE_SIZE = 1024;

extern uint16_t rtable[RAND_TABLE_SIZE];
extern uint16_t rand_on;

// Fills the table and sets rand_on from the calendar clock (mod 1024).
void qrand_init();

// One draw: the value at the current position, then the position advances
// (wrapping at 65536).
inline uint16_t rtable_draw() {
    uint16_t v = rtable[rand_on & (RAND_TABLE_SIZE - 1)];
    rand_on = static_cast<uint16_t>(rand_on + 1);
    return v;
}
