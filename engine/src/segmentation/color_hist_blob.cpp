// Writing and reading the colour-histogram blob. Integers and floats are moved
// byte by byte in little-endian order, so the blob is the same on every host.
//
// The reader trusts nothing: a blob states its own bin counts, and those must
// be the ones the segmenter works with and must fit inside the bytes given.
#include "color_hist_blob.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "color_hist.h"

namespace qv {

namespace {

// The header is six magic bytes, two 4-byte bin counts at 6 and 10, and four 4-byte range floats
// at 14..29, so the bins begin at byte 30, the header size.
constexpr std::size_t kBinsOffset = 30;
constexpr std::size_t kBins0Offset = 6;
constexpr std::size_t kBins1Offset = 10;
constexpr std::size_t kRangesOffset = 14;
constexpr std::size_t kValueSize = 4;

// Least significant byte first: 16 is written as the bytes 16, 0, 0, 0.
void putU32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t getU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// A float is moved as its exact bit pattern, so the sign of -0.0 survives a save and reload.
void putFloat(uint8_t* p, float v) { putU32(p, std::bit_cast<uint32_t>(v)); }
float getFloat(const uint8_t* p) { return std::bit_cast<float>(getU32(p)); }

// NaN fails both the finiteness test and low < high, so a NaN limit is rejected.
bool isRange(float low, float high) { return std::isfinite(low) && std::isfinite(high) && low < high; }

}  // namespace

uint32_t colorHistogramBlobSize(int32_t bins0, int32_t bins1)
{
    if (bins0 < 0 || bins1 < 0)
        return 0;
    // Computed in 64 bits so the product cannot wrap before the limit check; 16 x 16 bins give 30
    // + 4 x 256 = 1054 bytes.
    const uint64_t size = kColorHistogramHeaderSize + kValueSize * static_cast<uint64_t>(bins0) * bins1;
    return size > std::numeric_limits<uint32_t>::max() ? 0 : static_cast<uint32_t>(size);
}

void writeColorHistogramBlob(const ColorHistogramLayout& layout, std::span<const float> bins, uint8_t* out)
{
    std::memcpy(out, kColorHistogramMagic, sizeof kColorHistogramMagic);
    // Counts go out as the unsigned bit pattern and come back through a cast to int32_t.
    putU32(out + kBins0Offset, static_cast<uint32_t>(layout.bins0));
    putU32(out + kBins1Offset, static_cast<uint32_t>(layout.bins1));
    for (int i = 0; i < 4; ++i)
        putFloat(out + kRangesOffset + kValueSize * i, layout.ranges[i]);
    uint8_t* p = out + kBinsOffset;
    for (float v : bins) {
        putFloat(p, v);
        p += kValueSize;
    }
}

ColorHistogramBlobStatus readColorHistogramBlob(std::span<const uint8_t> blob, ColorHistogramLayout* layout,
                                                std::vector<float>* bins)
{
    // The magic is checked before the header length, so a short blob without the magic reports
    // kNoMagic.
    if (blob.size() < sizeof kColorHistogramMagic ||
        std::memcmp(blob.data(), kColorHistogramMagic, sizeof kColorHistogramMagic) != 0)
        return ColorHistogramBlobStatus::kNoMagic;
    if (blob.size() < kColorHistogramHeaderSize)
        return ColorHistogramBlobStatus::kInvalid;

    ColorHistogramLayout read;
    read.bins0 = static_cast<int32_t>(getU32(blob.data() + kBins0Offset));
    read.bins1 = static_cast<int32_t>(getU32(blob.data() + kBins1Offset));
    for (int i = 0; i < 4; ++i)
        read.ranges[i] = getFloat(blob.data() + kRangesOffset + kValueSize * i);
    if (read.bins0 != ColorHist::kHueBins || read.bins1 != ColorHist::kSaturationBins)
        return ColorHistogramBlobStatus::kInvalid;
    if (!isRange(read.ranges[0], read.ranges[1]) || !isRange(read.ranges[2], read.ranges[3]))
        return ColorHistogramBlobStatus::kInvalid;
    const uint32_t size = colorHistogramBlobSize(read.bins0, read.bins1);
    // The blob must hold every bin; bytes past the computed size are ignored.
    if (size == 0 || size > blob.size())
        return ColorHistogramBlobStatus::kInvalid;

    std::vector<float> values(static_cast<std::size_t>(read.bins0) * read.bins1);
    const uint8_t* p = blob.data() + kBinsOffset;
    for (float& v : values) {
        v = getFloat(p);
        p += kValueSize;
        // Reading stops at the first bad bin, and layout and bins are only assigned after all
        // values pass.
        if (!std::isfinite(v) || v < 0.0f)
            return ColorHistogramBlobStatus::kInvalid;
    }
    *layout = read;
    *bins = std::move(values);
    return ColorHistogramBlobStatus::kOk;
}

}  // namespace qv
