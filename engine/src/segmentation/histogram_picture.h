// A colour histogram drawn as an 8-bit picture, for showing what the segmenter
// has learnt.
#pragma once

#include "color_hist.h"

namespace qv {

// destination (8-bit, one channel) = 0, then pixel (i, j) = bin (i, j) scaled so
// that the largest bin is 255, for the bins that fit into the destination.
void DrawHistogram(cv::Mat& destination, const ColorHist& histogram);

}  // namespace qv
