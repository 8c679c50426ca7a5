// The script trigonometry: integer results that every machine shares,
// equal to what the single-precision functions of the C library gave.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "interpreter/lisp.h"

namespace {

// The computation the tables replace, with the C library (the reference
// on the build machine).
int32_t libm_trig(int32_t degrees, bool sine) {
    double rad = static_cast<double>(degrees) * M_PI / 180.0;
    float f = static_cast<float>(rad);
    float v = (sine ? std::sin(f) : std::cos(f)) * 65535.0f;
    return static_cast<int32_t>(std::lround(v));
}

int32_t libm_atan2(int32_t dy, int32_t dx) {
    auto neg = [](int32_t v) { return static_cast<int32_t>(0u - static_cast<uint32_t>(v)); };
    float a = std::atan2(static_cast<float>(neg(dy)), static_cast<float>(neg(dx)));
    return static_cast<int32_t>((static_cast<double>(a) + M_PI) * 180.0 / M_PI);
}

TEST(Trig, WorkedValues) {
    struct Case {
        int32_t degrees, cos, sin;
    };
    for (Case c : std::vector<Case>{{0, 65535, 0},
                                    {30, 56755, 32768},
                                    {60, 32767, 56755},
                                    {90, 0, 65535},
                                    {180, -65535, 0},
                                    {270, 0, -65535},
                                    {-30, 56755, -32768}}) {
        EXPECT_EQ(lisp_cos(c.degrees), c.cos) << c.degrees;
        EXPECT_EQ(lisp_sin(c.degrees), c.sin) << c.degrees;
    }
    struct Dir {
        int32_t dy, dx, degrees;
    };
    for (Dir d : std::vector<Dir>{{0, 1, 360},
                                  {1, 0, 89},
                                  {1, 1, 44},
                                  {0, -1, 180},
                                  {-1, 0, 270},
                                  {0, 0, 180},
                                  {-1, -1, 225},
                                  {1, -1, 134},
                                  {-1, 1, 315},
                                  {INT32_MIN, 0, 89},
                                  {0, INT32_MIN, 360}}) {
        EXPECT_EQ(lisp_atan2(d.dy, d.dx), d.degrees) << d.dy << ", " << d.dx;
    }
}

// Up to 419 degrees either way the C library's results depend on the
// angle alone; there the tables give exactly those results.
TEST(Trig, SineAndCosineAreTheCLibrarysOverAFullTurnAndMore) {
    for (int32_t d = -419; d <= 419; d++) {
        EXPECT_EQ(lisp_cos(d), libm_trig(d, false)) << d;
        EXPECT_EQ(lisp_sin(d), libm_trig(d, true)) << d;
    }
}

// Beyond that the single-precision angle in radians drifted away from the
// angle in degrees (at 58,747 degrees by more than two in the result), so
// machines could disagree; the tables repeat every 360 degrees instead.
TEST(Trig, SineAndCosineRepeatEveryTurnOverTheWholeRange) {
    for (int32_t d : {0, 1, 45, 89, 90, 179, 181, 300, 359}) {
        for (int64_t turns : {1LL, 2LL, 163LL, 100000LL, 5965231LL}) {
            int64_t far = d + 360 * turns;
            if (far > INT32_MAX) continue;
            auto f = static_cast<int32_t>(far);
            EXPECT_EQ(lisp_cos(f), lisp_cos(d)) << f;
            EXPECT_EQ(lisp_sin(f), lisp_sin(d)) << f;
            EXPECT_EQ(lisp_cos(-f), lisp_cos(d)) << -f;
            EXPECT_EQ(lisp_sin(-f), -lisp_sin(d)) << -f;
        }
    }
    // 2147483647 = 360 * 5965232 + 127; the most negative value is 128 past.
    EXPECT_EQ(lisp_sin(INT32_MAX), lisp_sin(127));
    EXPECT_EQ(lisp_sin(INT32_MIN), -lisp_sin(128));
    EXPECT_EQ(lisp_cos(INT32_MIN), lisp_cos(128));
}

TEST(Trig, ArcTangentIsTheCLibrarysOverEveryDirectionUpTo2048) {
    long differences = 0;
    for (int32_t dy = -2048; dy <= 2048; dy++) {
        for (int32_t dx = -2048; dx <= 2048; dx++) {
            if (lisp_atan2(dy, dx) != libm_atan2(dy, dx) && ++differences < 10)
                ADD_FAILURE() << "atan2(" << dy << ", " << dx << ") = " << lisp_atan2(dy, dx) << ", the C library "
                              << libm_atan2(dy, dx);
        }
    }
    EXPECT_EQ(differences, 0);
}

// Large inputs: single precision held them to 24 significant bits, and
// that rounding is part of the result.
TEST(Trig, ArcTangentIsTheCLibrarysOnLargeInputs) {
    std::mt19937_64 random(20261231);
    std::vector<int32_t> edges = {0, 1, -1, 2049, -2049, 16777215, 16777216, 16777217, -16777217, 16777219,
                                  33554431, 33554433, INT32_MAX, INT32_MAX - 64, INT32_MIN, INT32_MIN + 1};
    std::vector<std::pair<int32_t, int32_t>> inputs;
    for (int32_t a : edges)
        for (int32_t b : edges) inputs.emplace_back(a, b);
    // Magnitudes of every size (1 to 31 bits), and plain 32-bit values.
    auto pick = [&] {
        int bits = 1 + static_cast<int>(random() % 31);
        auto v = static_cast<int32_t>(random() >> (64 - bits));
        return random() & 1 ? v : -v;
    };
    for (int i = 0; i < 3000000; i++) {
        if (i % 3 == 0) inputs.emplace_back(static_cast<int32_t>(random()), static_cast<int32_t>(random()));
        else inputs.emplace_back(pick(), pick());
    }
    long differences = 0;
    for (auto [dy, dx] : inputs) {
        if (lisp_atan2(dy, dx) != libm_atan2(dy, dx) && ++differences < 10)
            ADD_FAILURE() << "atan2(" << dy << ", " << dx << ") = " << lisp_atan2(dy, dx) << ", the C library "
                          << libm_atan2(dy, dx);
    }
    EXPECT_EQ(differences, 0);
}

}  // namespace
