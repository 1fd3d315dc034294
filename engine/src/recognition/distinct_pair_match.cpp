#include "distinct_pair_match.h"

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

}  // namespace

bool matchDistinctPairs(std::span<const NearestNeighbour> neighbours, const FtrTemplateSIFT& probe,
                        const FtrTemplateSIFT& reference, MatchRecordSIFT* record)
{
    const int probeCount = probe.KeypointCount(), referenceCount = reference.KeypointCount();
    if (neighbours.size() != static_cast<size_t>(probeCount))
        return false;
    std::vector<Pair> pairs;
    std::vector<cv::Point2f> modelPoints, probePoints;
    for (int i = 0; i < probeCount; ++i) {
        const NearestNeighbour& n = neighbours[static_cast<size_t>(i)];
        if (n.index < 0 || n.index >= referenceCount || n.distance >= kAcceptedDistance ||
            !(n.distance < kRatioSquared * n.second))
            continue;
        pairs.push_back({i, n.index, FtrMatcherSIFT::DistanceWeight(n.distance)});
        modelPoints.emplace_back(reference.X()[n.index], reference.Y()[n.index]);
        probePoints.emplace_back(probe.X()[i], probe.Y()[i]);
    }
    if (pairs.size() < static_cast<size_t>(kMinPerspectivePairs))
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
