/*
 * A linear congruential generator with a fixed start value fills the table from the upper half of
 * each state; only rand_on depends on the clock.
 */
#include "media/lockstep_random.h"

#include <ctime>

uint16_t rtable[RAND_TABLE_SIZE];
uint16_t rand_on = 0;

void qrand_init() {
    uint32_t a = 1179992907u;
    for (int i = 0; i < RAND_TABLE_SIZE; i++) {
        a = a * 1103515245u + 12345u;  // unsigned: wraps modulo 2^32
        rtable[i] = static_cast<uint16_t>(a >> 16);
    }
    std::time_t now = std::time(nullptr);
    if (now < 0) now = 0;
    rand_on = static_cast<uint16_t>(static_cast<unsigned long long>(now) % RAND_TABLE_SIZE);
}
