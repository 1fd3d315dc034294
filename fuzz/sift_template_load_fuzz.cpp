// Fuzz target: the SIFT template's blob loader. A blob that loads must save back
// to the bytes it was read from (the two type words are written anew as 2 and 1).
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lumidor/sift.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > INT_MAX)
        return 0;
    tarvex::Lumidor::SIFT::FtrTemplateSIFT siftTemplate;
    int read = 0;
    if (siftTemplate.Load(data, static_cast<int>(size), &read) != 0)
        return 0;
    if (read < 20 || static_cast<size_t>(read) > size)
        __builtin_trap();
    std::vector<uint8_t> saved(static_cast<size_t>(read));
    int written = 0;
    if (siftTemplate.Save(saved.data(), read, &written) != 0 || written != read)
        __builtin_trap();
    const uint8_t types[] = {2, 0, 0, 0, 1, 0, 0, 0};
    if (std::memcmp(saved.data(), types, 4) != 0 || std::memcmp(saved.data() + 8, types + 4, 4) != 0 ||
        std::memcmp(saved.data() + 4, data + 4, 4) != 0 ||
        std::memcmp(saved.data() + 12, data + 12, saved.size() - 12) != 0)
        __builtin_trap();
    return 0;
}
