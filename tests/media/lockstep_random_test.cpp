// The shared random table.
#include <gtest/gtest.h>

#include <cstdint>

#include "media/lockstep_random.h"

namespace {

TEST(RandomTable, SameTableEveryRunStartBelow1024) {
    qrand_init();
    EXPECT_EQ(rtable[0], static_cast<uint16_t>((1179992907u * 1103515245u + 12345u) >> 16));
    // The table follows the recurrence from the first value to the last.
    uint32_t a = 1179992907u;
    for (int i = 0; i < RAND_TABLE_SIZE; i++) {
        a = a * 1103515245u + 12345u;
        ASSERT_EQ(rtable[i], a >> 16) << i;
    }
    EXPECT_LT(rand_on, 1024);
}

TEST(RandomTable, DrawTakesThePositionModulo1024AndWraps) {
    qrand_init();
    rand_on = 1023;
    EXPECT_EQ(rtable_draw(), rtable[1023]);
    EXPECT_EQ(rand_on, 1024);
    EXPECT_EQ(rtable_draw(), rtable[0]);
    rand_on = 65535;
    EXPECT_EQ(rtable_draw(), rtable[1023]);
    EXPECT_EQ(rand_on, 0);
}

}  // namespace
