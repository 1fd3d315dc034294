// pose_voting.cpp - staged Hough voting for the pose of a reference template in
// the probe image.
//
// Method, one stage after the other, each a smoothed one-dimensional histogram
// whose peaks become hypotheses:
//  1. Rotation: each correspondence votes its weight for (reference - probe
//     orientation) in degrees, 360 bins, split linearly between two bins;
//     circular triangle smoothing 1..8..1 over 15 bins (/64). A peak rotates the
//     reference positions about the centre of the reference box (integer
//     offsets) and its orientations; error += (angle left / 35 degrees)^2.
//  2. Scale: vote at (probe/reference scale - 1, or minus the inverse - 1) / 0.05
//     + 100 in 201 bins, weighted by weight x min(10, 1 / error); smoothing
//     1,2,3,2,1 cut off and renormalised at the ends; peaks refined by a
//     parabola. A scale s multiplies positions and scales; error +=
//     ((ratio left - 1) / 0.7)^2.
//  3./4. Translation x, then y: vote at probe - reference coordinate + X in
//     2X + 2 bins, X = extent of the union of the candidate's and the probe's
//     boxes; triangle smoothing of half-width 7, cut off and renormalised. A
//     peak shifts the coordinate; error += (distance left / 50)^2.
// Votes that fall outside a histogram are dropped, never clamped, so that no
// bin receives a negative share.
#include "pose_voting.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "matcher_constants.h"

namespace tarvex::Lumidor::SIFT {

namespace {

// With all peaks in use every stage multiplies the hypotheses: the viewpoint
// change from graf1.png to graf3.png (opencv-doc samples) makes about 1,200 of
// them, 4,800 with denser keypoints, and every one costs a vote per stage. Past
// this bound further peaks make no copies (the highest peak of every candidate
// is still applied), which keeps one match of thousands of keypoints under a
// second.
constexpr int kMaximumCandidates = 8192;

// Rotation and translation votes are smoothed by the triangle 1..8..1, scale
// votes by 1,2,3,2,1.
constexpr std::array<double, 15> kTriangleKernel = {1, 2, 3, 4, 5, 6, 7, 8, 7, 6, 5, 4, 3, 2, 1};
constexpr std::array<double, 5> kScaleKernel = {1, 2, 3, 2, 1};

double voteGain(double error)
{
    return error == 0.0 ? kMaximumVoteGain : std::min(kMaximumVoteGain, 1.0 / error);
}

// fmod(angle, 2 pi), which is the angle itself within one turn either way.
double remainderOfTurn(double angle)
{
    return std::fabs(angle) < kTwoPi ? angle : std::fmod(angle, kTwoPi);
}

double wrapToTurn(double angle)
{
    double wrapped = remainderOfTurn(angle);
    if (wrapped < 0.0)
        wrapped += kTwoPi;
    return wrapped;
}

// The angle between two orientations, from 0 to pi.
double angleBetween(double a, double b)
{
    const double d = remainderOfTurn(std::fabs(a - b));
    return d > kPi ? kTwoPi - d : d;
}

// Splits a vote between bin floor(position) and the next; shares that fall
// outside the histogram are dropped.
void castLinearVote(std::vector<double>& h, double position, double weight)
{
    const int n = int(h.size());
    if (!(position > -1.0) || !(position < double(n)))
        return;
    const double lower = std::floor(position);
    const int bin = int(lower);
    const double fraction = position - lower;
    if (bin >= 0)
        h[std::size_t(bin)] += weight * (1.0 - fraction);
    if (bin + 1 < n)
        h[std::size_t(bin + 1)] += weight * fraction;
}

void applyRotation(const PoseInputs& in, const PoseCandidate& c, std::span<SiftCorrespondence> state)
{
    const int cx = int(c.centreX);
    const int cy = int(c.centreY);
    const double cosA = std::cos(c.rotation);
    const double sinA = std::sin(c.rotation);
    for (SiftCorrespondence& s : state) {
        const int dx = int(s.x - float(cx));
        const int dy = int(s.y - float(cy));
        s.x = float(cx + cosA * dx - sinA * dy);
        s.y = float(cy + cosA * dy + sinA * dx);
        s.orientation = float(wrapToTurn(double(s.orientation) - c.rotation));
        const double left = angleBetween(s.orientation, in.probe.orientation[s.probeIndex]);
        s.error += (left / kRotationTolerance) * (left / kRotationTolerance);
    }
}

void applyScale(const PoseInputs& in, const PoseCandidate& c, std::span<SiftCorrespondence> state)
{
    for (SiftCorrespondence& s : state) {
        s.x = float(s.x * c.scale);
        s.y = float(s.y * c.scale);
        s.scale = float(s.scale * c.scale);
        const double probeScale = in.probe.scale[s.probeIndex];
        const double ratio = std::max(probeScale / s.scale, s.scale / probeScale);
        const double left = (ratio - 1.0) / (kScaleTolerance - 1.0);
        s.error += left * left;
    }
}

void applyTranslation(const PoseInputs& in, bool alongX, double shift, std::span<SiftCorrespondence> state)
{
    const float* probeCoordinate = alongX ? in.probe.x : in.probe.y;
    for (SiftCorrespondence& s : state) {
        float& v = alongX ? s.x : s.y;
        v = float(v + shift);
        const double left = std::fabs(double(v) - probeCoordinate[s.probeIndex]) / kTranslationTolerance;
        s.error += left * left;
    }
}

// The scale a refined peak position stands for: 1 at bin 100, steps of 0.05
// above it and their reciprocal below.
double scaleOfPosition(float position)
{
    const double steps = (double(position) - kScaleCentreBin) * kScaleBinWidth;
    return position < float(kScaleCentreBin) ? 1.0 / (1.0 - steps) : 1.0 + steps;
}

float refinedScalePeak(const std::vector<double>& h, int bin)
{
    if (bin == 0 || bin == kScaleBins - 1)
        return float(bin);
    const double left = h[std::size_t(bin - 1)];
    const double centre = h[std::size_t(bin)];
    const double right = h[std::size_t(bin + 1)];
    return float(bin + 0.5 * (right - left) / (2.0 * centre - left - right));
}

void setStage(PoseCandidate& c, PoseStage stage, const PoseInputs& in, const std::vector<double>& smoothed,
              const HistogramPeak& peak, int halfWidth)
{
    switch (stage) {
    case kRotationStage:
        c.centreX = in.referenceBox.width / 2 + in.referenceBox.x0;
        c.centreY = in.referenceBox.height / 2 + in.referenceBox.y0;
        c.rotation = (peak.bin >= kHalfTurnBin ? peak.bin - kRotationBins : peak.bin) * kPi / 180.0;
        break;
    case kScaleStage:
        c.scale = scaleOfPosition(refinedScalePeak(smoothed, peak.bin));
        break;
    case kTranslationXStage:
        c.translationX = peak.bin - halfWidth;
        break;
    default:
        c.translationY = peak.bin - halfWidth;
        break;
    }
}

}  // namespace

void PoseVoting::votePeaks(const PoseInputs& in, PoseStage stage, std::span<const SiftCorrespondence> state,
                           int& halfWidth)
{
    halfWidth = 0;
    switch (stage) {
    case kRotationStage: {
        histogram_.assign(kRotationBins, 0.0);
        for (const SiftCorrespondence& s : state) {
            const double degrees =
                (double(s.orientation) - double(in.probe.orientation[s.probeIndex])) * 180.0 / kPi;
            // fmod keeps the sign; a tiny negative angle plus 360 rounds to 360 itself.
            double angle = std::fmod(degrees, double(kRotationBins));
            if (angle < 0.0)
                angle += kRotationBins;
            if (angle >= kRotationBins)
                angle -= kRotationBins;
            const int bin = int(angle);
            const double fraction = angle - bin;
            histogram_[std::size_t(bin)] += s.weight * (1.0 - fraction);
            histogram_[std::size_t((bin + 1) % kRotationBins)] += s.weight * fraction;
        }
        smoothed_.resize(histogram_.size());
        smoothCircular(histogram_, smoothed_, kTriangleKernel);
        findCircularPeaks(smoothed_, peaks_);
        return;
    }
    case kScaleStage: {
        histogram_.assign(kScaleBins, 0.0);
        for (const SiftCorrespondence& s : state) {
            const double probeScale = in.probe.scale[s.probeIndex];
            const double vote = s.scale < probeScale ? probeScale / s.scale - 1.0 : -(s.scale / probeScale - 1.0);
            const double position = vote / kScaleBinWidth + kScaleCentreBin;
            // Positions below bin 0 (also those in (-1, 0)) and past the last bin are dropped.
            if (!(position >= 0.0) || !(position < double(kScaleBins)))
                continue;
            const double weight = s.weight * voteGain(s.error);
            const int bin = int(position);
            if (bin == kScaleBins - 1) {
                histogram_[std::size_t(bin)] += weight;
            } else {
                const double fraction = position - bin;
                histogram_[std::size_t(bin)] += weight * (1.0 - fraction);
                histogram_[std::size_t(bin + 1)] += weight * fraction;
            }
        }
        smoothed_.resize(histogram_.size());
        smoothLinear(histogram_, smoothed_, kScaleKernel);
        findLinearPeaks(smoothed_, peaks_);
        return;
    }
    default: {
        const bool alongX = stage == kTranslationXStage;
        const float* probeCoordinate = alongX ? in.probe.x : in.probe.y;
        int low = 0, end = 0;
        for (std::size_t i = 0; i < state.size(); ++i) {
            const int v = int(alongX ? state[i].x : state[i].y);
            low = i == 0 ? v : std::min(low, v);
            end = i == 0 ? v + 1 : std::max(end, v + 1);
        }
        const int probeLow = alongX ? in.probeBox.x0 : in.probeBox.y0;
        const int probeEnd = probeLow + (alongX ? in.probeBox.width : in.probeBox.height);
        halfWidth = std::max(end, probeEnd) - std::min(low, probeLow);
        histogram_.assign(std::size_t(2 * halfWidth + 2), 0.0);
        for (const SiftCorrespondence& s : state) {
            const double position =
                double(probeCoordinate[s.probeIndex]) - double(alongX ? s.x : s.y) + halfWidth;
            castLinearVote(histogram_, position, s.weight * voteGain(s.error));
        }
        smoothed_.resize(histogram_.size());
        smoothLinear(histogram_, smoothed_, kTriangleKernel);
        findLinearPeaks(smoothed_, peaks_);
        return;
    }
    }
}

void PoseVoting::run(const PoseInputs& inputs, bool useAllPeaks, std::vector<PoseCandidate>& candidates,
                     const FinalCandidateSink& sink)
{
    candidates.clear();
    lastRunWasCapped_ = false;
    if (inputs.correspondences.empty())
        return;
    candidates.push_back(PoseCandidate{});
    std::size_t rotations = 0;

    for (int stage = kRotationStage; stage < kPoseStageCount; ++stage) {
        const std::size_t existing = candidates.size();
        for (std::size_t c = 0; c < existing; ++c) {
            if (!candidates[c].valid)
                continue;
            // The candidate's correspondences after the stages before this one.
            std::span<const SiftCorrespondence> state = inputs.correspondences;
            if (stage > kRotationStage) {
                const std::vector<SiftCorrespondence>& rotated = rotated_[std::size_t(candidates[c].rotationState)];
                state = rotated;
                if (stage > kScaleStage) {
                    state_.assign(rotated.begin(), rotated.end());
                    applyScale(inputs, candidates[c], state_);
                    if (stage > kTranslationXStage)
                        applyTranslation(inputs, true, candidates[c].translationX, state_);
                    state = state_;
                }
            }
            int halfWidth = 0;
            votePeaks(inputs, PoseStage(stage), state, halfWidth);
            if (peaks_.empty()) {
                candidates[c].valid = 0;
                continue;
            }
            const std::size_t firstCopy = candidates.size();
            if (useAllPeaks) {
                const bool translation = stage >= kTranslationXStage;
                for (std::size_t p = 1; p < peaks_.size(); ++p) {
                    if (translation && !(peaks_[p].height > kFurtherTranslationPeakHeight))
                        break;  // peaks come highest first
                    if (candidates.size() >= std::size_t(kMaximumCandidates)) {
                        lastRunWasCapped_ = true;
                        break;
                    }
                    PoseCandidate copy = candidates[c];
                    setStage(copy, PoseStage(stage), inputs, smoothed_, peaks_[p], halfWidth);
                    candidates.push_back(copy);
                }
            }
            setStage(candidates[c], PoseStage(stage), inputs, smoothed_, peaks_[0], halfWidth);

            // This candidate and the copies just made share the state voted on.
            for (std::size_t k = 0; k <= candidates.size() - firstCopy; ++k) {
                const std::size_t index = k == 0 ? c : firstCopy + k - 1;
                PoseCandidate& candidate = candidates[index];
                if (stage == kRotationStage) {
                    if (rotated_.size() <= rotations)
                        rotated_.emplace_back();
                    rotated_[rotations].assign(inputs.correspondences.begin(), inputs.correspondences.end());
                    applyRotation(inputs, candidate, rotated_[rotations]);
                    candidate.rotationState = int(rotations++);
                } else if (stage == kTranslationYStage && sink) {
                    final_.assign(state.begin(), state.end());
                    applyTranslation(inputs, false, candidate.translationY, final_);
                    sink(int(index), final_);
                }
            }
        }
    }
}

}  // namespace tarvex::Lumidor::SIFT
