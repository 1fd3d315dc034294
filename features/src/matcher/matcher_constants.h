// matcher_constants.h - the constants that shape what the SIFT matcher reports.
// Stored models were scored with them, so they are fixed.
#pragma once

#include <cstdint>
#include <numbers>

namespace tarvex::Lumidor::SIFT {

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kTwoPi = 2.0 * kPi;

// Deviations that cost one unit of error.
inline constexpr double kTranslationTolerance = 50.0;          // pixels
inline constexpr double kRotationTolerance = 0.6108652277777777; // 35 degrees, pi taken as 3.1415926
inline constexpr double kScaleTolerance = 1.7;                 // ratio

// Both templates need this many keypoints before anything is matched.
inline constexpr int kMinimumKeypoints = 10;
// Correspondences a hypothesis needs to be reported.
inline constexpr int kMinimumSupport = 4;
// Descriptor length of every template the matcher compares.
inline constexpr int kDescriptorLength = 128;

// A probe keypoint takes part only when its nearest descriptor lies below this
// distance; the distance d then weighs 1 - (d >> 7) / 65536.
inline constexpr std::int32_t kAcceptanceDistance = 65000;
// The scan keeps distances exact up to this (capped beyond): enough to tell
// whether an accepted nearest distance lies below 0.75^2 of the runner-up's.
inline constexpr std::int32_t kRunnerUpLimit = 115556;  // ceil(65000 / 0.75^2)
inline constexpr int kWeightShift = 7;
inline constexpr double kWeightSteps = 65536.0;
inline double weightOfDistance(std::int32_t distance)
{
    return 1.0 - double(distance >> kWeightShift) / kWeightSteps;
}

// Rotation votes: one bin a degree.
inline constexpr int kRotationBins = 360;
inline constexpr int kHalfTurnBin = 180;

// Scale votes: bin 100 is "same scale", each bin a ratio step of 0.05, so the
// 201 bins cover scales from 1/6 to 6.
inline constexpr int kScaleBins = 201;
inline constexpr int kScaleCentreBin = 100;
inline constexpr double kScaleBinWidth = 0.05;

// Later stages weigh a vote by min(10, 1 / error): 10 for an error of 0.
inline constexpr double kMaximumVoteGain = 10.0;
// With all peaks in use, translation peaks after the highest must exceed this height.
inline constexpr double kFurtherTranslationPeakHeight = 1.0;
// A correspondence stays with the hypothesis that explains it best only below this error.
inline constexpr double kAssignmentErrorLimit = 1.0;

// Score = trunc(s x 10000 / 750), s = trunc(sum x 20 / max(reference keypoints, 10) x 20 x 60 / 235 x 1000 + 0.5),
// sum over the supporting correspondences of (1 - error) x weight.
inline constexpr double kScoreSupportFactor = 20.0;
inline constexpr int kScoreMinimumReferenceCount = 10;
inline constexpr double kScoreCoverageFactor = 20.0;
inline constexpr double kScoreScaleNumerator = 60.0;
inline constexpr double kScoreScaleDenominator = 235.0;
inline constexpr double kScoreUnit = 1000.0;
inline constexpr std::int64_t kScoreNumerator = 10000;
inline constexpr std::int64_t kScoreDenominator = 750;

// Keypoints farther out than this (in pixels) or with values that are not
// finite (or a scale that is not positive) come from no image; a template
// holding one matches nothing. The bound keeps the translation histograms,
// whose size follows the keypoint boxes, to a few megabytes.
inline constexpr float kMaximumCoordinate = 32768.0f;

}  // namespace tarvex::Lumidor::SIFT
