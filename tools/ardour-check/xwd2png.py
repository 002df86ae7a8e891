# xwd2png.py OUT.png < SCREEN.xwd
# Writes an X window dump of 32 bits per pixel (what xwd gives on Xvfb's 24-bit screens) as an RGB PNG file.
import sys, struct, zlib
d = sys.stdin.buffer.read()
h = struct.unpack('>25I', d[:100])
header_size, version, fmt, depth, w, hgt = h[0], h[1], h[2], h[3], h[4], h[5]
byte_order, bpp, bpl, ncolors = h[7], h[11], h[12], h[19]
red_mask, green_mask, blue_mask = h[15], h[16], h[17]
p = header_size + ncolors * 12
assert bpp == 32, bpp
rows = []
for y in range(hgt):
    line = d[p + y * bpl: p + y * bpl + w * 4]
    if byte_order == 0:  # LSBFirst: B G R X
        px = bytearray(w * 3); px[0::3] = line[2::4]; px[1::3] = line[1::4]; px[2::3] = line[0::4]
    else:
        px = bytearray(w * 3); px[0::3] = line[1::4]; px[1::3] = line[2::4]; px[2::3] = line[3::4]
    rows.append(b'\0' + bytes(px))
def chunk(t, b): return struct.pack('>I', len(b)) + t + b + struct.pack('>I', zlib.crc32(t + b) & 0xffffffff)
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, hgt, 8, 2, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(b''.join(rows), 6)) + chunk(b'IEND', b'')
open(sys.argv[1], 'wb').write(png)
