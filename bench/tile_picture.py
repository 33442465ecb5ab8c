#!/usr/bin/env python3
"""Tiles an 8-bit RGB(A) PNG to a binary PPM of the given size, so that a benchmark picture
is photographic at its own detail. Plain Python (zlib and struct), no imaging package.

Usage: tile_picture.py SOURCE.png OUT.ppm WIDTH HEIGHT [OUT.ppm WIDTH HEIGHT ...]"""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
    pos, idat = 8, b''
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b'IHDR':
            w, h, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, 'needs 8-bit RGB(A), not interlaced'
        elif kind == b'IDAT':
            idat += body
        pos += 12 + n
    bpp = 3 if colour == 2 else 4
    raw, stride, rows, prev = zlib.decompress(idat), w * bpp, [], bytearray(w * bpp)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        rows.append(bytes(line) if bpp == 3 else bytes(v for k, v in enumerate(line) if k % 4 != 3))
    return w, h, rows


def write_tiled(path, rows, sw, sh, w, h):
    with open(path, 'wb') as out:
        out.write(b'P6\n%d %d\n255\n' % (w, h))
        reps = -(-w // sw)
        wide = [(r * reps)[:w * 3] for r in rows]
        for y in range(h):
            out.write(wide[y % sh])


if __name__ == '__main__':
    if len(sys.argv) < 5 or (len(sys.argv) - 2) % 3:
        sys.exit(__doc__)
    sw, sh, rows = read_png(sys.argv[1])
    for i in range(2, len(sys.argv), 3):
        write_tiled(sys.argv[i], rows, sw, sh, int(sys.argv[i + 1]), int(sys.argv[i + 2]))
