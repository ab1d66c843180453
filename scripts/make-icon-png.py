#!/usr/bin/env python3
"""Writes the desktop's PNG icons data/icons/NxN.png from the icon picture in
src/icon/packetscopia.xpm: the 32 x 32 one pixel for pixel, the other sizes
by area averaging (exact pixel doubling at 64 and 128).

Run it again after changing the picture; a test checks that the 32 x 32 PNG
still agrees with it.
"""
import re
import struct
import sys
import zlib
from pathlib import Path

root = Path(__file__).resolve().parent.parent
xpm = (root / "src/icon/packetscopia.xpm").read_text()
rows = re.findall(r'"([^"]*)"', xpm)
width, height, ncolours, cpp = map(int, rows[0].split())
colours = {}
for line in rows[1:1 + ncolours]:
    key, _, value = line[:cpp], line[cpp:].split()[0], line[cpp:].split()[1]
    colours[key] = (0, 0, 0, 0) if value == "None" else tuple(
        int(value[i:i + 2], 16) for i in (1, 3, 5)) + (255,)
pixels = rows[1 + ncolours:1 + ncolours + height]

grid = [[colours[r[x * cpp:(x + 1) * cpp]] for x in range(width)] for r in pixels]


def resample(size):
    """Each target pixel averages the source area it covers, weighted by overlap (premultiplied alpha)."""
    scale = width / size
    out = []
    for ty in range(size):
        row = []
        for tx in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            total = 0.0
            y0, y1 = ty * scale, (ty + 1) * scale
            x0, x1 = tx * scale, (tx + 1) * scale
            for sy in range(int(y0), min(height, int(-(-y1 // 1)))):
                wy = min(y1, sy + 1) - max(y0, sy)
                for sx in range(int(x0), min(width, int(-(-x1 // 1)))):
                    w = wy * (min(x1, sx + 1) - max(x0, sx))
                    if w <= 0:
                        continue
                    r, g, b, a = grid[sy][sx]
                    acc[0] += r * a * w
                    acc[1] += g * a * w
                    acc[2] += b * a * w
                    acc[3] += a * w
                    total += w
            alpha = acc[3] / total
            if acc[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(acc[i] / acc[3]) for i in range(3)) + (round(alpha),))
        out.append(row)
    return out


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(image):
    size = len(image)
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in image)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


for size in (16, 22, 24, 32, 48, 64, 128):
    image = grid if size == width else resample(size)
    out = root / f"data/icons/{size}x{size}.png"
    out.write_bytes(png(image))
    print(f"wrote {out}", file=sys.stderr)
