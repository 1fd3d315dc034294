// Scale-normalised Laplacian of a Gaussian level: sigma^2 times the sum of the
// eight neighbours minus eight times the pixel, written as the sum of the 3 x 3
// block minus nine times the pixel, in that order; the outermost rows and
// columns are 0.
#include <cstring>

#include "sift_steps.h"

namespace tarvex::Lumidor::SIFT {

namespace {

inline __attribute__((always_inline)) void laplacianRowsOf(const ImageView& g, const ImageView& l, float sigmaSquared,
                                                           int firstRow, int endRow)
{
    const int rows = g.rows;
    const int columns = g.columns;
    for (int r = firstRow; r < endRow; ++r) {
        float* __restrict out = l.row(r);
        if (r < 1 || r > rows - 2) {
            std::memset(out, 0, sizeof(float) * static_cast<std::size_t>(columns));
            continue;
        }
        const float* above = g.row(r - 1);
        const float* here = g.row(r);
        const float* below = g.row(r + 1);
        out[0] = 0.0f;
        for (int c = 1; c < columns - 1; ++c) {
            const float sum = above[c - 1] + above[c] + above[c + 1] + here[c - 1] + here[c] + here[c + 1] +
                              below[c - 1] + below[c] + below[c + 1];
            out[c] = sigmaSquared * (sum - 9.0f * here[c]);
        }
        out[columns - 1] = 0.0f;
    }
}

void laplacianRowsPlain(const ImageView& g, const ImageView& l, float sigmaSquared, int firstRow, int endRow)
{
    laplacianRowsOf(g, l, sigmaSquared, firstRow, endRow);
}

#ifdef TX_CPU_X86
TX_TARGET_AVX2_FLATTENED void laplacianRowsAvx2(const ImageView& g, const ImageView& l, float sigmaSquared, int firstRow,
                                           int endRow)
{
    laplacianRowsOf(g, l, sigmaSquared, firstRow, endRow);
}
#endif

}  // namespace

void laplacianRows(const ImageView& g, const ImageView& l, float sigmaSquared, int firstRow, int endRow,
                   KernelVariant variant)
{
#ifdef TX_CPU_X86
    if (variant == KernelVariant::Avx2) {
        laplacianRowsAvx2(g, l, sigmaSquared, firstRow, endRow);
        return;
    }
#endif
    laplacianRowsPlain(g, l, sigmaSquared, firstRow, endRow);
}

}  // namespace tarvex::Lumidor::SIFT
