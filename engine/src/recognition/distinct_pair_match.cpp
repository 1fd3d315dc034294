#include "distinct_pair_match.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <opencv2/calib3d.hpp>

#include "match_verification.h"
#include "perspective_fit.h"
#include "similarity_transform.h"

namespace qv {

namespace {

using tarvex::Lumidor::SIFT::FtrMatcherSIFT;
using tarvex::Lumidor::SIFT::FtrTemplateSIFT;
using tarvex::Lumidor::SIFT::MatchRecordSIFT;
using tarvex::Lumidor::SIFT::NearestNeighbour;

// Squared distances: the nearest one below 0.75^2 of the runner-up's.
constexpr double kRatioSquared = 0.75 * 0.75;
// The matcher pairs nothing farther apart.
constexpr int kAcceptedDistance = 65000;

double wrapHalfTurn(double angle)
{
    angle = std::remainder(angle, 2.0 * std::numbers::pi);
    return angle;
}

struct Pair {
    int probe, reference;
    double weight;
};

// How a pair turns and scales the reference keypoint onto the probe one.
struct PairPose {
    double turn;      // radians, [0, 2 pi)
    double logScale;  // log of the probe keypoint's scale over the reference one's
    size_t pair;
};

// Rounding room for the window edges below.
constexpr double kWindowSlack = 1e-6;

// The pairs that could count towards one match with kMinPerspectivePairs
// pairs, in pair order. A pair counts towards a match only while its error is
// below 1, so it deviates from the match's one turn by less than the
// matcher's rotation tolerance and from its one scale by less than the scale
// tolerance: the pairs of a match lie in one window twice as wide as those
// tolerances, in turn and in log scale. Kept are the pairs of every window
// that holds enough of them. Distinctive pairs of no object scatter over
// every turn and scale, so for most items the pose vote did not match none is
// kept and no robust fit is made (one costs more than matching the item), and
// pairs that could never count do not draw the fit away from the others.
std::vector<size_t> pairsInFullWindows(std::vector<PairPose> poses, size_t pairCount)
{
    const size_t n = poses.size(), needed = static_cast<size_t>(kMinPerspectivePairs);
    if (n < needed)
        return {};
    // The matcher's error is quadratic in each deviation: 1 at the tolerance.
    const double turnWidth = 2.0 / std::sqrt(FtrMatcherSIFT::PairError(1.0, 1.0, 0.0, 0.0)) + kWindowSlack;
    const double scaleWidth =
        2.0 * std::log1p(1.0 / std::sqrt(FtrMatcherSIFT::PairError(0.0, 2.0, 0.0, 0.0))) + kWindowSlack;
    std::sort(poses.begin(), poses.end(), [](const PairPose& a, const PairPose& b) { return a.turn < b.turn; });
    std::vector<uint8_t> kept(pairCount, 0);
    std::vector<std::pair<double, size_t>> window;  // log scale, pair
    for (size_t i = 0; i < n; ++i) {
        window.clear();
        for (size_t k = 0; k < n; ++k) {
            const PairPose& p = poses[(i + k) % n];
            double ahead = p.turn - poses[i].turn;
            if (ahead < 0.0)
                ahead += 2.0 * std::numbers::pi;
            if (ahead > turnWidth)
                break;
            window.emplace_back(p.logScale, p.pair);
        }
        if (window.size() < needed)
            continue;
        std::sort(window.begin(), window.end());
        for (size_t lo = 0, hi = 0; lo < window.size(); ++lo) {
            hi = std::max(hi, lo);
            while (hi + 1 < window.size() && window[hi + 1].first - window[lo].first <= scaleWidth)
                ++hi;
            if (hi - lo + 1 >= needed)
                for (size_t k = lo; k <= hi; ++k)
                    kept[window[k].second] = 1;
        }
    }
    std::vector<size_t> chosen;
    for (size_t i = 0; i < pairCount; ++i)
        if (kept[i] != 0)
            chosen.push_back(i);
    return chosen;
}

}  // namespace

bool matchDistinctPairs(std::span<const NearestNeighbour> neighbours, const FtrTemplateSIFT& probe,
                        const FtrTemplateSIFT& reference, MatchRecordSIFT* record)
{
    const int probeCount = probe.KeypointCount(), referenceCount = reference.KeypointCount();
    if (neighbours.size() != static_cast<size_t>(probeCount))
        return false;
    std::vector<Pair> candidates;
    std::vector<PairPose> poses;
    for (int i = 0; i < probeCount; ++i) {
        const NearestNeighbour& n = neighbours[static_cast<size_t>(i)];
        if (n.index < 0 || n.index >= referenceCount || n.distance >= kAcceptedDistance ||
            !(n.distance < kRatioSquared * n.second))
            continue;
        candidates.push_back({i, n.index, FtrMatcherSIFT::DistanceWeight(n.distance)});
        double turn = std::fmod(static_cast<double>(reference.Orientations()[n.index]) - probe.Orientations()[i],
                                2.0 * std::numbers::pi);
        if (turn < 0.0)
            turn += 2.0 * std::numbers::pi;
        const double logScale = std::log(static_cast<double>(probe.Scales()[i]) / reference.Scales()[n.index]);
        if (std::isfinite(logScale))  // else the pair can never count (its error is not below 1)
            poses.push_back({turn, logScale, candidates.size() - 1});
    }
    std::vector<Pair> pairs;
    std::vector<cv::Point2f> modelPoints, probePoints;
    for (size_t i : pairsInFullWindows(std::move(poses), candidates.size())) {
        const Pair& p = candidates[i];
        pairs.push_back(p);
        modelPoints.emplace_back(reference.X()[p.reference], reference.Y()[p.reference]);
        probePoints.emplace_back(probe.X()[p.probe], probe.Y()[p.probe]);
    }
    std::vector<uint8_t> mask;
    const cv::Mat found = robustHomography(modelPoints, probePoints, &mask);
    if (found.empty())
        return false;
    const cv::Matx33f h = cv::Matx33f(cv::Matx33d(found));
    std::vector<size_t> inliers;
    std::vector<cv::Point2f> inModel, inProbe;
    for (size_t i = 0; i < pairs.size(); ++i)
        if (mask[i] != 0) {
            inliers.push_back(i);
            inModel.push_back(modelPoints[i]);
            inProbe.push_back(probePoints[i]);
        }
    SimilarityParams similarity;
    if (inliers.size() < static_cast<size_t>(kMinPerspectivePairs) || !fitSimilarity(inModel, inProbe, &similarity))
        return false;

    // Orientations turn by one angle for all pairs; which angle follows from
    // the keypoints' own convention, so the deviation is taken from their mean.
    double sumSin = 0.0, sumCos = 0.0;
    for (size_t i : inliers) {
        const double d = reference.Orientations()[pairs[i].reference] - probe.Orientations()[pairs[i].probe];
        sumSin += std::sin(d);
        sumCos += std::cos(d);
    }
    const double turn = std::atan2(sumSin, sumCos);

    double support = 0.0;
    if (record->pairs.SetCount(0) < 0)
        return false;
    for (size_t i : inliers) {
        const Pair& p = pairs[i];
        const double angle = std::abs(wrapHalfTurn(reference.Orientations()[p.reference] -
                                                   probe.Orientations()[p.probe] - turn));
        const double ratio = probe.Scales()[p.probe] / (reference.Scales()[p.reference] * similarity.scale);
        // The position error is all in one axis here: the matcher's error weighs
        // both axes alike.
        const double distance = transferDistance(h, modelPoints[i], probePoints[i]);
        const double error = FtrMatcherSIFT::PairError(angle, std::max(ratio, 1.0 / ratio), distance, 0.0);
        if (!(error < 1.0))
            continue;
        support += (1.0 - error) * p.weight;
        if (record->pairs.Add({p.probe, p.reference}) < 0)
            return false;
    }
    if (record->pairs.count < kMinPerspectivePairs)
        return false;
    record->centreX = record->centreY = 0.0;
    record->rotation = similarity.angle;
    record->scale = similarity.scale;
    record->translationX = similarity.translationX;
    record->translationY = similarity.translationY;
    record->score = FtrMatcherSIFT::SupportScore(support, referenceCount);
    return true;
}

}  // namespace qv
