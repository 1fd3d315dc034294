// Float images of the SIFT detector: 32-bit float pixels in rows padded to a
// multiple of 16 floats, starting on cache-line boundaries, so that the filters
// can run over whole rows in vector lanes.
#pragma once

#include <cstddef>

#include "../common/aligned_array.h"

namespace tarvex::Lumidor::SIFT {

constexpr int kRowPaddingFloats = 16;

inline int paddedColumns(int columns)
{
    return (columns + kRowPaddingFloats - 1) / kRowPaddingFloats * kRowPaddingFloats;
}

// A view of rows x columns floats, row r starting at data + r * stride.
struct ImageView {
    float* data = nullptr;
    int rows = 0;
    int columns = 0;
    int stride = 0;

    float* row(int r) const { return data + static_cast<std::ptrdiff_t>(r) * stride; }
};

// An owned, zeroed float image.
class FloatImage {
public:
    FloatImage() = default;
    FloatImage(int rows, int columns) { create(rows, columns); }

    // Throws std::bad_alloc.
    void create(int rows, int columns)
    {
        rows_ = rows;
        columns_ = columns;
        stride_ = paddedColumns(columns);
        pixels_.resizeZeroed(static_cast<std::size_t>(rows) * static_cast<std::size_t>(stride_));
    }

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    int stride() const { return stride_; }
    float* row(int r) { return pixels_.data() + static_cast<std::ptrdiff_t>(r) * stride_; }
    const float* row(int r) const { return pixels_.data() + static_cast<std::ptrdiff_t>(r) * stride_; }
    ImageView view() { return {pixels_.data(), rows_, columns_, stride_}; }

private:
    int rows_ = 0;
    int columns_ = 0;
    int stride_ = 0;
    AlignedArray<float> pixels_;
};

}  // namespace tarvex::Lumidor::SIFT
