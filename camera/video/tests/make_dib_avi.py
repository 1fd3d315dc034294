#!/usr/bin/env python3
"""Writes an uncompressed AVI of flat 24-bit DIB frames, by hand.

usage: make_dib_avi.py [--no-index] OUT WIDTH HEIGHT VALUE...

Each VALUE is a frame whose every byte is that number; '-' is a frame whose
chunk (and index entry) is empty, as some writers store a repeated frame.
10 frames per second. --no-index leaves out the idx1 index (and the header's
flag that announces it), as a writer that was stopped before its end does.
"""
import struct
import sys


def chunk(tag, data):
    pad = b"\0" if len(data) % 2 else b""
    return tag + struct.pack("<I", len(data)) + data + pad


def riff_list(kind, tag, body):
    return kind + struct.pack("<I", len(body) + 4) + tag + body


def main():
    args = sys.argv[1:]
    with_index = args[0] != "--no-index"
    if not with_index:
        args = args[1:]
    out, width, height = args[0], int(args[1]), int(args[2])
    values = args[3:]
    stride = (3 * width + 3) & ~3
    size = stride * height
    frames = [b"" if v == "-" else bytes([int(v)]) * size for v in values]
    count = len(frames)
    avih = struct.pack("<IIIIIIIIII16x", 100000, size * 10, 0, 0x10 if with_index else 0, count, 0, 1, size, width, height)
    strh = struct.pack("<4s4sIHHIIIIIIIIhhhh", b"vids", b"DIB ", 0, 0, 0, 0, 1, 10, 0, count, size,
                       0xFFFFFFFF, 0, 0, 0, width, height)
    strf = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, size, 0, 0, 0, 0)
    hdrl = riff_list(b"LIST", b"hdrl", chunk(b"avih", avih) +
                     riff_list(b"LIST", b"strl", chunk(b"strh", strh) + chunk(b"strf", strf)))
    movi_body = b""
    index = b""
    for f in frames:
        index += struct.pack("<4sIII", b"00db", 0x10, 4 + len(movi_body), len(f))
        movi_body += chunk(b"00db", f)
    movi = riff_list(b"LIST", b"movi", movi_body)
    body = hdrl + movi + (chunk(b"idx1", index) if with_index else b"")
    with open(out, "wb") as f:
        f.write(riff_list(b"RIFF", b"AVI ", body))


if __name__ == "__main__":
    main()
