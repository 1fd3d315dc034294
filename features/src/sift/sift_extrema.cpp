// Extrema of the scale-normalised Laplacian and their sub-pixel refinement.
//
// A pixel of level j is a candidate when its response c satisfies |c| > 0.8 x
// contrast threshold / s and no value of the 3 x 3 neighbourhoods in levels j - 1,
// j and j + 1 exceeds it (c > 0) or falls below it (c <= 0); ties pass. Edges are
// removed by the principal-curvature test r (dxx + dyy)^2 < (r + 1)^2 (dxx dyy -
// dxy^2) with r = 10.
//
// Refinement fits a quadratic in (level, row, column): gradient of central
// differences, Hessian of second differences (mixed terms as quarter differences),
// offset o from H o = -g by Gaussian elimination with partial pivoting, fitted
// value c + o.g / 2. An offset beyond 0.6 in row or column moves the fit one pixel
// (at most five times, never to within 3 pixels of the edge; levels never move).
// The candidate is rejected when an offset exceeds 1.5, the fitted value is below
// the contrast threshold / s, or the Hessian is singular.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "../common/simd.h"
#include "kernel_variant.h"
#include "sift_settings.h"
#include "sift_steps.h"

namespace tarvex::Lumidor::SIFT {

namespace {

constexpr int kEdgeMargin = 3;   // refinement never moves closer to the edge

// Eight floats and eight 32-bit masks, the width of an AVX2 register.
typedef float Float8 __attribute__((vector_size(8 * sizeof(float))));
typedef int Int8 __attribute__((vector_size(8 * sizeof(int))));

// Lane by lane, as std::max and std::min choose (a macro: passing these vectors
// by value would tie the code to one vector ABI).
#define MAX_OF(a, b) ((a) < (b) ? (b) : (a))
#define MIN_OF(a, b) ((b) < (a) ? (b) : (a))

// Flags the pixels [firstColumn, endColumn) of a response row that pass the
// threshold and are extrema of their 3 x 3 x 3 neighbourhood (ties pass), V
// (lanes of I masks) pixels at a time. rows: above, here and below in the
// levels below, at and above. The neighbourhood's maximum is taken in two
// steps that neighbouring pixels share: first each column's over its nine
// values (three rows of three levels) into highest and lowest, which hold a
// float for every column up to endColumn, then over three such columns. Only
// comparisons read the result, so the order of taking maxima (which may pick
// -0 or +0) does not matter.
template <class V, class I>
inline __attribute__((always_inline)) void markExtrema(const float* const (&rows)[3][3], int firstColumn,
                                                       int endColumn, float threshold, float* __restrict highest,
                                                       float* __restrict lowest, std::uint8_t* __restrict flags)
{
    constexpr int kLanes = static_cast<int>(sizeof(V) / sizeof(float));
    const int columnEnd = endColumn + 1;
    int c = firstColumn - 1;
    for (; c + kLanes <= columnEnd; c += kLanes) {
        V most, least;
        std::memcpy(&most, rows[0][0] + c, sizeof most);
        least = most;
        for (int k = 1; k < 9; ++k) {
            V n;
            std::memcpy(&n, rows[k / 3][k % 3] + c, sizeof n);
            most = MAX_OF(most, n);
            least = MIN_OF(least, n);
        }
        std::memcpy(highest + c, &most, sizeof most);
        std::memcpy(lowest + c, &least, sizeof least);
    }
    for (; c < columnEnd; ++c) {
        float most = rows[0][0][c], least = most;
        for (int k = 1; k < 9; ++k) {
            most = std::max(most, rows[k / 3][k % 3][c]);
            least = std::min(least, rows[k / 3][k % 3][c]);
        }
        highest[c] = most;
        lowest[c] = least;
    }

    const float* __restrict here = rows[1][1];
    const V limit = V{} + threshold;
    const V negativeLimit = V{} - threshold;
    c = firstColumn;
    for (; c + kLanes <= endColumn; c += kLanes) {
        V v, left, middle, right;
        std::memcpy(&v, here + c, sizeof v);
        std::memcpy(&left, highest + c - 1, sizeof left);
        std::memcpy(&middle, highest + c, sizeof middle);
        std::memcpy(&right, highest + c + 1, sizeof right);
        const V most = MAX_OF(MAX_OF(left, middle), right);
        std::memcpy(&left, lowest + c - 1, sizeof left);
        std::memcpy(&middle, lowest + c, sizeof middle);
        std::memcpy(&right, lowest + c + 1, sizeof right);
        const V least = MIN_OF(MIN_OF(left, middle), right);
        const I keep = ((v > limit) & (most <= v)) | ((v < negativeLimit) & (least >= v));
        for (int l = 0; l < kLanes; ++l)
            flags[c + l] = static_cast<std::uint8_t>(keep[l] != 0);
    }
    for (; c < endColumn; ++c) {
        const float v = here[c];
        const float most = std::max(std::max(highest[c - 1], highest[c]), highest[c + 1]);
        const float least = std::min(std::min(lowest[c - 1], lowest[c]), lowest[c + 1]);
        const bool maximum = v > threshold && most <= v;
        const bool minimum = v < -threshold && least >= v;
        flags[c] = static_cast<std::uint8_t>(maximum | minimum);
    }
}

#undef MAX_OF
#undef MIN_OF

void markExtremaPlain(const float* const (&rows)[3][3], int firstColumn, int endColumn, float threshold,
                      float* highest, float* lowest, std::uint8_t* flags)
{
    markExtrema<Float4, Int4>(rows, firstColumn, endColumn, threshold, highest, lowest, flags);
}

#ifdef TX_CPU_X86
TX_TARGET_AVX2_FLATTENED void markExtremaAvx2(const float* const (&rows)[3][3], int firstColumn, int endColumn,
                                         float threshold, float* highest, float* lowest, std::uint8_t* flags)
{
    markExtrema<Float8, Int8>(rows, firstColumn, endColumn, threshold, highest, lowest, flags);
}
#endif

bool isExtremum(const ImageView responses[3], int r, int c, float value)
{
    for (int level = 0; level < 3; ++level) {
        for (int dr = -1; dr <= 1; ++dr) {
            const float* row = responses[level].row(r + dr) + c;
            if (value > 0) {
                if (row[-1] > value || row[0] > value || row[1] > value)
                    return false;
            } else {
                if (row[-1] < value || row[0] < value || row[1] < value)
                    return false;
            }
        }
    }
    return true;
}

bool passesEdgeTest(const ImageView& response, int r, int c, float value, float edgeRatio)
{
    const float* above = response.row(r - 1) + c;
    const float* here = response.row(r) + c;
    const float* below = response.row(r + 1) + c;
    const float dxx = here[-1] - 2.0f * value + here[1];
    const float dyy = above[0] - 2.0f * value + below[0];
    const float dxy = ((below[1] - below[-1]) - (above[1] - above[-1])) / 4.0f;
    const float trace = dxx + dyy;
    const float determinant = dxx * dyy - dxy * dxy;
    return edgeRatio * trace * trace < (edgeRatio + 1.0f) * (edgeRatio + 1.0f) * determinant;
}

// Solves H o = -g; false when H is singular.
bool solveFit(double H[3][3], const double g[3], double o[3])
{
    double a[3][4];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            a[i][j] = H[i][j];
        a[i][3] = -g[i];
    }
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        for (int i = col + 1; i < 3; ++i) {
            if (std::fabs(a[i][col]) > std::fabs(a[pivot][col]))
                pivot = i;
        }
        if (a[pivot][col] == 0.0)
            return false;
        if (pivot != col) {
            for (int j = 0; j < 4; ++j)
                std::swap(a[pivot][j], a[col][j]);
        }
        for (int i = col + 1; i < 3; ++i) {
            const double factor = a[i][col] / a[col][col];
            for (int j = col; j < 4; ++j)
                a[i][j] -= factor * a[col][j];
        }
    }
    for (int i = 2; i >= 0; --i) {
        double sum = a[i][3];
        for (int j = i + 1; j < 3; ++j)
            sum -= a[i][j] * o[j];
        o[i] = sum / a[i][i];
    }
    return std::isfinite(o[0]) && std::isfinite(o[1]) && std::isfinite(o[2]);
}

// Fits at (r, c); o = (level, row, column) offsets. False for a singular fit.
bool fitAt(const ImageView responses[3], int r, int c, double o[3], double* fittedValue)
{
    auto L = [&](int level, int dr, int dc) -> double { return responses[level].row(r + dr)[c + dc]; };
    const double value = L(1, 0, 0);
    const double g[3] = {
        (L(2, 0, 0) - L(0, 0, 0)) / 2.0,
        (L(1, 1, 0) - L(1, -1, 0)) / 2.0,
        (L(1, 0, 1) - L(1, 0, -1)) / 2.0,
    };
    const double hll = L(2, 0, 0) - 2.0 * value + L(0, 0, 0);
    const double hrr = L(1, 1, 0) - 2.0 * value + L(1, -1, 0);
    const double hcc = L(1, 0, 1) - 2.0 * value + L(1, 0, -1);
    const double hlr = ((L(2, 1, 0) - L(2, -1, 0)) - (L(0, 1, 0) - L(0, -1, 0))) / 4.0;
    const double hlc = ((L(2, 0, 1) - L(2, 0, -1)) - (L(0, 0, 1) - L(0, 0, -1))) / 4.0;
    const double hrc = ((L(1, 1, 1) - L(1, 1, -1)) - (L(1, -1, 1) - L(1, -1, -1))) / 4.0;
    double H[3][3] = {{hll, hlr, hlc}, {hlr, hrr, hrc}, {hlc, hrc, hcc}};
    if (!solveFit(H, g, o))
        return false;
    *fittedValue = value + 0.5 * (o[0] * g[0] + o[1] * g[1] + o[2] * g[2]);
    return std::isfinite(*fittedValue);
}

}  // namespace

void findExtrema(const ImageView responses[3], int firstRow, int endRow, float threshold, float edgeRatio,
                 std::vector<ExtremumCandidate>& out, KernelVariant variant)
{
    const ImageView& response = responses[1];
    const int firstColumn = kBorder;
    const int endColumn = response.columns - kBorder;
    if (endColumn <= firstColumn)
        return;
    // A first pass over whole rows in vector lanes flags the pixels above the
    // threshold that are extrema of their neighbourhood; the few flagged ones are
    // checked again one by one (which also holds for a threshold below zero) and
    // given the edge test.
    // Eight spare flags, all zero, let the scan below read whole words.
    std::vector<std::uint8_t> ownLevel(static_cast<std::size_t>(endColumn) + 8, 0);
    // Each column's maximum and minimum over the rows and levels around it.
    std::vector<float> columnExtremes(2 * (static_cast<std::size_t>(endColumn) + 1));
    float* highest = columnExtremes.data();
    float* lowest = highest + endColumn + 1;
    auto mark = markExtremaPlain;
#ifdef TX_CPU_X86
    if (variant == KernelVariant::Avx2)
        mark = markExtremaAvx2;
#endif
    for (int r = firstRow; r < endRow; ++r) {
        const float* here = response.row(r);
        std::uint8_t* flags = ownLevel.data();
        const float* const rows[3][3] = {
            {responses[0].row(r - 1), responses[0].row(r), responses[0].row(r + 1)},
            {response.row(r - 1), here, response.row(r + 1)},
            {responses[2].row(r - 1), responses[2].row(r), responses[2].row(r + 1)},
        };
        mark(rows, firstColumn, endColumn, threshold, highest, lowest, flags);
        // Few pixels are flagged: eight flags at a time are skipped while all zero.
        for (int c = firstColumn; c < endColumn; ++c) {
            if ((c & 7) == 0) {
                std::uint64_t eight;
                std::memcpy(&eight, flags + c, sizeof eight);
                if (eight == 0) {
                    c += 7;
                    continue;
                }
            }
            if (!flags[c])
                continue;
            const float value = here[c];
            if (isExtremum(responses, r, c, value) && passesEdgeTest(response, r, c, value, edgeRatio))
                out.push_back({r, c});
        }
    }
}

bool refineExtremum(const ImageView responses[3], int level, ExtremumCandidate candidate, float contrastThreshold,
                    RefinedCandidate* out)
{
    const int rows = responses[1].rows;
    const int columns = responses[1].columns;
    int r = candidate.row;
    int c = candidate.column;
    double o[3] = {0, 0, 0};
    double fitted = 0;
    for (int movesLeft = kMaxRefinementMoves;; --movesLeft) {
        if (!fitAt(responses, r, c, o, &fitted))
            return false;
        if (movesLeft == 0)
            break;
        int nextRow = r;
        int nextColumn = c;
        if (o[1] > kRefinementMoveThreshold && r < rows - kEdgeMargin)
            ++nextRow;
        else if (o[1] < -kRefinementMoveThreshold && r > kEdgeMargin)
            --nextRow;
        if (o[2] > kRefinementMoveThreshold && c < columns - kEdgeMargin)
            ++nextColumn;
        else if (o[2] < -kRefinementMoveThreshold && c > kEdgeMargin)
            --nextColumn;
        if (nextRow == r && nextColumn == c)
            break;
        r = nextRow;
        c = nextColumn;
    }
    if (std::fabs(o[0]) > kRefinementMaxOffset || std::fabs(o[1]) > kRefinementMaxOffset ||
        std::fabs(o[2]) > kRefinementMaxOffset)
        return false;
    if (std::fabs(fitted) < contrastThreshold / kScalesPerOctave)
        return false;
    out->row = r;
    out->column = c;
    out->y = static_cast<float>(r + o[1]);
    out->x = static_cast<float>(c + o[2]);
    out->sigma = static_cast<float>(kInitialSigma * std::pow(2.0, (level + o[0]) / kScalesPerOctave));
    return true;
}

}  // namespace tarvex::Lumidor::SIFT
