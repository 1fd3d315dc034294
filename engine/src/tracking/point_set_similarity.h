// The similarity (rotation, uniform scale, translation) that best carries one
// point set onto another in the least-squares sense.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace qv {

struct PointSetSimilarity {
    cv::Matx22d rotation = cv::Matx22d::eye();
    double scale = 1.0;
    cv::Vec2d translation{0.0, 0.0};
    // The points spread along no more than one axis direction: the similarity
    // is the mean displacement alone.
    bool degenerate = false;
};

// b ~ scale * rotation * a + translation over equally long point lists; a
// proper rotation always (never a mirror). An empty list gives the identity
// marked degenerate.
PointSetSimilarity estimatePointSetSimilarity(const std::vector<cv::Point2f>& a, const std::vector<cv::Point2f>& b);

}  // namespace qv
