// The trigonometry helpers of the script built-ins, in integers only.
//
// Simulation code turns their results into movement, so two machines must
// get the same numbers; a floating-point function of the C library may
// differ from one library (or version) to the next in the last bit.  The
// numbers are those the single-precision functions gave, fixed once in
// constant tables (gen_trig_tables.py explains how they follow the old
// computation).

#include <bit>
#include <cstdint>

#include "interpreter/lisp.h"
#include "interpreter/lisp_trig_tables.h"

namespace {

// |v| for every 32-bit value (2^31 for the most negative).
uint32_t magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

uint32_t table_index(int32_t degrees) { return magnitude(degrees) % 360u; }

// The magnitude of the integer as single precision holds it: rounded to
// 24 significant bits, ties to even (what converting the input to float
// did before the arc tangent).
uint64_t as_single(uint64_t magnitude) {
    int bits = std::bit_width(magnitude);
    if (bits <= 24) return magnitude;
    int shift = bits - 24;
    uint64_t rest = magnitude & ((uint64_t{1} << shift) - 1);
    uint64_t half = uint64_t{1} << (shift - 1);
    magnitude >>= shift;
    if (rest > half || (rest == half && (magnitude & 1))) magnitude++;
    return magnitude << shift;
}

using u128 = unsigned __int128;

u128 step_tangent(unsigned index) {
    LispAtanStep const &s = lisp_atan2_steps[index];
    return (static_cast<u128>(s.hi) << 64) | s.lo;
}

}  // namespace

// The sine is odd and the cosine even, as the single-precision functions
// were; beyond 359 degrees the tables repeat.
int32_t lisp_cos(int32_t degrees) { return lisp_cos_table[table_index(degrees)]; }

int32_t lisp_sin(int32_t degrees) {
    int32_t v = lisp_sin_table[table_index(degrees)];
    return degrees < 0 ? -v : v;
}

// The direction of (-dx, -dy), as an eighth of the circle and a ratio of
// the smaller to the larger magnitude, placed among the steps of the table:
// the number of steps below it is the result.
int32_t lisp_atan2(int32_t dy, int32_t dx) {
    // The old computation negated the inputs as integers: -dy is negative
    // for a positive dy and for the most negative value (which wraps to
    // itself), and a zero stays a positive zero.
    bool y_neg = dy > 0 || dy == INT32_MIN, x_neg = dx > 0 || dx == INT32_MIN;
    uint64_t ay = as_single(magnitude(dy)), ax = as_single(magnitude(dx));

    // Eighths from the negative x axis, counter-clockwise:
    // 0 (-180, -135)  1 [-135, -90)  2 [-90, -45)  3 [-45, 0)
    // 4 [0, 45)       5 [45, 90)     6 [90, 135)   7 [135, 180]
    int octant;
    uint64_t n, d;  // the ratio n / d, 0 <= n <= d
    auto smaller_y = [&] { n = ay, d = ax; };
    auto smaller_x = [&] { n = ax, d = ay; };
    if (ay == 0 && ax == 0) {
        octant = 4, n = 0, d = 1;  // both zero: the angle 0
    } else if (y_neg) {
        if (x_neg) {
            if (ay < ax) octant = 0, smaller_y();
            else octant = 1, smaller_x();
        } else {
            if (ax < ay) octant = 2, smaller_x();
            else octant = 3, smaller_y();
        }
    } else if (!x_neg && ax != 0) {
        if (ay < ax) octant = 4, smaller_y();
        else octant = 5, smaller_x();
    } else {
        if (ax < ay) octant = 6, smaller_x();
        else octant = 7, smaller_y();
    }

    // Inside an even eighth the angle grows with the ratio, inside an odd
    // one it falls; the steps are in order of angle either way.  A step
    // lies below the direction when its tangent is below the ratio (even)
    // or above it (odd).  Both sides are below 2^128: n, d <= 2^31.
    u128 ratio = static_cast<u128>(n) << 96;
    bool odd = octant & 1;
    unsigned lo = lisp_atan2_octant_start[octant], hi = lisp_atan2_octant_start[octant + 1];
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        u128 scaled = static_cast<u128>(d) * step_tangent(mid);
        bool below = odd ? scaled > ratio : scaled < ratio;
        if (below) lo = mid + 1;
        else hi = mid;
    }
    return static_cast<int32_t>(lo);
}
