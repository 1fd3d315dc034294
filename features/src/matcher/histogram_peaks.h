// histogram_peaks.h - smoothing of vote histograms and their peaks.
#pragma once

#include <span>
#include <vector>

namespace tarvex::Lumidor::SIFT {

enum PeakKind { kPeakMaximum = 1, kPeakFlatTop = 2 };

struct HistogramPeak {
    int bin;
    double height;
    int kind;
};

// out[i] = sum of kernel[k] x in[i + k - half] / sum of the kernel weights used.
// Circular: indices wrap around and every weight is used. Linear: weights that
// fall outside the histogram are left out of both sums.
void smoothCircular(std::span<const double> in, std::span<double> out, std::span<const double> kernel);
void smoothLinear(std::span<const double> in, std::span<double> out, std::span<const double> kernel);

// Peaks of a linear histogram: the first bin when it exceeds the second, every
// inner bin strictly above both neighbours, the last bin when it exceeds the one
// before it. Highest first; equal heights in bin order.
void findLinearPeaks(std::span<const double> h, std::vector<HistogramPeak>& peaks);

// Peaks of a circular histogram: bins strictly above both circular neighbours,
// and runs of equal bins that rise from the left and fall to the right, each as
// one peak at the integer mean of its first and last bin. Same order as above.
void findCircularPeaks(std::span<const double> h, std::vector<HistogramPeak>& peaks);

}  // namespace tarvex::Lumidor::SIFT
