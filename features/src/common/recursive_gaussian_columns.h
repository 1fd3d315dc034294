// The column pass of the third-order recursive Gaussian (Young, van Vliet and
// van Ginkel 2002), shared by the SIFT detector's scale space and the texture
// filter bank.
//
// Each column x[0..n-1] runs a causal pass w[n] = x[n] + b1 w[n-1] + b2 w[n-2]
// + b3 w[n-3], started as if x[0] extended upwards (w = x[0] / B), then an
// anticausal pass y[n] = B^2 w[n] + b1 y[n+1] + b2 y[n+2] + b3 y[n+3], started
// with the boundary values of Triggs and Sdika (2006) as if x[n-1] extended
// downwards: (y[n-1], y[n], y[n+1]) = B^2 (M (w[n-1] - u, w[n-2] - u,
// w[n-3] - u) + u / B) with u = x[n-1] / B. Its cost does not depend on sigma.
//
// The columns of a block run side by side, whole row segments at a time; an
// element is a float or a vector of lanes filtered together. Every element
// goes through the same float operations in the same order, so results do not
// depend on the block width.
#pragma once

#include <cstddef>
#include <type_traits>

namespace tarvex::Lumidor {

// Coefficients of the recursive Gaussian for one sigma.
struct RecursiveGaussianCoefficients {
    float b1 = 0, b2 = 0, b3 = 0;   // feedback of the three previous outputs
    float B = 1;                    // 1 - b1 - b2 - b3
    float BB = 1;                   // B squared, the gain of the anticausal pass
    float M[9] = {};                // boundary matrix, row-major
};

// Young, van Vliet and van Ginkel's coefficients for sigma, with the boundary
// matrix of Triggs and Sdika.
RecursiveGaussianCoefficients recursiveGaussianCoefficients(double sigma);

// Columns of fewer rows are left unfiltered.
constexpr int kMinRecursiveRows = 4;
// Scratch elements the column pass needs per filtered column.
constexpr int kRecursiveScratchPerColumn = 5;

// How the two users bring a column to the filter; each keeps the arithmetic
// its stored results were made with.
struct RecursiveColumnOptions {
    // Filter each column's difference from its middle value and add that value
    // back: the filter keeps constants (its gain is 1), so a constant stretch
    // of a column stays exactly constant instead of picking up rounding
    // differences from row to row, and small variations keep their precision.
    bool centred = false;
    // Divide by B as a multiplication by the float 1 / B.
    bool reciprocalGain = false;
};

namespace detail {

template <class T>
inline T broadcast(float value)
{
    if constexpr (std::is_same_v<T, float>)
        return value;
    else
        return T{value, value, value, value};
}

}  // namespace detail

// Filters width columns of a rows x stride image of T in place; image points
// at the first filtered column of row 0. scratch holds width *
// kRecursiveScratchPerColumn elements.
template <class T>
void filterColumnsRecursive(const RecursiveGaussianCoefficients& k, T* image, int rows, std::ptrdiff_t stride,
                            int width, T* scratch, RecursiveColumnOptions options)
{
    if (rows < kMinRecursiveRows || width <= 0)
        return;
    using detail::broadcast;
    auto row = [&](int y) { return image + static_cast<std::ptrdiff_t>(y) * stride; };
    T* before = scratch;              // w[-1], w[-2], w[-3] are all x[0] / B
    T* lastInput = before + width;    // x[n-1]
    T* after1 = lastInput + width;    // y[n]
    T* after2 = after1 + width;       // y[n+1]
    T* middle = after2 + width;       // the column's middle value when centred

    const T b1 = broadcast<T>(k.b1), b2 = broadcast<T>(k.b2), b3 = broadcast<T>(k.b3);
    const T B = broadcast<T>(k.B), BB = broadcast<T>(k.BB);
    const T inverseB = broadcast<T>(1.0f / k.B);
    auto overB = [&](T value) { return options.reciprocalGain ? value * inverseB : value / B; };

    if (options.centred) {
        for (int x = 0; x < width; ++x)
            middle[x] = row(rows / 2)[x];
        for (int y = 0; y < rows; ++y) {
            T* __restrict out = row(y);
            for (int x = 0; x < width; ++x)
                out[x] -= middle[x];
        }
    }
    for (int x = 0; x < width; ++x) {
        before[x] = overB(row(0)[x]);
        lastInput[x] = row(rows - 1)[x];
    }

    // Causal pass.
    for (int y = 0; y < rows; ++y) {
        T* __restrict out = row(y);
        const T* w1 = y >= 1 ? row(y - 1) : before;
        const T* w2 = y >= 2 ? row(y - 2) : before;
        const T* w3 = y >= 3 ? row(y - 3) : before;
        for (int x = 0; x < width; ++x)
            out[x] = out[x] + b1 * w1[x] + b2 * w2[x] + b3 * w3[x];
    }

    // Anticausal pass, started from the constant continuation of the columns.
    const T m[9] = {broadcast<T>(k.M[0]), broadcast<T>(k.M[1]), broadcast<T>(k.M[2]),
                    broadcast<T>(k.M[3]), broadcast<T>(k.M[4]), broadcast<T>(k.M[5]),
                    broadcast<T>(k.M[6]), broadcast<T>(k.M[7]), broadcast<T>(k.M[8])};
    {
        T* last = row(rows - 1);
        const T* wm2 = row(rows - 2);
        const T* wm3 = row(rows - 3);
        for (int x = 0; x < width; ++x) {
            const T u = overB(lastInput[x]);
            const T d0 = last[x] - u, d1 = wm2[x] - u, d2 = wm3[x] - u;
            const T steady = overB(u);
            const T y0 = BB * (m[0] * d0 + m[1] * d1 + m[2] * d2 + steady);
            after1[x] = BB * (m[3] * d0 + m[4] * d1 + m[5] * d2 + steady);
            after2[x] = BB * (m[6] * d0 + m[7] * d1 + m[8] * d2 + steady);
            last[x] = y0;
        }
    }
    for (int y = rows - 2; y >= 0; --y) {
        T* __restrict out = row(y);
        const T* y1 = row(y + 1);
        const T* y2 = y + 2 < rows ? row(y + 2) : after1;
        const T* y3 = y + 3 < rows ? row(y + 3) : (y + 3 == rows ? after1 : after2);
        for (int x = 0; x < width; ++x)
            out[x] = BB * out[x] + b1 * y1[x] + b2 * y2[x] + b3 * y3[x];
    }

    if (options.centred) {
        for (int y = 0; y < rows; ++y) {
            T* __restrict out = row(y);
            for (int x = 0; x < width; ++x)
                out[x] += middle[x];
        }
    }
}

}  // namespace tarvex::Lumidor
