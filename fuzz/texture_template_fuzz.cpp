// Fuzz target: the texture template's blob loader. A blob that loads must save
// back to exactly the bytes it was read from.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lumidor/texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > INT_MAX)
        return 0;
    tarvex::Lumidor::Texture::FtrTemplateTexture texture;
    int read = 0;
    if (texture.Load(data, static_cast<int>(size), &read) != 0)
        return 0;
    std::vector<uint8_t> saved(static_cast<size_t>(read));
    int written = 0;
    if (texture.Save(saved.data(), read, &written) != 0 || written != read ||
        std::memcmp(saved.data(), data, saved.size()) != 0)
        __builtin_trap();
    return 0;
}
