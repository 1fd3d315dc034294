// The steps of SIFT detection that work on one octave's images: extremum search,
// sub-pixel refinement, orientation and descriptor. Each is a pure function of its
// inputs, so the detector may run them for many rows or keypoints on many threads.
#pragma once

#include <cstdint>
#include <vector>

#include "float_image.h"
#include "kernel_variant.h"

namespace tarvex::Lumidor::SIFT {

// Gradient words of one octave level (see gradient_table.h).
struct GradientMap {
    const std::uint32_t* words = nullptr;
    int rows = 0;
    int columns = 0;
    int stride = 0;

    std::uint32_t at(int r, int c) const { return words[static_cast<std::ptrdiff_t>(r) * stride + c]; }
};

// A pixel that is an extremum of the response and passes the edge test.
struct ExtremumCandidate {
    int row = 0;
    int column = 0;
};

// A candidate after refinement, in octave pixels.
struct RefinedCandidate {
    int row = 0;          // pixel the fit settled on
    int column = 0;
    float y = 0;          // fitted position
    float x = 0;
    float sigma = 0;      // fitted sigma
};

// Scale-normalised Laplacian of rows [firstRow, endRow) of g into l (same
// size). Every variant gives the same bits.
void laplacianRows(const ImageView& g, const ImageView& l, float sigmaSquared, int firstRow, int endRow,
                   KernelVariant variant = fastestKernelVariant());

// Builds the gradient map of gaussian into words (stride gaussian.stride): rows 1
// to rows - 3 and columns 1 to columns - 2 from the truncated pixel values, every
// other word 0. Rows [firstRow, endRow) only.
void buildGradientRows(const ImageView& gaussian, std::uint32_t* words, int firstRow, int endRow);

// Appends the candidates of rows [firstRow, endRow) of the middle response (which
// the caller keeps inside the border) to out, in row then column order.
// responses: the levels below, at and above the searched one. Every variant
// gives the same candidates.
void findExtrema(const ImageView responses[3], int firstRow, int endRow, float threshold, float edgeRatio,
                 std::vector<ExtremumCandidate>& out, KernelVariant variant = fastestKernelVariant());

// Refines a candidate of level `level` by a quadratic fit in level, row and
// column, moving at most kMaxRefinementMoves pixels. False when it is rejected.
bool refineExtremum(const ImageView responses[3], int level, ExtremumCandidate candidate, float contrastThreshold,
                    RefinedCandidate* out);

// Orientations (radians) of the peaks of the gradient-orientation histogram
// around (y, x) at sigma; answers their count (at most kOrientationBins).
int findOrientations(const GradientMap& gradients, float y, float x, float sigma, float* orientations);

// The 128-byte descriptor at (y, x), sigma, orientation (and its code).
void computeDescriptor(const GradientMap& gradients, float y, float x, float sigma, float orientation,
                       int orientationCode, std::uint8_t* descriptor);

// orientation x 256 / pi, truncated.
int orientationCode(float orientation);

}  // namespace tarvex::Lumidor::SIFT
