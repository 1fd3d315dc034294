// More pairs for a match whose transform is known.
//
// The matcher pairs each probe keypoint with the nearest reference descriptor
// over the whole object, so a right pair is lost whenever some other
// reference keypoint happens to lie nearer. Once a match is verified its
// transform predicts where every reference keypoint lies in the image; a probe
// keypoint there, of the predicted scale, whose descriptor lies within the
// matcher's acceptance distance, is the same point of the object. Those pairs
// add nothing to the score; they fix the outline better than the few that
// the descriptors alone found.
#pragma once

#include <opencv2/core.hpp>

#include "Lumidor.h"

namespace qv {

// Appends to *pairs, for every reference keypoint not yet paired, the probe
// keypoint within kPairTolerance of where toImage (model -> image) puts it,
// of a scale within the matcher's scale tolerance of the predicted one, whose
// descriptor is nearest and below the acceptance distance. -4 when memory
// runs out.
TxResultCode addPredictedPairs(const tarvex::Lumidor::SIFT::FtrTemplateSIFT& probe,
                               const tarvex::Lumidor::SIFT::FtrTemplateSIFT& reference, const cv::Matx33f& toImage,
                               tarvex::Lumidor::DynArray<tarvex::Lumidor::SIFT::MatchPair>* pairs);

}  // namespace qv
