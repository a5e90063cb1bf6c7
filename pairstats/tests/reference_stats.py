#!/usr/bin/env python3
"""Independent reference for the duosig statistics, bit for bit.

Emulates IEEE single precision in Python: every sum, difference, product and
quotient is computed in double and rounded to single (exact for these
operations, as double carries more than 2*24+2 bits); the square roots are
taken in double and rounded to single. The data sets are rebuilt in
pair_statistics_test.cpp by the same generator. Prints the bit patterns
pasted into that test.
"""
import math
import struct


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def bits(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]


def lcg_series(seed, n, span):
    """Residuals k/1024 with k in [-span, span), from a 32-bit LCG."""
    state = seed
    out = []
    for _ in range(n):
        state = (state * 1664525 + 1013904223) % 2**32
        k = (state >> 8) % (2 * span) - span
        out.append(f32(k / 1024.0))
    return out


def stats(s1, s2):
    n = len(s1)
    fn = f32(float(n))
    sum1 = sum2 = 0.0
    for a, b in zip(s1, s2):
        sum1 = f32(sum1 + a)
        sum2 = f32(sum2 + b)
    m1 = f32(sum1 / fn)
    m2 = f32(sum2 / fn)
    s11 = s22 = s12 = 0.0
    for a, b in zip(s1, s2):
        d1 = f32(a - m1)
        d2 = f32(b - m2)
        s11 = f32(s11 + f32(d1 * d1))
        s22 = f32(s22 + f32(d2 * d2))
        s12 = f32(s12 + f32(d1 * d2))
    sig1 = f32(math.sqrt(f32(s11 / fn)))
    sig2 = f32(math.sqrt(f32(s22 / fn)))
    covar = f32(s12 / fn)
    corr = f32(covar / f32(sig1 * sig2))
    return covar, sig1, sig2, corr


def show(label, s1, s2):
    c = stats(s1, s2)
    print('%-12s covar %.9g sig1 %.9g sig2 %.9g corr %.9g' % ((label,) + c))
    print('             {0x%08x, 0x%08x, 0x%08x, 0x%08x}' % tuple(bits(v) for v in c))


show('1234/2468', [1.0, 2.0, 3.0, 4.0], [2.0, 4.0, 6.0, 8.0])
show('lcg 1000', lcg_series(12345, 1000, 1 << 20), lcg_series(777, 1000, 1 << 20))
a = lcg_series(99, 20000, 1 << 22)
b = [f32(x + y) for x, y in zip(a, lcg_series(4242, 20000, 1 << 18))]
show('lcg 20000', a, b)
