// Memory streams: content in a TxBuffer that the stream owns and grows, that
// a caller lends (fixed size), or that an outer object keeps (embedded).
#include <algorithm>
#include <cstring>

#include "stream_record.h"

namespace {

constexpr uint32_t kMinimumCapacity = 16;
constexpr uint32_t kUnlimitedLength = 0xFFFFFFFFu;
constexpr int32_t kDoubling = -1;

// Copies whatever lies between Position and ContentLength, up to count bytes. Example:
// ContentLength 10, Position 7, count 8 gives n 3 and Position 10. When Position is at or beyond
// the end, *pCountRead is 0 and the result is still TX_OK.
TxResultCode memoryRead(TxStream& s, void* pBuffer, uint32_t count, uint32_t* pCountRead)
{
    uint32_t n = 0;
    if (s.Position < s.ContentLength) {
        // The remaining length is computed in 64 bits before the minimum is taken, so the result
        // always fits in 32 bits.
        n = static_cast<uint32_t>(std::min<int64_t>(count, s.ContentLength - s.Position));
        // Skipping a zero-byte copy keeps a null Data pointer away from memcpy.
        if (n != 0)
            std::memcpy(pBuffer, s.Storage->Data + s.Position, n);
        s.Position += n;
    }
    *pCountRead = n;
    return TX_OK;
}

// End of content is reported as -1 with TX_OK. Data holds uint8_t, so a real byte is always 0 to
// 255 and cannot be mistaken for -1.
TxResultCode memoryReadByte(TxStream& s, int* pValue)
{
    if (s.Position >= s.ContentLength) {
        *pValue = -1;
        return TX_OK;
    }
    *pValue = s.Storage->Data[s.Position];
    ++s.Position;
    return TX_OK;
}

// Writes at Position, growing the content (never filling a gap before it).
// Nothing changes unless the whole write can happen.
TxResultCode writeBytes(TxStream& s, const void* pBuffer, uint32_t count, const wchar_t* beyondEndMessage)
{
    // A write may start at most at the end of the content: with ContentLength 10, Position 10 is
    // accepted and Position 11 fails with nothing changed, so a write never leaves a gap before
    // it.
    TX_CHECK(s.Position <= s.ContentLength, TX_ERROR_IO, beyondEndMessage);
    // The block is sized for where this write ends, not for the content
    // length plus the count. Both terms are below 2^32, so the sum is exact.
    const int64_t end = s.Position + count;
    // Example: ContentLength 10, Position 4, count 8 gives end 12, so grows is true and the
    // content ends up 12 bytes long; Position 2 with count 8 gives end 10, which overwrites bytes
    // in place and keeps the length.
    const bool grows = end > s.ContentLength;
    // Only an embedded stream asks its outer object before growing, and a zero answer refuses the
    // write. Without a CanGrow callback the write is not asked about.
    if (grows && s.Embedded && s.CanGrow != nullptr && s.CanGrow(end, s.Context) == 0)
        return tx::fail(TX_ERROR_OVERFLOW, L"Can not grow embedded memory stream beyond its length");
    // Each write, growing or not, passes through here first, so a refusal returns before any byte,
    // Position or ContentLength changes.
    if (const TxResultCode refused = tx::ensureBufferLength(*s.Storage, static_cast<uint64_t>(end)); refused < 0)
        return refused;
    // The copy is skipped for a zero count because Data may be null for an empty block lent by a
    // caller.
    if (count != 0)
        std::memcpy(s.Storage->Data + s.Position, pBuffer, count);
    s.Position = end;
    // The length is updated before the outer object is told, so LengthChanged receives the new
    // length.
    if (grows) {
        s.ContentLength = end;
        if (s.Embedded && s.LengthChanged != nullptr)
            s.LengthChanged(end, s.Context);
    }
    return TX_OK;
}

TxResultCode memoryWrite(TxStream& s, const void* pBuffer, uint32_t count)
{
    return writeBytes(s, pBuffer, count, L"Can not write beyond the end of the memory stream");
}

TxResultCode memoryWriteByte(TxStream& s, int value)
{
    // Only the low 8 bits of value are kept: 300 is written as 44.
    const auto byte = static_cast<uint8_t>(value);
    return writeBytes(s, &byte, 1, L"Can not write byte beyond the end of the memory stream");
}

TxResultCode memoryGetPosition(TxStream& s, int64_t* pValue)
{
    *pValue = s.Position;
    return TX_OK;
}

TxResultCode memorySetPosition(TxStream& s, int64_t value)
{
    s.Position = value;  // also beyond the end: reads there give nothing, writes fail
    return TX_OK;
}

// seekTarget works out the target from the origin, the current Position and ContentLength. If it
// refuses, Position stays where it was.
TxResultCode memorySeek(TxStream& s, int64_t offset, int origin)
{
    int64_t target = 0;
    if (const TxResultCode refused = tx::seekTarget(offset, origin, s.Position, s.ContentLength, &target); refused < 0)
        return refused;
    s.Position = target;
    return TX_OK;
}

TxResultCode memoryFlush(TxStream&)
{
    return TX_OK;
}

TxResultCode memoryClose(TxStream& s)
{
    // An embedded stream lives as long as its outer object and stays open.
    if (!s.Embedded)
        s.IsOpen = 0;
    return TX_OK;
}

// Only a block the stream owns is freed. A block lent by a caller, or kept by an outer object, is
// left to its keeper. Length is reset so Storage no longer describes the freed block.
void memoryReleaseStorage(TxStream& s)
{
    if (s.OwnsData) {
        TxFree(s.Storage->Data);
        s.Storage->Data = nullptr;
        s.Storage->Length = 0;
    }
}

// Storage points at the record's own Buffer. Embedded streams point it at an outer TxBuffer
// instead.
TxResultCode newMemoryStream(bool canWrite, bool ownsData, TxStream** ppStream)
{
    TX_TRY(tx::newStreamRecord(txskMemory, true, canWrite, true, ownsData, ppStream));
    (*ppStream)->Storage = &(*ppStream)->Buffer;
    return TX_OK;
}

}  // namespace

namespace tx {

// Every memory stream dispatches through this one table, whether it owns, borrows or embeds its
// block. The kinds differ only in the record's flags and in Storage.
const StreamKindOps kMemoryStreamOps = {
    .read = memoryRead,
    .readByte = memoryReadByte,
    .write = memoryWrite,
    .writeByte = memoryWriteByte,
    .getPosition = memoryGetPosition,
    .setPosition = memorySetPosition,
    .seek = memorySeek,
    .flush = memoryFlush,
    .close = memoryClose,
    .isOpen = nullptr,
    .releaseStorage = memoryReleaseStorage,
};

}  // namespace tx

extern "C" TxResultCode TxMemoryStreamCreateEx(uint32_t capacity, uint32_t maxCapacity, int32_t growthDelta,
                                               HTxStream* pHStream)
{
    TX_ENTER();
    // This check runs before the clamping below, so it compares the values the caller passed.
    TX_CHECK(capacity <= maxCapacity, TX_ERROR_INVALID_ARGUMENT, L"capacity is greater than maxCapacity");
    TX_CHECK_NULL(pHStream);
    // Both limits are raised to at least kMinimumCapacity, which keeps capacity <= maxCapacity.
    // Example: capacity 0 with maxCapacity 8 becomes 16 with 16.
    capacity = std::max(capacity, kMinimumCapacity);
    maxCapacity = std::max(maxCapacity, kMinimumCapacity);

    void* data = nullptr;
    // The block is allocated before the record exists. If creating the record fails, the block is
    // freed below so neither is left behind.
    TX_TRY(TxAlloc(capacity, &data));
    TxStream* s = nullptr;
    const TxResultCode made = newMemoryStream(true, true, &s);
    if (made < 0) {
        TxFree(data);
        return tx::passUp(made);
    }
    // The allocated capacity becomes the block's length, and the stream owns the block.
    s->Buffer = TxBuffer{maxCapacity, growthDelta, capacity, static_cast<uint8_t*>(data)};
    s->BufferVisible = 1;
    *pHStream = s;
    return TX_OK;
}

extern "C" TxResultCode TxMemoryStreamCreate(HTxStream* pHStream)
{
    TX_ENTER();
    // Starts at the minimum capacity with the largest uint32_t as the limit and growthDelta
    // kDoubling.
    TX_TRY(TxMemoryStreamCreateEx(0, kUnlimitedLength, kDoubling, pHStream));
    return TX_OK;
}

extern "C" TxResultCode TxMemoryStreamCreateWithCapacity(uint32_t capacity, HTxStream* pHStream)
{
    TX_ENTER();
    TX_TRY(TxMemoryStreamCreateEx(capacity, kUnlimitedLength, kDoubling, pHStream));
    return TX_OK;
}

extern "C" TxResultCode TxMemoryStreamCreateFromBufferEx(void* pBuffer, uint32_t length, int canWrite, int ownsData,
                                                         int bufferVisible, HTxStream* pHStream)
{
    TX_ENTER();
    // A null buffer is accepted only with length 0.
    if (length != 0)
        TX_CHECK_NULL(pBuffer);
    TX_CHECK_NULL(pHStream);
    TxStream* s = nullptr;
    TX_TRY(newMemoryStream(canWrite != 0, ownsData != 0, &s));
    // A lent block has a fixed size: GrowthDelta 0.
    s->Buffer = TxBuffer{kUnlimitedLength, 0, length, static_cast<uint8_t*>(pBuffer)};
    s->BufferVisible = bufferVisible != 0;
    // All lent bytes count as content, so reads see the whole block from the start.
    s->ContentLength = length;
    *pHStream = s;
    return TX_OK;
}

extern "C" TxResultCode TxMemoryStreamCreateFromBuffer(const void* pBuffer, uint32_t length, HTxStream* pHStream)
{
    TX_ENTER();
    // The stream cannot write, so the block is never changed through it.
    TX_TRY(TxMemoryStreamCreateFromBufferEx(const_cast<void*>(pBuffer), length, 0, 0, 0, pHStream));
    return TX_OK;
}

extern "C" TxResultCode TxMemoryStreamCreateFromBufferWritable(void* pBuffer, uint32_t length, HTxStream* pHStream)
{
    TX_ENTER();
    // The stream can write to the block but does not own it, so closing or releasing the stream
    // leaves the block to the caller.
    TX_TRY(TxMemoryStreamCreateFromBufferEx(pBuffer, length, 1, 0, 0, pHStream));
    return TX_OK;
}

extern "C" TxResultCode TxEmbeddedMemoryStreamCreate(TxBuffer* pBuffer, uint32_t contentLength,
                                                     const TxEmbeddedStreamCallbacks* pCallbacks, void* context,
                                                     HTxStream* pHStream)
{
    TX_ENTER();
    TX_CHECK_NULL(pBuffer);
    // Data may be null only for a block whose Length is 0.
    if (pBuffer->Length != 0)
        TX_CHECK(pBuffer->Data != nullptr, TX_ERROR_NULL_ARGUMENT, L"pBuffer->Data is NULL");
    TX_CHECK(contentLength <= pBuffer->Length, TX_ERROR_ARGUMENT_OUT_OF_RANGE,
             L"contentLength is greater than TxBuffer.Length");
    TX_CHECK_NULL(pHStream);
    TxStream* s = nullptr;
    // The stream is created without owning its data, so releaseStorage never frees the outer
    // object's block.
    TX_TRY(tx::newStreamRecord(txskMemory, true, true, true, false, &s));
    s->Embedded = 1;
    s->Storage = pBuffer;
    s->BufferVisible = 1;
    s->ContentLength = contentLength;
    s->Context = context;
    // The callbacks are optional. Without them, growth is not asked about and no length change is
    // reported.
    if (pCallbacks != nullptr) {
        s->CanGrow = pCallbacks->CanGrow;
        s->LengthChanged = pCallbacks->LengthChanged;
        s->Release = pCallbacks->Release;
    }
    *pHStream = s;
    return TX_OK;
}
