#!/usr/bin/env python3
"""Decodes an 8-bit RGB, RGBA, grey or grey+alpha PNG (not interlaced) into the raw
picture the Windows test host reads: "QRAW", width, height, dots per inch across and
down (four little-endian 32-bit integers; 0 = none), then the rows of red, green and
blue samples. Transparency is laid on white, as the Linux picture reader does.

    png_to_raw.py PICTURE.png OUT.raw
"""
import struct
import sys
import zlib


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def main():
    data = open(sys.argv[1], "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("not a PNG file")
    pos, idat, dpi = 8, b"", (0, 0)
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"pHYs":
            x, y, unit = struct.unpack(">IIB", body)
            if unit == 1:
                dpi = (round(x * 0.0254), round(y * 0.0254))
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    if depth != 8 or interlace or colour not in (0, 2, 4, 6):
        sys.exit("only 8-bit pictures without interlacing")
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour]
    raw = zlib.decompress(idat)
    stride = width * channels
    out = bytearray(b"QRAW" + struct.pack("<4i", width, height, *dpi))
    previous = bytearray(stride)
    at = 0
    for _ in range(height):
        kind = raw[at]
        line = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                line[i] = (line[i] + paeth(a, b, c)) & 255
        previous = line
        for x in range(width):
            p = line[x * channels:(x + 1) * channels]
            if channels in (1, 2):
                rgb, alpha = [p[0]] * 3, p[1] if channels == 2 else 255
            else:
                rgb, alpha = list(p[:3]), p[3] if channels == 4 else 255
            if alpha != 255:
                rgb = [(v * alpha + 255 * (255 - alpha) + 127) // 255 for v in rgb]
            out += bytes(rgb)
    open(sys.argv[2], "wb").write(out)


if __name__ == "__main__":
    main()
