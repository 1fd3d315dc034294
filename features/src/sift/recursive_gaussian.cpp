// Recursive Gaussian filter of third order (Young, van Vliet and van Ginkel 2002)
// with the boundary initialisation of Triggs and Sdika (2006).
//
// For a sigma, q = 0.0561 sigma^2 + 0.5784 sigma - 0.2568 below sigma 3.556, else
// 0.9804 (sigma - 3.556) + 2.5091. With scale = (q + 1.1668)(q^2 + 2.21566 q +
// 3.2037296485):  b1 = q (3 q^2 + 6.76492 q + 5.7889617365) / scale,
// b2 = -q^2 (3 q + 3.38246) / scale, b3 = q^3 / scale, B = 3.7381117538698008 /
// scale = 1 - b1 - b2 - b3.
//
// Each line x[0..N-1] runs a causal pass w[n] = x[n] + b1 w[n-1] + b2 w[n-2] +
// b3 w[n-3], started as if x[0] extended to the left (w = x[0] / B), and an
// anticausal pass y[n] = B^2 w[n] + b1 y[n+1] + b2 y[n+2] + b3 y[n+3], started as
// if x[N-1] extended to the right: (y[N-1], y[N], y[N+1]) = B^2 (M (w[N-1] - u,
// w[N-2] - u, w[N-3] - u) + u / B) with u = x[N-1] / B.
//
// Rows run sixteen at a time, transposed into lanes; columns run as whole row
// segments. Every lane performs the same float operations in the same order as a
// scalar line would, so the results do not depend on the vector width or on how
// the rows and column blocks are shared among threads.
#include "recursive_gaussian.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "../common/aligned_array.h"
#include "../common/simd.h"
#include "../common/worker_pool.h"
#include "kernel_variant.h"

namespace tarvex::Lumidor {

constexpr double kSigmaSplit = 3.556;   // where the fit for q changes

RecursiveGaussianCoefficients recursiveGaussianCoefficients(double sigma)
{
    const double q = sigma < kSigmaSplit ? 0.0561 * sigma * sigma + 0.5784 * sigma - 0.2568
                                         : 0.9804 * (sigma - kSigmaSplit) + 2.5091;
    const double scale = (q + 1.1668) * (q * q + 2.21566 * q + 3.2037296485);
    const double b1 = q * (3.0 * q * q + 6.76492 * q + 5.7889617365) / scale;
    const double b2 = -q * q * (3.0 * q + 3.38246) / scale;
    const double b3 = q * q * q / scale;
    const double B = 3.7381117538698008 / scale;

    // Triggs and Sdika's matrix for the recursion w[n] = x[n] + a1 w[n-1] + a2 w[n-2] + a3 w[n-3].
    const double a1 = b1, a2 = b2, a3 = b3;
    const double m = 1.0 / ((1.0 + a1 - a2 + a3) * (1.0 - a1 - a2 - a3) * (1.0 + a2 + (a1 - a3) * a3));
    const double M[9] = {
        m * (-a3 * a1 + 1.0 - a3 * a3 - a2),
        m * (a3 + a1) * (a2 + a3 * a1),
        m * a3 * (a1 + a3 * a2),
        m * (a1 + a3 * a2),
        -m * (a2 - 1.0) * (a2 + a3 * a1),
        -m * a3 * (a3 * a1 + a3 * a3 + a2 - 1.0),
        m * (a3 * a1 + a2 + a1 * a1 - a2 * a2),
        m * (a1 * a2 + a3 * a2 * a2 - a1 * a3 * a3 - a3 * a3 * a3 - a3 * a2 + a3),
        m * a3 * (a1 + a3 * a2),
    };

    RecursiveGaussianCoefficients k;
    k.b1 = static_cast<float>(b1);
    k.b2 = static_cast<float>(b2);
    k.b3 = static_cast<float>(b3);
    k.B = static_cast<float>(B);
    k.BB = static_cast<float>(B * B);
    for (int i = 0; i < 9; ++i)
        k.M[i] = static_cast<float>(M[i]);
    return k;
}

namespace SIFT {

namespace {

constexpr int kRowLanes = RecursiveGaussian::kRowsPerStrip;         // rows filtered together
constexpr int kColumnBlock = RecursiveGaussian::kColumnsPerBlock;    // columns filtered together
constexpr int kMinLength = kMinRecursiveRows;  // shorter lines are left unfiltered

static_assert(sizeof(Float16) == kRowLanes * sizeof(float));

// Transposes the 4 x 4 block a, b, c, d in place.
inline void transpose4(Float4& a, Float4& b, Float4& c, Float4& d)
{
    const Float4 ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Float4 ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Float4 cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Float4 cd1 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
    d = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
}

// Copies rows [firstRow, firstRow + laneCount) of src into buffer[column][lane],
// lanes past laneCount zero.
void gatherRows(const ImageView& src, int firstRow, int laneCount, float* buffer)
{
    const int n = src.columns;
    alignas(64) static const float zeros[4] = {};
    for (int l = 0; l < kRowLanes; l += 4) {
        const float* rows[4];
        for (int i = 0; i < 4; ++i)
            rows[i] = l + i < laneCount ? src.row(firstRow + l + i) : nullptr;
        int c = 0;
        for (; c + 4 <= n; c += 4) {
            Float4 q[4];
            for (int i = 0; i < 4; ++i)
                std::memcpy(&q[i], rows[i] ? rows[i] + c : zeros, sizeof(Float4));
            transpose4(q[0], q[1], q[2], q[3]);
            for (int i = 0; i < 4; ++i)
                std::memcpy(buffer + static_cast<std::ptrdiff_t>(c + i) * kRowLanes + l, &q[i], sizeof(Float4));
        }
        for (; c < n; ++c)
            for (int i = 0; i < 4; ++i)
                buffer[static_cast<std::ptrdiff_t>(c) * kRowLanes + l + i] = rows[i] ? rows[i][c] : 0.0f;
    }
}

// Copies buffer[column][lane] back into rows [firstRow, firstRow + laneCount) of dst.
void scatterRows(const float* buffer, const ImageView& dst, int firstRow, int laneCount)
{
    const int n = dst.columns;
    for (int l = 0; l < laneCount; l += 4) {
        int c = 0;
        for (; c + 4 <= n; c += 4) {
            Float4 q[4];
            for (int i = 0; i < 4; ++i)
                std::memcpy(&q[i], buffer + static_cast<std::ptrdiff_t>(c + i) * kRowLanes + l, sizeof(Float4));
            transpose4(q[0], q[1], q[2], q[3]);
            for (int i = 0; i < 4 && l + i < laneCount; ++i)
                std::memcpy(dst.row(firstRow + l + i) + c, &q[i], sizeof(Float4));
        }
        for (; c < n; ++c)
            for (int i = 0; i < 4 && l + i < laneCount; ++i)
                dst.row(firstRow + l + i)[c] = buffer[static_cast<std::ptrdiff_t>(c) * kRowLanes + l + i];
    }
}

// Eight floats, the width of an AVX2 register.
typedef float Float8 __attribute__((vector_size(8 * sizeof(float))));

// Filters the rows [firstRow, firstRow + laneCount) of src into dst through the
// transposed buffer lanes (columns x kRowLanes floats), each column's lanes held
// in kRowLanes / lanes(V) vectors of type V (the vector extension splits a
// vector wider than the registers badly, so the AVX2 variant names its width).
template <class V>
inline __attribute__((always_inline)) void filterRowStrip(const RecursiveGaussianCoefficients& k,
                                                          const ImageView& src, const ImageView& dst, int firstRow,
                                                          int laneCount, float* buffer)
{
    constexpr int P = static_cast<int>(sizeof(Float16) / sizeof(V));
    const int n = src.columns;
    gatherRows(src, firstRow, laneCount, buffer);
    auto at = [buffer](int c, int p) -> V* {
        return reinterpret_cast<V*>(buffer + static_cast<std::ptrdiff_t>(c) * kRowLanes) + p;
    };
// Every lane set to value (a macro: passing these vectors by value would tie the
// code to one vector ABI).
#define SPLAT(value) (V{} + (value))
    const V b1 = SPLAT(k.b1), b2 = SPLAT(k.b2), b3 = SPLAT(k.b3);
    const V B = SPLAT(k.B), BB = SPLAT(k.BB);

    // The P vectors of a column step side by side: each depends only on its
    // own previous steps, so they overlap.
    V xLast[P], w1[P], w2[P], w3[P];
    for (int p = 0; p < P; ++p) {
        xLast[p] = *at(n - 1, p);
        w1[p] = *at(0, p) / B;
        w2[p] = w1[p];
        w3[p] = w1[p];
    }

    // Causal pass.
    for (int c = 0; c < n; ++c) {
        for (int p = 0; p < P; ++p) {
            const V w = *at(c, p) + b1 * w1[p] + b2 * w2[p] + b3 * w3[p];
            *at(c, p) = w;
            w3[p] = w2[p];
            w2[p] = w1[p];
            w1[p] = w;
        }
    }

    // Anticausal pass, started from the constant continuation of the line.
    V y1[P], y2[P], y3[P];
    for (int p = 0; p < P; ++p) {
        const V u = xLast[p] / B;
        const V d0 = *at(n - 1, p) - u, d1 = *at(n - 2, p) - u, d2 = *at(n - 3, p) - u;
        const V uB = u / B;
        const V yLast = BB * (SPLAT(k.M[0]) * d0 + SPLAT(k.M[1]) * d1 + SPLAT(k.M[2]) * d2 + uB);
        const V yPast1 = BB * (SPLAT(k.M[3]) * d0 + SPLAT(k.M[4]) * d1 + SPLAT(k.M[5]) * d2 + uB);
        const V yPast2 = BB * (SPLAT(k.M[6]) * d0 + SPLAT(k.M[7]) * d1 + SPLAT(k.M[8]) * d2 + uB);
        *at(n - 1, p) = yLast;
        y1[p] = yLast;
        y2[p] = yPast1;
        y3[p] = yPast2;
    }
#undef SPLAT
    for (int c = n - 2; c >= 0; --c) {
        for (int p = 0; p < P; ++p) {
            const V y = BB * *at(c, p) + b1 * y1[p] + b2 * y2[p] + b3 * y3[p];
            *at(c, p) = y;
            y3[p] = y2[p];
            y2[p] = y1[p];
            y1[p] = y;
        }
    }

    scatterRows(buffer, dst, firstRow, laneCount);
}

// The strips [firstStrip, endStrip) and the column blocks [firstBlock,
// endBlock), once for each kernel variant.
template <class V>
inline __attribute__((always_inline)) void rowStrips(const RecursiveGaussianCoefficients& k, const ImageView& src,
                                                     const ImageView& dst, int firstStrip, int endStrip, float* buffer)
{
    for (int s = firstStrip; s < endStrip; ++s) {
        const int firstRow = s * kRowLanes;
        filterRowStrip<V>(k, src, dst, firstRow, std::min(kRowLanes, src.rows - firstRow), buffer);
    }
}

inline __attribute__((always_inline)) void columnBlocks(const RecursiveGaussianCoefficients& k, const ImageView& image,
                                                        int firstBlock, int endBlock)
{
    alignas(64) float scratch[kColumnBlock * kRecursiveScratchPerColumn];
    for (int b = firstBlock; b < endBlock; ++b) {
        const int c0 = b * kColumnBlock;
        filterColumnsRecursive(k, image.row(0) + c0, image.rows, image.stride,
                               std::min(kColumnBlock, image.columns - c0), scratch, RecursiveColumnOptions{});
    }
}

void rowStripsPlain(const RecursiveGaussianCoefficients& k, const ImageView& src, const ImageView& dst,
                    int firstStrip, int endStrip, float* buffer)
{
    rowStrips<Float16>(k, src, dst, firstStrip, endStrip, buffer);
}

void columnBlocksPlain(const RecursiveGaussianCoefficients& k, const ImageView& image, int firstBlock, int endBlock)
{
    columnBlocks(k, image, firstBlock, endBlock);
}

#ifdef TX_CPU_X86
TX_TARGET_AVX2_FLATTENED void rowStripsAvx2(const RecursiveGaussianCoefficients& k, const ImageView& src,
                                       const ImageView& dst, int firstStrip, int endStrip, float* buffer)
{
    rowStrips<Float8>(k, src, dst, firstStrip, endStrip, buffer);
}

TX_TARGET_AVX2_FLATTENED void columnBlocksAvx2(const RecursiveGaussianCoefficients& k, const ImageView& image,
                                          int firstBlock, int endBlock)
{
    columnBlocks(k, image, firstBlock, endBlock);
}
#endif

// Runs body over [0, count) items of itemPixels pixels each.
template <class Body>
void forEach(WorkerPool* pool, int count, int itemPixels, Body&& body)
{
    if (pool != nullptr)
        pool->ForEach(count, std::max(1, kMinChunkPixels / std::max(1, itemPixels)), body);
    else
        body(0, count);
}

}  // namespace

void RecursiveGaussian::setSigma(double sigma)
{
    if (sigma == sigma_)
        return;
    coefficients_ = recursiveGaussianCoefficients(sigma);
    sigma_ = sigma;
}

bool RecursiveGaussian::filters(const ImageView& image)
{
    return image.columns >= kMinLength && image.rows >= kMinLength;
}

void RecursiveGaussian::filterRowStrips(const ImageView& src, const ImageView& dst, int firstStrip, int endStrip,
                                        KernelVariant variant) const
{
    if (firstStrip >= endStrip)
        return;
    // Every lane of the buffer is written before it is read.
    AlignedArray<float> buffer;
    buffer.reserveUninitialised(static_cast<std::size_t>(src.columns) * kRowLanes);
#ifdef TX_CPU_X86
    if (variant == KernelVariant::Avx2) {
        rowStripsAvx2(coefficients_, src, dst, firstStrip, endStrip, buffer.data());
        return;
    }
#endif
    rowStripsPlain(coefficients_, src, dst, firstStrip, endStrip, buffer.data());
}

void RecursiveGaussian::filterColumnBlocks(const ImageView& image, int firstBlock, int endBlock,
                                           KernelVariant variant) const
{
#ifdef TX_CPU_X86
    if (variant == KernelVariant::Avx2) {
        columnBlocksAvx2(coefficients_, image, firstBlock, endBlock);
        return;
    }
#endif
    columnBlocksPlain(coefficients_, image, firstBlock, endBlock);
}

void RecursiveGaussian::apply(const ImageView& src, const ImageView& dst, WorkerPool* pool) const
{
    const int rows = src.rows;
    const int columns = src.columns;
    if (!filters(src)) {
        if (src.data != dst.data) {
            for (int r = 0; r < rows; ++r)
                std::memcpy(dst.row(r), src.row(r), sizeof(float) * static_cast<std::size_t>(columns));
        }
        return;
    }
    forEach(pool, rowStripCount(rows), kRowLanes * columns,
            [&](int begin, int end) { filterRowStrips(src, dst, begin, end); });
    forEach(pool, columnBlockCount(columns), kColumnBlock * rows,
            [&](int begin, int end) { filterColumnBlocks(dst, begin, end); });
}

}  // namespace SIFT

}  // namespace tarvex::Lumidor
