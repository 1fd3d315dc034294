// Undoing the TIFF predictors on one decompressed row.
#pragma once

#include <cstdint>
#include <vector>

namespace tx::tiff {

// Predictor 2: each sample was stored as the difference to the same
// channel's sample one pixel to the left. Samples are 8, 16, 32 or 64-bit
// integers in the machine's byte order; samplesPerPixel is the distance.
void undoHorizontalDifferencing(uint8_t* row, uint64_t sampleCount, uint32_t bits, uint32_t samplesPerPixel);

// Predictor 3: the row's bytes were differenced samplesPerPixel bytes apart
// after each floating-point value had been split into byte planes, most
// significant plane first in either byte order. Gives the values in the
// machine's byte order, so the row must not be byte-swapped beforehand.
void undoFloatingPointPredictor(uint8_t* row, uint64_t rowBytes, uint32_t bytesPerSample, uint32_t samplesPerPixel,
                                std::vector<uint8_t>& scratch);

}  // namespace tx::tiff
