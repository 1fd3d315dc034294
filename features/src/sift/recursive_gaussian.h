// Separable Gaussian smoothing by a third-order recursive filter.
#pragma once

#include "float_image.h"

namespace tarvex::Lumidor {
class WorkerPool;
}

namespace tarvex::Lumidor::SIFT {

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

class RecursiveGaussian {
public:
    // Keeps the coefficients until another sigma is asked for.
    void setSigma(double sigma);
    double sigma() const { return sigma_; }
    const RecursiveGaussianCoefficients& coefficients() const { return coefficients_; }

    // Filters src into dst (same size; dst may be src): each row, then each column.
    // An image narrower or lower than 4 pixels is copied unfiltered. pool may be null.
    void apply(const ImageView& src, const ImageView& dst, WorkerPool* pool) const;

private:
    double sigma_ = -1.0;
    RecursiveGaussianCoefficients coefficients_;
};

}  // namespace tarvex::Lumidor::SIFT
