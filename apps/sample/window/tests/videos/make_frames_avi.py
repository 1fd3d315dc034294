#!/usr/bin/env python3
"""Writes an uncompressed AVI of FRAMES frames of one pixel each, with an idx1
index of every frame: grey (90, 90, 90), except the frames given as
INDEX=RRGGBB (hex), which take that colour. The window tests make their
videos with it; two million frames take about a second and 56 MB.

Usage: make_frames_avi.py OUT FRAMES [INDEX=RRGGBB ...]
"""
import struct
import sys

out, frames = sys.argv[1], int(sys.argv[2])
CHUNK = 12  # '00db', size 4, one BGR pixel and its row's padding byte


def chunk(tag, data):
    return tag + struct.pack('<I', len(data)) + data


def riff_list(kind, body):
    return b'LIST' + struct.pack('<I', len(body) + 4) + kind + body


avih = struct.pack('<14I', 40000, 0, 0, 0x10, frames, 0, 1, 0, 1, 1, 0, 0, 0, 0)  # 25 fps, has index
strh = b'vids' + b'DIB ' + struct.pack('<IHHIIIIIIIIhhhh', 0, 0, 0, 0, 1, 25, 0, frames, 4, 0xFFFFFFFF, 0,
                                       0, 0, 1, 1)
strf = struct.pack('<IiiHHIIiiII', 40, 1, 1, 1, 24, 0, 4, 0, 0, 0, 0)  # 1 x 1, 24 bits, BI_RGB
hdrl = riff_list(b'hdrl', chunk(b'avih', avih) + riff_list(b'strl', chunk(b'strh', strh) + chunk(b'strf', strf)))

movi = bytearray((b'00db' + struct.pack('<I', 4) + bytes((90, 90, 90, 0))) * frames)
for mark in sys.argv[3:]:
    index, rgb = mark.split('=')
    r, g, b = bytes.fromhex(rgb)
    movi[CHUNK * int(index) + 8:CHUNK * int(index) + 11] = bytes((b, g, r))
# idx1 offsets count from the 'movi' kind, 4 bytes before the first chunk.
idx1 = b''.join(struct.pack('<4sIII', b'00db', 0x10, 4 + CHUNK * i, 4) for i in range(frames))

body = b'AVI ' + hdrl + riff_list(b'movi', bytes(movi)) + chunk(b'idx1', idx1)
with open(out, 'wb') as f:
    f.write(b'RIFF' + struct.pack('<I', len(body)) + body)
