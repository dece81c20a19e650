#!/usr/bin/env python3
"""Writes relay images for the tests: PNG files that carry a document in the
lowest bit of their pixel bytes.

This encoder is written apart from the client's decoder, in another language
and from the format's description alone, so that one misreading of the
format cannot hide in both. Standard library only (zlib, struct).

  relay_png.py encode OUT [--mode rgb|rgba|indexed|rgb16] [--width W]
                          [--announce N]          < payload bytes
  relay_png.py fixtures OUTDIR                    the fixture set (README.md)
"""

import argparse
import os
import struct
import sys
import zlib

# Key byte i = TABLE[i] XOR ((i + OFFSET) mod 256); the client builds the same.
TABLE = bytes([
    0x33, 0x08, 0x2c, 0x36, 0xdb, 0x36, 0x03, 0x9b, 0x0e, 0xa3, 0x91, 0x24, 0xe0, 0x35, 0xf0, 0xd5,
    0xdd, 0x89, 0x45, 0x19, 0x46, 0xcf, 0x9d, 0xdd, 0x2c, 0xd7, 0x1f, 0x14, 0x4b, 0x86, 0xa6, 0xf5])
OFFSET = 0x5a
KEY = bytes(t ^ ((i + OFFSET) & 0xFF) for i, t in enumerate(TABLE))


def bit_string(data):
    return "".join(format(b, "08b") for b in data)


def noise(count, seed):
    """Deterministic filler bytes (a small linear congruential generator)."""
    state = seed & 0xFFFFFFFF
    out = bytearray()
    for _ in range(count):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        out.append((state >> 16) & 0xFF)
    return out


def carrier_bits(payload, announce):
    """The bit carried by each of the first bytes: length, then payload XOR key."""
    key_bits = bit_string(KEY)
    bits = format(announce & 0xFFFFFFFF, "032b")
    for a, ch in enumerate(bit_string(payload)):
        bits += "1" if (ch == "1") != (key_bits[a % 256] == "1") else "0"
    return bits


def rgb_carrier(payload, announce, pixels, seed):
    data = noise(pixels * 3, seed)
    for i, ch in enumerate(carrier_bits(payload, announce)):
        data[i] = (data[i] & 0xFE) | (1 if ch == "1" else 0)
    return data


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png(width, height, color_type, depth, rows, palette=None):
    header = struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, 0)
    raw = b"".join(b"\x00" + bytes(row) for row in rows)  # filter type 0 on every row
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
    if palette is not None:
        out += chunk(b"PLTE", bytes(palette))
    return out + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def encode(payload, mode="rgb", width=16, announce=None, seed=7):
    if announce is None:
        announce = len(payload)
    needed = 32 + 8 * len(payload)
    pixels = -(-needed // 3)
    if mode == "indexed":
        # Every pixel its own palette entry: the carrier is the palette colours.
        if pixels > 256:
            raise SystemExit("payload too long for a palette image")
        width = min(width, pixels)
    height = max(1, -(-pixels // width))
    pixels = width * height
    data = rgb_carrier(payload, announce, pixels, seed)
    triples = [data[i * 3:i * 3 + 3] for i in range(pixels)]

    if mode == "rgb":
        rows = [b"".join(triples[y * width:(y + 1) * width]) for y in range(height)]
        return png(width, height, 2, 8, rows)
    if mode == "rgba":
        alphas = [0, 1, 128, 255]
        rows = [b"".join(bytes(triples[y * width + x]) + bytes([alphas[(y * width + x) % 4]])
                         for x in range(width)) for y in range(height)]
        return png(width, height, 6, 8, rows)
    if mode == "rgb16":
        # Each 8-bit value v as the 16-bit sample v * 257: its high byte is v.
        rows = [b"".join(bytes([v, v]) for px in triples[y * width:(y + 1) * width] for v in px)
                for y in range(height)]
        return png(width, height, 2, 16, rows)
    if mode == "indexed":
        palette = b"".join(bytes(t) for t in triples)
        rows = [bytes(range(y * width, (y + 1) * width)) for y in range(height)]
        return png(width, height, 3, 8, rows, palette)
    raise SystemExit("unknown mode " + mode)


def large_palette(payload, width, height):
    """A palette image of any size that compresses to almost nothing: eight
    palette entries, one for each combination of the three low bits, and
    every pixel after the payload entry 0."""
    bits = carrier_bits(payload, len(payload))
    bits += "0" * (-len(bits) % 3)
    palette = b"".join(bytes([0x40 | (i >> 2 & 1), 0x80 | (i >> 1 & 1), 0xC0 | (i & 1)]) for i in range(8))
    indices = bytearray(width * height)
    for p in range(len(bits) // 3):
        indices[p] = int(bits[p * 3:p * 3 + 3], 2)
    rows = [indices[y * width:(y + 1) * width] for y in range(height)]
    return png(width, height, 3, 8, rows, palette)


DOC = '{"contact_us":"Zoë","site_link":"https://a.example","domains":[{"actual":"h1.example","catnip":null}]}'
LONG_DOC = ('{"relays":[' + ",".join('{"type":"image","url":"https://relay%d.example/ihatebees.png"}' % i
                                     for i in range(8)) + '],"email":"long@example.org"}')
SHORT_DOC = '{"email":"p@x.example"}'


def fixtures(outdir):
    os.makedirs(outdir, exist_ok=True)
    doc = DOC.encode("utf-8")
    files = {
        "rgb.png": encode(doc, "rgb", 16),
        "odd_width.png": encode(doc, "rgb", 7),
        "rgba.png": encode(doc, "rgba", 9),
        "rgb16.png": encode(doc, "rgb16", 5),
        "indexed.png": encode(SHORT_DOC.encode(), "indexed", 8),
        "long_payload.png": encode(LONG_DOC.encode(), "rgb", 64),
        "length_too_large.png": encode(doc, "rgb", 16, announce=len(doc) + 64),
        "length_max.png": encode(doc, "rgb", 16, announce=0xFFFFFFFF),
        "zero_length.png": encode(doc, "rgb", 16, announce=0),
        "invalid_utf8.png": encode(b'{"email":"a\xffb"}', "rgb", 16),
        "not_json.png": encode(b"hello relay", "rgb", 16),
        "json_list.png": encode(b"[1,2]", "rgb", 16),
        "tiny.png": png(3, 3, 2, 8, [bytes(9)] * 3),
        "not_png.bin": b"GIF89a" + bytes(noise(200, 3)),
        "invalid_utf8.json": b'{"email":"a\xffb"}',
        # The most pixels the longest payload (4 MiB) can need is 11 184 822.
        "palette_at_cap.png": large_palette(doc, 3000, 3728),
        "palette_above_cap.png": large_palette(doc, 3345, 3344),
    }
    files["truncated.png"] = files["rgb.png"][:60]
    for name, data in files.items():
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(data)


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    enc = sub.add_parser("encode")
    enc.add_argument("out")
    enc.add_argument("--mode", default="rgb")
    enc.add_argument("--width", type=int, default=16)
    enc.add_argument("--announce", type=int)
    fix = sub.add_parser("fixtures")
    fix.add_argument("outdir")
    args = parser.parse_args()
    if args.command == "encode":
        data = encode(sys.stdin.buffer.read(), args.mode, args.width, args.announce)
        with open(args.out, "wb") as f:
            f.write(data)
    else:
        fixtures(args.outdir)


if __name__ == "__main__":
    main()
