// TxBytes.hpp - little-endian values in byte blobs, for the libraries' stored
// formats (templates, shapes, models, histograms). Values are written and read
// byte by byte, so the layout depends neither on the host nor on alignment.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tx {

inline uint16_t readU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t readU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

inline uint64_t readU64(const uint8_t* p)
{
    return static_cast<uint64_t>(readU32(p)) | static_cast<uint64_t>(readU32(p + 4)) << 32;
}

inline int16_t readI16(const uint8_t* p) { return static_cast<int16_t>(readU16(p)); }
inline int32_t readI32(const uint8_t* p) { return static_cast<int32_t>(readU32(p)); }
inline int64_t readI64(const uint8_t* p) { return static_cast<int64_t>(readU64(p)); }
inline float readF32(const uint8_t* p) { return std::bit_cast<float>(readU32(p)); }
inline double readF64(const uint8_t* p) { return std::bit_cast<double>(readU64(p)); }

inline void writeU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void writeU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void writeU64(uint8_t* p, uint64_t v)
{
    writeU32(p, static_cast<uint32_t>(v));
    writeU32(p + 4, static_cast<uint32_t>(v >> 32));
}

inline void writeI16(uint8_t* p, int16_t v) { writeU16(p, static_cast<uint16_t>(v)); }
inline void writeI32(uint8_t* p, int32_t v) { writeU32(p, static_cast<uint32_t>(v)); }
inline void writeI64(uint8_t* p, int64_t v) { writeU64(p, static_cast<uint64_t>(v)); }
inline void writeF32(uint8_t* p, float v) { writeU32(p, std::bit_cast<uint32_t>(v)); }
inline void writeF64(uint8_t* p, double v) { writeU64(p, std::bit_cast<uint64_t>(v)); }

// What the read and the write cursor share: a position in a block that never
// passes its end. Byte is const uint8_t for reading, uint8_t for writing.
template <class Byte>
class ByteCursor {
public:
    std::size_t left() const { return left_; }
    Byte* here() const { return p_; }

    bool skip(std::size_t n)
    {
        if (n > left_)
            return false;
        p_ += n;
        left_ -= n;
        return true;
    }

protected:
    ByteCursor(Byte* p, std::size_t size) : p_(p), left_(size) {}

    // Runs access on the next n bytes and moves past them; false, with
    // nothing done, when fewer are left.
    template <class Access>
    bool step(std::size_t n, Access access)
    {
        if (n > left_)
            return false;
        access(p_);
        return skip(n);
    }

private:
    Byte* p_;
    std::size_t left_;
};

// A read cursor that never passes the end of its bytes: every read reports
// whether the value was there.
class ByteReader : public ByteCursor<const uint8_t> {
public:
    ByteReader(const void* data, std::size_t size) : ByteCursor(static_cast<const uint8_t*>(data), size) {}

    bool u8(uint8_t& v) { return step(1, [&](const uint8_t* p) { v = p[0]; }); }
    bool u32(uint32_t& v) { return step(4, [&](const uint8_t* p) { v = readU32(p); }); }
    bool i32(int32_t& v) { return step(4, [&](const uint8_t* p) { v = readI32(p); }); }
    bool f64(double& v) { return step(8, [&](const uint8_t* p) { v = readF64(p); }); }
};

// A write cursor over a caller's block that never passes its end.
class ByteWriter : public ByteCursor<uint8_t> {
public:
    ByteWriter(void* data, std::size_t size) : ByteCursor(static_cast<uint8_t*>(data), size) {}

    bool bytes(const void* src, std::size_t n)
    {
        return step(n, [&](uint8_t* p) {
            if (n)
                std::memcpy(p, src, n);
        });
    }
    bool u8(uint8_t v) { return step(1, [&](uint8_t* p) { p[0] = v; }); }
    bool u32(uint32_t v) { return step(4, [&](uint8_t* p) { writeU32(p, v); }); }
    bool i32(int32_t v) { return step(4, [&](uint8_t* p) { writeI32(p, v); }); }
    bool f64(double v) { return step(8, [&](uint8_t* p) { writeF64(p, v); }); }
};

}  // namespace tx
