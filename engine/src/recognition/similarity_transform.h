// The similarity transform of a SIFT match record and the mapping of learnt
// outlines into the image by it.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "../shape/shape.h"

namespace tarvex::Lumidor::SIFT {
struct MatchRecordSIFT;
}

namespace qv {

// Rotation by angle about the centre, then scaling about the origin, then the
// translation: how a match record carries model points into the image.
struct SimilarityParams {
    double centreX = 0.0;
    double centreY = 0.0;
    double angle = 0.0;  // radians
    double scale = 0.0;
    double translationX = 0.0;
    double translationY = 0.0;
};

SimilarityParams similarityOf(const tarvex::Lumidor::SIFT::MatchRecordSIFT& record);

// Model -> image, 2 x 3, computed in 32-bit floats.
cv::Matx23f SimilarityForward(const SimilarityParams& p);
// The same completed to 3 x 3 with the row 0, 0, 1.
cv::Matx33f similarityMatrix(const SimilarityParams& p);
// Image -> model, the exact inverse of the forward matrix; false for a scale
// that is not a positive finite number (nothing written).
bool similarityInverse(const SimilarityParams& p, cv::Matx23f* inverse);

// The least-squares similarity carrying model points onto image points
// (centre 0); false when the model points do not spread or the fit is not
// finite.
bool fitSimilarity(const std::vector<cv::Point2f>& model, const std::vector<cv::Point2f>& image, SimilarityParams* p);

// Adds 2 pi to a negative angle, then subtracts 2 pi from one of 2 pi or more.
double wrapAngleOnce(double angle);

// Maps an outline from model coordinates: every point and the centre by the
// forward matrix, the heading turned by the angle.
void mapOutlineBySimilarity(const SimilarityParams& p, Shape* outline);

}  // namespace qv
