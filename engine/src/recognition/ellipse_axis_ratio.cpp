// Ellipse test: the ellipse-specific direct least-squares fit (Fitzgibbon,
// Pilu and Fisher) over the model keypoints of a match; the ratio of the
// box's larger to its smaller side. The direct fit always yields an ellipse,
// also for a cloud of points spread over an area rather than along a curve,
// where a general conic fit may come out as a sliver or a hyperbola.
#include "ellipse_axis_ratio.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <opencv2/imgproc.hpp>

namespace qv {

namespace {

constexpr int kMinEllipsePoints = 5;

}  // namespace

double ellipseAxisRatio(const std::vector<cv::Point2f>& points)
{
    constexpr double kNone = std::numeric_limits<double>::infinity();
    if (points.size() < static_cast<size_t>(kMinEllipsePoints))
        return kNone;
    cv::RotatedRect box;
    try {
        box = cv::fitEllipseDirect(points);
    } catch (const cv::Exception&) {
        return kNone;
    }
    const double larger = std::max(box.size.width, box.size.height);
    const double smaller = std::min(box.size.width, box.size.height);
    if (!(smaller > 0.0) || !std::isfinite(larger))
        return kNone;
    return larger / smaller;
}

}  // namespace qv
