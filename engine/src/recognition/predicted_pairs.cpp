/*
 * Adds keypoint pairs to a match once its model-to-image homography is known. Each reference
 * keypoint that has no pair yet is projected into the image. A probe keypoint is accepted only if
 * it lies within kPairTolerance of that spot, has a scale consistent with the transform's local
 * scale, and has a descriptor nearer than kAcceptedDistance. Probe keypoints are sorted by row, so
 * each search covers a narrow band of rows. Each probe keypoint ends up in at most one pair,
 * counting both the pairs already present and the ones added here.
 */
#include "predicted_pairs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "TxCheck.hpp"
#include "match_verification.h"

namespace qv {

namespace {

using tarvex::Lumidor::SIFT::FtrTemplateSIFT;
using tarvex::Lumidor::SIFT::MatchPair;

// A candidate's descriptor distance must be strictly below this bound.
constexpr std::int32_t kAcceptedDistance = 65000;
// Maximum ratio between actual and predicted scale, in either direction.
constexpr double kScaleTolerance = 1.7;

// Sum of squared byte differences. For example, 128 bytes each differing by 20 give 51200, which
// is below kAcceptedDistance.
std::int32_t distanceOf(const std::uint8_t* a, const std::uint8_t* b, int length)
{
    std::int32_t sum = 0;
    for (int i = 0; i < length; ++i) {
        const int d = int(a[i]) - int(b[i]);
        sum += d * d;
    }
    return sum;
}

}  // namespace

TxResultCode addPredictedPairs(const FtrTemplateSIFT& probe, const FtrTemplateSIFT& reference,
                               const cv::Matx33f& toImage, tarvex::Lumidor::DynArray<MatchPair>* pairs)
{
    const int probeCount = probe.KeypointCount(), referenceCount = reference.KeypointCount();
    const int length = std::min(probe.DescriptorLength(), reference.DescriptorLength());
    // With either template empty, or no common descriptor length, nothing is added and the call
    // still succeeds.
    if (probeCount == 0 || referenceCount == 0 || length <= 0)
        return TX_OK;
    std::vector<char> paired(static_cast<size_t>(referenceCount), 0);
    std::vector<char> probeTaken(static_cast<size_t>(probeCount), 0);
    // Marks both sides of the existing pairs so neither is used again; indices outside the
    // templates are ignored.
    for (const MatchPair& p : *pairs) {
        if (p.referenceIndex >= 0 && p.referenceIndex < referenceCount)
            paired[static_cast<size_t>(p.referenceIndex)] = 1;
        if (p.probeIndex >= 0 && p.probeIndex < probeCount)
            probeTaken[static_cast<size_t>(p.probeIndex)] = 1;
    }
    // Probe keypoints by row, so that each prediction looks at a narrow band.
    std::vector<int> byRow(static_cast<size_t>(probeCount));
    for (int i = 0; i < probeCount; ++i)
        byRow[static_cast<size_t>(i)] = i;
    std::sort(byRow.begin(), byRow.end(), [&](int a, int b) { return probe.Y()[a] < probe.Y()[b]; });

    const cv::Matx33f& m = toImage;
    for (int r = 0; r < referenceCount; ++r) {
        if (paired[static_cast<size_t>(r)])
            continue;
        const float x = reference.X()[r], y = reference.Y()[r];
        const double w = m(2, 0) * x + m(2, 1) * y + m(2, 2);
        // Points on or behind the horizon, including any with negative w, have no image position
        // and are skipped.
        if (!(w > 1e-6))
            continue;
        const double px = (m(0, 0) * x + m(0, 1) * y + m(0, 2)) / w;
        const double py = (m(1, 0) * x + m(1, 1) * y + m(1, 2)) / w;
        // The local scale of the transform: the square root of its Jacobian's determinant.
        const double a = (m(0, 0) - m(2, 0) * px) / w, b = (m(0, 1) - m(2, 1) * px) / w;
        const double c = (m(1, 0) - m(2, 0) * py) / w, d = (m(1, 1) - m(2, 1) * py) / w;
        const double localScale = std::sqrt(std::abs(a * d - b * c));
        const double predictedScale = reference.Scales()[r] * localScale;
        if (!std::isfinite(px) || !std::isfinite(py) || !(predictedScale > 0.0))
            continue;
        // First probe keypoint whose Y is at least py - kPairTolerance; the loop stops past py +
        // kPairTolerance, and the hypot test below trims the band to a circle.
        auto first = std::lower_bound(byRow.begin(), byRow.end(), py - kPairTolerance,
                                      [&](int i, double v) { return probe.Y()[i] < v; });
        int best = -1;
        std::int32_t bestDistance = kAcceptedDistance;
        for (auto it = first; it != byRow.end() && probe.Y()[*it] <= py + kPairTolerance; ++it) {
            const int i = *it;
            // Probe keypoints paired earlier, including those taken in this loop, are skipped.
            if (probeTaken[static_cast<size_t>(i)] ||
                std::hypot(probe.X()[i] - px, probe.Y()[i] - py) > kPairTolerance)
                continue;
            const double ratio = probe.Scales()[i] / predictedScale;
            // With predicted scale 2, a probe scale of 3 (ratio 1.5) passes, while 4 (ratio 2) is
            // rejected.
            if (std::max(ratio, 1.0 / ratio) > kScaleTolerance)
                continue;
            const std::int32_t distance = distanceOf(probe.Descriptor(i), reference.Descriptor(r), length);
            // Strictly less, so on a tie the keypoint found earlier in row order is kept.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        if (best < 0)
            continue;
        probeTaken[static_cast<size_t>(best)] = 1;
        // Added as {probe, reference}. If adding fails, TX_TRY returns at once and the pairs
        // already appended remain.
        TX_TRY(pairs->Add({best, r}));
    }
    return TX_OK;
}

}  // namespace qv
