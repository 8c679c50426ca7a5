#pragma once
// 32-bit arithmetic that wraps like the machine does, without the undefined
// behaviour of signed overflow in C++.  Every machine in a network game and
// every replay must compute the same results bit for bit, so simulation code
// uses these wherever a sum, product or shift of int32 values can leave the
// range.

#include <cstdint>

namespace ferox {

constexpr int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t wrap_sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t wrap_mul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
constexpr int32_t wrap_neg(int32_t a) {
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}
// Division truncating toward zero; INT32_MIN / -1 wraps to INT32_MIN.
// The caller handles b == 0.
constexpr int32_t wrap_div(int32_t a, int32_t b) {
    if (b == -1) return wrap_neg(a);
    return a / b;
}
// Remainder with the sign of the dividend; INT32_MIN % -1 is 0.
constexpr int32_t wrap_mod(int32_t a, int32_t b) {
    if (b == -1) return 0;
    return a % b;
}
// Shifts take the count modulo 32, as the hardware does, and shift the
// bit pattern; right shifts of negative values are arithmetic.
constexpr int32_t wrap_shl(int32_t a, int32_t n) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) << (static_cast<uint32_t>(n) & 31u));
}
constexpr int32_t wrap_shr(int32_t a, int32_t n) {
    return a >> (static_cast<uint32_t>(n) & 31u);
}

}  // namespace ferox
