// sift_match_core.h - one probe template against one reference template:
// nearest neighbours, correspondences, pose votes, assignment and scores.
#pragma once

#include <span>
#include <vector>

#include "hypothesis_assignment.h"
#include "keypoint_set.h"
#include "nearest_neighbour.h"
#include "pose_voting.h"

namespace tarvex::Lumidor::SIFT {

class SiftMatchCore {
public:
    // The probe's arrays must stay valid until the next setProbe.
    void setProbe(const KeypointSet& probe);

    // Replaces the results with those of reference against the probe. Nothing
    // is found when either side has fewer than 10 keypoints, descriptors that are
    // not 128 bytes long, or keypoint values that come from no image.
    void match(const KeypointSet& reference, bool useAllPeaks);

    const std::vector<ScoredPose>& poses() const { return poses_; }
    const std::vector<KeypointPair>& pairs() const { return pairs_; }
    const PoseCandidate& candidate(int index) const { return candidates_[std::size_t(index)]; }
    const std::vector<SiftCorrespondence>& correspondences() const { return correspondences_; }
    // Per probe keypoint, of the last match; empty when it compared nothing.
    std::span<const NearestNeighbour> nearest() const { return {nearest_.data(), nearestCount_}; }
    int candidateCount() const { return int(candidates_.size()); }
    const PoseVoting& voting() const { return voting_; }

private:
    KeypointSet probe_;
    KeypointBox probeBox_;
    bool probeUsable_ = false;
    NearestNeighbourSearch search_;

    // Kept across matches (every scan writes each entry it reports), so that
    // matching many references does not clear it each time.
    std::vector<NearestNeighbour> nearest_;
    std::size_t nearestCount_ = 0;
    std::vector<SiftCorrespondence> correspondences_;
    std::vector<PoseCandidate> candidates_;
    PoseVoting voting_;
    HypothesisAssignment assignment_;
    std::vector<ScoredPose> poses_;
    std::vector<KeypointPair> pairs_;
};

}  // namespace tarvex::Lumidor::SIFT
