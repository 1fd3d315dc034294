#!/bin/sh
# Makes the seed corpora of the JPEG and PNG load fuzzers: tiny files of every
# kind the decoders take, written by real tools (ImageMagick 6 as
# convert-im6.q16, libjpeg-turbo's cjpeg). Small sizes keep each run fast; odd
# sizes cut blocks and rows at the edges.
#
# Run from anywhere: sh fuzz/make_jpeg_png_seeds.sh
# Needs: imagemagick, libjpeg-turbo-progs, python3.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
im="convert-im6.q16 -define png:exclude-chunks=date,time"
jpeg=$here/corpus/jpeg_load
png=$here/corpus/png_load
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$jpeg" "$png"
rm -f "$jpeg"/* "$png"/*

$im -size 13x11 xc: -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B -fx '((i+j)%3)/2' +channel \
    -depth 8 "$work/rgb.ppm"
$im "$work/rgb.ppm" -colorspace Gray "$work/gray.pgm"

# ------------------------------------------------------------------- JPEG
cjpeg -quality 80 "$work/rgb.ppm" > "$jpeg/baseline_420.jpg"
cjpeg -quality 80 -sample 1x1 "$work/rgb.ppm" > "$jpeg/baseline_444.jpg"
cjpeg -quality 80 -sample 2x1 -restart 1 "$work/rgb.ppm" > "$jpeg/restart_422.jpg"
cjpeg -quality 80 -progressive "$work/rgb.ppm" > "$jpeg/progressive.jpg"
cjpeg -quality 80 -optimize "$work/rgb.ppm" > "$jpeg/optimized.jpg"
cjpeg -quality 80 -arithmetic "$work/rgb.ppm" > "$jpeg/arithmetic.jpg"
cjpeg -quality 80 -grayscale "$work/rgb.ppm" > "$jpeg/gray.jpg"
cjpeg -quality 80 -rgb "$work/rgb.ppm" > "$jpeg/rgb_components.jpg"
$im "$work/rgb.ppm" -quality 80 -units PixelsPerCentimeter -density 28 "$jpeg/density_cm.jpg"
$im "$work/rgb.ppm" -quality 80 -colorspace CMYK "$jpeg/cmyk.jpg"

# -------------------------------------------------------------------- PNG
$im "$work/gray.pgm" -depth 1 -define png:bit-depth=1 -define png:color-type=0 "$png/gray1.png"
$im "$work/gray.pgm" -depth 4 -define png:bit-depth=4 -define png:color-type=0 "$png/gray4.png"
$im "$work/gray.pgm" -depth 16 -define png:bit-depth=16 -define png:color-type=0 "$png/gray16.png"
$im "$work/gray.pgm" -alpha set -channel A -fx 'i/w' +channel \
    -define png:color-type=4 -define png:bit-depth=8 "$png/graya8.png"
$im "$work/rgb.ppm" PNG24:"$png/rgb8.png"
$im "$work/rgb.ppm" -depth 16 PNG48:"$png/rgb16.png"
$im "$work/rgb.ppm" -alpha set -channel A -fx 'j/h' +channel PNG32:"$png/rgba8.png"
$im "$work/rgb.ppm" -alpha set -channel A -fx 'j/h' +channel -depth 16 PNG64:"$png/rgba16.png"
$im "$work/rgb.ppm" -colors 4 -define png:bit-depth=2 PNG8:"$png/palette2.png"
$im "$work/rgb.ppm" -colors 40 PNG8:"$png/palette8.png"
$im "$work/rgb.ppm" -interlace PNG PNG24:"$png/rgb8_interlaced.png"
$im "$work/rgb.ppm" -units PixelsPerCentimeter -density 28.35 PNG24:"$png/rgb8_phys.png"

# An ancillary chunk whose header claims 1.6 GB, then the end of the file: the
# decoder must skip it without asking for the memory (found by this fuzzer).
python3 - "$png/ancillary_claims_gigabytes.png" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
ihdr = chunk(b'IHDR', struct.pack('>IIBBBBB', 13, 11, 8, 2, 0, 0, 0))
open(sys.argv[1], 'wb').write(b'\x89PNG\r\n\x1a\n' + ihdr + struct.pack('>I', 0x60000000) + b'sPLT' + b' ' * 16)
PY

ls -l "$jpeg" "$png"
