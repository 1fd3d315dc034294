// A match made from distinctive pairs alone, for an item whose pose vote gave
// nothing that verifies.
//
// The pose vote scores pairs by how well one similarity explains them, so an
// object seen at a slant (whose keypoints a similarity cannot all explain) or
// a small one (whose few right pairs drown among the wrong ones) may get no
// sound match although its right pairs are there. Those pairs stand out by
// their descriptors: the probe keypoint's nearest reference keypoint is
// clearly nearer than the runner-up (distance ratio below 0.75). The pairs
// that one homography explains (robust fit, kPairTolerance pixels) make the
// match: its similarity is the least-squares one of those pairs, and its score
// is the matcher's score of the same pairs, each weighted by its descriptor
// distance and by how far it deviates from that similarity in orientation and
// scale and from the homography in position, so that the score means what the
// vote's scores mean.
#pragma once

#include <span>

#include "Lumidor.h"

namespace qv {

// Writes the record and returns true when at least kMinPerspectivePairs
// distinctive pairs agree on one homography.
bool matchDistinctPairs(std::span<const tarvex::Lumidor::SIFT::NearestNeighbour> neighbours,
                        const tarvex::Lumidor::SIFT::FtrTemplateSIFT& probe,
                        const tarvex::Lumidor::SIFT::FtrTemplateSIFT& reference,
                        tarvex::Lumidor::SIFT::MatchRecordSIFT* record);

}  // namespace qv
