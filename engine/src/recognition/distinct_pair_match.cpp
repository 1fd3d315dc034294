#include "distinct_pair_match.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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
// (0.75^2 = 9 / 16, compared in integers.)
constexpr int64_t kRatioSquaredNumerator = 9, kRatioSquaredDenominator = 16;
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
    double scale;  // the probe keypoint's scale over the reference one's
    size_t pair;
};

// Rounding room for the window edges below.
constexpr double kWindowSlack = 1e-6;

// Cells of the turn and scale plane at least one window wide in each: a
// window lies within two neighbouring cells in each direction (turns wrap
// around; scales beyond kScaleCells cells either side share the last one,
// which only adds to its count). Unless some two by two cells hold
// kMinPerspectivePairs pairs, no window does, and the windows are not
// searched: counting the cells costs one pass over the pairs, searching the
// windows a sort per pair, which for items with many scattered pairs costs
// more than matching them.
constexpr int kScaleCells = 16;

bool someCellsHoldEnough(const std::vector<PairPose>& poses, double turnWidth, double scaleSpan)
{
    const int turns = std::max(1, static_cast<int>(std::floor(2.0 * std::numbers::pi / turnWidth)));
    const double turnCell = 2.0 * std::numbers::pi / turns, scaleCell = std::log(scaleSpan);
    constexpr int scales = 2 * kScaleCells + 1;
    std::vector<int> count(static_cast<size_t>(turns * scales), 0);
    for (const PairPose& p : poses) {
        const int t = std::clamp(static_cast<int>(p.turn / turnCell), 0, turns - 1);
        const int s = std::clamp(static_cast<int>(std::floor(std::log(p.scale) / scaleCell)), -kScaleCells,
                                 kScaleCells) + kScaleCells;
        ++count[static_cast<size_t>(t * scales + s)];
    }
    for (int t = 0; t < turns; ++t) {
        const int next = turns > 1 ? (t + 1) % turns : -1;
        for (int s = 0; s < scales; ++s) {
            int sum = 0;
            for (int ds = 0; ds < 2 && s + ds < scales; ++ds) {
                sum += count[static_cast<size_t>(t * scales + s + ds)];
                if (next >= 0)
                    sum += count[static_cast<size_t>(next * scales + s + ds)];
            }
            if (sum >= kMinPerspectivePairs)
                return true;
        }
    }
    return false;
}

// The pairs that could count towards one match with kMinPerspectivePairs
// pairs, in pair order. A pair counts towards a match only while its error is
// below 1, so it deviates from the match's one turn by less than the
// matcher's rotation tolerance and from its one scale by less than the scale
// tolerance: the pairs of a match lie in one window twice as wide as those
// tolerances in turn, and as wide as the square of the scale tolerance in
// scale ratio. Kept are the pairs of every window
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
    const double scaleTolerance = 1.0 + 1.0 / std::sqrt(FtrMatcherSIFT::PairError(0.0, 2.0, 0.0, 0.0));
    const double scaleSpan = scaleTolerance * scaleTolerance * (1.0 + kWindowSlack);
    if (!someCellsHoldEnough(poses, turnWidth, scaleSpan))
        return {};
    std::sort(poses.begin(), poses.end(), [](const PairPose& a, const PairPose& b) { return a.turn < b.turn; });
    std::vector<uint8_t> kept(pairCount, 0);
    std::vector<std::pair<double, size_t>> window;  // scale, pair
    for (size_t i = 0; i < n; ++i) {
        window.clear();
        for (size_t k = 0; k < n; ++k) {
            const PairPose& p = poses[(i + k) % n];
            double ahead = p.turn - poses[i].turn;
            if (ahead < 0.0)
                ahead += 2.0 * std::numbers::pi;
            if (ahead > turnWidth)
                break;
            window.emplace_back(p.scale, p.pair);
        }
        if (window.size() < needed)
            continue;
        std::sort(window.begin(), window.end());
        for (size_t lo = 0, hi = 0; lo < window.size(); ++lo) {
            hi = std::max(hi, lo);
            while (hi + 1 < window.size() && window[hi + 1].first <= window[lo].first * scaleSpan)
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

// Draws of the quick search below per draw of the robust fit: enough that
// the quick search misses what the fit would find far more rarely than the
// fit itself misses it. The fit refines its best draw over the pairs it
// explains, which may then explain more; so the quick search counts pairs
// within a wider tolerance.
constexpr int kQuickDrawsPerFitDraw = 3;
constexpr double kQuickToleranceGain = 2.0;
// The quick search draws at least this many times.
constexpr int kMinQuickDraws = 30;
constexpr uint32_t kQuickSeed = 0x9E3779B9u;

// The homography (model -> image) through four pairs, solved directly in
// coordinates centred on the first pair; false for a degenerate sample.
bool homographyOfFour(const std::vector<cv::Point2f>& model, const std::vector<cv::Point2f>& image,
                      const size_t* chosen, cv::Matx33d* h)
{
    const cv::Point2d mo = model[chosen[0]], io = image[chosen[0]];
    double a[8][9];
    for (int k = 0; k < 4; ++k) {
        const double x = model[chosen[k]].x - mo.x, y = model[chosen[k]].y - mo.y;
        const double u = image[chosen[k]].x - io.x, v = image[chosen[k]].y - io.y;
        const double r0[9] = {x, y, 1, 0, 0, 0, -u * x, -u * y, u};
        const double r1[9] = {0, 0, 0, x, y, 1, -v * x, -v * y, v};
        std::copy(r0, r0 + 9, a[2 * k]);
        std::copy(r1, r1 + 9, a[2 * k + 1]);
    }
    for (int col = 0; col < 8; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 8; ++row)
            if (std::abs(a[row][col]) > std::abs(a[pivot][col]))
                pivot = row;
        if (!(std::abs(a[pivot][col]) > 1e-9))
            return false;
        std::swap(a[col], a[pivot]);
        for (int row = 0; row < 8; ++row) {
            if (row == col)
                continue;
            const double f = a[row][col] / a[col][col];
            for (int k = col; k < 9; ++k)
                a[row][k] -= f * a[col][k];
        }
    }
    double g[8];
    for (int i = 0; i < 8; ++i)
        g[i] = a[i][8] / a[i][i];
    // Back from centred coordinates: image = T_io * G * T_-mo.
    const cv::Matx33d centred(g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], 1.0);
    const cv::Matx33d toImage(1, 0, io.x, 0, 1, io.y, 0, 0, 1), fromModel(1, 0, -mo.x, 0, 1, -mo.y, 0, 0, 1);
    *h = toImage * centred * fromModel;
    return true;
}

// Whether some homography through four of the pairs explains
// kMinPerspectivePairs of them within kPairTolerance: the robust fit's own
// question, asked with more draws but without its bookkeeping, so that pairs
// no homography explains (most items that are not there) cost a fraction of
// a fit. Draws come from a fixed seed.
bool someHomographyExplains(const std::vector<cv::Point2f>& model, const std::vector<cv::Point2f>& image)
{
    const size_t n = model.size(), needed = static_cast<size_t>(kMinPerspectivePairs);
    if (n < needed)
        return false;
    const int draws = std::max(kMinQuickDraws, kQuickDrawsPerFitDraw * robustSampleCount(n));
    const double tolerance = kQuickToleranceGain * kQuickToleranceGain * kPairTolerance * kPairTolerance;
    auto explainedBy = [&](const cv::Matx33d& h, std::vector<size_t>* explained) {
        explained->clear();
        for (size_t i = 0; i < n; ++i) {
            const double x = model[i].x, y = model[i].y;
            const double w = h(2, 0) * x + h(2, 1) * y + h(2, 2);
            const double dx = (h(0, 0) * x + h(0, 1) * y + h(0, 2)) / w - image[i].x;
            const double dy = (h(1, 0) * x + h(1, 1) * y + h(1, 2)) / w - image[i].y;
            if (dx * dx + dy * dy <= tolerance)
                explained->push_back(i);
        }
        return explained->size();
    };
    uint32_t state = kQuickSeed;
    auto next = [&state, n] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<size_t>(state % n);
    };
    std::vector<size_t> explained, best;
    for (int draw = 0; draw < draws; ++draw) {
        size_t chosen[4];
        for (int k = 0; k < 4; ++k) {
            bool repeated = true;
            while (repeated) {
                chosen[k] = next();
                repeated = std::find(chosen, chosen + k, chosen[k]) != chosen + k;
            }
        }
        cv::Matx33d h;
        if (!homographyOfFour(model, image, chosen, &h))
            continue;
        if (explainedBy(h, &explained) >= needed)
            return true;
        if (explained.size() > best.size())
            best = explained;
    }
    // The fit refines its best draw over the pairs that draw explains.
    std::vector<cv::Point2f> from, to;
    for (size_t i : best) {
        from.push_back(model[i]);
        to.push_back(image[i]);
    }
    cv::Matx33d refined;
    return fitHomographyDlt(from, to, &refined) && explainedBy(refined, &explained) >= needed;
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
        if (n.distance >= kAcceptedDistance ||
            kRatioSquaredDenominator * n.distance >= kRatioSquaredNumerator * int64_t{n.second} || n.index < 0 ||
            n.index >= referenceCount)
            continue;
        candidates.push_back({i, n.index, FtrMatcherSIFT::DistanceWeight(n.distance)});
        double turn = static_cast<double>(reference.Orientations()[n.index]) - probe.Orientations()[i];
        turn -= 2.0 * std::numbers::pi * std::floor(turn / (2.0 * std::numbers::pi));
        const double scale = static_cast<double>(probe.Scales()[i]) / reference.Scales()[n.index];
        if (scale > 0.0 && std::isfinite(scale))  // else the pair can never count (its error is not below 1)
            poses.push_back({turn, scale, candidates.size() - 1});
    }
    std::vector<Pair> pairs;
    std::vector<cv::Point2f> modelPoints, probePoints;
    for (size_t i : pairsInFullWindows(std::move(poses), candidates.size())) {
        const Pair& p = candidates[i];
        pairs.push_back(p);
        modelPoints.emplace_back(reference.X()[p.reference], reference.Y()[p.reference]);
        probePoints.emplace_back(probe.X()[p.probe], probe.Y()[p.probe]);
    }
    if (!someHomographyExplains(modelPoints, probePoints))
        return false;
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
