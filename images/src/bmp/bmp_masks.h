// Bit-field masks of 16- and 32-bit BMP pixels: checking them, choosing the
// pixel format they fit, and cutting channels out of a pixel.
#pragma once

#include <cstdint>

#include "TxCheck.hpp"

namespace tx::bmp {

// One channel's mask: the run of bits it covers. A zero mask covers no bits
// and reads as 0.
struct ChannelMask {
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint32_t bits = 0;

    static ChannelMask of(uint32_t mask);

    // The channel's value scaled to 0..65535.
    uint32_t scaled(uint32_t pixel) const
    {
        if (bits == 0)
            return 0;
        uint64_t value = (pixel & mask) >> shift;
        return uint32_t(value * 65535 / ((uint64_t(1) << bits) - 1));
    }
};

// Red, green, blue and alpha; an alpha mask of 0 means no alpha.
struct Masks {
    ChannelMask red, green, blue, alpha;

    static Masks of(uint32_t redMask, uint32_t greenMask, uint32_t blueMask, uint32_t alphaMask);
    bool hasAlpha() const { return alpha.bits != 0; }
    uint32_t widest() const;
};

// TX_ERROR_INVALID_FORMAT unless each mask is one run of bits, no two
// overlap, and, for 16-bit pixels, every mask fits in 16 bits.
TxResultCode checkMasks(const Masks& masks, int bitsPerPixel);

// The pixel format for masks: 8-bit RGB (with straight or premultiplied alpha)
// when no mask is wider than 8 bits, 16-bit when none is wider than 16 bits;
// TX_ERROR_NOT_SUPPORTED for wider masks.
TxResultCode pixelFormatForMasks(const Masks& masks, bool premultiplied, int32_t* pPixelFormat);

}  // namespace tx::bmp
