// The shape blob: u32 total size (16 x (n + 2)), u32 point count n, f64 centre
// x and y, f64 heading, then n points as f64 x, y; little-endian, no magic.
#include "TxBytes.hpp"
#include "TxCheck.hpp"
#include "shape.h"

namespace {

// Two u32 and three f64 take 32 bytes, which is 16 x 2, hence the + 2 in the size formula.
constexpr uint32_t kHeaderSize = 32;

}  // namespace

TxResultCode QVShape::Save(void* pBuffer, uint32_t bufferSize, uint32_t* pSize) const
{
    TX_CHECK_NULL(pBuffer);
    TX_CHECK_NULL(pSize);
    const uint64_t size = GetSize();
    // Nothing is written before this check, so a short buffer is left untouched; a size over 32
    // bits never fits.
    TX_CHECK(size <= bufferSize, TX_ERROR_INVALID_ARGUMENT, L"bufferSize is invalid");
    auto* out = static_cast<uint8_t*>(pBuffer);
    tx::writeU32(out, static_cast<uint32_t>(size));
    tx::writeU32(out + 4, static_cast<uint32_t>(points.size()));
    tx::writeF64(out + 8, center.x);
    tx::writeF64(out + 16, center.y);
    tx::writeF64(out + 24, heading);
    uint8_t* p = out + kHeaderSize;
    for (const qv::PointD& point : points) {
        tx::writeF64(p, point.x);
        tx::writeF64(p + 8, point.y);
        p += 16;
    }
    *pSize = static_cast<uint32_t>(size);
    return TX_OK;
}

TxResultCode QVShape::Load(const void* pBuffer, uint32_t bufferSize, uint32_t* pSize)
{
    // Every failure goes through failWith, which empties the shape and resets heading and centre;
    // the lock stays.
    points.clear();
    auto failWith = [this](TxResultCode code, const wchar_t* message) {
        Reset();
        return tx::fail(code, message);
    };
    if (pBuffer == nullptr)
        return failWith(TX_ERROR_NULL_ARGUMENT, L"pBuffer is NULL");
    if (pSize == nullptr)
        return failWith(TX_ERROR_NULL_ARGUMENT, L"pSize is NULL");
    const auto* in = static_cast<const uint8_t*>(pBuffer);
    // The two u32 fields need 8 bytes before total and count can be read.
    if (bufferSize < 8)
        return failWith(TX_ERROR_INVALID_ARGUMENT, L"bufferSize is invalid");
    const uint32_t total = tx::readU32(in);
    const uint32_t count = tx::readU32(in + 4);
    if (bufferSize < total)
        return failWith(TX_ERROR_INVALID_ARGUMENT, L"bufferSize is invalid");
    // Exact comparison in 64 bits: a count whose size overflows 32 bits never matches.
    if (static_cast<uint64_t>(total) != 16ull * (static_cast<uint64_t>(count) + 2))
        return failWith(TX_ERROR_INVALID_FORMAT, nullptr);
    // The formula makes total at least 32 and covers every point, so the reads below stay inside
    // the buffer; count 3 needs 80 bytes, 32 of header and 48 of points.
    center = {tx::readF64(in + 8), tx::readF64(in + 16)};
    heading = tx::readF64(in + 24);
    points.resize(count);
    const uint8_t* p = in + kHeaderSize;
    for (qv::PointD& point : points) {
        point = {tx::readF64(p), tx::readF64(p + 8)};
        p += 16;
    }
    *pSize = total;
    return TX_OK;
}
