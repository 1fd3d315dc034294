// keypoint_set.h - a read-only view of the keypoints of a SIFT template, and the
// integer box around keypoint positions.
#pragma once

#include <cstdint>

namespace tarvex::Lumidor::SIFT {

// The record is {type id, size, sub id, N, D} (32-bit words), then N floats of
// x, y, orientation and scale each, then N x D descriptor bytes.
struct KeypointSet {
    int count = 0;
    int descriptorLength = 0;
    const float* x = nullptr;
    const float* y = nullptr;
    const float* orientation = nullptr;
    const float* scale = nullptr;
    const std::uint8_t* descriptors = nullptr;
};

// True when every keypoint has finite values, a position within the maximum
// coordinate and a positive scale.
bool hasSaneKeypoints(const KeypointSet& keypoints);

// x0 = min trunc(x), width = max trunc(x) - x0 + 1; likewise y.
struct KeypointBox {
    int x0 = 0;
    int y0 = 0;
    int width = 0;
    int height = 0;
};

KeypointBox boxOf(const float* x, const float* y, int count);

}  // namespace tarvex::Lumidor::SIFT
