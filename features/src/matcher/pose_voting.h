// pose_voting.h - pose hypotheses from keypoint correspondences by staged
// Hough votes over rotation, scale and the two translations.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "histogram_peaks.h"
#include "keypoint_set.h"

namespace tarvex::Lumidor::SIFT {

// One probe keypoint paired with its nearest reference keypoint. x, y,
// orientation and scale start as the reference keypoint's and are carried
// towards the probe stage by stage; error sums the deviations that remain.
struct SiftCorrespondence {
    int probeIndex;
    int referenceIndex;
    double weight;
    double error;  // -1 once taken away by another hypothesis
    float x;
    float y;
    float orientation;
    float scale;
};

// One hypothesis. It stores only its transform: its correspondences are
// computed again from those after its rotation (one set per rotation peak, held
// by PoseVoting) when a stage needs them, so that thousands of hypotheses cost
// no more memory than a few.
struct PoseCandidate {
    double centreX = 0.0;
    double centreY = 0.0;
    double rotation = 0.0;
    double scale = 0.0;
    double translationX = 0.0;
    double translationY = 0.0;
    int valid = 1;
    int rotationState = -1;  // its correspondences after the rotation stage, kept by PoseVoting
};

enum PoseStage { kRotationStage, kScaleStage, kTranslationXStage, kTranslationYStage, kPoseStageCount };

struct PoseInputs {
    KeypointSet probe;
    KeypointBox probeBox;
    KeypointBox referenceBox;
    std::span<const SiftCorrespondence> correspondences;  // as first paired, error 0
};

// Receives every candidate that passed all four stages with its final
// correspondences; candidates arrive in no particular order.
using FinalCandidateSink = std::function<void(int candidate, std::span<const SiftCorrespondence> state)>;

class PoseVoting {
public:
    // Runs the four stages. Each stage visits the candidates that are valid when
    // it starts, votes with their correspondences and applies the highest peak;
    // with useAllPeaks every further peak (translations: only those above 1.0)
    // applies to a copy appended to the list. A stage without a peak invalidates
    // the candidate. The candidates that stay valid are handed to sink.
    void run(const PoseInputs& inputs, bool useAllPeaks, std::vector<PoseCandidate>& candidates,
             const FinalCandidateSink& sink = {});

    // Whether the last run stopped making candidates at the bound.
    bool lastRunWasCapped() const { return lastRunWasCapped_; }

private:
    void votePeaks(const PoseInputs& inputs, PoseStage stage, std::span<const SiftCorrespondence> state,
                   int& halfWidth);

    std::vector<std::vector<SiftCorrespondence>> rotated_;  // one per rotation peak
    std::vector<SiftCorrespondence> state_;
    std::vector<SiftCorrespondence> final_;
    std::vector<double> histogram_;
    std::vector<double> smoothed_;
    std::vector<HistogramPeak> peaks_;
    bool lastRunWasCapped_ = false;
};

}  // namespace tarvex::Lumidor::SIFT
