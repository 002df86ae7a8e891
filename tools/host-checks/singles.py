#!/usr/bin/env python3
"""singles.py: reads the singles in Q7r's state chunk and compares them.

  singles.py show FILE [INDEX...]        the current single and the named singles (default: the current one)
  singles.py compare EXPECTED ACTUAL     every stored single of ACTUAL against EXPECTED, field by field;
                                         exit 1 when any differs
  singles.py extract FILE OUT            writes the chunk found in FILE to OUT

FILE is a chunk as the plug-in writes it (vsthost --state-out, lv2host --chunk-out) or a host's project
file (MusE .med, Qtractor .qtr) that holds one in base64 (plain or Qt's compressed form, also
within text kept that way) or hexadecimal text; the first text that decodes to a Q7r chunk is taken.
"""
import base64
import binascii
import re
import struct
import sys
import zlib

SINGLES = 768
PER_DUMP = 32
RECORD = 88
DUMP = 9 + PER_DUMP * RECORD

# (name, offset in the record, stored with offset 50)
COMMON = [
    ('volume', 10, False), ('modes', 11, False), ('pressure>freq', 12, True), ('vibrato depth', 13, True),
    ('pressure>vibrato', 14, True), ('bend range', 15, False), ('LFO speed', 16, False), ('LFO flags', 17, False),
    ('auto bend depth', 18, True), ('auto bend time', 19, False), ('velocity>depth', 20, True),
    ('auto bend KS>time', 21, True), ('mutes', 22, False),
]
SOURCE = [
    ('fine', 23, True), ('coarse', 27, False), ('wave', 31, False), ('flags', 35, False),
    ('env level', 39, False), ('delay', 43, False), ('attack', 47, False), ('decay', 51, False),
    ('sustain', 55, False), ('release', 59, False), ('velocity>level', 63, True),
    ('pressure>level', 67, True), ('KS>level', 71, True), ('velocity>time', 75, True),
    ('KS>time', 79, True), ('KS>freq', 83, True),
]
# (name, value as the panel shows it) of every field but the name
FIELDS = [(n, lambda r, o=o, s=s: r[o] - 50 if s else r[o]) for n, o, s in COMMON]
for src in range(4):
    for n, o, s in SOURCE:
        o += src
        if n == 'wave':  # seven bits here, the eighth in the flags; shown from 1
            get = lambda r, o=o: (r[o] & 0x7f | (r[o + 4] & 1) << 7) + 1
        elif n == 'flags':  # key track, vibrato/bend, pressure>freq, velocity curve
            get = lambda r, o=o: r[o] >> 1
        else:
            get = lambda r, o=o, s=s: r[o] - 50 if s else r[o]
        FIELDS.append(('S%d %s' % (src + 1, n), get))


def number_as_name(p):
    lower = (p & 32) != 0
    bank = ('i' if lower else 'I') if p < 64 else ('e' if lower else 'E')
    return '%s%s-%d' % (bank, 'ABCD'[(p // 8) % 4], p % 8 + 1)


def parse(chunk):
    """(current single, [88-byte record or None] * 768), or None when this is not a Q7r chunk."""
    try:
        version, config_size = struct.unpack_from('<II', chunk, 0)
        if version not in (1, 2):
            return None
        at = 8 + config_size
        count = struct.unpack_from('<I', chunk, at)[0]
        at += 4 + 4 * count
        if version == 2:
            custom = struct.unpack_from('<I', chunk, at)[0]
            at += 4 + custom
        current, _ = struct.unpack_from('<II', chunk, at)
        at += 8
    except struct.error:
        return None
    if len(chunk) < at + (SINGLES // PER_DUMP) * DUMP:
        return None
    records = []
    for d in range(SINGLES // PER_DUMP):
        dump = chunk[at + d * DUMP: at + (d + 1) * DUMP]
        good = dump[0] == 0xf0 and dump[1] == 0x40 and dump[-1] == 0xf7
        for k in range(PER_DUMP):
            records.append(dump[8 + k * RECORD: 8 + (k + 1) * RECORD] if good else None)
    return current, records


def find_chunk(data, depth=0):
    """The first Q7r chunk in data: data itself, or text in it that decodes to one, or to text that
    holds one (Qtractor keeps an LV2 state as Turtle, compressed, in its session)."""
    if parse(data):
        return data
    text = data.decode('latin-1')
    for m in re.finditer(r'[A-Za-z0-9+/=\s]{4000,}', text):
        blob = re.sub(r'\s+', '', m.group(0))
        candidates = []
        if re.fullmatch(r'[0-9a-fA-F]+', blob) and len(blob) % 2 == 0:
            candidates.append(lambda b=blob: binascii.unhexlify(b))
        candidates.append(lambda b=blob: base64.b64decode(b + '=' * (-len(b) % 4)))
        # Qt's compressed form (MusE, Qtractor): the length, big-endian, then a zlib stream
        candidates.append(lambda b=blob: zlib.decompress(base64.b64decode(b + '=' * (-len(b) % 4))[4:]))
        for decode in candidates:
            try:
                decoded = decode()
            except (binascii.Error, ValueError, zlib.error):
                continue
            if parse(decoded):
                return decoded
            inner = find_chunk(decoded, depth + 1) if depth < 2 else None
            if inner:
                return inner
    return None


def load(path):
    chunk = find_chunk(open(path, 'rb').read())
    if chunk is None:
        sys.exit('singles.py: no Q7r state chunk found in %s' % path)
    return parse(chunk)


def name_of(record):
    return record[0:10].decode('latin-1').rstrip()




def describe(p, record):
    if record is None:
        return '%s (%d): unreadable dump' % (number_as_name(p), p)
    return '%s (%d) "%s": ' % (number_as_name(p), p, name_of(record)) + ', '.join(
        '%s %s' % (n, get(record)) for n, get in FIELDS if n.startswith('S1 '))


def differences(a, b):
    out = []
    if a[0:10] != b[0:10]:
        out.append('name "%s" -> "%s"' % (name_of(a), name_of(b)))
    for n, get in FIELDS:
        if get(a) != get(b):
            out.append('%s %s -> %s' % (n, get(a), get(b)))
    return out


def main(argv):
    if len(argv) < 3 or argv[1] not in ('show', 'compare', 'extract'):
        sys.exit(__doc__.strip())
    if argv[1] == 'extract':
        chunk = find_chunk(open(argv[2], 'rb').read())
        if chunk is None:
            sys.exit('singles.py: no Q7r state chunk found in %s' % argv[2])
        open(argv[3], 'wb').write(chunk)
        return 0
    if argv[1] == 'show':
        current, records = load(argv[2])
        print('current single: %s (%d)' % (number_as_name(current), current))
        for p in [int(i) for i in argv[3:]] or [current]:
            print(describe(p, records[p]))
        return 0
    cur_a, rec_a = load(argv[2])
    cur_b, rec_b = load(argv[3])
    changed = 0
    for p in range(SINGLES):
        if rec_a[p] == rec_b[p] or (rec_a[p] and rec_b[p] and not differences(rec_a[p], rec_b[p])):
            continue
        changed += 1
        if rec_a[p] is None or rec_b[p] is None:
            print('%s (%d): a dump is unreadable' % (number_as_name(p), p))
        else:
            print('%s (%d) "%s" differs: %s' % (number_as_name(p), p, name_of(rec_a[p]), '; '.join(differences(rec_a[p], rec_b[p]))))
    if cur_a != cur_b:
        print('current single: %s -> %s' % (number_as_name(cur_a), number_as_name(cur_b)))
    print('%d of %d singles differ' % (changed, SINGLES))
    return 1 if changed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
