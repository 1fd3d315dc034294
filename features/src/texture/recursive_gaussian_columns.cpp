// Recursive Gaussian along the columns of a four-lane image, with the
// Triggs-Sdika start of the anticausal pass (see the header).
#include "recursive_gaussian_columns.h"

namespace tarvex::Lumidor::Texture {

namespace {

constexpr int kMinRows = 4;   // shorter columns are left unfiltered

}  // namespace

void FilterColumnsRecursive(const RecursiveGaussianCoefficients& c, Float4* image, int rows, int stride, int x0,
                            int x1, std::vector<Float4>& scratch)
{
    if (rows < kMinRows || x1 <= x0)
        return;
    const int width = x1 - x0;
    // Three rows of boundary values before row 0 (causal) or after the last row
    // (anticausal), plus a copy of the last input row.
    scratch.resize(static_cast<size_t>(width) * kRecursiveScratchPerColumn);
    Float4* before = scratch.data();          // w[-1], w[-2], w[-3] are all x[0] / B
    Float4* after1 = before + width;          // y[n]
    Float4* after2 = after1 + width;          // y[n + 1]
    Float4* lastInput = after2 + width;       // x[n - 1]
    Float4* offset = lastInput + width;       // the column's middle value

    const Float4 b1 = splat(c.b1), b2 = splat(c.b2), b3 = splat(c.b3);
    const Float4 invB = splat(1.0f / c.B), B2 = splat(c.BB);
    auto row = [&](int y) { return image + static_cast<size_t>(y) * stride + x0; };

    // The filter keeps constants (its gain is 1), so each column is filtered as
    // its difference from its middle value, which is added back at the end: a
    // constant stretch of a column then stays exactly constant instead of
    // picking up rounding differences from row to row, and small variations
    // keep their precision.
    for (int x = 0; x < width; ++x)
        offset[x] = row(rows / 2)[x];
    for (int y = 0; y < rows; ++y) {
        Float4* out = row(y);
        for (int x = 0; x < width; ++x)
            out[x] -= offset[x];
    }
    for (int x = 0; x < width; ++x) {
        before[x] = row(0)[x] * invB;
        lastInput[x] = row(rows - 1)[x];
    }

    // Causal pass, in place.
    for (int y = 0; y < rows; ++y) {
        Float4* out = row(y);
        const Float4* w1 = y >= 1 ? row(y - 1) : before;
        const Float4* w2 = y >= 2 ? row(y - 2) : before;
        const Float4* w3 = y >= 3 ? row(y - 3) : before;
        for (int x = 0; x < width; ++x)
            out[x] = out[x] + b1 * w1[x] + b2 * w2[x] + b3 * w3[x];
    }

    // Anticausal boundary: (y[n-1], y[n], y[n+1]) = B^2 (M (w - u) + u / B).
    const Float4 m[9] = {splat(c.M[0]), splat(c.M[1]), splat(c.M[2]), splat(c.M[3]), splat(c.M[4]),
                         splat(c.M[5]), splat(c.M[6]), splat(c.M[7]), splat(c.M[8])};
    {
        Float4* last = row(rows - 1);
        const Float4* wm2 = row(rows - 2);
        const Float4* wm3 = row(rows - 3);
        for (int x = 0; x < width; ++x) {
            const Float4 u = lastInput[x] * invB;
            const Float4 d0 = last[x] - u, d1 = wm2[x] - u, d2 = wm3[x] - u;
            const Float4 steady = u * invB;
            const Float4 y0 = B2 * (m[0] * d0 + m[1] * d1 + m[2] * d2 + steady);
            const Float4 y1 = B2 * (m[3] * d0 + m[4] * d1 + m[5] * d2 + steady);
            const Float4 y2 = B2 * (m[6] * d0 + m[7] * d1 + m[8] * d2 + steady);
            last[x] = y0;
            after1[x] = y1;
            after2[x] = y2;
        }
    }

    // Anticausal pass, in place, from the second last row upwards.
    for (int y = rows - 2; y >= 0; --y) {
        Float4* out = row(y);
        const Float4* y1 = row(y + 1);
        const Float4* y2 = y + 2 < rows ? row(y + 2) : after1;
        const Float4* y3 = y + 3 < rows ? row(y + 3) : (y + 3 == rows ? after1 : after2);
        for (int x = 0; x < width; ++x)
            out[x] = B2 * out[x] + b1 * y1[x] + b2 * y2[x] + b3 * y3[x];
    }

    for (int y = 0; y < rows; ++y) {
        Float4* out = row(y);
        for (int x = 0; x < width; ++x)
            out[x] += offset[x];
    }
}

}  // namespace tarvex::Lumidor::Texture
