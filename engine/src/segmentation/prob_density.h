// The probability that a colour belongs to the foreground rather than to the
// background, as a histogram over the same bins.
#pragma once

#include "color_hist.h"

namespace qv {

struct ColorHistHSF {
    // For every bin whose foreground value g exceeds minValue:
    //   p = max(g - f, 0) (f = the background bin), M = the largest such p,
    //   probability = (4 x scale x p / M + scale x p / g) / 3;
    // every other bin, and every bin when M is 0, gets 0.
    // Errors are raised on the error status (cvError), nothing is thrown:
    //   scale <= 0: StsOutOfRange "scale must be positive";
    //   a null or empty histogram: StsBadArg "Invalid histogram pointer[s]";
    //   bins that are not 32-bit float: StsUnsupportedFormat;
    //   histograms of different shapes: StsBackTrace "Inner function failed.".
    static void CalcProbDensityMinHistVal(const ColorHist* background, const ColorHist* foreground,
                                          ColorHist* probability, double scale, double minValue);
};

}  // namespace qv
