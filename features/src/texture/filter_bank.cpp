// Oriented multi-scale texture filter bank: even (cosine) Gabor filters of K
// orientations and S wavelengths, each response reduced to one activity value.
//
// Method, for an image of W x H pixels:
//  1. The image is centred in a square of side N, the smallest power of two
//     (from 2) of at least trunc(sqrt(W^2 + H^2)) + 1, the rest filled by
//     mirroring once at the image edges (-1 -> 1, W -> W - 1).
//  2. Orientation k (angle k pi / K) rotates the square by -k pi / K about its
//     centre: bilinear, 16.16 fixed-point coordinates, wrap-around addressing.
//     Rotated grey values are rounded to 1/256 of a grey level.
//  3. Octave group g (S / 4 groups) works at 1 / 2^g of the square's resolution,
//     each group made from the previous one by 2 x 2 block means. Four
//     orientations are carried as four float lanes.
//  4. Sub-scale b (0 to 3) of a group has the angular frequency
//     w_b = pi 2^-(b/4 + 1) (pi = 3.14159265) and the wavelength L_b = 2 pi / w_b
//     = 4 x 2^(b/4) group pixels; scale index 4g + b therefore has the wavelength
//     2^((4g + b)/4 + 2) input pixels. Smoothing along columns: sub-scale 0
//     averages row pairs, convolves the half-height image with a sampled
//     Gaussian of sigma 2 (taps -4 to 4, taps beyond the image left out) and
//     writes each row back twice; sub-scale b > 0 smooths sub-scale b - 1 with a
//     recursive Gaussian of sigma L_b - L_(b-1).
//  5. Modulation along rows by the even Gabor kernel of the sub-scale: taps
//     -T to T with T = ceil(2 L_b) (8, 10, 12, 14), a Gaussian envelope of sigma
//     L_b normalised to sum 1, times cos(w_b j); positions closer than T to either
//     end of a row keep the value 0.1.
//  6. Each response is rotated back by +k pi / K and its centred
//     (W / 2^g) x (H / 2^g) part kept.
//  7. Value of (scale, orientation) with a window of cw x ch input pixels: over
//     the response (values below -0.01 counted as 0) limit = 0.2 (max - min) / 2;
//     the response is cut into whole blocks of (cw / 2^g) x (ch / 2^g) pixels
//     from its top-left corner; the value is 10,000 x the share of blocks whose
//     standard deviation exceeds the limit.
//
// Only the part of each filtered square that step 6 reads is filtered, which
// changes no value. Numerics keep a uniform image exactly uniform wherever the
// steps above do (exact rotations of constants, row means, mean-free recursive
// smoothing, block statistics in double), so such a response has no contrast.
#include "lumidor/texture_filter_bank.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <pmmintrin.h>
#endif

#include "TxCore.h"
#include "TxGuardOpenCv.hpp"
#include "../common/simd.h"
#include "../common/pi.h"
#include "../common/recursive_gaussian_columns.h"

namespace tarvex::Lumidor::Texture {

namespace {

constexpr int kSubScales = 4;                 // wavelengths per octave group
constexpr int kLanes = 4;                     // orientations filtered together
constexpr int kMaxSide = 1024;                // largest image side accepted by Init
constexpr int kMaxOrientations = 8;
constexpr int kMaxScales = 16;
constexpr int kMaxPixelMagnitude = 1 << 20;   // keeps the fixed-point products in range

constexpr int kFixedShift = 16;               // 16.16 coordinates and weights
constexpr int64_t kFixedOne = int64_t(1) << kFixedShift;
constexpr int kSquareFractionBits = 8;        // rotated values: 24.8 fixed point
constexpr float kSquareScale = 1.0f / (1 << kSquareFractionBits);

constexpr int kGaborHalfWidth[kSubScales] = {8, 10, 12, 14};   // ceil(2 L_b)
constexpr int kMaxGaborHalfWidth = kGaborHalfWidth[kSubScales - 1];
constexpr int kPairSmoothRadius = 4;          // sub-scale 0: taps -4 to 4 ...
constexpr double kPairSmoothSigma = 2.0;      // ... of a Gaussian of sigma 2
constexpr float kUnwrittenResponse = 0.1f;    // positions the Gabor kernel does not reach

constexpr float kNegativeFloor = -0.01f;      // smaller values count as 0 in the range
constexpr double kContrastShare = 0.2;        // limit = 0.2 x (max - min) / 2
constexpr float kValueScale = 10000.0f;

struct SubScale {
    double frequency = 0;                     // w_b, radians per group pixel
    double wavelength = 0;                    // L_b, group pixels
    int halfWidth = 0;                        // T
    std::vector<float> gabor;                 // 2T + 1 taps, tap j at index j + T
    RecursiveGaussianCoefficients smoothing;  // from sub-scale b - 1 (b > 0)
};

// Fixed-point rotation: src = centre + R(angle) (dst - centre), where R turns
// the x axis towards the y axis (rows grow downwards).
struct FixedRotation {
    int64_t cosine;
    int64_t sine;
};

FixedRotation makeRotation(double angle)
{
    return {std::llround(std::cos(angle) * kFixedOne), std::llround(std::sin(angle) * kFixedOne)};
}

// Source coordinates (16.16) of destination pixel (x, y) of an n x n square.
inline void mapPoint(const FixedRotation& r, int n, int x, int y, int64_t* sx, int64_t* sy)
{
    const int64_t centre = int64_t(n - 1) << (kFixedShift - 1);
    const int64_t dx = (int64_t(x) << kFixedShift) - centre;
    const int64_t dy = (int64_t(y) << kFixedShift) - centre;
    *sx = centre + ((r.cosine * dx - r.sine * dy) >> kFixedShift);
    *sy = centre + ((r.sine * dx + r.cosine * dy) >> kFixedShift);
}

// Values that decay below the normal float range (the tails of the recursive
// smoothing) are flushed to zero while the bank runs: they cannot change a
// result, and arithmetic on them is many times slower. The caller's mode is
// restored afterwards.
class flushDenormals {
public:
#if defined(__SSE2__)
    flushDenormals() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero); }
    ~flushDenormals() { _mm_setcsr(saved_); }

private:
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned saved_;
#endif
};

int squareSideFor(int width, int height, int groups)
{
    const int needed = static_cast<int>(std::sqrt(double(width) * width + double(height) * height)) + 1;
    int side = 2;
    while (side < needed)
        side *= 2;
    // Every octave group needs at least a 2 x 2 square.
    return std::max(side, 2 << (groups - 1));
}

inline int mirrorOnce(int c, int size)
{
    if (c < 0)
        return -c;
    if (c >= size)
        return 2 * size - c - 1;
    return c;
}

}  // namespace

struct TextureFilterBank::State {
    int orientations = 0;
    int scales = 0;
    int groups = 0;
    int blocks = 0;              // orientation blocks of four lanes
    int maxWidth = 0, maxHeight = 0;
    int width = 0, height = 0;
    int side = 0;                // N of the current size

    std::vector<int> square;                          // N x N
    std::vector<std::vector<Float4>> groupImages;     // [g][block], (N >> g)^2
    std::vector<Float4> halfRows;                     // sub-scale 0 work rows
    std::vector<Float4> smoothed;                     // column-smoothed square
    std::vector<Float4> filtered;                     // Gabor-modulated square
    std::vector<Float4> scratch;                      // recursive filter rows
    std::vector<std::vector<Float4>> responses;       // [g][orientation], lanes = sub-scales

    SubScale sub[kSubScales];
    double pairSmooth[2 * kPairSmoothRadius + 1] = {};

    int groupSide(int g) const { return side >> g; }
    int responseWidth(int g) const { return width >> g; }
    int responseHeight(int g) const { return height >> g; }
    double angleOf(int k) const { return k * kPiEightDecimals / orientations; }

    void initKernels();
    void rotateSquares();
    void buildGroups();
    void filterGroup(int g, int block);
    void smoothPairs(int n, int x0, int x1);
    void smoothColumns(const RecursiveGaussianCoefficients& smoothing, int n, int x0, int x1);
    void modulateRows(int n, int b, int x0, int x1, int y0, int y1);
    void rotateBack(int g, int block, int b);
    float value(int scale, int orientation, int windowWidth, int windowHeight) const;
};

void TextureFilterBank::State::initKernels()
{
    for (int b = 0; b < kSubScales; ++b) {
        SubScale& s = sub[b];
        s.frequency = kPiEightDecimals * std::pow(2.0, -(double(b) / kSubScales + 1.0));
        s.wavelength = 2 * kPiEightDecimals / s.frequency;
        s.halfWidth = kGaborHalfWidth[b];
        s.gabor.assign(static_cast<size_t>(2 * s.halfWidth + 1), 0.0f);
        std::vector<double> envelope(s.gabor.size());
        double sum = 0;
        for (int j = -s.halfWidth; j <= s.halfWidth; ++j) {
            const double e = std::exp(-double(j) * j * s.frequency * s.frequency / (2 * 4 * kPiEightDecimals * kPiEightDecimals));
            envelope[static_cast<size_t>(j + s.halfWidth)] = e;
            sum += e;
        }
        for (int j = -s.halfWidth; j <= s.halfWidth; ++j) {
            const size_t i = static_cast<size_t>(j + s.halfWidth);
            s.gabor[i] = static_cast<float>(envelope[i] / sum * std::cos(s.frequency * j));
        }
        if (b > 0)
            s.smoothing = recursiveGaussianCoefficients(s.wavelength - sub[b - 1].wavelength);
    }
    double sum = 0;
    double taps[2 * kPairSmoothRadius + 1];
    for (int j = -kPairSmoothRadius; j <= kPairSmoothRadius; ++j) {
        taps[j + kPairSmoothRadius] = std::exp(-double(j) * j / (2 * kPairSmoothSigma * kPairSmoothSigma));
        sum += taps[j + kPairSmoothRadius];
    }
    for (int i = 0; i < 2 * kPairSmoothRadius + 1; ++i)
        pairSmooth[i] = taps[i] / sum;
}

// Rotates the square once per orientation, straight into the lanes of group 0.
void TextureFilterBank::State::rotateSquares()
{
    const int n = side;
    const int mask = n - 1;
    const size_t area = size_t(n) * n;
    for (int block = 0; block < blocks; ++block) {
        Float4* g0 = groupImages[static_cast<size_t>(block)].data();
        for (size_t i = 0; i < area; ++i)
            g0[i] = splat(0.0f);   // spare lanes stay 0
    }
    for (int k = 0; k < orientations; ++k) {
        const FixedRotation r = makeRotation(angleOf(k));
        Float4* dst = groupImages[static_cast<size_t>(k / kLanes)].data();
        const int lane = k % kLanes;
        for (int y = 0; y < n; ++y) {
            int64_t sx, sy;
            mapPoint(r, n, 0, y, &sx, &sy);
            for (int x = 0; x < n; ++x, sx += r.cosine, sy += r.sine) {
                const int ix = static_cast<int>(sx >> kFixedShift) & mask;
                const int iy = static_cast<int>(sy >> kFixedShift) & mask;
                const int ix1 = (ix + 1) & mask, iy1 = (iy + 1) & mask;
                const int64_t fx = sx & (kFixedOne - 1), fy = sy & (kFixedOne - 1);
                const int64_t v00 = square[size_t(iy) * n + ix], v01 = square[size_t(iy) * n + ix1];
                const int64_t v10 = square[size_t(iy1) * n + ix], v11 = square[size_t(iy1) * n + ix1];
                const int64_t top = v00 * kFixedOne + fx * (v01 - v00);
                const int64_t bottom = v10 * kFixedOne + fx * (v11 - v10);
                const int64_t v = top * kFixedOne + fy * (bottom - top);   // 2^-32 units
                constexpr int shift = 2 * kFixedShift - kSquareFractionBits;
                const int64_t rotated = (v + (int64_t(1) << (shift - 1))) >> shift;   // 24.8 fixed point
                dst[size_t(y) * n + x][lane] = static_cast<float>(rotated) * kSquareScale;
            }
        }
    }
}

// Groups 1 and up: 2 x 2 block means of the group before.
void TextureFilterBank::State::buildGroups()
{
    for (int g = 1; g < groups; ++g) {
        const int n = groupSide(g), parent = groupSide(g - 1);
        for (int block = 0; block < blocks; ++block) {
            const Float4* src = groupImages[size_t(g - 1) * blocks + block].data();
            Float4* dst = groupImages[size_t(g) * blocks + block].data();
            for (int y = 0; y < n; ++y) {
                const Float4* r0 = src + size_t(2 * y) * parent;
                const Float4* r1 = r0 + parent;
                for (int x = 0; x < n; ++x)
                    dst[size_t(y) * n + x] = (r0[2 * x] + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1]) * 0.25f;
            }
        }
    }
}

// The recursive Gaussian down columns x0 to x1 - 1 of the smoothed square. Each
// column is filtered as its difference from its middle value, and divided by B
// through a multiplication by 1 / B.
void TextureFilterBank::State::smoothColumns(const RecursiveGaussianCoefficients& smoothing, int n, int x0, int x1)
{
    if (x1 <= x0)
        return;
    scratch.resize(size_t(x1 - x0) * kRecursiveScratchPerColumn);
    filterColumnsRecursive(smoothing, smoothed.data() + x0, n, n, x1 - x0, scratch.data(),
                           RecursiveColumnOptions{.centred = true, .reciprocalGain = true});
}

// Sub-scale 0 smoothing of columns x0..x1 - 1 of the group image into `smoothed`.
void TextureFilterBank::State::smoothPairs(int n, int x0, int x1)
{
    const int half = n / 2;
    const int width = x1 - x0;
    halfRows.resize(size_t(half) * width);
    // `smoothed` already holds the group image; average its row pairs.
    for (int r = 0; r < half; ++r) {
        const Float4* a = smoothed.data() + size_t(2 * r) * n + x0;
        const Float4* b = a + n;
        Float4* out = halfRows.data() + size_t(r) * width;
        for (int x = 0; x < width; ++x)
            out[x] = (a[x] + b[x]) * 0.5f;
    }
    // Taps beyond the image are left out and the remaining ones weighed up to
    // a sum of 1, so that rows near the ends keep the column's mean level; a
    // uniform image would otherwise darken there, and rotating back carries
    // that edge into the coarser responses. Each column is smoothed as its
    // difference from its middle value, which is added back at the end, so a
    // constant column stays exactly constant whatever the taps' rounding.
    const Float4* middle = halfRows.data() + size_t(half / 2) * width;
    for (int r = 0; r < half; ++r) {
        Float4* out0 = smoothed.data() + size_t(2 * r) * n + x0;
        Float4* out1 = out0 + n;
        const int jFirst = std::max(-kPairSmoothRadius, -r);
        const int jLast = std::min(kPairSmoothRadius, half - 1 - r);
        double used = 0;
        for (int j = jFirst; j <= jLast; ++j)
            used += pairSmooth[j + kPairSmoothRadius];
        for (int x = 0; x < width; ++x)
            out0[x] = splat(0.0f);
        for (int j = jFirst; j <= jLast; ++j) {
            const Float4 tap = splat(static_cast<float>(pairSmooth[j + kPairSmoothRadius] / used));
            const Float4* in = halfRows.data() + size_t(r + j) * width;
            for (int x = 0; x < width; ++x)
                out0[x] += tap * (in[x] - middle[x]);
        }
        for (int x = 0; x < width; ++x) {
            out0[x] += middle[x];
            out1[x] = out0[x];
        }
    }
}

void TextureFilterBank::State::modulateRows(int n, int b, int x0, int x1, int y0, int y1)
{
    const SubScale& s = sub[b];
    const int t = s.halfWidth;
    const int first = std::max(x0, t), last = std::min(x1, n - t);   // written positions [first, last)
    for (int y = y0; y < y1; ++y) {
        const Float4* in = smoothed.data() + size_t(y) * n;
        Float4* out = filtered.data() + size_t(y) * n;
        for (int x = x0; x < x1; ++x)
            out[x] = splat(kUnwrittenResponse);
        if (first >= last)
            continue;
        // The kernel is even: taps j and -j share one product.
        const Float4 centre = splat(s.gabor[static_cast<size_t>(t)]);
        for (int x = first; x < last; ++x)
            out[x] = centre * in[x];
        for (int j = 1; j <= t; ++j) {
            const Float4 tap = splat(s.gabor[static_cast<size_t>(t + j)]);
            const Float4* left = in - j;
            const Float4* right = in + j;
            for (int x = first; x < last; ++x)
                out[x] += tap * (left[x] + right[x]);
        }
    }
}

void TextureFilterBank::State::rotateBack(int g, int block, int b)
{
    const int n = groupSide(g), mask = n - 1;
    const int w = responseWidth(g), h = responseHeight(g);
    const int ox = n / 2 - w / 2, oy = n / 2 - h / 2;
    constexpr float kWeightScale = 1.0f / kFixedOne;
    for (int lane = 0; lane < kLanes; ++lane) {
        const int k = block * kLanes + lane;
        if (k >= orientations)
            break;
        const FixedRotation r = makeRotation(-angleOf(k));
        Float4* response = responses[size_t(g) * orientations + k].data();
        for (int i = 0; i < h; ++i) {
            int64_t sx, sy;
            mapPoint(r, n, ox, oy + i, &sx, &sy);
            for (int j = 0; j < w; ++j, sx += r.cosine, sy += r.sine) {
                const int ix = static_cast<int>(sx >> kFixedShift) & mask;
                const int iy = static_cast<int>(sy >> kFixedShift) & mask;
                const int ix1 = (ix + 1) & mask, iy1 = (iy + 1) & mask;
                const float fx = static_cast<float>(sx & (kFixedOne - 1)) * kWeightScale;
                const float fy = static_cast<float>(sy & (kFixedOne - 1)) * kWeightScale;
                const float a = filtered[size_t(iy) * n + ix][lane], c = filtered[size_t(iy) * n + ix1][lane];
                const float d = filtered[size_t(iy1) * n + ix][lane], e = filtered[size_t(iy1) * n + ix1][lane];
                // Written as steps from one corner so that equal corners give
                // exactly that value.
                const float top = a + fx * (c - a);
                const float bottom = d + fx * (e - d);
                response[size_t(i) * w + j][b] = top + fy * (bottom - top);
            }
        }
    }
}

void TextureFilterBank::State::filterGroup(int g, int block)
{
    const int n = groupSide(g);
    const int w = responseWidth(g), h = responseHeight(g);
    if (w <= 0 || h <= 0)
        return;

    // The box of the filtered square that rotating back reads, for all
    // orientations of the block; the whole square when reading wraps around.
    const int ox = n / 2 - w / 2, oy = n / 2 - h / 2;
    int bx0 = n, by0 = n, bx1 = -1, by1 = -1;
    for (int lane = 0; lane < kLanes && block * kLanes + lane < orientations; ++lane) {
        const FixedRotation r = makeRotation(-angleOf(block * kLanes + lane));
        for (int corner = 0; corner < 4; ++corner) {
            int64_t sx, sy;
            mapPoint(r, n, ox + (corner & 1) * (w - 1), oy + (corner >> 1) * (h - 1), &sx, &sy);
            const int ix = static_cast<int>(sx >> kFixedShift), iy = static_cast<int>(sy >> kFixedShift);
            bx0 = std::min(bx0, ix - 1);
            by0 = std::min(by0, iy - 1);
            bx1 = std::max(bx1, ix + 2);   // the right neighbour, plus a pixel of margin
            by1 = std::max(by1, iy + 2);
        }
    }
    if (bx0 < 0 || by0 < 0 || bx1 >= n || by1 >= n) {
        bx0 = by0 = 0;
        bx1 = by1 = n - 1;
    }
    const int x0 = bx0, x1 = bx1 + 1, y0 = by0, y1 = by1 + 1;
    const int cx0 = std::max(0, x0 - kMaxGaborHalfWidth), cx1 = std::min(n, x1 + kMaxGaborHalfWidth);

    // Column smoothing works in place on a copy of the group image's columns.
    const Float4* groupImage = groupImages[size_t(g) * blocks + block].data();
    for (int y = 0; y < n; ++y)
        std::copy(groupImage + size_t(y) * n + cx0, groupImage + size_t(y) * n + cx1,
                  smoothed.data() + size_t(y) * n + cx0);

    for (int b = 0; b < kSubScales; ++b) {
        if (b == 0)
            smoothPairs(n, cx0, cx1);
        else
            smoothColumns(sub[b].smoothing, n, cx0, cx1);
        modulateRows(n, b, x0, x1, y0, y1);
        rotateBack(g, block, b);
    }
}

float TextureFilterBank::State::value(int scale, int orientation, int windowWidth, int windowHeight) const
{
    const int g = scale / kSubScales, b = scale % kSubScales;
    const int w = responseWidth(g), h = responseHeight(g);
    const int bw = windowWidth >> g, bh = windowHeight >> g;
    if (w <= 0 || h <= 0 || bw <= 0 || bh <= 0)
        return 0.0f;
    const int blocksX = w / bw, blocksY = h / bh;
    if (blocksX == 0 || blocksY == 0)
        return 0.0f;

    const Float4* response = responses[size_t(g) * orientations + orientation].data();
    float high = 0, low = 0;
    for (int i = 0; i < w * h; ++i) {
        float v = response[i][b];
        if (v < kNegativeFloor)
            v = 0;
        if (i == 0 || v > high)
            high = v;
        if (i == 0 || v < low)
            low = v;
    }
    const double limit = kContrastShare * (double(high) - double(low)) / 2;

    int counted = 0;
    const double area = double(bw) * bh;
    for (int by = 0; by < blocksY; ++by) {
        for (int bx = 0; bx < blocksX; ++bx) {
            double sum = 0;
            for (int y = by * bh; y < (by + 1) * bh; ++y)
                for (int x = bx * bw; x < (bx + 1) * bw; ++x)
                    sum += response[size_t(y) * w + x][b];
            const double mean = sum / area;
            double squares = 0;
            for (int y = by * bh; y < (by + 1) * bh; ++y)
                for (int x = bx * bw; x < (bx + 1) * bw; ++x) {
                    const double d = response[size_t(y) * w + x][b] - mean;
                    squares += d * d;
                }
            if (std::sqrt(squares / area) > limit)
                ++counted;
        }
    }
    return kValueScale * static_cast<float>(counted) / static_cast<float>(blocksX * blocksY);
}

TextureFilterBank::TextureFilterBank() = default;
TextureFilterBank::~TextureFilterBank() = default;

int TextureFilterBank::Create(TextureFilterBank** ppBank)
{
    if (ppBank == nullptr)
        return TX_ERROR_NULL_ARGUMENT;
    *ppBank = new (std::nothrow) TextureFilterBank();
    return *ppBank ? TX_OK : TX_ERROR_OUT_OF_MEMORY;
}

int TextureFilterBank::Init(TextureFilterBank* bank, int width, int height, int orientations, int scales)
{
    if (bank == nullptr)
        return TX_ERROR_NULL_ARGUMENT;
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide || orientations < 1 ||
        orientations > kMaxOrientations || scales < kSubScales || scales > kMaxScales || scales % kSubScales != 0)
        return TX_ERROR_INVALID_ARGUMENT;
    const int result = tx::guardOpenCv([&]() -> TxResultCode {
        auto s = std::make_unique<State>();
        s->orientations = orientations;
        s->scales = scales;
        s->groups = scales / kSubScales;
        s->blocks = (orientations + kLanes - 1) / kLanes;
        s->maxWidth = s->width = width;
        s->maxHeight = s->height = height;
        s->side = squareSideFor(width, height, s->groups);
        const size_t area = size_t(s->side) * s->side;
        s->square.assign(area, 0);
        s->groupImages.resize(size_t(s->groups) * s->blocks);
        s->responses.resize(size_t(s->groups) * orientations);
        for (int g = 0; g < s->groups; ++g) {
            const size_t n = static_cast<size_t>(s->side >> g);
            for (int block = 0; block < s->blocks; ++block)
                s->groupImages[size_t(g) * s->blocks + block].assign(n * n, splat(0.0f));
            const size_t responseArea = size_t(width >> g) * size_t(height >> g);
            for (int k = 0; k < orientations; ++k)
                s->responses[size_t(g) * orientations + k].assign(responseArea, splat(0.0f));
        }
        s->smoothed.assign(area, splat(0.0f));
        s->filtered.assign(area, splat(kUnwrittenResponse));
        // Run allocates nothing: its work rows are reserved here.
        s->halfRows.reserve(area / 2);
        s->scratch.reserve(size_t(s->side) * kRecursiveScratchPerColumn);
        s->initKernels();
        bank->state_ = std::move(s);
        return TX_OK;
    });
    if (result < 0)
        bank->state_.reset();
    return result;
}

int TextureFilterBank::SetSize(TextureFilterBank* bank, int width, int height)
{
    if (bank == nullptr)
        return TX_ERROR_NULL_ARGUMENT;
    State* s = bank->state_.get();
    if (s == nullptr)
        return TX_ERROR_INVALID_OPERATION;
    if (width < 1 || height < 1 || width > s->maxWidth || height > s->maxHeight)
        return TX_OK;
    s->width = width;
    s->height = height;
    s->side = squareSideFor(width, height, s->groups);
    return TX_OK;
}

int TextureFilterBank::LoadImage(TextureFilterBank* bank, const int* pixels)
{
    if (bank == nullptr || pixels == nullptr)
        return TX_ERROR_NULL_ARGUMENT;
    State* s = bank->state_.get();
    if (s == nullptr)
        return TX_ERROR_INVALID_OPERATION;
    const int n = s->side, w = s->width, h = s->height;
    const int ox = n / 2 - w / 2, oy = n / 2 - h / 2;
    for (int y = 0; y < n; ++y) {
        const int iy = mirrorOnce(y - oy, h);
        if (iy < 0 || iy >= h)
            continue;   // beyond one mirroring: keeps its previous value
        for (int x = 0; x < n; ++x) {
            const int ix = mirrorOnce(x - ox, w);
            if (ix < 0 || ix >= w)
                continue;
            s->square[size_t(y) * n + x] =
                std::clamp(pixels[size_t(iy) * w + ix], -kMaxPixelMagnitude, kMaxPixelMagnitude);
        }
    }
    return TX_OK;
}

int TextureFilterBank::Run(TextureFilterBank* bank)
{
    if (bank == nullptr)
        return TX_ERROR_NULL_ARGUMENT;
    State* s = bank->state_.get();
    if (s == nullptr)
        return TX_ERROR_INVALID_OPERATION;
    flushDenormals flush;
    s->rotateSquares();
    s->buildGroups();
    for (int g = 0; g < s->groups; ++g)
        for (int block = 0; block < s->blocks; ++block)
            s->filterGroup(g, block);
    return TX_OK;
}

int TextureFilterBank::GetValue(TextureFilterBank* bank, int scale, int orientation, int windowWidth,
                                int windowHeight, float* pValue)
{
    if (bank == nullptr || pValue == nullptr)
        return TX_ERROR_NULL_ARGUMENT;
    const State* s = bank->state_.get();
    if (s == nullptr)
        return TX_ERROR_INVALID_OPERATION;
    if (scale < 0 || scale >= s->scales || orientation < 0 || orientation >= s->orientations ||
        windowWidth < 1 || windowHeight < 1)
        return TX_ERROR_INVALID_ARGUMENT;
    *pValue = s->value(scale, orientation, windowWidth, windowHeight);
    return TX_OK;
}

int TextureFilterBank::Free(TextureFilterBank* bank)
{
    delete bank;
    return TX_OK;
}

int TextureFilterBank::GetSquareSide(const TextureFilterBank* bank)
{
    return bank && bank->state_ ? bank->state_->side : 0;
}

void TextureFilterBank::GetResponseSize(const TextureFilterBank* bank, int scale, int* pWidth, int* pHeight)
{
    int w = 0, h = 0;
    if (bank && bank->state_ && scale >= 0 && scale < bank->state_->scales) {
        w = bank->state_->responseWidth(scale / kSubScales);
        h = bank->state_->responseHeight(scale / kSubScales);
    }
    if (pWidth)
        *pWidth = w;
    if (pHeight)
        *pHeight = h;
}

}  // namespace tarvex::Lumidor::Texture
