// v4l2/frame_encode.h - top-down RGB pictures encoded the way cameras send
// them (YUYV, UYVY, NV12, I420 in BT.601 limited range; Motion-JPEG without
// Huffman tables; raw RGB or BGR rows). The scripted cameras, the synthetic
// ones among them, produce their frames with these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace v4l2 {

// rgb: width x height pixels, R, G, B, rows top-down and unpadded.
// Empty on a format it cannot produce or an odd width for the YUV formats.
std::vector<uint8_t> encodeFrame(uint32_t pixelFormat, const uint8_t* rgb, int width, int height,
                                 int jpegQuality = 90);

// A JPEG stream with its Huffman-table segments (DHT) taken out.
std::vector<uint8_t> withoutHuffmanTables(const std::vector<uint8_t>& jpeg);

}  // namespace v4l2
