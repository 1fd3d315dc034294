// Undoing the TIFF predictors.
#include "tiff/tiff_predictor.h"

#include <cstring>

namespace tx::tiff {

namespace {

// Turns stored differences back into samples in place. Walking left to right, each sample adds the
// already restored sample that lies distance places before it, so each channel becomes a running
// sum. With distance 3, sample 3 adds sample 0, and sample 6 adds the new sample 3. Sums wrap
// within T.
template <class T>
void accumulate(uint8_t* row, uint64_t sampleCount, uint32_t distance)
{
    for (uint64_t i = distance; i < sampleCount; ++i) {
        T left, value;
        // Samples go through memcpy because the row pointer need not be aligned for T.
        std::memcpy(&left, row + (i - distance) * sizeof(T), sizeof(T));
        std::memcpy(&value, row + i * sizeof(T), sizeof(T));
        value = T(value + left);
        std::memcpy(row + i * sizeof(T), &value, sizeof(T));
    }
}

}  // namespace

void undoHorizontalDifferencing(uint8_t* row, uint64_t sampleCount, uint32_t bits, uint32_t samplesPerPixel)
{
    // Any other sample width leaves the row unchanged.
    switch (bits) {
    case 8:
        accumulate<uint8_t>(row, sampleCount, samplesPerPixel);
        break;
    case 16:
        accumulate<uint16_t>(row, sampleCount, samplesPerPixel);
        break;
    case 32:
        accumulate<uint32_t>(row, sampleCount, samplesPerPixel);
        break;
    case 64:
        accumulate<uint64_t>(row, sampleCount, samplesPerPixel);
        break;
    default:
        break;
    }
}

void undoFloatingPointPredictor(uint8_t* row, uint64_t rowBytes, uint32_t bytesPerSample, uint32_t samplesPerPixel,
                                std::vector<uint8_t>& scratch)
{
    for (uint64_t i = samplesPerPixel; i < rowBytes; ++i)
        row[i] = uint8_t(row[i] + row[i - samplesPerPixel]);
    uint64_t values = rowBytes / bytesPerSample;
    // The row is rebuilt in place from this copy. With two 4-byte values, byte 0 of value 0 comes
    // from scratch[3 * 2 + 0] = scratch[6], the start of the last plane.
    scratch.assign(row, row + rowBytes);
    // Plane 0 holds the most significant bytes; this machine is little-endian.
    for (uint64_t v = 0; v < values; ++v)
        for (uint32_t b = 0; b < bytesPerSample; ++b)
            row[v * bytesPerSample + b] = scratch[(bytesPerSample - 1 - b) * values + v];
}

}  // namespace tx::tiff
