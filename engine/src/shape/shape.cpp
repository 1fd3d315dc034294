/*
 * Implements the members of QVShape and the minimum-area rectangle of a shape. Points are kept as
 * doubles and narrowed to float only in ToPointMat, the matrix handed to OpenCV. GetMinAreaRect
 * runs cv::minAreaRect on that matrix, brings the box into the older angle range with
 * ToLegacyBoxConvention and turns the angle into radians.
 */
#include "shape.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "TxCheck.hpp"

void QVShape::Reset()
{
    points.clear();
    heading = kInitialHeading;
    center = {0.0, 0.0};
}

void QVShape::RecomputeCenter()
{
    // Without this an empty shape would divide 0 by 0 and leave a NaN centre.
    if (points.empty())
        return;
    double sx = 0.0, sy = 0.0;
    for (const qv::PointD& p : points) {
        sx += p.x;
        sy += p.y;
    }
    center = {sx / static_cast<double>(points.size()), sy / static_cast<double>(points.size())};
}

TxResultCode QVShape::CopyFrom(const QVShape* src, QVShape* dst)
{
    TX_CHECK_NULL(src);
    TX_CHECK_NULL(dst);
    if (src != dst) {
        dst->points = src->points;
        dst->center = src->center;
        dst->heading = src->heading;
    }
    return TX_OK;
}

cv::Mat QVShape::ToPointMat() const
{
    cv::Mat mat(1, static_cast<int>(points.size()), CV_32FC2);
    for (size_t i = 0; i < points.size(); ++i)
        mat.at<cv::Vec2f>(0, static_cast<int>(i)) =
            cv::Vec2f(static_cast<float>(points[i].x), static_cast<float>(points[i].y));
    return mat;
}

namespace qv {

cv::RotatedRect ToLegacyBoxConvention(const cv::RotatedRect& box)
{
    // (w, h, a) is the same rectangle as (h, w, a - 90); the older range
    // excludes 0, so a right angle maps to (w, h, -90).
    if (box.angle >= 90.0f)
        return cv::RotatedRect(box.center, box.size, box.angle - 180.0f);
    // Negative angles pass through; an angle in [0, 90) swaps the sides, so angle 30 with size (4,
    // 2) becomes -60 with size (2, 4).
    if (box.angle <= -90.0f || box.angle < 0.0f)
        return box;  // already in the older range
    return cv::RotatedRect(box.center, cv::Size2f(box.size.height, box.size.width), box.angle - 90.0f);
}

TxResultCode GetMinAreaRect(const Shape& shape, MinAreaRect* rect)
{
    if (shape.points.empty())
        return tx::fail(TX_ERROR_INVALID_OPERATION);
    const cv::RotatedRect box = ToLegacyBoxConvention(cv::minAreaRect(shape.ToPointMat()));
    // A box angle of -30 gives 390, then 210 degrees, about 3.665 radians; any angle in [-90, 0)
    // ends up in (180, 270] degrees.
    double degrees = 360.0 - box.angle;
    if (degrees >= 180.0)
        degrees -= 180.0;
    rect->centerX = box.center.x;
    rect->centerY = box.center.y;
    rect->width = box.size.width;
    rect->height = box.size.height;
    rect->angle = degrees * std::numbers::pi / 180.0;
    return TX_OK;
}

}  // namespace qv
