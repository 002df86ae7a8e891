#!/usr/bin/env python3
"""song.py OUT.mid [PROGRAM...]

Writes the song the host checks play: a Standard MIDI File (format 1, 96 ticks a quarter note, 120
beats a minute) on channel 1 that changes program every two bars, through the given MIDI programs
(default 0 5 12 28 40 63: six singles), and plays a chord and a short line in each two bars.
"""
import struct
import sys

PPQ = 96


def vlq(v):
    out = [v & 0x7f]
    v >>= 7
    while v:
        out.append(0x80 | (v & 0x7f))
        v >>= 7
    return bytes(reversed(out))


def main(path, programs):
    events = []  # (tick, order, bytes): at the same tick note offs first, then programs, then notes
    bar = 4 * PPQ
    for i, program in enumerate(programs):
        start = i * 2 * bar
        events.append((start, 1, bytes([0xc0, program])))
        for k, note in enumerate([48, 55, 64]):  # a chord held for a bar
            events.append((start + PPQ // 4 + k, 2, bytes([0x90, note, 90 + 10 * k])))
            events.append((start + bar, 0, bytes([0x80, note, 0])))
        for k, note in enumerate([60, 62, 64, 67, 72, 67, 64, 62]):  # eighths in the second bar
            t = start + bar + k * PPQ // 2
            events.append((t, 2, bytes([0x90, note, 70 + 6 * k])))
            events.append((t + PPQ // 2 - 8, 0, bytes([0x80, note, 0])))
    events.sort(key=lambda e: (e[0], e[1]))
    tempo = b'\x00\xff\x51\x03' + (500000).to_bytes(3, 'big') + b'\x00\xff\x58\x04\x04\x02\x18\x08'
    trk0 = tempo + b'\x00\xff\x2f\x00'
    trk1 = b'\x00\xff\x03\x03Q7r'
    now = 0
    for t, _, data in events:
        trk1 += vlq(t - now) + data
        now = t
    end = len(programs) * 2 * bar
    trk1 += vlq(end - now) + b'\xff\x2f\x00'
    out = b'MThd' + struct.pack('>IHHH', 6, 1, 2, PPQ)
    for trk in (trk0, trk1):
        out += b'MTrk' + struct.pack('>I', len(trk)) + trk
    open(path, 'wb').write(out)


if __name__ == '__main__':
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip())
    main(sys.argv[1], [int(p) for p in sys.argv[2:]] or [0, 5, 12, 28, 40, 63])
