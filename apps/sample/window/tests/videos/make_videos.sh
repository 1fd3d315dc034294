#!/bin/sh
# Makes the window tests' hostile video: ten frames of ffmpeg's test pattern
# (64 x 48, Motion-JPEG, AVI) whose headers claim 2^31 - 1 frames (avih and
# dmlh total frames, strh length), as a damaged or crafted file may.
#
# Run from anywhere: sh apps/sample/window/tests/videos/make_videos.sh
# Needs: ffmpeg, python3.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
out=$here/claims_2g_frames.avi
ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 10 -c:v mjpeg -q:v 10 "$out"
python3 - "$out" <<'PY'
import struct, sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
# (chunk, offset of the field in the chunk's data)
for tag, offset in ((b'avih', 16), (b'strh', 32), (b'dmlh', 0)):
    at = data.find(tag)
    assert at >= 0, tag
    struct.pack_into('<I', data, at + 8 + offset, 0x7FFFFFFF)
open(path, 'wb').write(data)
PY
