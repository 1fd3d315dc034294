// The settings of the SIFT detector. They are fixed: descriptors learnt earlier are
// matched against descriptors computed now, so every value here binds the
// templates stored in model databases.
#pragma once

namespace tarvex::Lumidor::SIFT {

constexpr int kDescriptorOrientationBins = 8;     // orientation bins of a descriptor cell
constexpr int kDescriptorWidth = 4;               // cells per side of the descriptor grid
constexpr int kDescriptorLength = kDescriptorWidth * kDescriptorWidth * kDescriptorOrientationBins;   // 128
constexpr int kScalesPerOctave = 4;               // detection levels per octave (s)
constexpr float kInitialSigma = 1.6f;             // blur of level 0 of every octave
constexpr float kInputBlur = 0.5f;                // blur assumed in the input (it is never doubled)
constexpr int kBorder = 5;                        // edge pixels where no extremum is looked for
constexpr float kContrastThreshold = 10.24f;      // grey levels 0..255 (0.04 of 256), divided by s
constexpr float kEdgeRatio = 10.0f;               // limit of the principal-curvature ratio (r)
constexpr int kOrientationBins = 32;
constexpr float kOrientationWindowFactor = 1.5f;  // orientation window sigma = 1.5 x keypoint sigma
constexpr float kOrientationPeakRatio = 0.8f;     // secondary orientation peaks make their own keypoints
constexpr int kOrientationSmoothingPasses = 6;
constexpr int kDescriptorWindowFactor = 3;        // descriptor cell width = 3 x keypoint sigma
constexpr float kCellWeightFactor = 1.0f;         // cell weights: sigma = 1.0 x descriptor width / 2
constexpr float kDescriptorClamp = 0.2f;          // largest entry of a normalised descriptor
constexpr int kMaxRefinementMoves = 5;
constexpr float kRefinementMoveThreshold = 0.6f;  // offsets beyond this move the fit one pixel
constexpr float kRefinementMaxOffset = 1.5f;      // offsets beyond this reject the candidate
constexpr float kExtremumThresholdFactor = 0.8f;  // pre-selection threshold: 0.8 x contrast threshold / s

// The settings a detector runs with; reset to these values whenever it is
// initialised for a new image size.
struct SiftSettings {
    float contrastThreshold = kContrastThreshold;
};

}  // namespace tarvex::Lumidor::SIFT
