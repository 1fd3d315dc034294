// Verification of a match's geometry against its keypoint pairs.
//
// The pose vote that makes a match tolerates tens of pixels and tens of
// degrees, so a match may rest on pairs that no single transform explains
// (an object that is not there), or on pairs that a homography explains while
// the match's similarity puts the outline far from them (an object seen at a
// slant). Before a match may become a result, its pairs are checked:
// - the homography holds when a robust fit explains at least
//   kMinPerspectivePairs pairs within kPairTolerance pixels, spread over the
//   learnt outline, and carries the outline into a plausible quadrilateral;
// - the similarity holds when, refitted first to the homography's pairs (as
//   the last sentence says), it puts the outline's corners where that
//   homography does (within cornerLimit), or, without a homography, when at
//   least kMinSimilarityPairs pairs lie within pairLimit of it, spread over
//   the object or, crowded in one part of it (a small object's few pairs),
//   with an affine map of theirs that shears the outline no more than a
//   slight slant would.
// Only the pairs of the transform that holds are kept, so that every fit made
// from the match afterwards is a fit of pairs that belong to the object; and
// the similarity becomes the least-squares one of those pairs when that
// explains them better than the vote's (whose bins are a degree and a few per
// cent wide).
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "recognition_result.h"

namespace qv {

enum SoundTransform : unsigned {
    kSoundNone = 0,
    kSoundSimilarity = 1,
    kSoundPerspective = 2,
};

// Pixels (image) within which a pair agrees with a transform.
constexpr double kPairTolerance = 4.5;
// Pairs a similarity needs when no homography holds.
constexpr int kMinSimilarityPairs = 6;

// The robust fit of a homography to pairs: the pairs that one homography
// explains within kPairTolerance, found by random samples of four pairs; as
// many samples as it takes to draw, with probability 0.99, four of
// kMinPerspectivePairs right pairs among all of them (at most 1000). An empty
// matrix when no homography is found. Samples are drawn from a fixed seed.
cv::Mat robustHomography(const std::vector<cv::Point2f>& model, const std::vector<cv::Point2f>& image,
                         std::vector<uint8_t>* inliers);
// The number of random samples the robust fit draws from that many pairs.
int robustSampleCount(size_t pairs);

// Checks the match; keeps in *match only the pairs of the transform that holds
// (writing their positions in the original pair order to *kept) and its
// refined similarity. Returns the SoundTransform bits; kSoundNone leaves the
// pairs as they were.
unsigned verifyMatch(MatchGeometry* match, std::vector<int>* kept);

}  // namespace qv
