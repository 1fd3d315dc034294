#!/usr/bin/env python3
"""Writes the seed corpus of color_hist_load_fuzz: colour-histogram blobs
("v1r1ch", bin counts, ranges, float bins, little-endian), sound and spoilt.

Run from this folder: python3 make_color_hist_seeds.py
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
FOLDER = os.path.join(HERE, "corpus", "color_hist_load")


def write(name, data):
    os.makedirs(FOLDER, exist_ok=True)
    with open(os.path.join(FOLDER, name), "wb") as f:
        f.write(data)


def blob(bins0=16, bins1=16, ranges=(0.0, 180.0, 0.0, 255.0), values=None, count=None):
    count = bins0 * bins1 if count is None else count
    if values is None:
        # A hand-like histogram: one hue band, a spread of saturations.
        values = [0.0] * count
        for j in range(4, 10):
            if 16 + j < count:
                values[16 + j] = 1000.0 * math.exp(-((j - 7) ** 2) / 4.0)
    return b"v1r1ch" + struct.pack("<ii4f", bins0, bins1, *ranges) + struct.pack("<%df" % len(values), *values)


write("hand.bin", blob())
write("zeros.bin", blob(values=[0.0] * 256))
write("trailing.bin", blob() + b"\xee" * 40)
write("cut_short.bin", blob()[:1053])
write("header_only.bin", blob()[:30])
write("magic_only.bin", b"v1r1ch")
write("wrong_magic.bin", b"v1r1cH" + blob()[6:])
write("bins8x16.bin", blob(8, 16))
write("bins_huge.bin", blob(0x40000000, 0x40000000, count=16))
write("range_nan.bin", blob(ranges=(0.0, float("nan"), 0.0, 255.0)))
write("range_reversed.bin", blob(ranges=(0.0, 180.0, 255.0, 0.0)))
write("bin_negative.bin", blob(values=[-1.0] + [0.0] * 255))
