// OpenCV's own pipeline as the peer of recognition: SIFT on both pictures,
// brute-force matching with the 0.75 ratio test, and a RANSAC homography
// (3 pixels) from the model picture to the scene.
#pragma once

#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

namespace tx::test {

inline cv::Matx33d PeerHomography(const cv::Mat& model, const cv::Mat& scene)
{
    cv::Ptr<cv::SIFT> sift = cv::SIFT::create();
    std::vector<cv::KeyPoint> km, ks;
    cv::Mat dm, ds;
    sift->detectAndCompute(model, cv::noArray(), km, dm);
    sift->detectAndCompute(scene, cv::noArray(), ks, ds);
    std::vector<std::vector<cv::DMatch>> knn;
    cv::BFMatcher(cv::NORM_L2).knnMatch(dm, ds, knn, 2);
    std::vector<cv::Point2f> from, to;
    for (const auto& m : knn)
        if (m.size() == 2 && m[0].distance < 0.75f * m[1].distance) {
            from.push_back(km[static_cast<size_t>(m[0].queryIdx)].pt);
            to.push_back(ks[static_cast<size_t>(m[0].trainIdx)].pt);
        }
    return cv::Matx33d(cv::findHomography(from, to, cv::RANSAC, 3.0));
}

}  // namespace tx::test
