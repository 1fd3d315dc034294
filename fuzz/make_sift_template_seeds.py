#!/usr/bin/env python3
"""Writes the seed corpus of sift_template_load_fuzz.

Run from this folder: python3 make_sift_template_seeds.py
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
D = 128


def write(name, data):
    path = os.path.join(HERE, "corpus", "sift_template_load")
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)


def blob(count, size_word=None, descriptor_length=D, xs=None, scales=None):
    xs = xs if xs is not None else [10.5 + i for i in range(count)]
    ys = [20.25 + 2 * i for i in range(count)]
    orientations = [-3.0 + 0.1 * i for i in range(count)]
    scales = scales if scales is not None else [1.6 + i for i in range(count)]
    size = 20 + count * (16 + descriptor_length) if size_word is None else size_word
    header = struct.pack("<iIiii", 2, size & 0xFFFFFFFF, 1, count, descriptor_length)
    arrays = struct.pack("<%df" % (4 * count), *(xs + ys + orientations + scales))
    descriptors = bytes((i * 7 + j) & 0xFF for i in range(count) for j in range(descriptor_length))
    return header + arrays + descriptors


write("empty.bin", blob(0))
write("one.bin", blob(1))
write("twelve.bin", blob(12))
write("size_plus_one.bin", blob(2, size_word=20 + 2 * 144 + 1))
write("count_minus_one.bin", struct.pack("<iIiii", 2, 20, 1, -1, D))
write("count_2_pow_28.bin", struct.pack("<iIiii", 2, (20 + (1 << 28) * 144) & 0xFFFFFFFF, 1, 1 << 28, D))
write("descriptor_100.bin", blob(2, descriptor_length=100))
write("nan_x.bin", blob(2, xs=[math.nan, 1.0]))
write("zero_scale.bin", blob(2, scales=[1.0, 0.0]))
write("cut_short.bin", blob(3)[:-1])
