// Bit-field masks of 16- and 32-bit BMP pixels.
#include "bmp/bmp_masks.h"

#include <algorithm>
#include <bit>

#include "tximages/image.h"

namespace tx::bmp {

// shift is the count of trailing zero bits and bits the count of set bits: 0x7E0 gives shift 5 and
// bits 6. A zero mask keeps both at 0, which scaled reads as 0.
ChannelMask ChannelMask::of(uint32_t mask)
{
    ChannelMask channel;
    channel.mask = mask;
    if (mask != 0) {
        channel.shift = uint32_t(std::countr_zero(mask));
        channel.bits = uint32_t(std::popcount(mask));
    }
    return channel;
}

Masks Masks::of(uint32_t redMask, uint32_t greenMask, uint32_t blueMask, uint32_t alphaMask)
{
    return Masks{ChannelMask::of(redMask), ChannelMask::of(greenMask), ChannelMask::of(blueMask),
                 ChannelMask::of(alphaMask)};
}

uint32_t Masks::widest() const
{
    return std::max({red.bits, green.bits, blue.bits, alpha.bits});
}

namespace {

bool contiguous(const ChannelMask& channel)
{
    // The bits above the lowest set bit form one run exactly when shifting
    // them down gives a number of the form 2^n - 1.
    if (channel.mask == 0)
        return true;
    // For 0x7E0 the run is 0x3F, and 0x3F & 0x40 is 0. For 0x5 it is 5, and 5 & 6 is 4, so that
    // mask is refused.
    uint32_t run = channel.mask >> channel.shift;
    return (run & (run + 1)) == 0;
}

}  // namespace

TxResultCode checkMasks(const Masks& masks, int bitsPerPixel)
{
    const ChannelMask* all[] = {&masks.red, &masks.green, &masks.blue, &masks.alpha};
    // Union of the masks checked so far; a later mask sharing any bit with it is an overlap.
    uint32_t seen = 0;
    for (const ChannelMask* channel : all) {
        if (!contiguous(*channel) || (seen & channel->mask) != 0)
            return fail(TX_ERROR_INVALID_FORMAT);
        if (bitsPerPixel == 16 && channel->mask > 0xFFFF)
            return fail(TX_ERROR_INVALID_FORMAT);
        seen |= channel->mask;
    }
    return TX_OK;
}

TxResultCode pixelFormatForMasks(const Masks& masks, bool premultiplied, int32_t* pPixelFormat)
{
    uint32_t widest = masks.widest();
    bool alpha = masks.hasAlpha();
    // Chosen by the widest channel alone: 5-6-5 masks give widest 6 and 8-bit RGB, and a 10-bit
    // channel gives a 16-bit format. All-zero masks give widest 0 and txpfRgb.
    if (widest <= 8)
        *pPixelFormat = !alpha ? txpfRgb : premultiplied ? txpfRgbPremultipliedAlpha : txpfRgbAlpha;
    else if (widest <= 16)
        *pPixelFormat = !alpha ? txpfRgb48 : premultiplied ? txpfRgbPremultipliedAlpha64 : txpfRgbAlpha64;
    else
        return fail(TX_ERROR_NOT_SUPPORTED);
    return TX_OK;
}

}  // namespace tx::bmp
