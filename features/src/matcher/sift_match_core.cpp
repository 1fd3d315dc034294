// sift_match_core.cpp - the steps of one match, in order.
//
// 1. Exact nearest reference descriptor of every probe descriptor (full scan).
// 2. A correspondence for every probe keypoint whose best distance d is below
//    65000, weight 1 - (d >> 7) / 65536, in probe keypoint order.
// 3. Pose hypotheses by staged votes (pose_voting.cpp).
// 4. Assignment of correspondences and scores (hypothesis_assignment.cpp).
#include "sift_match_core.h"

#include "matcher_constants.h"

namespace tarvex::Lumidor::SIFT {

namespace {

bool matchable(const KeypointSet& keypoints)
{
    return keypoints.count >= kMinimumKeypoints && keypoints.descriptorLength == kDescriptorLength;
}

}  // namespace

void SiftMatchCore::setProbe(const KeypointSet& probe)
{
    probeUsable_ = false;
    const bool usable = matchable(probe) && hasSaneKeypoints(probe);
    search_.setProbe(probe.descriptors, usable ? probe.count : 0);
    probe_ = probe;
    probeBox_ = usable ? boxOf(probe.x, probe.y, probe.count) : KeypointBox{};
    probeUsable_ = usable;
}

void SiftMatchCore::match(const KeypointSet& reference, bool useAllPeaks)
{
    poses_.clear();
    pairs_.clear();
    candidates_.clear();
    correspondences_.clear();
    nearestCount_ = 0;
    if (!probeUsable_ || !matchable(reference) || !hasSaneKeypoints(reference))
        return;

    if (nearest_.size() < std::size_t(probe_.count))
        nearest_.resize(std::size_t(probe_.count));
    search_.scan(reference.descriptors, reference.count, kRunnerUpLimit, nearest_.data());
    nearestCount_ = std::size_t(probe_.count);
    for (int i = 0; i < probe_.count; ++i) {
        const NearestNeighbour& n = nearest_[std::size_t(i)];
        // Distance first: a keypoint without a neighbour keeps the scan's
        // limit as its distance, so the index test never fails after it,
        // while before it its outcome (a neighbour within the runner-up limit
        // or none) would be a coin toss for the branch predictor.
        if (n.distance >= kAcceptanceDistance || n.index < 0)
            continue;
        correspondences_.push_back({i, n.index, weightOfDistance(n.distance), 0.0, reference.x[n.index],
                                    reference.y[n.index], reference.orientation[n.index], reference.scale[n.index]});
    }
    if (correspondences_.empty())
        return;

    const PoseInputs inputs{probe_, probeBox_, boxOf(reference.x, reference.y, reference.count), correspondences_};
    assignment_.begin(correspondences_.size());
    voting_.run(inputs, useAllPeaks, candidates_, [this](int candidate, std::span<const SiftCorrespondence> state) {
        assignment_.consider(candidate, state);
    });
    assignment_.score(inputs, candidates_, reference.count, poses_, pairs_);
}

}  // namespace tarvex::Lumidor::SIFT
