// The object behind HRecognitionDetails: one recognised object, beginning
// with its outline in the image so that the result handle is also the
// outline's handle.
//
// Besides what the getters report, a result keeps the geometry of the match
// it was built from (the similarity of the match record, its keypoint pairs as
// point positions and the learnt outline). The transform getters work from
// that copy alone, so they answer the same after the model has been removed,
// after its id has been given to another model and after the probe template
// has changed.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "QVEngine.h"
#include "../shape/shape.h"
#include "similarity_transform.h"

namespace qv {

struct MatchGeometry {
    SimilarityParams similarity{};
    double matchScore = 0.0;               // the match record's own score
    std::vector<cv::Point2f> probePoints;  // image pixels, one per pair
    std::vector<cv::Point2f> modelPoints;  // learning-image pixels, same order
    Shape itemOutline;                     // the learnt outline, model coordinates
    unsigned sound = 0;                    // SoundTransform bits of the verification
};

}  // namespace qv

struct QVRecognitionDetails : QVShape {
    double score = 0.0;
    int32_t tracked = 0;
    int32_t modelId = 0;
    int32_t modelIndex = 0;
    int32_t objectIndex = 0;
    QVEngine* engine = nullptr;  // the engine that handed the result out
    int32_t transformType = qvttSimilarity;
    qv::MatchGeometry match;
};

namespace qv {

using RecognitionResult = QVRecognitionDetails;

}  // namespace qv
