#!/usr/bin/env python3
"""Writes the decompression-bomb seeds of the image load fuzzers: files of a
few dozen or hundred bytes whose headers claim pictures of hundreds of
millions of pixels. The decoders must refuse them before allocating.

Run from anywhere: python3 fuzz/make_bomb_seeds.py
The JPEG one is made from corpus/jpeg_load/baseline_420.jpg (see
make_jpeg_png_seeds.sh); the others are written byte by byte here.
"""
import os
import struct
import zlib

here = os.path.dirname(os.path.abspath(__file__))
corpus = os.path.join(here, "corpus")


def write(folder, name, data):
    with open(os.path.join(corpus, folder, name), "wb") as f:
        f.write(data)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, data_bytes):
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8-bit RGB
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
            png_chunk(b"IDAT", zlib.compress(bytes(data_bytes), 9)) + png_chunk(b"IEND", b""))


def jpeg_with_frame_size(jpeg, width, height):
    data = bytearray(jpeg)
    i = 2
    while i + 4 <= len(data):
        marker = data[i + 1]
        length = struct.unpack(">H", data[i + 2:i + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            data[i + 5:i + 9] = struct.pack(">HH", height, width)
            return bytes(data)
        i += 2 + length
    raise SystemExit("no frame header")


# 9 * 10^8 pixels: a 2.7 GB image.
with open(os.path.join(corpus, "jpeg_load", "baseline_420.jpg"), "rb") as f:
    write("jpeg_load", "bomb_30000x30000.jpg", jpeg_with_frame_size(f.read(), 30000, 30000))
write("png_load", "bomb_30000x30000.png", png(30000, 30000, 64))
# Within the default limit (2.56 * 10^8 pixels), but the data end inside the
# first row: nothing may be allocated by the header's size.
write("png_load", "bomb_16000x16000_first_row_cut.png", png(16000, 16000, 1000))

# BMP: RLE8 data of 20000 x 20000 pixels in a few bytes.
rle = bytes([0, 1])  # end of bitmap at once
info = struct.pack("<IiiHHIIiiII", 40, 20000, 20000, 1, 8, 1, len(rle), 2835, 2835, 0, 0)
palette = bytes(4 * 256)
offset = 14 + len(info) + len(palette)
write("bmp_load", "bomb_rle8_20000x20000.bmp",
      b"BM" + struct.pack("<IHHI", offset + len(rle), 0, 0, offset) + info + palette + rle)

# TIFF: one LZW strip of 30000 x 30000 grey pixels in a few bytes.
entries = [(256, 4, 1, 30000), (257, 4, 1, 30000), (258, 3, 1, 8), (259, 3, 1, 5), (262, 3, 1, 1),
           (273, 4, 1, 8 + 2 + 12 * 9 + 4), (277, 3, 1, 1), (278, 4, 1, 30000), (279, 4, 1, 4)]
ifd = struct.pack("<H", len(entries))
for tag, kind, count, value in entries:
    ifd += struct.pack("<HHII", tag, kind, count, value)
ifd += struct.pack("<I", 0)
write("tiff_load", "bomb_lzw_30000x30000.tif", b"II*\x00" + struct.pack("<I", 8) + ifd + b"\x80\x00\x20\x10")
