#!/usr/bin/env python3
"""Writes lisp_trig_tables.cpp: the constant tables behind lisp_sin,
lisp_cos and lisp_atan2.

The script functions once computed their results with the C library's
single-precision functions, and simulation code depends on them; every
machine must get the same numbers, whatever its C library.  So the
numbers are fixed here, once, from exact arithmetic that follows the old
computation step by step (IEEE double and single rounding to nearest,
and a correctly rounded sine, cosine and arc tangent in single
precision):

  sine, cosine   v = float(sinf(float(d * pi / 180.0)) * 65535.0f),
                 rounded half away from zero, for d = 0..359
  arc tangent    a = atan2f(-y, -x);  trunc((double(a) + pi) * 180.0 / pi)

The result of the arc tangent grows with a, so for every k = 1..360 there
is a least single-precision a that gives k or more; a correctly rounded a
reaches it exactly when the true angle lies above the midpoint between
that value and the one below it.  Each such midpoint is stored as the
eighth of the circle it falls in and the tangent of its offset inside
that eighth, in 96-bit fixed point; lisp_atan2 compares the ratio of its
integer inputs with these tangents, exactly, in 128-bit integers.

Run it from this directory:  python3 gen_trig_tables.py > lisp_trig_tables.cpp
"""
import decimal
import math
import struct
import sys
from decimal import Decimal as D
from fractions import Fraction as F

decimal.getcontext().prec = 110
TAN_BITS = 96        # fixed-point bits of the stored tangents
MAX_RATIO_TERM = 2 ** 31  # largest |x| or |y| the comparison sees


def pi_dec():
    """pi to the context's precision (Machin's formula)."""
    def arctan_inv(n):
        x = D(1) / n
        x2 = x * x
        total, term, k, sign = D(0), x, 1, 1
        eps = D(10) ** -(decimal.getcontext().prec + 5)
        while abs(term) > eps:
            total += sign * term / k
            term *= x2
            k += 2
            sign = -sign
        return total
    return 16 * arctan_inv(5) - 4 * arctan_inv(239)


PI = pi_dec()


def dec(fr):
    return D(fr.numerator) / D(fr.denominator)


def sin_cos(x):
    """Sine and cosine of a Decimal."""
    two_pi = 2 * PI
    x = x - two_pi * (x / two_pi).to_integral_value(rounding=decimal.ROUND_FLOOR)
    eps = D(10) ** -(decimal.getcontext().prec + 5)
    s, c = D(0), D(0)
    term, k = D(1), 0  # x^k / k!
    while True:
        if k % 4 == 0:
            c += term
        elif k % 4 == 1:
            s += term
        elif k % 4 == 2:
            c -= term
        else:
            s -= term
        k += 1
        term = term * x / k
        if abs(term) < eps and k > 10:
            break
    return s, c


def to_fraction(x):
    """A Decimal as an exact fraction."""
    sign, digits, exp = x.as_tuple()
    n = int("".join(map(str, digits))) if digits else 0
    fr = F(n) * (F(10) ** exp)
    return -fr if sign else fr


def round_binary(x, mantissa_bits, min_exp):
    """x (a Fraction) to the nearest binary float with that many mantissa
    bits (the leading one included), ties to even."""
    if x == 0:
        return F(0)
    sign = -1 if x < 0 else 1
    a = abs(x)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if F(2) ** e > a:
        e -= 1
    while F(2) ** (e + 1) <= a:
        e += 1
    e = max(e, min_exp)
    scale = F(2) ** (e - (mantissa_bits - 1))
    q = a / scale
    m = q.numerator // q.denominator
    rest = q - m
    if rest > F(1, 2) or (rest == F(1, 2) and m % 2 == 1):
        m += 1
    return sign * m * scale


def f32(x):
    return round_binary(F(x), 24, -126)


def f32_bits_to_float(bits):
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def float_to_f32_bits(v):
    return struct.unpack("<I", struct.pack("<f", v))[0]


def order_key(v):
    """A key that orders single-precision values as numbers."""
    b = float_to_f32_bits(v)
    return b ^ 0xFFFFFFFF if b & 0x80000000 else b | 0x80000000


def from_key(key):
    b = key ^ 0xFFFFFFFF if not key & 0x80000000 else key & 0x7FFFFFFF
    return f32_bits_to_float(b)


def round_half_away(fr):
    n = abs(fr)
    whole = n.numerator // n.denominator
    if n - whole >= F(1, 2):
        whole += 1
    return whole if fr >= 0 else -whole


# ---------------------------------------------------------------------------
# Sine and cosine

def fixed_trig(degrees, sine):
    rad = float(degrees) * math.pi / 180.0   # double, as the old code did
    f = f32(F(rad))
    s, c = sin_cos(dec(f))
    v = f32(to_fraction(s if sine else c))
    v = f32(v * 65535)
    return round_half_away(v)


# ---------------------------------------------------------------------------
# Arc tangent

def old_result(a):
    """The old computation after the arc tangent, in doubles."""
    return int((a + math.pi) * 180.0 / math.pi)


def thresholds():
    """For k = 1..360 the midpoint below the least single-precision a that
    gives k or more (a Fraction)."""
    pi_f = f32_bits_to_float(float_to_f32_bits(math.pi))  # pi rounded to single (above pi)
    lo_key, hi_key = order_key(-pi_f), order_key(pi_f)
    assert old_result(-pi_f) == 0 and old_result(pi_f) == 360
    out = []
    for k in range(1, 361):
        lo, hi = lo_key, hi_key  # old_result(from_key(hi)) >= k
        while lo < hi:
            mid = (lo + hi) // 2
            if old_result(from_key(mid)) >= k:
                hi = mid
            else:
                lo = mid + 1
        a = from_key(lo)
        below = from_key(lo - 1)
        assert old_result(a) >= k > old_result(below)
        out.append((F(below) + F(a)) / 2)
    return out


def convergent_gap(t, max_q):
    """The smallest |q t - p| over the convergents p/q of t with q <= max_q:
    no fraction with a denominator up to max_q comes closer to t (times
    its denominator)."""
    x = to_fraction(t)
    p0, q0, p1, q1 = 0, 1, 1, 0
    best = None
    while True:
        a = x.numerator // x.denominator
        p0, q0, p1, q1 = p1, q1, a * p1 + p0, a * q1 + q0
        if q1 > max_q:
            break
        gap = abs(q1 * x - p1)
        best = gap if best is None or gap < best else best
        frac = x - a
        if frac == 0:
            break
        x = 1 / frac
    return best


def atan_entries():
    quarter = PI / 4
    entries = []
    for m in thresholds():
        md = dec(m)
        octant = int(((md + PI) / quarter).to_integral_value(rounding=decimal.ROUND_FLOOR))
        assert 0 <= octant < 8
        offset = md + PI - octant * quarter
        if octant % 2:
            offset = quarter - offset
        s, c = sin_cos(offset)
        t = s / c
        assert 0 < t < 1
        fixed = int((t * (D(2) ** TAN_BITS)).to_integral_value(rounding=decimal.ROUND_FLOOR))
        # The comparison in lisp_atan2 takes the fixed-point value for the
        # tangent; it errs only for a ratio n/d within 2^-96 below the
        # tangent, which needs |d t - n| < d 2^-96 <= 2^-65.
        gap = convergent_gap(t, MAX_RATIO_TERM)
        assert gap is None or gap > F(1, 2 ** 65), (m, gap)
        entries.append((octant, fixed))
    # Sorted by angle: by octant, and inside an octant by offset.
    for (o1, t1), (o2, t2) in zip(entries, entries[1:]):
        assert o1 < o2 or (o1 == o2 and (t1 < t2 if o1 % 2 == 0 else t1 > t2))
    return entries


def main():
    sines = [fixed_trig(d, True) for d in range(360)]
    cosines = [fixed_trig(d, False) for d in range(360)]
    entries = atan_entries()
    first = [0] * 9
    for o, _ in entries:
        first[o + 1] += 1
    for i in range(8):
        first[i + 1] += first[i]

    w = sys.stdout.write
    w("// Generated by gen_trig_tables.py; do not edit.  The numbers the script\n")
    w("// trigonometry gives, fixed once so that every machine agrees.\n\n")
    w('#include "interpreter/lisp_trig_tables.h"\n\n')

    def table(name, values):
        w(f"const int32_t {name}[360] = {{\n")
        for i in range(0, 360, 10):
            w("    " + " ".join(f"{v}," for v in values[i:i + 10]) + "\n")
        w("};\n\n")

    table("lisp_sin_table", sines)
    table("lisp_cos_table", cosines)
    w("const uint16_t lisp_atan2_octant_start[9] = {" + ", ".join(map(str, first)) + "};\n\n")
    w("const LispAtanStep lisp_atan2_steps[360] = {\n")
    for o, t in entries:
        w(f"    {{0x{t >> 64:08x}u, 0x{t & (2 ** 64 - 1):016x}u}},  // octant {o}\n")
    w("};\n")


if __name__ == "__main__":
    main()
