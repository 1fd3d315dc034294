// Conversion between the byte order of a stream and the byte order of values
// in memory, for the stream reader and writer.
#pragma once

#include <bit>
#include <cstdint>

#include "TxCore.h"

namespace tx {

inline bool validByteOrder(int byteOrder)
{
    return byteOrder == txboLittleEndian || byteOrder == txboBigEndian;
}

inline uint16_t reverseBytes(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t reverseBytes(uint32_t v) { return __builtin_bswap32(v); }

// Converts a value between the stream's byte order and memory's, either way.
template <class T>
T toOrFromStreamOrder(T value, int32_t byteOrder)
{
    const bool streamIsBig = byteOrder == txboBigEndian;
    const bool memoryIsBig = std::endian::native == std::endian::big;
    return streamIsBig == memoryIsBig ? value : reverseBytes(value);
}

}  // namespace tx
