#pragma once
// The constant tables behind lisp_sin, lisp_cos and lisp_atan2
// (lisp_trig_tables.cpp, written by gen_trig_tables.py).

#include <cstdint>

// Sine and cosine of 0..359 whole degrees in 16.16 fixed point, where
// 65535 stands for one.
extern const int32_t lisp_sin_table[360];
extern const int32_t lisp_cos_table[360];

// The arc tangent's 360 steps, in order of angle: step k - 1 is the
// direction above which the result is k or more.  Each lies in one eighth
// of the circle (counted from the negative x axis, counter-clockwise);
// lisp_atan2_octant_start[o] is the first step of eighth o.  A step holds
// the tangent of its offset inside its eighth, in 96-bit fixed point:
// measured from the eighth's start in the even eighths, from its end in
// the odd ones.
struct LispAtanStep {
    uint32_t hi;  // bits 64..95
    uint64_t lo;  // bits 0..63
};
extern const uint16_t lisp_atan2_octant_start[9];
extern const LispAtanStep lisp_atan2_steps[360];
