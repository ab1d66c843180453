#!/usr/bin/env python3
"""Writes data/packetscopia.png from the icon picture in src/tray/packetscopia.xpm.

Run it again after changing the picture; a test checks that both still agree.
"""
import re
import struct
import sys
import zlib
from pathlib import Path

root = Path(__file__).resolve().parent.parent
xpm = (root / "src/tray/packetscopia.xpm").read_text()
rows = re.findall(r'"([^"]*)"', xpm)
width, height, ncolours, cpp = map(int, rows[0].split())
colours = {}
for line in rows[1:1 + ncolours]:
    key, _, value = line[:cpp], line[cpp:].split()[0], line[cpp:].split()[1]
    colours[key] = (0, 0, 0, 0) if value == "None" else tuple(
        int(value[i:i + 2], 16) for i in (1, 3, 5)) + (255,)
pixels = rows[1 + ncolours:1 + ncolours + height]

raw = b"".join(
    b"\0" + b"".join(bytes(colours[r[x * cpp:(x + 1) * cpp]]) for x in range(width)) for r in pixels)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
out = root / "data/packetscopia.png"
out.write_bytes(png)
print(f"wrote {out} ({width}x{height})", file=sys.stderr)
