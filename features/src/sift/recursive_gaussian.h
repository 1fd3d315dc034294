// Separable Gaussian smoothing by a third-order recursive filter.
#pragma once

#include "../common/recursive_gaussian_columns.h"
#include "float_image.h"
#include "kernel_variant.h"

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

    // The two passes of apply in pieces that may run on different threads, for
    // images of at least 4 x 4 pixels: the row pass over strips of kRowsPerStrip
    // rows, then, once every strip is done, the column pass in place over blocks
    // of kColumnsPerBlock columns. Any split gives the same result.
    static constexpr int kRowsPerStrip = 16;
    static constexpr int kColumnsPerBlock = 32;
    static int rowStripCount(int rows) { return (rows + kRowsPerStrip - 1) / kRowsPerStrip; }
    static int columnBlockCount(int columns) { return (columns + kColumnsPerBlock - 1) / kColumnsPerBlock; }
    static bool filters(const ImageView& image);
    // Every variant gives the same bits.
    void filterRowStrips(const ImageView& src, const ImageView& dst, int firstStrip, int endStrip,
                         KernelVariant variant = fastestKernelVariant()) const;
    void filterColumnBlocks(const ImageView& image, int firstBlock, int endBlock,
                            KernelVariant variant = fastestKernelVariant()) const;

private:
    double sigma_ = -1.0;
    RecursiveGaussianCoefficients coefficients_;
};

}  // namespace tarvex::Lumidor::SIFT
