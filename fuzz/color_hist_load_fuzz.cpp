// Fuzz target: the colour-histogram blob loader. Any bytes give a status and
// leave nothing half-read; a blob that loads must save back to exactly the bytes
// it was read from.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "../engine/src/segmentation/color_hist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > std::numeric_limits<uint32_t>::max())
        return 0;
    qv::ColorHist histogram;
    if (histogram.Load(data, static_cast<uint32_t>(size)) != qv::ColorHistogramBlobStatus::kOk)
        return 0;
    std::vector<uint8_t> saved(histogram.GetSize());
    if (saved.size() > size || !histogram.Save(saved.data(), static_cast<uint32_t>(saved.size())) ||
        std::memcmp(saved.data(), data, saved.size()) != 0)
        __builtin_trap();
    return 0;
}
