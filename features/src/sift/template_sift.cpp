// FtrTemplateSIFT: keypoints held in one record that is also their blob.
//
// The record lies in its block so that the first array (20 bytes after the
// record's start) begins on a 16-byte boundary; the block is therefore 16 bytes
// larger than the record. Load checks the whole header against the buffer before
// it allocates or reads anything, so a corrupt blob costs neither memory nor a
// read past the buffer.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "TxCheck.hpp"
#include "TxBytes.hpp"
#include "lumidor/sift.h"
#include "sift_settings.h"

namespace tarvex::Lumidor::SIFT {

namespace {

// Allocate pads each block by this much and shifts the record inside it, so the float arrays that
// start kHeaderSize bytes into the record land on a 16-byte boundary.
constexpr std::size_t kArrayAlignment = 16;
// Each of these arrays holds one float per keypoint, so every keypoint costs 4 x 4 = 16 bytes in
// them, plus its descriptor bytes after all four arrays.
constexpr int kFloatArrays = 4;   // x, y, orientation, scale

// 20 + N (16 + D), computed without overflow; -1 for negative counts.
std::int64_t recordSize(std::int64_t count, std::int64_t descriptorLength)
{
    // Allocate turns this -1 into an out-of-range error; Load rejects a negative count before it
    // gets here.
    if (count < 0 || descriptorLength < 0)
        return -1;
    // Example: 10 keypoints with 128-byte descriptors give 20 + 10 x (16 + 128) = 1460 bytes. Both
    // factors stay below 2^31, so the 64-bit product cannot overflow.
    return FtrTemplateSIFT::kHeaderSize + count * (kFloatArrays * 4 + descriptorLength);
}

// Load runs this on every keypoint read from a blob; NaN, infinity or a scale of zero or below
// rejects the whole blob.
bool isValidKeypoint(float x, float y, float orientation, float scale)
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(orientation) && std::isfinite(scale) &&
           scale > 0.0f;
}

}  // namespace

FtrTemplateSIFT::~FtrTemplateSIFT()
{
    std::free(block_);
}

// Zeroing capacity_ makes the next Allocate call malloc a fresh block.
void FtrTemplateSIFT::Clear()
{
    std::free(block_);
    block_ = nullptr;
    record_ = nullptr;
    header_ = nullptr;
    capacity_ = 0;
    x_ = y_ = orientation_ = scale_ = nullptr;
    descriptors_ = nullptr;
}

// Lays out x, y, orientation and scale back to back after the header, then count x
// descriptorLength descriptor bytes, and writes the five header words: type, size, subtype, count,
// descriptor length.
void FtrTemplateSIFT::pointArraysInto(std::uint8_t* record, int count, int descriptorLength)
{
    record_ = record;
    header_ = reinterpret_cast<std::int32_t*>(record);
    float* arrays = reinterpret_cast<float*>(record + kHeaderSize);
    x_ = arrays;
    y_ = arrays + count;
    orientation_ = arrays + 2 * static_cast<std::ptrdiff_t>(count);
    scale_ = arrays + 3 * static_cast<std::ptrdiff_t>(count);
    descriptors_ = record + kHeaderSize + static_cast<std::ptrdiff_t>(kFloatArrays) * 4 * count;
    header_[0] = kTypeId;
    // The cast keeps the value, since Allocate refuses sizes near the 32-bit limit before calling
    // this.
    header_[1] = static_cast<std::int32_t>(recordSize(count, descriptorLength));
    header_[2] = kSubTypeId;
    header_[3] = count;
    header_[4] = descriptorLength;
}

int FtrTemplateSIFT::Allocate(int count, int descriptorLength)
{
    const std::int64_t size = recordSize(count, descriptorLength);
    if (size < 0) {
        Clear();
        return tx::fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    }
    // The size word and GetSize carry the record size as a 32-bit signed value.
    if (size > std::numeric_limits<std::int32_t>::max() - static_cast<std::int64_t>(kArrayAlignment)) {
        Clear();
        return tx::fail(TX_ERROR_OUT_OF_MEMORY);
    }
    const std::size_t needed = static_cast<std::size_t>(size);
    // capacity_ counts record bytes, not block bytes, so a smaller or equal record reuses the
    // block; its alignment shift is recomputed below either way.
    if (capacity_ < needed) {
        std::free(block_);
        block_ = nullptr;
        capacity_ = 0;
        header_ = nullptr;
        block_ = static_cast<std::uint8_t*>(std::malloc(needed + kArrayAlignment));
        if (block_ == nullptr) {
            Clear();
            return tx::fail(TX_ERROR_OUT_OF_MEMORY);
        }
        capacity_ = needed;
    }
    const std::uintptr_t arraysAt = reinterpret_cast<std::uintptr_t>(block_) + kHeaderSize;
    // Example: with block_ on a 16-byte boundary and a 20-byte header, arraysAt % 16 is 4, so the
    // shift is 12 and the arrays start 32 bytes into the block. The shift never exceeds 15, within
    // the 16 spare bytes.
    const std::size_t shift = (kArrayAlignment - arraysAt % kArrayAlignment) % kArrayAlignment;
    pointArraysInto(block_ + shift, count, descriptorLength);
    return TX_OK;
}

int FtrTemplateSIFT::CopyFrom(const FtrTemplateSIFT& source)
{
    if (source.IsEmpty())
        return tx::fail(TX_ERROR_NULL_ARGUMENT, L"bin is NULL");
    // Returning before Allocate keeps a self-copy from rewriting the header it is about to read.
    if (&source == this)
        return TX_OK;
    TX_TRY(Allocate(source.KeypointCount(), source.DescriptorLength()));
    // The header is copied along with the arrays, so the type words come from the source.
    std::memcpy(record_, source.record_, source.RecordSize());
    return TX_OK;
}

int FtrTemplateSIFT::GetTypeId(int* pTypeId) const
{
    TX_CHECK_NULL(pTypeId);
    *pTypeId = header_ ? header_[0] : kTypeId;
    return TX_OK;
}

int FtrTemplateSIFT::GetSubTypeId(int* pSubTypeId) const
{
    TX_CHECK_NULL(pSubTypeId);
    *pSubTypeId = header_ ? header_[2] : kSubTypeId;
    return TX_OK;
}

int FtrTemplateSIFT::GetData(void** ppData)
{
    TX_CHECK_NULL(ppData);
    *ppData = record_;
    return TX_OK;
}

int FtrTemplateSIFT::GetSize(int* pSize) const
{
    TX_CHECK_NULL(pSize);
    *pSize = header_ ? static_cast<int>(recordSize(KeypointCount(), DescriptorLength())) : 0;
    return TX_OK;
}

int FtrTemplateSIFT::IsUsable(int* pUsable) const
{
    TX_CHECK_NULL(pUsable);
    *pUsable = KeypointCount() > kMinUsableKeypoints ? 1 : 0;
    return TX_OK;
}

int FtrTemplateSIFT::GetKeypointCount(int* pCount) const
{
    TX_CHECK_NULL(pCount);
    *pCount = KeypointCount();
    return TX_OK;
}

int FtrTemplateSIFT::GetKeypoint(int index, float* pX, float* pY, float* pOrientation, float* pScale) const
{
    if (index < 0 || index >= KeypointCount())
        return tx::fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    // Null output pointers are skipped, so a caller may fetch only some fields.
    if (pX)
        *pX = x_[index];
    if (pY)
        *pY = y_[index];
    if (pOrientation)
        *pOrientation = orientation_[index];
    if (pScale)
        *pScale = scale_[index];
    return TX_OK;
}

int FtrTemplateSIFT::Save(void* pBuffer, int bufferSize, int* pSize) const
{
    TX_CHECK_NULL(pBuffer);
    TX_CHECK_NULL(pSize);
    int size = 0;
    TX_TRY(GetSize(&size));
    if (bufferSize < 0 || bufferSize < size)
        return tx::fail(TX_ERROR_INVALID_ARGUMENT, L"bufferSize is invalid");
    // An empty template has size 0 and ends here, after the buffer-size check has passed.
    if (size < kHeaderSize)
        return tx::fail(TX_ERROR_INVALID_FORMAT);
    const int count = KeypointCount();
    const int descriptorLength = DescriptorLength();
    std::uint8_t* out = static_cast<std::uint8_t*>(pBuffer);
    tx::writeI32(out + 0, header_[0]);
    tx::writeI32(out + 4, size);
    tx::writeI32(out + 8, header_[2]);
    tx::writeI32(out + 12, count);
    tx::writeI32(out + 16, descriptorLength);
    std::uint8_t* at = out + kHeaderSize;
    // Writes the four arrays in the order Load reads them back.
    for (const float* array : {x_, y_, orientation_, scale_}) {
        for (int i = 0; i < count; ++i, at += 4)
            tx::writeF32(at, array[i]);
    }
    const std::size_t descriptorBytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(descriptorLength);
    if (descriptorBytes > 0)
        std::memcpy(at, descriptors_, descriptorBytes);
    *pSize = size;
    return TX_OK;
}

int FtrTemplateSIFT::Load(const void* pBuffer, int bufferSize, int* pSize)
{
    // Every check and every allocation sits inside this lambda, so any failing path falls through
    // to the Clear below.
    const int result = [&]() -> int {
        TX_CHECK_NULL(pBuffer);
        TX_CHECK_NULL(pSize);
        if (bufferSize < kHeaderSize)
            return tx::fail(TX_ERROR_INVALID_ARGUMENT, L"bufferSize is invalid");
        const std::uint8_t* in = static_cast<const std::uint8_t*>(pBuffer);
        const std::uint32_t sizeWord = tx::readU32(in + 4);
        const std::int32_t count = tx::readI32(in + 12);
        const std::int32_t descriptorLength = tx::readI32(in + 16);
        // With the descriptor length fixed at kDescriptorLength, the size depends only on the
        // count, and the size word must match it exactly. Example: 2 keypoints need 20 + 2 x 144 =
        // 308 bytes, so a 300-byte buffer fails with end of stream before anything is allocated.
        if (count < 0 || descriptorLength != kDescriptorLength)
            return tx::fail(TX_ERROR_INVALID_FORMAT);
        const std::int64_t size = recordSize(count, descriptorLength);
        if (size != static_cast<std::int64_t>(sizeWord))
            return tx::fail(TX_ERROR_INVALID_FORMAT);
        if (size > bufferSize)
            return tx::fail(TX_ERROR_END_OF_STREAM);
        TX_TRY(Allocate(count, descriptorLength));
        const std::uint8_t* at = in + kHeaderSize;
        for (float* array : {x_, y_, orientation_, scale_}) {
            for (int i = 0; i < count; ++i, at += 4)
                array[i] = tx::readF32(at);
        }
        // Validation runs after the arrays are filled; on failure the Clear below drops the partly
        // loaded record.
        for (int i = 0; i < count; ++i) {
            if (!isValidKeypoint(x_[i], y_[i], orientation_[i], scale_[i]))
                return tx::fail(TX_ERROR_INVALID_FORMAT);
        }
        const std::size_t descriptorBytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(descriptorLength);
        if (descriptorBytes > 0)
            std::memcpy(descriptors_, at, descriptorBytes);
        *pSize = static_cast<int>(size);
        return TX_OK;
    }();
    if (result < 0)
        Clear();
    return result;
}

}  // namespace tarvex::Lumidor::SIFT
