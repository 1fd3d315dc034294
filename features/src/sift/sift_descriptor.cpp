// The keypoint descriptor: a 4 x 4 grid of cells, each a histogram of 8 gradient
// orientations relative to the keypoint's, accumulated in fixed point.
//
// Cells are h = 3 sigma wide. Every sample (i, j) within R = trunc(h x 1.414 x 5 /
// 2 + 0.5) of the keypoint's pixel (ri, ci) is rotated into cell coordinates
// rbin = ((i cos t + j sin t) - dr) / h + 1.5 and cbin = ((j cos t - i sin t) -
// dc) / h + 1.5, carried with 14 fraction bits: converted once per row and then
// advanced by the truncated per-column steps. Samples outside [0, 4) cells or
// outside the image are left out. The magnitude is spread bilinearly over the four
// neighbouring cells (8-bit fractions) and linearly over two orientation bins
// (6-bit fraction) in integers, then added to float bins. Cell (r, c) is weighted
// by exp(-((r - 2)^2 + (c - 2)^2) / 8), whose peak lies on cell (2, 2); the vector
// is normalised, clamped at 0.2, normalised again when anything was clamped and
// quantised to min(trunc(512 v), 255).
//
// Only the samples inside the grid are visited: for each row the range of columns
// whose fixed-point coordinates fall inside it is solved exactly from the linear
// steps, which gives the same sums as testing every sample.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "gradient_table.h"
#include "sift_settings.h"
#include "sift_steps.h"

namespace tarvex::Lumidor::SIFT {

namespace {

constexpr int kFractionBits = 14;
constexpr int kOne = 1 << kFractionBits;                      // one cell in fixed point
constexpr int kGridEnd = kDescriptorWidth * kOne;             // 4 cells
constexpr int kSpatialFractionShift = kFractionBits - 8;      // 8-bit fractions
constexpr int kCodesPerBin = kOrientationCodeTurn / kDescriptorOrientationBins;   // 64
constexpr int kOrientationShift = 6;                          // code -> bin
static_assert(1 << kOrientationShift == kCodesPerBin);
constexpr float kSqrtTwo = 1.414f;
constexpr float kGridOffset = kDescriptorWidth / 2.0f - 0.5f; // cell coordinate of the keypoint

struct CellWeights {
    float w[kDescriptorWidth][kDescriptorWidth];
    CellWeights()
    {
        const float sigma = kCellWeightFactor * kDescriptorWidth / 2.0f;
        const int centre = kDescriptorWidth / 2;
        for (int r = 0; r < kDescriptorWidth; ++r) {
            for (int c = 0; c < kDescriptorWidth; ++c) {
                const float d2 = static_cast<float>((r - centre) * (r - centre) + (c - centre) * (c - centre));
                w[r][c] = std::exp(-d2 / (2.0f * sigma * sigma));
            }
        }
    }
};

const CellWeights& cellWeights()
{
    static const CellWeights weights;
    return weights;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

std::int64_t ceilDiv(std::int64_t a, std::int64_t b)
{
    return -floorDiv(-a, b);
}

// Narrows [*first, *last] to the k with lo <= start + k step <= hi.
void clampSteps(std::int64_t start, std::int64_t step, std::int64_t lo, std::int64_t hi, std::int64_t* first,
                std::int64_t* last)
{
    if (step == 0) {
        if (start < lo || start > hi)
            *last = *first - 1;
        return;
    }
    std::int64_t a, b;
    if (step > 0) {
        a = ceilDiv(lo - start, step);
        b = floorDiv(hi - start, step);
    } else {
        a = ceilDiv(hi - start, step);
        b = floorDiv(lo - start, step);
    }
    *first = std::max(*first, a);
    *last = std::min(*last, b);
}

void normalise(float* v)
{
    float sum = 0.0f;
    for (int i = 0; i < kDescriptorLength; ++i)
        sum += v[i] * v[i];
    const float length = std::sqrt(sum);
    if (!(length > 0.0f))
        return;   // no gradient at all: the descriptor stays zero
    for (int i = 0; i < kDescriptorLength; ++i)
        v[i] /= length;
}

// What a bin may reach and still hold every partial sum exactly as a float.
constexpr std::int32_t kExactFloatIntegers = 1 << 24;
// Each sample adds at most the largest magnitude (128 x 256 x sqrt 2) to the
// bins; up to this radius no integer sum can overflow.
constexpr int kMaxIntegerRadius = 100;

// The window's radius in samples at sigma.
int windowRadius(float sigma)
{
    const float h = static_cast<float>(kDescriptorWindowFactor) * sigma;
    return static_cast<int>(h * kSqrtTwo * (kDescriptorWidth + 1) * 0.5f + 0.5f);
}

// Adds the samples of the window to bins. Every share is an integer; with Bin =
// float each is added as the float it converts to, with Bin = std::int32_t
// exactly. All shares are non-negative, so when no integer bin ends above 2^24
// every partial float sum was exact too and both give the same floats.
template <class Bin>
void accumulateSamples(const GradientMap& gradients, float y, float x, float sigma, float orientation,
                       int orientationCodeValue, Bin (&bins)[kDescriptorWidth][kDescriptorWidth][kDescriptorOrientationBins])
{
    const float h = static_cast<float>(kDescriptorWindowFactor) * sigma;
    const int radius = windowRadius(sigma);
    const int ri = static_cast<int>(y + 0.5f);
    const int ci = static_cast<int>(x + 0.5f);
    const float dr = y - static_cast<float>(ri);
    const float dc = x - static_cast<float>(ci);
    const float cosT = std::cos(orientation);
    const float sinT = std::sin(orientation);
    const int rowStep = static_cast<int>(kOne * sinT / h);
    const int columnStep = static_cast<int>(kOne * cosT / h);
    // Codes relative to the keypoint's orientation, the half turn added so that
    // the difference wraps into 0 .. kOrientationCodeTurn - 1.
    const std::uint32_t codeOffset = static_cast<std::uint32_t>(orientationCodeValue + kOrientationCodeTurn / 2);

    for (int i = -radius; i <= radius; ++i) {
        const int r = ri + i;
        if (r < 0 || r >= gradients.rows)
            continue;
        const float j0 = static_cast<float>(-radius);
        const float fi = static_cast<float>(i);
        const float rbin = ((fi * cosT + j0 * sinT) - dr) / h + kGridOffset;
        const float cbin = ((j0 * cosT - fi * sinT) - dc) / h + kGridOffset;
        const int rStart = static_cast<int>(kOne * rbin);
        const int cStart = static_cast<int>(kOne * cbin);

        // Steps k = j + radius inside the grid and the image.
        std::int64_t first = std::max(0, radius - ci);
        std::int64_t last = std::min(2 * radius, gradients.columns - 1 - ci + radius);
        clampSteps(rStart, rowStep, 0, kGridEnd - 1, &first, &last);
        clampSteps(cStart, columnStep, 0, kGridEnd - 1, &first, &last);

        const std::uint32_t* wordRow = gradients.words + static_cast<std::ptrdiff_t>(r) * gradients.stride;
        for (std::int64_t k = first; k <= last; ++k) {
            const int c = ci - radius + static_cast<int>(k);
            const std::uint32_t word = wordRow[c];
            const int magnitude = gradientMagnitude(word);
            // A zero magnitude adds zeros, which the integer bins may as well do
            // than take a branch that is hard to predict.
            if constexpr (std::is_same_v<Bin, float>) {
                if (magnitude == 0)
                    continue;
            }
            const int rfix = rStart + static_cast<int>(k) * rowStep;
            const int cfix = cStart + static_cast<int>(k) * columnStep;
            const int o = static_cast<int>((word - codeOffset) & (kOrientationCodeTurn - 1));

            const int r0 = rfix >> kFractionBits;
            const int c0 = cfix >> kFractionBits;
            const int fr = (rfix >> kSpatialFractionShift) & 255;
            const int fc = (cfix >> kSpatialFractionShift) & 255;
            const int f = (fr * fc) >> 8;
            const int b = o >> kOrientationShift;
            const int b1 = (b + 1) & (kDescriptorOrientationBins - 1);
            const int fo = o & (kCodesPerBin - 1);
            const int lowerShare = (kCodesPerBin - fo) * magnitude;
            const int upperShare = fo * magnitude;

            auto add = [&](int cr, int cc, int weight) {
                Bin* cell = bins[cr][cc];
                cell[b] += static_cast<Bin>((weight * lowerShare) >> kFractionBits);
                cell[b1] += static_cast<Bin>((weight * upperShare) >> kFractionBits);
            };
            add(r0, c0, 256 - fr - fc + f);
            if (c0 + 1 < kDescriptorWidth)
                add(r0, c0 + 1, fc - f);
            if (r0 + 1 < kDescriptorWidth) {
                add(r0 + 1, c0, fr - f);
                if (c0 + 1 < kDescriptorWidth)
                    add(r0 + 1, c0 + 1, f);
            }
        }
    }
}

}  // namespace

void computeDescriptor(const GradientMap& gradients, float y, float x, float sigma, float orientation,
                       int orientationCodeValue, std::uint8_t* descriptor)
{
    float bins[kDescriptorWidth][kDescriptorWidth][kDescriptorOrientationBins] = {};
    // Integers first: cheaper to add than floats, and exact.
    bool exact = windowRadius(sigma) <= kMaxIntegerRadius;
    if (exact) {
        std::int32_t sums[kDescriptorWidth][kDescriptorWidth][kDescriptorOrientationBins] = {};
        accumulateSamples(gradients, y, x, sigma, orientation, orientationCodeValue, sums);
        for (int r = 0; r < kDescriptorWidth; ++r)
            for (int c = 0; c < kDescriptorWidth; ++c)
                for (int b = 0; b < kDescriptorOrientationBins; ++b) {
                    exact = exact && sums[r][c][b] <= kExactFloatIntegers;
                    bins[r][c][b] = static_cast<float>(sums[r][c][b]);
                }
    }
    if (!exact) {
        std::fill(&bins[0][0][0], &bins[0][0][0] + kDescriptorLength, 0.0f);
        accumulateSamples(gradients, y, x, sigma, orientation, orientationCodeValue, bins);
    }

    float v[kDescriptorLength];
    const CellWeights& weights = cellWeights();
    int n = 0;
    for (int r = 0; r < kDescriptorWidth; ++r) {
        for (int c = 0; c < kDescriptorWidth; ++c) {
            for (int b = 0; b < kDescriptorOrientationBins; ++b)
                v[n++] = bins[r][c][b] * weights.w[r][c];
        }
    }
    normalise(v);
    bool clamped = false;
    for (float& value : v) {
        if (value > kDescriptorClamp) {
            value = kDescriptorClamp;
            clamped = true;
        }
    }
    if (clamped)
        normalise(v);
    for (int i = 0; i < kDescriptorLength; ++i)
        descriptor[i] = static_cast<std::uint8_t>(std::min(static_cast<int>(512.0f * v[i]), 255));
}

}  // namespace tarvex::Lumidor::SIFT
