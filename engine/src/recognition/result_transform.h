// The transform that carries a result's model into the image: the choice
// between the match's similarity and a homography of its keypoint pairs, the
// matrices both ways and the mapped learnt outline.
#pragma once

#include <opencv2/core.hpp>

#include "QVEngine.h"
#include "recognition_result.h"

namespace qv {

// A perspective fit is tried for matches with at least this score (besides
// kMinPerspectivePairs pairs and a round enough keypoint spread).
constexpr double kMinPerspectiveScore = 100000.0;

// qvttPerspective when the match has enough pairs, score and keypoint spread
// for a homography, else qvttSimilarity.
int automaticTransformType(const MatchGeometry& match, double score);

// What soundTransformType answers when no transform of a match holds.
constexpr int kNoSoundTransform = -1;

// The transform a verified match is reported with under the engine's type:
// under qvttAuto and qvttPerspective the automatic choice when it holds, else
// the other transform when that holds; under qvttAffine and qvttSimilarity
// always the similarity, when any transform holds (see
// takeSimilarityOfHomography).
// kNoSoundTransform when none holds.
int soundTransformType(const MatchGeometry& match, double score, int engineType);

// A match whose vote similarity its pairs contradict while a homography holds
// (an object seen at a slant) is still an object: reported as a similarity,
// it takes the least-squares similarity that carries the learnt outline's
// points where that homography (the fit over the pairs it explains) puts
// them, the similarity closest to the object's true outline. (The
// least-squares similarity of the pairs themselves leans towards the part of
// the object they crowd in: 16 px off at the corners of a slanted page where
// this one is within 5.) Every later use (outline, matrices, texture warp)
// shares it. True when the similarity was replaced.
bool takeSimilarityOfHomography(MatchGeometry* match);

// The type a requested type stands for: qvttAuto decides as recognition does
// (soundTransformType, falling back to the automatic choice for a match that
// was never verified), qvttPerspective is perspective, every other value
// similarity.
int resolveTransformType(const MatchGeometry& match, double score, int requested);

// Model -> image and image -> model matrices for a resolved type. A
// perspective whose fit fails falls back to the similarity; *usedType tells
// which was used. False only for a match without a usable similarity.
bool modelToImageMatrix(const MatchGeometry& match, int type, cv::Matx33f* matrix, int* usedType);
bool imageToModelMatrix(const MatchGeometry& match, int type, cv::Matx33f* matrix, int* usedType);

// The learnt outline mapped into the image with a resolved type (perspective
// falling back to the similarity when its fit or mapping fails); returns the
// type used.
int mapLearntOutline(const MatchGeometry& match, int type, Shape* outline);

}  // namespace qv
