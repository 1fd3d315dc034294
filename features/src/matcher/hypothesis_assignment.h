// hypothesis_assignment.h - each correspondence goes to the hypothesis that
// explains it best; the hypotheses with enough support are scored.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pose_voting.h"

namespace tarvex::Lumidor::SIFT {

struct ScoredPose {
    int candidate;   // index into the candidate list
    double score;
    int firstPair;   // its pairs in the shared pair list
    int pairCount;
};

struct KeypointPair {
    int probeIndex;
    int referenceIndex;
};

class HypothesisAssignment {
public:
    // Starts an assignment of correspondenceCount correspondences.
    void begin(std::size_t correspondenceCount);

    // Offers the final correspondences of one valid candidate. Each keeps the
    // candidate with the smallest error, the lowest candidate index on ties, so
    // the order of the offers does not matter.
    void consider(int candidate, std::span<const SiftCorrespondence> state);

    // Scores the valid candidates in list order; poses and pairs are replaced.
    void score(const PoseInputs& inputs, const std::vector<PoseCandidate>& candidates, int referenceCount,
               std::vector<ScoredPose>& poses, std::vector<KeypointPair>& pairs);

private:
    std::vector<double> bestError_;
    std::vector<int> bestCandidate_;
    std::vector<int> supportStart_;   // per candidate, its first entry in support_
    std::vector<int> support_;        // correspondence positions grouped by candidate
    std::vector<int> keeperOfReference_;
};

// trunc(s x 10000 / 750) with s = trunc(supportSum x 20 / max(referenceCount, 10)
// x 20 x 60 / 235 x 1000 + 0.5), supportSum = sum of (1 - error) x weight.
double matchScore(double supportSum, int referenceCount);

}  // namespace tarvex::Lumidor::SIFT
