#!/usr/bin/env python3
"""Writes assets/brand/tv_globe.png: the TV home screen's globe, 392 x 397.

A lit sphere in the brand's purples with a grid of parallels and meridians
and a soft rim, drawn pixel by pixel with 4 x 4 supersampling (standard
library only). The TV view tints it and fades its lower part itself."""

import math
import os
import struct
import sys
import zlib

W, H = 392, 397
CX, CY, R = W / 2, 200.0, 180.0
TILT = math.radians(18)
LIGHT = (-0.45, -0.55, 0.70)

DARK = (0x2B, 0x12, 0x4B)
MID = (0x6B, 0x00, 0xF6)
LINE = (0xCE, 0xA8, 0xFF)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def sample(x, y):
    dx, dy = (x - CX) / R, (y - CY) / R
    d2 = dx * dx + dy * dy
    if d2 > 1.0:
        # A faint halo outside the rim.
        d = math.sqrt(d2)
        a = max(0.0, 1.0 - (d - 1.0) / 0.08) * 0.35
        return (*MID, a)
    dz = math.sqrt(1.0 - d2)
    lit = max(0.0, dx * LIGHT[0] + dy * LIGHT[1] + dz * LIGHT[2])
    colour = mix(DARK, MID, 0.25 + 0.75 * lit)
    # Rotate about the x axis so the grid leans towards the viewer.
    ty = dy * math.cos(TILT) - dz * math.sin(TILT)
    tz = dy * math.sin(TILT) + dz * math.cos(TILT)
    lat = math.degrees(math.asin(max(-1.0, min(1.0, -ty))))
    lon = math.degrees(math.atan2(dx, tz))
    width = 0.9 / max(0.25, dz)
    on_line = min(abs(lat - round(lat / 20) * 20), abs(lon - round(lon / 24) * 24)) < width
    if on_line:
        colour = mix(colour, LINE, 0.55 * (0.4 + 0.6 * dz))
    rim = max(0.0, (math.sqrt(d2) - 0.82) / 0.18)
    colour = mix(colour, LINE, 0.35 * rim * rim)
    return (*colour, 1.0)


def render():
    rows = []
    n = 4
    for y in range(H):
        row = bytearray([0])
        for x in range(W):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(n):
                for sx in range(n):
                    r, g, b, a = sample(x + (sx + 0.5) / n, y + (sy + 0.5) / n)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            a = acc[3] / (n * n)
            if a > 0:
                px = [round(acc[i] / acc[3]) for i in range(3)]
            else:
                px = [0, 0, 0]
            row += bytes([*px, round(a * 255)])
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(tag, data):
    body = tag + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "assets", "brand", "tv_globe.png")
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(render(), 9))
    png += chunk(b"IEND", b"")
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
