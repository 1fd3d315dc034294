// sample_rows.h - the two kernels of the general conversion path: samples of any
// type and range to doubles in 0..1 (0 = the channel's minimum, 1 = its maximum)
// and back. Ranges are prepared once per conversion; the kernels allocate nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "image_internal.h"

namespace tx::images {

constexpr int kMaxChannels = 15;

// One channel's range, read from the format's minimum and maximum values.
struct ChannelRange {
    long double min;
    long double max;
    long double low;   // the smaller of min and max
    long double high;  // the larger
    double dmin;
    double dspan;  // max - min
    double dlow;
    double dhigh;
};

// How one side's samples are laid out and what range they cover.
struct SampleLayout {
    int colorModel = 0;
    int alphaKind = 0;
    int sampleType = 0;
    int bitsPerChannel = 8;
    int channelCount = 1;
    ChannelRange range[kMaxChannels]{};
    // Samples of 8 bits or fewer unpack through a table of 256 doubles per channel.
    std::vector<double> table[kMaxChannels];
    bool tabled = false;
};

// Fills layout from a format's fields and value blocks (NULL for the defaults).
// Returns -5 for a sample type and width the kernels do not handle.
TxResultCode prepareLayout(SampleLayout& layout, int bitsPerChannel, int channelCount, int colorModel,
                           int alphaKind, int sampleType, const void* pMinValue, const void* pMaxValue,
                           bool forUnpacking);

// The destination rows of one unpacked row. Rows that are NULL are not needed and
// are not computed; alpha is always filled.
struct DoubleRows {
    double* gray;
    double* red;
    double* green;
    double* blue;
    double* alpha;
};

// Channel c of the row starts at channels[c]; consecutive pixels lie step samples apart.
TxResultCode unpackRow(const SampleLayout& layout, const uint8_t* const* channels, int32_t step,
                       uint32_t pixelCount, const DoubleRows& rows, int dstAlphaKind);
TxResultCode packRow(const SampleLayout& layout, const double* gray, const double* red, const double* green,
                     const double* blue, const double* alpha, uint32_t pixelCount, uint8_t* const* channels,
                     int32_t step);

// Sample x of a row of 1-, 2- or 4-bit samples packed most significant bits first.
inline unsigned readPackedSample(const uint8_t* row, uint64_t x, int bits)
{
    const uint64_t bit = x * static_cast<uint64_t>(bits);
    const unsigned shift = 8u - static_cast<unsigned>(bits) - static_cast<unsigned>(bit % 8);
    return (row[bit / 8] >> shift) & ((1u << bits) - 1u);
}

// Writes sample x of such a row, keeping every other bit of its byte.
inline void writePackedSample(uint8_t* row, uint64_t x, int bits, unsigned value)
{
    const uint64_t bit = x * static_cast<uint64_t>(bits);
    const unsigned shift = 8u - static_cast<unsigned>(bits) - static_cast<unsigned>(bit % 8);
    const unsigned mask = ((1u << bits) - 1u) << shift;
    uint8_t& byte = row[bit / 8];
    byte = static_cast<uint8_t>((byte & ~mask) | ((value << shift) & mask));
}

}  // namespace tx::images
