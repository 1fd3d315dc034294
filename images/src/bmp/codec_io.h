// Stream and row helpers shared by the BMP, TIFF, PNG and bitmap code.
//
// Decoders size everything in 64 bits and compare what a header promises with
// what the stream can still deliver before they allocate, so that a short file
// claiming a huge picture is refused cheaply.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "TxCheck.hpp"
#include "TxImages.hpp"

namespace tx::codec {

// Bytes from position to the end of the stream.
TxResultCode bytesAfter(HTxStream stream, int64_t position, uint64_t* pCount);

// Reads exactly count bytes; TX_ERROR_END_OF_STREAM when the stream ends first.
TxResultCode readExact(HTxStream stream, void* buffer, uint64_t count);

// The bytes of one plane row of width pixels of bitsPerPixel, unpadded.
constexpr uint64_t rowBytes(uint64_t width, uint64_t bitsPerPixel)
{
    return (width * bitsPerPixel + 7) / 8;
}

// Copies the rowBytes() of a row, the bits of its last byte past the pixels
// cleared: a written file carries nothing of what memory held there.
inline void copyPixelRow(const uint8_t* src, uint64_t width, uint64_t bitsPerPixel, uint8_t* dst)
{
    const uint64_t bytes = rowBytes(width, bitsPerPixel);
    std::memcpy(dst, src, size_t(bytes));
    const unsigned usedBits = unsigned(width * bitsPerPixel % 8);
    if (usedBits != 0)
        dst[bytes - 1] &= uint8_t(0xFF << (8 - usedBits));
}

// The largest pixel block an image may have: sizes and strides of images are
// 32-bit values.
constexpr uint64_t kMaxImageBytes = 0xFFFFFFFFull;

}  // namespace tx::codec
