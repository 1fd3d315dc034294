// The homography of a match's keypoint pairs and the mapping of learnt
// outlines into the image by it.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "../shape/shape.h"
#include "similarity_transform.h"

namespace qv {

// A homography is fitted only to this many pairs or more.
constexpr int kMinPerspectivePairs = 10;

// Normalised direct linear transform: H with to ~ H from, scaled so that
// H(2, 2) = 1. False when the pairs cannot fix one (fewer than 4, a point set
// without spread along an axis, a vanishing H(2, 2), non-finite results).
bool fitHomographyDlt(const std::vector<cv::Point2f>& from, const std::vector<cv::Point2f>& to, cv::Matx33d* h);

// The homography from probe (image) points to model points of a match: the
// linear fit, refitted over the pairs it explains (see the .cpp); prior, the
// match's similarity, may be null. False when no homography is supported by
// at least kMinPerspectivePairs pairs.
bool fitProbeToModelHomography(const std::vector<cv::Point2f>& probe, const std::vector<cv::Point2f>& model,
                               const SimilarityParams* prior, cv::Matx33f* h);

// The inverse of fitProbeToModelHomography: model -> image. False when the fit
// fails or its matrix is singular.
bool fitModelToImageHomography(const std::vector<cv::Point2f>& probe, const std::vector<cv::Point2f>& model,
                               const SimilarityParams* prior, cv::Matx33f* h);

// How far m (model -> image) carries a model point from its image point, in
// image pixels; infinite when that is not a finite number.
double transferDistance(const cv::Matx33f& m, const cv::Point2f& model, const cv::Point2f& image);

// Maps an outline from model coordinates by p (model -> image): the points,
// the centre, and the heading through a point 10 pixels along it. False (the
// outline untouched) when a mapped value is not finite or a point falls
// behind the projection's horizon, where the outline would come out folded.
bool mapOutlineByPerspective(const cv::Matx33f& p, Shape* outline);

}  // namespace qv
