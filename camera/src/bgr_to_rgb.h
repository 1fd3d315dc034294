// Conversion of a bottom-up BGR picture (as capture pins deliver it) to a
// top-down RGB picture of the same stride.
#pragma once

#include <cstdint>

// Rows are taken from the last to the first; in each row the 3-byte groups
// of the width's pixels have bytes 0 and 2 swapped and the row's padding is
// copied as it is. src and dst must not overlap.
void ConvertBgrBottomUpToRgb(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height, uint32_t stride);
