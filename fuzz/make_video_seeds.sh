#!/bin/sh
# Makes the seed corpora of the video file fuzzers: a few frames of ffmpeg's
# test pattern, 32 x 24, in the codecs recordings and downloads use (raw BGR
# as our recorder writes it, Motion-JPEG, MPEG-4 with groups of pictures,
# PNG), in AVI and in Matroska, MPEG-2 in a transport stream; plus an AVI
# cut off before its index, and the video reader's test files that fuzzing
# found.
#
# Run from anywhere: sh fuzz/make_video_seeds.sh
# Needs: ffmpeg.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
avi=$here/corpus/video_avi
mkv=$here/corpus/video_mkv
ts=$here/corpus/video_ts
found=$here/../camera/video/tests/fixtures
mkdir -p "$avi" "$mkv" "$ts"
rm -f "$avi"/* "$mkv"/* "$ts"/*

clip() {  # clip <output> <frames> <codec arguments...>
    out=$1 frames=$2
    shift 2
    ffmpeg -v error -y -f lavfi -i testsrc=size=32x24:rate=10 -frames:v "$frames" "$@" "$out"
}

clip "$avi/raw_bgr.avi" 3 -c:v rawvideo -pix_fmt bgr24
clip "$avi/mjpeg.avi" 3 -c:v mjpeg -q:v 20
clip "$avi/mpeg4_gop.avi" 6 -c:v mpeg4 -g 3 -bf 1 -q:v 20
clip "$avi/png.avi" 2 -c:v png
# The first chunks of a raw recording, as a kill leaves them: no index.
head -c 6000 "$avi/raw_bgr.avi" > "$avi/raw_cut.avi"

clip "$mkv/mjpeg.mkv" 3 -c:v mjpeg -q:v 20
clip "$mkv/mpeg4_gop.mkv" 6 -c:v mpeg4 -g 3 -bf 1 -q:v 20
clip "$mkv/vp8.mkv" 3 -c:v libvpx -b:v 50k
clip "$mkv/png.mkv" 2 -c:v png

clip "$ts/mpeg2_gop.ts" 6 -c:v mpeg2video -g 3 -bf 1 -q:v 20 -f mpegts
# A stream the demuxer meets only while the file's packets are counted.
cp "$found/ts_stream_added_while_counting.ts" "$ts/"
