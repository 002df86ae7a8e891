# screen.py OUT.png
# A screenshot of the X display in DISPLAY as a person sees it, written as PNG. Reading the root
# window is not enough here: the contents of windows that Qt draws on a visual of its own come back
# black. So the screen is put together from each visible top-level window (bottom first), each
# named window inside it read by itself and laid over it.
import os
import re
import struct
import subprocess
import sys
import zlib


def run(*args):
    return subprocess.run(args, capture_output=True, timeout=20).stdout


def read_xwd(data):
    """(width, height, rows of RGB bytes) of an X window dump in TrueColor, 24 or 32 bits a pixel."""
    h = struct.unpack('>25I', data[:100])
    header_size, w, hgt = h[0], h[4], h[5]
    byte_order, bpp, bpl, ncolors = h[7], h[11], h[12], h[19]
    if bpp not in (24, 32):
        raise ValueError('%d bits a pixel' % bpp)
    step = bpp // 8
    p = header_size + ncolors * 12
    shifts = [(m & -m).bit_length() - 1 for m in h[15:18]]
    rows = []
    for y in range(hgt):
        line = data[p + y * bpl: p + y * bpl + w * step]
        px = bytearray(w * 3)
        for c, shift in enumerate(shifts):
            index = shift // 8 if byte_order == 0 else step - 1 - shift // 8
            px[c::3] = line[index::step]
        rows.append(px)
    return w, hgt, rows


def window_image(wid):
    try:
        return read_xwd(run('xwd', '-silent', '-id', wid))
    except (ValueError, struct.error, subprocess.TimeoutExpired):
        return None


def viewable(wid):
    return b'IsViewable' in run('xwininfo', '-id', wid)


LINE = re.compile(r'^(\s*)(0x[0-9a-f]+) (?:"(.*?)"|\(has no name\)).*?(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)')


def windows(tree):
    out = []
    for line in tree.decode('utf-8', 'replace').splitlines():
        m = LINE.match(line)
        if m:
            out.append((len(m.group(1)), m.group(2), m.group(3), int(m.group(4)), int(m.group(5)), int(m.group(6)), int(m.group(7))))
    return out


def main(out_path):
    sw, sh, screen = read_xwd(run('xwd', '-silent', '-root'))
    top = [w for w in windows(run('xwininfo', '-root', '-children')) if w[3] > 2 and w[4] > 2]
    for depth, wid, name, w, h, x, y in reversed(top):  # xwininfo lists the topmost first
        if not viewable(wid):
            continue
        layers = [(wid, x, y)]
        for _, inner, inner_name, iw, ih, ix, iy in windows(run('xwininfo', '-id', wid, '-tree')):
            if inner_name and iw > 2 and ih > 2 and viewable(inner):
                layers.append((inner, ix, iy))
        for lid, lx, ly in layers:
            image = window_image(lid)
            if not image:
                continue
            iw, ih, rows = image
            for r in range(ih):
                sy = ly + r
                if 0 <= sy < sh:
                    x0, x1 = max(lx, 0), min(lx + iw, sw)
                    if x0 < x1:
                        screen[sy][x0 * 3:x1 * 3] = rows[r][(x0 - lx) * 3:(x1 - lx) * 3]

    def chunk(t, b):
        return struct.pack('>I', len(b)) + t + b + struct.pack('>I', zlib.crc32(t + b) & 0xffffffff)

    raw = b''.join(b'\0' + bytes(r) for r in screen)
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', sw, sh, 8, 2, 0, 0, 0)) + \
        chunk(b'IDAT', zlib.compress(raw, 6)) + chunk(b'IEND', b'')
    tmp = out_path + '.part'
    open(tmp, 'wb').write(png)
    os.replace(tmp, out_path)


if __name__ == '__main__':
    main(sys.argv[1])
