#!/usr/bin/env python3
"""Writes an AVI of one PNG frame whose headers claim another frame size.

usage: make_png_avi.py OUT HEADER_WIDTH HEADER_HEIGHT FRAME_WIDTH FRAME_HEIGHT

The frame is a flat 16-bit RGBA picture of FRAME_WIDTH x FRAME_HEIGHT pixels,
deflated row by row (a picture of a gigabyte becomes a file of about one
megabyte, made in a few megabytes of memory); the AVI's main and stream
headers say HEADER_WIDTH x HEADER_HEIGHT. 1 frame per second.
"""
import struct
import sys
import zlib

from make_dib_avi import chunk, riff_list


def png_chunk(tag, data):
    return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))


def flat_rgba64_png(width, height):
    # Every row: filter byte 0, then opaque mid-grey pixels.
    row = b"\0" + b"\x80\x00\x80\x00\x80\x00\xff\xff" * width
    deflate = zlib.compressobj(6)
    idat = b"".join(deflate.compress(row) for _ in range(height)) + deflate.flush()
    ihdr = struct.pack(">IIBBBBB", width, height, 16, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", idat) +
            png_chunk(b"IEND", b""))


def main():
    out = sys.argv[1]
    header_width, header_height, frame_width, frame_height = (int(v) for v in sys.argv[2:6])
    frame = flat_rgba64_png(frame_width, frame_height)
    size = header_width * header_height * 8
    avih = struct.pack("<IIIIIIIIII16x", 1000000, len(frame), 0, 0x10, 1, 0, 1, len(frame), header_width,
                       header_height)
    strh = struct.pack("<4s4sIHHIIIIIIIIhhhh", b"vids", b"MPNG", 0, 0, 0, 0, 1, 1, 0, 1, len(frame),
                       0xFFFFFFFF, 0, 0, 0, header_width, header_height)
    strf = struct.pack("<IiiHH4sIiiII", 40, header_width, header_height, 1, 64, b"MPNG", size, 0, 0, 0, 0)
    hdrl = riff_list(b"LIST", b"hdrl", chunk(b"avih", avih) +
                     riff_list(b"LIST", b"strl", chunk(b"strh", strh) + chunk(b"strf", strf)))
    movi = riff_list(b"LIST", b"movi", chunk(b"00dc", frame))
    index = struct.pack("<4sIII", b"00dc", 0x10, 4, len(frame))
    with open(out, "wb") as f:
        f.write(riff_list(b"RIFF", b"AVI ", hdrl + movi + chunk(b"idx1", index)))


if __name__ == "__main__":
    main()
