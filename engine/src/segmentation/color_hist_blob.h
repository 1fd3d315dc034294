// The byte form of a colour histogram: the magic "v1r1ch", the two bin counts,
// the four range limits and the bins, hue index major, all little-endian and
// packed without gaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qv {

inline constexpr char kColorHistogramMagic[6] = {'v', '1', 'r', '1', 'c', 'h'};
inline constexpr std::size_t kColorHistogramHeaderSize = 30;

// What a blob describes besides its bins.
struct ColorHistogramLayout {
    int32_t bins0 = 0;      // hue bins
    int32_t bins1 = 0;      // saturation bins
    float ranges[4] = {};   // hue low, hue high, saturation low, saturation high
};

enum class ColorHistogramBlobStatus {
    kOk,
    kNoMagic,   // the first six bytes are not the magic
    kInvalid,   // bin counts, ranges or bins that no histogram of ours can hold
};

// 30 + 4 x bins0 x bins1; 0 for counts that are negative or too large to store.
uint32_t colorHistogramBlobSize(int32_t bins0, int32_t bins1);

// Writes the blob; out holds at least colorHistogramBlobSize(layout) bytes and
// bins holds bins0 x bins1 values.
void writeColorHistogramBlob(const ColorHistogramLayout& layout, std::span<const float> bins, uint8_t* out);

// Reads a blob of at most blob.size() bytes. Only the histograms the segmenter
// keeps are accepted: 16 x 16 bins, finite ranges with low < high, and finite,
// non-negative bins that lie inside the blob. Nothing is written unless kOk.
ColorHistogramBlobStatus readColorHistogramBlob(std::span<const uint8_t> blob, ColorHistogramLayout* layout,
                                                std::vector<float>* bins);

}  // namespace qv
