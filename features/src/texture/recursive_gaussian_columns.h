// Recursive Gaussian smoothing along the columns of a four-lane float image.
//
// Third-order recursive filter of Young, van Vliet and van Ginkel (2002): a
// causal pass w[n] = x[n] + b1 w[n-1] + b2 w[n-2] + b3 w[n-3] started from the
// steady state x[0] / B, then an anticausal pass y[n] = B^2 w[n] + b1 y[n+1] +
// b2 y[n+2] + b3 y[n+3] started with the boundary values of Triggs and Sdika
// (2006), which make the result equal to filtering the column continued by its
// last value for ever. Its cost does not depend on sigma.
#pragma once

#include <vector>

#include "float4.h"
#include "../sift/recursive_gaussian.h"

namespace tarvex::Lumidor::Texture {

// The coefficients are those of the SIFT detector's recursive Gaussian.
using SIFT::RecursiveGaussianCoefficients;

// Scratch elements that FilterColumnsRecursive needs per filtered column.
constexpr int kRecursiveScratchPerColumn = 5;

// Filters columns x0 to x1 - 1 of a rows x stride image in place. A column of
// fewer than 4 rows is left as it is. scratch is reused between calls.
void FilterColumnsRecursive(const RecursiveGaussianCoefficients& c, Float4* image, int rows, int stride, int x0,
                            int x1, std::vector<Float4>& scratch);

}  // namespace tarvex::Lumidor::Texture
