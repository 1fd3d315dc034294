// Separable Gaussian smoothing by a third-order recursive filter.
#pragma once

#include "../common/recursive_gaussian_columns.h"
#include "float_image.h"

namespace tarvex::Lumidor {
class WorkerPool;
}

namespace tarvex::Lumidor::SIFT {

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
