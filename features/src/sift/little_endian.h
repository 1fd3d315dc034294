// Little-endian reads and writes of 32-bit words at any byte address, for the
// blobs of the feature library.
#pragma once

#include <bit>
#include <cstdint>

namespace tarvex::Lumidor {

inline std::uint32_t readUint32(const std::uint8_t* p)
{
    // Byte 0 is the least significant. Each byte is widened to 32 bits before shifting, so the
    // shift by 24 cannot overflow an int.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline std::int32_t readInt32(const std::uint8_t* p)
{
    // Keeps the bit pattern as two's complement, so bytes FF FF FF FF give -1.
    return static_cast<std::int32_t>(readUint32(p));
}

inline float readFloat32(const std::uint8_t* p)
{
    // Keeps the IEEE bits unchanged, so signed zeros and NaN payloads round-trip with
    // writeFloat32.
    return std::bit_cast<float>(readUint32(p));
}

inline void writeUint32(std::uint8_t* p, std::uint32_t value)
{
    // Each cast keeps only the low eight bits of the shifted value.
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
    p[2] = static_cast<std::uint8_t>(value >> 16);
    p[3] = static_cast<std::uint8_t>(value >> 24);
}

inline void writeInt32(std::uint8_t* p, std::int32_t value)
{
    writeUint32(p, static_cast<std::uint32_t>(value));
}

inline void writeFloat32(std::uint8_t* p, float value)
{
    writeUint32(p, std::bit_cast<std::uint32_t>(value));
}

}  // namespace tarvex::Lumidor
