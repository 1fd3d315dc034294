#!/usr/bin/env python3
"""Writes an uncompressed AVI of FRAMES chunks with an idx1 index of every
one: the first a 1 x 1 DIB frame, every later one two bytes, which no decoder
takes for a picture. Two million frames take about a second and 40 MB.

usage: make_undecodable_avi.py OUT FRAMES
"""
import struct
import sys


def chunk(tag, data):
    return tag + struct.pack('<I', len(data)) + data


def riff_list(kind, body):
    return b'LIST' + struct.pack('<I', len(body) + 4) + kind + body


out, frames = sys.argv[1], int(sys.argv[2])
avih = struct.pack('<14I', 40000, 0, 0, 0x10, frames, 0, 1, 0, 1, 1, 0, 0, 0, 0)  # 25 fps, has index
strh = b'vids' + b'DIB ' + struct.pack('<IHHIIIIIIIIhhhh', 0, 0, 0, 0, 1, 25, 0, frames, 4, 0xFFFFFFFF, 0,
                                       0, 0, 1, 1)
strf = struct.pack('<IiiHHIIiiII', 40, 1, 1, 1, 24, 0, 4, 0, 0, 0, 0)  # 1 x 1, 24 bits, BI_RGB
hdrl = riff_list(b'hdrl', chunk(b'avih', avih) + riff_list(b'strl', chunk(b'strh', strh) + chunk(b'strf', strf)))

first = chunk(b'00db', bytes((90, 90, 90, 0)))
later = chunk(b'00db', bytes(2))
movi = first + later * (frames - 1)
index = bytearray(struct.pack('<4sIII', b'00db', 0x10, 4, 4))
offset = 4 + len(first)
entry = struct.Struct('<4sIII')
for _ in range(frames - 1):
    index += entry.pack(b'00db', 0x10, offset, 2)
    offset += len(later)
body = hdrl + riff_list(b'movi', movi) + chunk(b'idx1', bytes(index))
with open(out, 'wb') as f:
    f.write(b'RIFF' + struct.pack('<I', len(body) + 4) + b'AVI ' + body)
