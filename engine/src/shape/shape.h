// The object behind HShape: an ordered polygon with a heading and a centre.
//
// A recognition result derives from it, so a result handle is also the handle
// of its outline. Locked shapes belong to the engine and refuse every change.
#pragma once

#include <cstdint>
#include <numbers>
#include <vector>

#include <opencv2/core.hpp>

#include "QVEngine.h"
#include "segment_geometry.h"

struct QVShape {
    static constexpr double kInitialHeading = 3.0 * std::numbers::pi / 2.0;

    int32_t editable = 1;
    std::vector<qv::PointD> points;
    double heading = kInitialHeading;
    qv::PointD center{0.0, 0.0};

    bool locked() const { return editable == 0; }

    // Removes every point; heading 3*pi/2 and centre (0, 0). The lock stays.
    void Reset();
    // The centre becomes the mean of the points (unchanged without points).
    void RecomputeCenter();
    // dst takes src's points, centre and heading; its own lock stays.
    static TxResultCode CopyFrom(const QVShape* src, QVShape* dst);

    // The shape blob: u32 size, u32 n, f64 centre x, y, f64 heading, n x (f64 x, y).
    uint64_t GetSize() const { return 16ull * (points.size() + 2); }
    TxResultCode Save(void* pBuffer, uint32_t bufferSize, uint32_t* pSize) const;
    TxResultCode Load(const void* pBuffer, uint32_t bufferSize, uint32_t* pSize);

    // The points as a 1 x n two-channel float matrix, for OpenCV's polygon functions.
    cv::Mat ToPointMat() const;
};

namespace qv {

using Shape = QVShape;

// The minimum-area rectangle around a shape's points, in the engine's angle
// convention (radians).
struct MinAreaRect {
    double centerX, centerY, width, height, angle;
};
TxResultCode GetMinAreaRect(const Shape& shape, MinAreaRect* rect);

// OpenCV 4.5.1 and later report a box angle in (0, 90]; the engine's angle
// rule was made for the older convention of [-90, 0). Converts one box.
cv::RotatedRect ToLegacyBoxConvention(const cv::RotatedRect& box);

// Validity of polygon edits; each answers whether the change keeps the
// polygon free of self-intersections.
bool appendKeepsValid(const std::vector<PointD>& points, PointD added);
bool polygonIsValid(const std::vector<PointD>& points);
bool setKeepsValid(const std::vector<PointD>& points, int index, PointD moved);
bool insertKeepsValid(const std::vector<PointD>& points, int index, PointD inserted);
bool removeKeepsValid(const std::vector<PointD>& points, int index);

}  // namespace qv
