// histogram_peaks.cpp - kernel smoothing and peak finding on vote histograms.
//
// Peaks are ordered by height, highest first, and equal heights by bin, so that
// the hypotheses built from them come out in the same order on every run.
#include "histogram_peaks.h"

#include <algorithm>

namespace tarvex::Lumidor::SIFT {

namespace {

void sortPeaks(std::vector<HistogramPeak>& peaks)
{
    std::sort(peaks.begin(), peaks.end(), [](const HistogramPeak& a, const HistogramPeak& b) {
        return a.height != b.height ? a.height > b.height : a.bin < b.bin;
    });
}

}  // namespace

void smoothCircular(std::span<const double> in, std::span<double> out, std::span<const double> kernel)
{
    const int n = int(in.size());
    const int half = int(kernel.size()) / 2;
    double weightSum = 0.0;
    for (double w : kernel)
        weightSum += w;
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int k = 0; k < int(kernel.size()); ++k) {
            int j = (i + k - half) % n;
            if (j < 0)
                j += n;
            sum += kernel[std::size_t(k)] * in[std::size_t(j)];
        }
        out[std::size_t(i)] = sum / weightSum;
    }
}

void smoothLinear(std::span<const double> in, std::span<double> out, std::span<const double> kernel)
{
    const int n = int(in.size());
    const int size = int(kernel.size());
    const int half = size / 2;
    auto smoothBin = [&](int i) {
        const int first = std::max(0, half - i);
        const int end = std::min(size, n - i + half);
        double sum = 0.0;
        double weightSum = 0.0;
        for (int k = first; k < end; ++k) {
            sum += kernel[std::size_t(k)] * in[std::size_t(i + k - half)];
            weightSum += kernel[std::size_t(k)];
        }
        out[std::size_t(i)] = sum / weightSum;
    };
    // Bins whose kernel fits whole: the same sums in the same order, but one
    // kernel weight at a time over all of them, which vectorises.
    const int interiorBegin = std::min(half, n);
    const int interiorEnd = std::max(interiorBegin, n - half);
    double weightSum = 0.0;
    for (double w : kernel)
        weightSum += w;
    double* o = out.data();
    const double* h = in.data();
    for (int i = interiorBegin; i < interiorEnd; ++i)
        o[i] = 0.0;
    for (int k = 0; k < size; ++k) {
        const double w = kernel[std::size_t(k)];
        const double* shifted = h + (k - half);
        for (int i = interiorBegin; i < interiorEnd; ++i)
            o[i] += w * shifted[i];
    }
    for (int i = interiorBegin; i < interiorEnd; ++i)
        o[i] /= weightSum;
    for (int i = 0; i < interiorBegin; ++i)
        smoothBin(i);
    for (int i = interiorEnd; i < n; ++i)
        smoothBin(i);
}

void findLinearPeaks(std::span<const double> h, std::vector<HistogramPeak>& peaks)
{
    peaks.clear();
    const int n = int(h.size());
    if (n < 2)
        return;
    if (h[0] > h[1])
        peaks.push_back({0, h[0], kPeakMaximum});
    for (int i = 1; i + 1 < n; ++i)
        if (h[std::size_t(i)] > h[std::size_t(i - 1)] && h[std::size_t(i)] > h[std::size_t(i + 1)])
            peaks.push_back({i, h[std::size_t(i)], kPeakMaximum});
    if (h[std::size_t(n - 1)] > h[std::size_t(n - 2)])
        peaks.push_back({n - 1, h[std::size_t(n - 1)], kPeakMaximum});
    sortPeaks(peaks);
}

void findCircularPeaks(std::span<const double> h, std::vector<HistogramPeak>& peaks)
{
    peaks.clear();
    const int n = int(h.size());
    auto at = [&](int i) { return h[std::size_t(((i % n) + n) % n)]; };

    // Start at the beginning of a run, so that no run is cut by the wrap-around.
    int start = 0;
    while (start < n && at(start) == at(start - 1))
        ++start;
    if (start == n)
        return;  // flat everywhere: no peak

    for (int first = start; first < start + n;) {
        int last = first;
        while (last + 1 < start + n && at(last + 1) == at(first))
            ++last;
        const double height = at(first);
        if (at(first - 1) < height && at(last + 1) < height) {
            const int bin = ((first + last) / 2) % n;
            peaks.push_back({bin, height, first == last ? kPeakMaximum : kPeakFlatTop});
        }
        first = last + 1;
    }
    sortPeaks(peaks);
}

}  // namespace tarvex::Lumidor::SIFT
