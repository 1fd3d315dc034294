// keypoint_set.cpp - checking keypoints, and their box.
#include "keypoint_set.h"

#include <algorithm>
#include <cmath>

#include "matcher_constants.h"

namespace tarvex::Lumidor::SIFT {

namespace {

// NaN and both infinities fail isfinite; the bound uses <=, so a coordinate of exactly plus or
// minus kMaximumCoordinate still passes.
bool saneCoordinate(float v)
{
    return std::isfinite(v) && std::fabs(v) <= kMaximumCoordinate;
}

}  // namespace

bool hasSaneKeypoints(const KeypointSet& keypoints)
{
    for (int i = 0; i < keypoints.count; ++i) {
        if (!saneCoordinate(keypoints.x[i]) || !saneCoordinate(keypoints.y[i]) ||
            !std::isfinite(keypoints.orientation[i]) || !std::isfinite(keypoints.scale[i]) ||
            !(keypoints.scale[i] > 0.0f))
            return false;
    }
    return true;
}

KeypointBox boxOf(const float* x, const float* y, int count)
{
    // A count of zero or below gives the all-zero box.
    if (count <= 0)
        return {};
    // int() truncates toward zero, so -0.5 and 0.5 both give 0; for x = {2.7, -1.2, 5.0} this
    // yields x0 = -1 and width = 5 - (-1) + 1 = 7.
    int minX = int(x[0]), maxX = minX, minY = int(y[0]), maxY = minY;
    for (int i = 1; i < count; ++i) {
        minX = std::min(minX, int(x[i]));
        maxX = std::max(maxX, int(x[i]));
        minY = std::min(minY, int(y[i]));
        maxY = std::max(maxY, int(y[i]));
    }
    return {minX, minY, maxX - minX + 1, maxY - minY + 1};
}

}  // namespace tarvex::Lumidor::SIFT
