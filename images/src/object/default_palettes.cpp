// The built-in palettes. The gray ramps divide 0..255 evenly. The colour sets are
// the classic system palettes: black and white; black, olive, teal and white; the
// sixteen standard colours; and for 256 entries the twenty static system colours
// around a colour cube of 8 reds, 8 greens and 4 blues.
#include "default_palettes.h"

#include <array>
#include <cstddef>

namespace tx::images {

namespace {

using Rgb = std::array<uint8_t, 3>;
// Packed triples make the array one run of bytes, so a pointer to the first entry walks every
// entry at 3 bytes a step.
static_assert(sizeof(Rgb) == 3, "palette entries are packed triples");

constexpr std::array<Rgb, 2> kColor1 = {{{0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}}};
constexpr std::array<Rgb, 4> kColor2 = {{{0x00, 0x00, 0x00}, {0x80, 0x80, 0x00}, {0x00, 0x80, 0x80}, {0xFF, 0xFF, 0xFF}}};
constexpr std::array<Rgb, 16> kColor4 = {{
    {0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00},
    {0x00, 0x00, 0x80}, {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0x80, 0x80, 0x80},
    {0xC0, 0xC0, 0xC0}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x00},
    {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
}};
constexpr std::array<Rgb, 10> kSystemLow = {{
    {0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00}, {0x00, 0x00, 0x80},
    {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0xC0, 0xC0, 0xC0}, {0xC0, 0xDC, 0xC0}, {0xA6, 0xCA, 0xF0},
}};
constexpr std::array<Rgb, 10> kSystemHigh = {{
    {0xFF, 0xFB, 0xF0}, {0xA0, 0xA0, 0xA4}, {0x80, 0x80, 0x80}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00},
    {0xFF, 0xFF, 0x00}, {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
}};

template <std::size_t N>
constexpr std::array<Rgb, N> grayRamp()
{
    std::array<Rgb, N> ramp{};
    for (std::size_t i = 0; i < N; ++i) {
        // Spreads N entries from 0 to 255 with floored division. For example, N = 4 gives 0, 85,
        // 170 and 255.
        const auto v = static_cast<uint8_t>(i * 255 / (N - 1));
        ramp[i] = {v, v, v};
    }
    return ramp;
}

constexpr std::array<Rgb, 256> color8()
{
    std::array<Rgb, 256> palette{};
    for (std::size_t i = 0; i < 256; ++i)
        palette[i] = {static_cast<uint8_t>(32 * (i % 8)), static_cast<uint8_t>(32 * ((i / 8) % 8)),
                      static_cast<uint8_t>(64 * (i / 64))};
    // Entries 0 to 9 and 246 to 255 of the cube are overwritten by the fixed system colours.
    for (std::size_t i = 0; i < 10; ++i) {
        palette[i] = kSystemLow[i];
        palette[246 + i] = kSystemHigh[i];
    }
    return palette;
}

constexpr auto kGray1 = grayRamp<2>();
constexpr auto kGray2 = grayRamp<4>();
constexpr auto kGray4 = grayRamp<16>();
constexpr auto kGray8 = grayRamp<256>();
constexpr auto kColor8 = color8();

template <std::size_t N>
const uint8_t* entries(const std::array<Rgb, N>& palette, int* count)
{
    *count = static_cast<int>(N);
    // Returns the first byte of the packed array and reports N entries through count.
    return palette[0].data();
}

}  // namespace

const uint8_t* defaultPalette(int indexBits, bool gray, int* entryCount)
{
    switch (indexBits) {
    case 1: return gray ? entries(kGray1, entryCount) : entries(kColor1, entryCount);
    case 2: return gray ? entries(kGray2, entryCount) : entries(kColor2, entryCount);
    case 4: return gray ? entries(kGray4, entryCount) : entries(kColor4, entryCount);
    // Every indexBits value other than 1, 2 or 4 falls here and gets a 256-entry palette.
    default: return gray ? entries(kGray8, entryCount) : entries(kColor8, entryCount);
    }
}

}  // namespace tx::images
