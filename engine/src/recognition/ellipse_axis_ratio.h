// The ellipse test that decides whether a match's keypoints spread enough
// over the model for a perspective fit.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace qv {

// Below this ratio of the axes of the ellipse fitted to the model keypoints
// the keypoints are spread in both directions.
constexpr double kMaxPerspectiveEllipseRatio = 1.5;

// Larger over smaller axis of the ellipse fitted to the points; +infinity when
// no ellipse can be fitted (fewer than 5 points, points on one line).
double ellipseAxisRatio(const std::vector<cv::Point2f>& points);

}  // namespace qv
