// keypoint_set.cpp - reading keypoints from a template record, their box.
#include "keypoint_set.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "matcher_constants.h"

namespace tarvex::Lumidor::SIFT {

namespace {

constexpr int kHeaderWords = 5;
constexpr std::int64_t kHeaderBytes = kHeaderWords * 4;
constexpr std::int64_t kFloatsPerKeypoint = 4;

std::int32_t word(const void* record, int index)
{
    std::int32_t value;
    std::memcpy(&value, static_cast<const std::uint8_t*>(record) + index * 4, sizeof value);
    return value;
}

bool saneCoordinate(float v)
{
    return std::isfinite(v) && std::fabs(v) <= kMaximumCoordinate;
}

}  // namespace

KeypointSet keypointSetOfRecord(const void* record)
{
    KeypointSet set;
    if (record == nullptr)
        return set;
    const std::int32_t count = word(record, 3);
    const std::int32_t length = word(record, 4);
    const std::uint32_t size = std::uint32_t(word(record, 1));
    if (count < 0 || length < 0 ||
        std::int64_t(size) != kHeaderBytes + std::int64_t(count) * (kFloatsPerKeypoint * 4 + length))
        return set;
    const auto* floats = reinterpret_cast<const float*>(static_cast<const std::uint8_t*>(record) + kHeaderBytes);
    set.count = count;
    set.descriptorLength = length;
    set.x = floats;
    set.y = floats + count;
    set.orientation = floats + 2 * std::int64_t(count);
    set.scale = floats + 3 * std::int64_t(count);
    set.descriptors = reinterpret_cast<const std::uint8_t*>(floats + 4 * std::int64_t(count));
    return set;
}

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
    if (count <= 0)
        return {};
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
