#!/usr/bin/env python3
"""Prints the key-scaling and velocity curves of source/k1lib/voice/tables.cpp as C++ initialisers.

The curves are defined by formulas; the library stores them as literal single-precision
tables so that every build (and every compiler) sees exactly the same values.
Run: python3 tools/tables/curves.py > /tmp/curves.inc
"""
import math
import struct


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def shortest(x):
    """Fewest decimal digits that read back as the same single-precision number."""
    v = f32(x)
    if v == 0:
        return '0'
    for digits in range(1, 10):
        s = '%.*g' % (digits, v)
        if f32(float(s)) == v:
            return s
    return '%.9g' % v


def lit(x):
    s = shortest(x)
    if 'e' not in s and '.' not in s:
        s += '.0'
    return s + 'f'


def limit(x):
    return min(1.0, max(0.0, x))


def ks_curve(curve, n):
    if curve == 0:
        x = (n - 66) / 30
    elif curve == 1:
        x = -(1 - ((n - 36) / 48) ** 2) if n <= 84 else (n - 84) / 12
    elif curve == 2:
        x = (n - 48) / 12 if n <= 48 else math.sqrt((n - 48) / 48)
    elif curve == 3:
        x = max(-1.0, min(1.0, (n - 66) / 12))
    else:
        x = -1.0 if n < 66 else 1.0
    # three decimals, halves away from zero (decimal rounding of the exact value)
    r = math.floor(abs(x) * 1000 + 0.5 + 1e-9) / 1000
    return math.copysign(r, x) if r != 0 else 0.0


KS_EXCEPTIONS = {(1, 37): -0.999, (2, 68): 0.646, (2, 80): 0.817, (2, 91): 0.947}


def velocity(curve, v):
    if v == 0:
        return 0.0
    if curve == 0:
        return limit((v - 30) / 77)
    if curve == 1:
        return math.sqrt(limit((v - 21) / 86))
    if curve == 2:
        return limit((v - 35) / 72) ** 2
    if curve == 3:
        return limit((v - 60) / 47) ** 3
    if curve == 4:
        return limit((v - 87) / 20)
    if curve == 5:
        t = limit((v - 20) / 81)
        return (1 - math.cos(math.pi * t)) / 2
    if curve == 6:
        t = limit((v - 18) / 89)
        return 1.78 * t * (1 - t) + t ** 5
    return limit((81 - v) / 6)


def rows(values, per_line, indent='\t\t'):
    out = []
    for i in range(0, len(values), per_line):
        out.append(indent + ', '.join(values[i:i + per_line]) + ',')
    return '\n'.join(out)


def main():
    print('\t// ksCurve: curve x 61 + (key - 36)')
    print('\tconst float ksCurve[305] = {')
    for c in range(5):
        vals = []
        for n in range(36, 97):
            x = KS_EXCEPTIONS.get((c, n), ks_curve(c, n))
            text = ('%.3f' % x).rstrip('0')
            vals.append(('0.0' if x == 0 else text + ('0' if text.endswith('.') else '')) + 'f')
        print('\t\t// curve %d' % c)
        print(rows(vals, 10))
    print('\t};')
    print()
    print('\t// velocityToGainCurve: curve x 128 + velocity')
    print('\tconst float velocityToGainCurve[1024] = {')
    for c in range(8):
        print('\t\t// curve %d' % c)
        print(rows([lit(velocity(c, v)) for v in range(128)], 8))
    print('\t};')


if __name__ == '__main__':
    main()
