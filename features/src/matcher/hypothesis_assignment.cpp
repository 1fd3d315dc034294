// hypothesis_assignment.cpp - assignment of correspondences to hypotheses and
// the score of each hypothesis.
//
// Method: every hypothesis carries the same correspondences in the same order.
// For each correspondence the valid hypothesis with the smallest error (the
// first on ties) keeps it when that error is below 1.0; all others lose it.
// Within a hypothesis, of the correspondences that share a reference keypoint
// only the one with the smallest error (the first on ties) counts. A hypothesis
// with at least 4 counted correspondences is reported with
// score = trunc(s x 10000 / 750), s = trunc(sum (1 - error) x weight x 20 /
// max(reference keypoints, 10) x 20 x 60 / 235 x 1000 + 0.5).
#include "hypothesis_assignment.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "matcher_constants.h"

namespace tarvex::Lumidor::SIFT {

double matchScore(double supportSum, int referenceCount)
{
    const double coverage = supportSum * kScoreSupportFactor / std::max(referenceCount, kScoreMinimumReferenceCount) *
                            kScoreCoverageFactor * kScoreScaleNumerator / kScoreScaleDenominator * kScoreUnit;
    const auto s = static_cast<std::int64_t>(std::trunc(coverage + 0.5));
    return double(s * kScoreNumerator / kScoreDenominator);
}

void HypothesisAssignment::begin(std::size_t correspondenceCount)
{
    bestError_.assign(correspondenceCount, std::numeric_limits<double>::infinity());
    bestCandidate_.assign(correspondenceCount, -1);
}

void HypothesisAssignment::consider(int candidate, std::span<const SiftCorrespondence> state)
{
    for (std::size_t i = 0; i < state.size(); ++i) {
        const double error = state[i].error;
        if (error < bestError_[i] || (error == bestError_[i] && candidate < bestCandidate_[i])) {
            bestError_[i] = error;
            bestCandidate_[i] = candidate;
        }
    }
}

void HypothesisAssignment::score(const PoseInputs& inputs, const std::vector<PoseCandidate>& candidates,
                                 int referenceCount, std::vector<ScoredPose>& poses, std::vector<KeypointPair>& pairs)
{
    poses.clear();
    pairs.clear();
    const std::size_t n = inputs.correspondences.size();

    // Group the kept correspondences by their hypothesis, in correspondence order.
    supportStart_.assign(candidates.size() + 1, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (bestCandidate_[i] >= 0 && bestError_[i] < kAssignmentErrorLimit)
            ++supportStart_[std::size_t(bestCandidate_[i]) + 1];
    for (std::size_t c = 0; c < candidates.size(); ++c)
        supportStart_[c + 1] += supportStart_[c];
    support_.resize(std::size_t(supportStart_.back()));
    {
        std::vector<int> next(supportStart_.begin(), supportStart_.end() - 1);
        for (std::size_t i = 0; i < n; ++i)
            if (bestCandidate_[i] >= 0 && bestError_[i] < kAssignmentErrorLimit)
                support_[std::size_t(next[std::size_t(bestCandidate_[i])]++)] = int(i);
    }

    keeperOfReference_.assign(std::size_t(std::max(referenceCount, 0)), -1);
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        if (!candidates[c].valid)
            continue;
        const int* first = support_.data() + supportStart_[c];
        const int* last = support_.data() + supportStart_[c + 1];
        for (const int* it = first; it != last; ++it) {
            int& keeper = keeperOfReference_[std::size_t(inputs.correspondences[std::size_t(*it)].referenceIndex)];
            if (keeper < 0 || bestError_[std::size_t(*it)] < bestError_[std::size_t(keeper)])
                keeper = *it;
        }
        const int firstPair = int(pairs.size());
        double supportSum = 0.0;
        for (const int* it = first; it != last; ++it) {
            const SiftCorrespondence& s = inputs.correspondences[std::size_t(*it)];
            int& keeper = keeperOfReference_[std::size_t(s.referenceIndex)];
            if (keeper == *it) {
                supportSum += (1.0 - bestError_[std::size_t(*it)]) * s.weight;
                pairs.push_back({s.probeIndex, s.referenceIndex});
            }
        }
        for (const int* it = first; it != last; ++it)
            keeperOfReference_[std::size_t(inputs.correspondences[std::size_t(*it)].referenceIndex)] = -1;

        const int pairCount = int(pairs.size()) - firstPair;
        if (pairCount < kMinimumSupport) {
            pairs.resize(std::size_t(firstPair));
            continue;
        }
        poses.push_back({int(c), matchScore(supportSum, referenceCount), firstPair, pairCount});
    }
}

}  // namespace tarvex::Lumidor::SIFT
