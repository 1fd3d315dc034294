// Keypoint orientation from a histogram of gradient orientations.
//
// Around the keypoint's pixel (its position rounded half up), within R = trunc(3 w)
// rows and columns with w = 1.5 sigma, every pixel inside 0 <= row < rows - 2 and
// 0 <= column < columns - 2 with a non-zero magnitude m and a squared distance d^2
// from the exact position below R^2 + 0.5 adds m exp(-d^2 / (2 w^2)) to one of 32
// bins (orientation code >> 4). The histogram is smoothed six times by a circular
// (1, 1, 1) / 3 box, in place from bin 0 upwards; every bin strictly above both
// neighbours and at least 0.8 of the highest gives an orientation, interpolated by
// a parabola through the bin and its neighbours.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "gradient_table.h"
#include "sift_settings.h"
#include "sift_steps.h"

namespace tarvex::Lumidor::SIFT {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2 * kPi;
constexpr int kCodesPerBinShift = 4;   // 512 codes / 32 bins
static_assert(kOrientationCodeTurn >> kCodesPerBinShift == kOrientationBins);

// One pass of the box filter. Bin 0 sees the old last bin on its left; the last
// bin sees bin 0 as already smoothed in this pass on its right.
void smoothOnce(float* bins)
{
    float leftOld = bins[kOrientationBins - 1];
    for (int i = 0; i < kOrientationBins; ++i) {
        const float centreOld = bins[i];
        const float right = bins[(i + 1) % kOrientationBins];
        bins[i] = (leftOld + centreOld + right) / 3.0f;
        leftOld = centreOld;
    }
}

}  // namespace

int orientationCode(float orientation)
{
    return static_cast<int>(orientation * (kOrientationCodeTurn / 2) / kPi);
}

int findOrientations(const GradientMap& gradients, float y, float x, float sigma, float* orientations)
{
    float bins[kOrientationBins] = {};
    const int centreRow = static_cast<int>(y + 0.5f);
    const int centreColumn = static_cast<int>(x + 0.5f);
    const float window = kOrientationWindowFactor * sigma;
    const int radius = static_cast<int>(3.0f * window);
    const float radiusLimit = static_cast<float>(radius * radius) + 0.5f;
    const float twoWindowSquared = 2.0f * window * window;

    const int firstRow = std::max(centreRow - radius, 0);
    const int endRow = std::min(centreRow + radius + 1, gradients.rows - 2);
    const int firstColumn = std::max(centreColumn - radius, 0);
    const int endColumn = std::min(centreColumn + radius + 1, gradients.columns - 2);
    for (int r = firstRow; r < endRow; ++r) {
        const float dy = static_cast<float>(r) - y;
        for (int c = firstColumn; c < endColumn; ++c) {
            const std::uint32_t word = gradients.at(r, c);
            const int magnitude = gradientMagnitude(word);
            if (magnitude == 0)
                continue;
            const float dx = static_cast<float>(c) - x;
            const float distanceSquared = dy * dy + dx * dx;
            if (!(distanceSquared < radiusLimit))
                continue;
            const int bin = (gradientOrientationCode(word) >> kCodesPerBinShift) & (kOrientationBins - 1);
            bins[bin] += static_cast<float>(magnitude) * std::exp(-distanceSquared / twoWindowSquared);
        }
    }

    for (int pass = 0; pass < kOrientationSmoothingPasses; ++pass)
        smoothOnce(bins);

    const float highest = *std::max_element(bins, bins + kOrientationBins);
    const float floor = kOrientationPeakRatio * highest;
    int count = 0;
    for (int j = 0; j < kOrientationBins; ++j) {
        const float left = bins[(j + kOrientationBins - 1) % kOrientationBins];
        const float centre = bins[j];
        const float right = bins[(j + 1) % kOrientationBins];
        if (!(centre > left && centre > right && centre >= floor))
            continue;
        const float offset = 0.5f * (left - right) / (left - 2.0f * centre + right);
        orientations[count++] = (static_cast<float>(j) + 0.5f + offset) * kTwoPi / kOrientationBins - kPi;
    }
    return count;
}

}  // namespace tarvex::Lumidor::SIFT
