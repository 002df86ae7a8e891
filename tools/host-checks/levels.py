#!/usr/bin/env python3
"""levels.py REFERENCE.wav OTHER.wav SECONDS [LOW HIGH]

Prints the RMS level of OTHER against REFERENCE in stretches of SECONDS (both 32-bit float WAV files
at the same rate), as ratios, and the smallest and largest ratio. The host checks use it with the
length of one program of their song, so that each line is one single. With LOW and HIGH it exits 1
when a ratio is outside them; stretches where the reference is below -40 dBFS RMS (a release tail)
are shown but not held to them.
"""
import array
import math
import struct
import sys


def read_float_wav(path):
    data = open(path, 'rb').read()
    if data[:4] != b'RIFF' or data[8:12] != b'WAVE':
        sys.exit('levels.py: %s is not a WAV file' % path)
    at, fmt, samples = 12, None, None
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], struct.unpack_from('<I', data, at + 4)[0]
        body = data[at + 8:at + 8 + size]
        if cid == b'fmt ':
            fmt = struct.unpack_from('<HHIIHH', body)
        elif cid == b'data':
            samples = body
        at += 8 + size + (size & 1)
    if not fmt or samples is None or fmt[5] != 32 or fmt[0] not in (3, 0xfffe):
        sys.exit('levels.py: %s is not 32-bit float' % path)
    values = array.array('f')
    values.frombytes(samples[:len(samples) // 4 * 4])
    return fmt[2], fmt[1], values


def main(ref_path, other_path, seconds, low=None, high=None):
    rate, channels, ref = read_float_wav(ref_path)
    rate2, channels2, other = read_float_wav(other_path)
    if (rate, channels) != (rate2, channels2):
        sys.exit('levels.py: the files differ in rate or channels')
    step = int(float(seconds) * rate) * channels
    ratios, outside = [], 0
    for n, start in enumerate(range(0, min(len(ref), len(other)), step)):
        a, b = ref[start:start + step], other[start:start + step]
        ra = math.sqrt(sum(x * x for x in a) / max(len(a), 1))
        rb = math.sqrt(sum(x * x for x in b) / max(len(b), 1))
        if ra < 1e-6:
            print('%6.1f s: reference silent' % (n * float(seconds)))
            continue
        held = ra >= 0.01
        if held:
            ratios.append(rb / ra)
            if low is not None and not float(low) <= rb / ra <= float(high):
                outside += 1
        print('%6.1f s: RMS %.4f against %.4f, ratio %.3f%s' % (n * float(seconds), rb, ra, rb / ra, '' if held else ' (tail)'))
    if ratios:
        print('level ratios %.3f to %.3f' % (min(ratios), max(ratios)))
    return 1 if outside else 0


if __name__ == '__main__':
    if len(sys.argv) not in (4, 6):
        sys.exit(__doc__.strip())
    sys.exit(main(*sys.argv[1:]))
