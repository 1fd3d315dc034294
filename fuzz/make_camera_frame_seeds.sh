#!/bin/sh
# Makes the seed corpus of the camera frame fuzzer: a small picture as camera
# frames of each pixel format (Motion-JPEG from libjpeg-turbo's cjpeg, with
# and without its Huffman tables; RGB rows from ImageMagick's raw output; YUV
# computed from those rows with the BT.601 limited-range integer formulas),
# each behind the fuzzer's 3-byte header (format, width / 2 - 1, height - 1).
#
# Run from anywhere: sh fuzz/make_camera_frame_seeds.sh
# Needs: imagemagick, libjpeg-turbo-progs, python3.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
out=$here/corpus/camera_frame
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
rm -f "$out"/*

im=convert-im6.q16
$im -size 16x12 xc: -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B -fx '((i+j)%3)/2' +channel \
    -depth 8 "$work/rgb.ppm"
cjpeg -quality 80 "$work/rgb.ppm" > "$work/frame.jpg"
cjpeg -quality 80 -sample 2x1 "$work/rgb.ppm" > "$work/frame422.jpg"
$im "$work/rgb.ppm" -depth 8 rgb:"$work/frame.rgb"
$im "$work/rgb.ppm" -depth 8 bgr:"$work/frame.bgr"

python3 - "$work" "$out" <<'PY'
import sys
work, out = sys.argv[1], sys.argv[2]
w, h = 16, 12
def put(name, fmt, body):
    with open(f"{out}/{name}", "wb") as f:
        f.write(bytes([fmt, w // 2 - 1, h - 1]) + body)
def read(name):
    return open(f"{work}/{name}", "rb").read()
def without_dht(jpeg):
    res, i = bytearray(), 0
    while i + 4 <= len(jpeg) and jpeg[i] == 0xFF:
        marker = jpeg[i + 1]
        if marker == 0xD8:
            res += jpeg[i:i + 2]; i += 2; continue
        length = jpeg[i + 2] << 8 | jpeg[i + 3]
        if marker == 0xDA:
            return bytes(res + jpeg[i:])
        if marker != 0xC4:
            res += jpeg[i:i + 2 + length]
        i += 2 + length
    return jpeg
put("mjpeg_420", 0, read("frame.jpg"))
put("mjpeg_422_no_huffman", 0, without_dht(read("frame422.jpg")))
put("mjpeg_cut", 0, read("frame.jpg")[:200])
rgb = read("frame.rgb")
px = [rgb[3 * k:3 * k + 3] for k in range(w * h)]
Y = [((66 * r + 129 * g + 25 * b + 128) >> 8) + 16 for r, g, b in px]
U = [((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128 for r, g, b in px]
V = [((112 * r - 94 * g - 18 * b + 128) >> 8) + 128 for r, g, b in px]
yuyv, uyvy = bytearray(), bytearray()
for j in range(h):
    for i in range(0, w, 2):
        a, b = j * w + i, j * w + i + 1
        u, v = (U[a] + U[b] + 1) // 2, (V[a] + V[b] + 1) // 2
        yuyv += bytes([Y[a], u, Y[b], v])
        uyvy += bytes([u, Y[a], v, Y[b]])
put("yuyv", 1, bytes(yuyv))
put("uyvy", 2, bytes(uyvy))
cu, cv = bytearray(), bytearray()
for j in range(0, h, 2):
    for i in range(0, w, 2):
        block = [j * w + i, j * w + i + 1, (j + 1) * w + i, (j + 1) * w + i + 1]
        cu.append((sum(U[k] for k in block) + 2) // 4)
        cv.append((sum(V[k] for k in block) + 2) // 4)
put("i420", 4, bytes(Y) + bytes(cu) + bytes(cv))
put("nv12", 3, bytes(Y) + bytes(b for pair in zip(cu, cv) for b in pair))
put("rgb24", 5, read("frame.rgb"))
put("bgr24", 6, read("frame.bgr"))
put("yuyv_short", 1, bytes(yuyv[:100]))
PY
