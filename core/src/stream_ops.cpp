// The flat stream operations: the checks every kind shares, in one order
// (handle and out-pointers, open state, capability, argument values), then
// dispatch to the kind's own operation.
#include <new>

#include "stream_record.h"

// For checks that report their own failure: return it as it is.
#define RETURN_IF_FAILED(call)                  \
    do {                                        \
        const TxResultCode failed_ = (call);    \
        if (failed_ < 0)                        \
            return failed_;                     \
    } while (0)

namespace {

// The texts the shared checks report; kBeforeStartMessage is also what seekTarget reports for a
// target below zero.
constexpr const wchar_t* kClosedMessage = L"Can not perform the operation on a closed stream";
constexpr const wchar_t* kNoReadMessage = L"The specified stream does not support reading";
constexpr const wchar_t* kNoWriteMessage = L"The specified stream does not support writing";
constexpr const wchar_t* kNoSeekMessage = L"The specified stream does not support seeking";
constexpr const wchar_t* kBeforeStartMessage = L"Can not set stream position before start of stream";
constexpr const wchar_t* kNotMemoryMessage = L"The specified stream is not a memory stream";

// An all-null table for a record whose Kind matches no known kind: every dispatched operation then
// reports not implemented, closing only clears the flag, and the open state rests on the flag
// alone.
const tx::StreamKindOps kNoOps{};

// Maps a record's Kind to its operation table; the reference returned is always to a static table,
// never null.
const tx::StreamKindOps& kindOps(int32_t kind)
{
    switch (kind) {
    case txskNull: return tx::kNullStreamOps;
    case txskFile: return tx::kFileStreamOps;
    case txskMemory: return tx::kMemoryStreamOps;
    case txskCustom: return tx::kCustomStreamOps;
    default: return kNoOps;
    }
}

// A stream is open only while its IsOpen flag is set and, if the kind has an isOpen hook, the hook
// agrees too; the flag is tested first, so the hook is never asked about a stream already marked
// closed.
bool isOpen(const TxStream& s)
{
    const tx::StreamKindOps& ops = kindOps(s.Kind);
    return s.IsOpen != 0 && (ops.isOpen == nullptr || ops.isOpen(s));
}

// None asks for the open state alone, as flush and the memory-buffer calls do.
enum class Capability { None, Read, Write, Seek };

// The open-state and capability checks shared by every operation.
TxResultCode checkUsable(const TxStream& s, Capability needed)
{
    // The open state is checked before capability, so a closed stream that also cannot read
    // reports closed, not unsupported.
    if (!isOpen(s))
        return tx::fail(TX_ERROR_INVALID_OPERATION, kClosedMessage);
    switch (needed) {
    case Capability::None: break;
    case Capability::Read:
        if (!s.CanRead)
            return tx::fail(TX_ERROR_NOT_SUPPORTED, kNoReadMessage);
        break;
    case Capability::Write:
        if (!s.CanWrite)
            return tx::fail(TX_ERROR_NOT_SUPPORTED, kNoWriteMessage);
        break;
    case Capability::Seek:
        if (!s.CanSeek)
            return tx::fail(TX_ERROR_NOT_SUPPORTED, kNoSeekMessage);
        break;
    }
    return TX_OK;
}

// Calls the kind's operation, or reports that the kind has none.
template <class Fn, class... Args>
TxResultCode dispatch(Fn fn, tx::StreamOperation op, TxStream& s, Args... args)
{
    // A null entry in the kind's table becomes a not-implemented failure naming op; otherwise the
    // arguments reach the kind unchanged, after the caller's own checks have passed.
    if (fn == nullptr)
        return tx::failNotImplemented(op);
    return fn(s, args...);  // the kind reports its own failures
}

// Only the three named origins pass; any other integer is refused by TxStreamSeek before the kind
// sees it.
bool validOrigin(int origin)
{
    return origin == txsoBegin || origin == txsoCurrent || origin == txsoEnd;
}

}  // namespace

namespace tx {

// Picks one text per operation and reports it with the not-implemented code, returning that code
// so dispatch can pass it on.
TxResultCode failNotImplemented(StreamOperation op)
{
    const wchar_t* message = nullptr;
    switch (op) {
    case StreamOperation::Flush: message = L"Flush operation for the specified stream type is not implemented"; break;
    case StreamOperation::GetPosition:
        message = L"Position retrieval operation for the specified stream type is not implemented";
        break;
    case StreamOperation::SetPosition:
        message = L"Position set operation for the specified stream type is not implemented";
        break;
    case StreamOperation::Seek: message = L"Seek operation for the specified stream type is not implemented"; break;
    case StreamOperation::ReadByte:
        message = L"Byte read operation for the specified stream type is not implemented";
        break;
    case StreamOperation::Read: message = L"Read operation for the specified stream type is not implemented"; break;
    case StreamOperation::WriteByte:
        message = L"Byte write operation for the specified stream type is not implemented";
        break;
    case StreamOperation::Write: message = L"Write operation for the specified stream type is not implemented"; break;
    }
    return fail(TX_ERROR_NOT_IMPLEMENTED, message);
}

TxResultCode newStreamRecord(int32_t kind, bool canRead, bool canWrite, bool canSeek, bool ownsData,
                             TxStream** ppStream)
{
    void* block = nullptr;
    TX_TRY(TxAllocZeroed(sizeof(TxStream), &block));
    // The block comes zero-filled and the record is value-initialised in it, so every field not
    // set below starts at zero or null.
    auto* s = new (block) TxStream{};
    s->Kind = kind;
    s->CanRead = canRead;
    s->CanWrite = canWrite;
    s->CanSeek = canSeek;
    s->OwnsData = ownsData;
    // A new record is open, whatever its kind.
    s->IsOpen = 1;
    // The handle is set to the invalid value explicitly rather than left as zero, so no record
    // holds a real handle unless its kind stores one.
    s->File = win32::kInvalidHandleValue;
    *ppStream = s;
    return TX_OK;
}

// The base is 0, the current position or the end, and the offset is added with an overflow check.
// Example: end 100 and offset -30 give 70; offset -130 gives -30, refused as before the start;
// base INT64_MAX with offset 1 overflows and is refused as out of range. A target past the end
// passes.
TxResultCode seekTarget(int64_t offset, int origin, int64_t current, int64_t end, int64_t* pTarget)
{
    // Every origin adds: from the end, a negative offset counts back.
    const int64_t base = origin == txsoBegin ? 0 : origin == txsoCurrent ? current : end;
    int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target))
        return fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE, L"offset is out of range");
    if (target < 0)
        return fail(TX_ERROR_INVALID_ARGUMENT, kBeforeStartMessage);
    *pTarget = target;
    return TX_OK;
}

}  // namespace tx

extern "C" TxResultCode TxStreamRead(HTxStream hStream, void* pBuffer, uint32_t count, uint32_t* pCountRead)
{
    TX_ENTER();
    TX_CHECK_NULL(hStream);
    // pCountRead is checked before the stream's state, so a null out-pointer is reported even on a
    // closed stream.
    TX_CHECK_NULL(pCountRead);
    RETURN_IF_FAILED(checkUsable(*hStream, Capability::Read));
    // A zero-byte read may pass a null buffer; only a read that asks for bytes needs one.
    if (count != 0)
        TX_CHECK_NULL(pBuffer);
    return dispatch(kindOps(hStream->Kind).read, tx::StreamOperation::Read, *hStream, pBuffer, count, pCountRead);
}

extern "C" TxResultCode TxStreamReadByte(HTxStream hStream, int* pValue)
{
    TX_ENTER();
    TX_CHECK_NULL(hStream);
    TX_CHECK_NULL(pValue);
    RETURN_IF_FAILED(checkUsable(*hStream, Capability::Read));
    return dispatch(kindOps(hStream->Kind).readByte, tx::StreamOperation::ReadByte, *hStream, pValue);
}

extern "C" TxResultCode TxStreamWrite(HTxStream hStream, const void* pBuffer, uint32_t count)
{
    TX_ENTER();
    TX_CHECK_NULL(hStream);
    RETURN_IF_FAILED(checkUsable(*hStream, Capability::Write));
    // As for reading, a null buffer is refused only when count is nonzero.
    if (count != 0)
        TX_CHECK_NULL(pBuffer);
    return dispatch(kindOps(hStream->Kind).write, tx::StreamOperation::Write, *hStream, pBuffer, count);
}

extern "C" TxResultCode TxStreamWriteByte(HTxStream hStream, int value)
{
    TX_ENTER();
    TX_CHECK_NULL(hStream);
    RETURN_IF_FAILED(checkUsable(*hStream, Capability::Write));
    return dispatch(kindOps(hStream->Kind).writeByte, tx::StreamOperation::WriteByte, *hStream, value);
}

extern "C" TxResultCode TxStreamGetPosition(HTxStream hStream, int64_t* pValue)
{
    TX_ENTER();
    TX_CHECK_NULL(hStream);
    TX_CHECK_NULL(pValue);
    RETURN_IF_FAILED(checkUsable(*hStream, Capability::Seek));
    return dispatch(kindOps(hStream->Kind).getPosition, tx::StreamOperation::GetPosition, *hStream, pValue);
}

extern "C" TxResultCode TxStreamSetPosition(HTxStream hStream, int64_t value)
{
    TX_ENTER();
    TX_CHECK_NULL(hStream);
    RETURN_IF_FAILED(checkUsable(*hStream, Capability::Seek));
    // A negative position is refused after the seek check, so a stream that cannot seek reports
    // not supported first.
    TX_CHECK(value >= 0, TX_ERROR_ARGUMENT_OUT_OF_RANGE, L"value is less than zero");
    return dispatch(kindOps(hStream->Kind).setPosition, tx::StreamOperation::SetPosition, *hStream, value);
}

extern "C" TxResultCode TxStreamSeek(HTxStream hStream, int64_t offset, TxSeekOrigin origin)
{
    TX_ENTER();
    TX_CHECK_NULL(hStream);
    RETURN_IF_FAILED(checkUsable(*hStream, Capability::Seek));
    // Only the origin is checked here; the offset and the position it reaches are left to the
    // kind, which can use seekTarget for them.
    TX_CHECK(validOrigin(origin), TX_ERROR_INVALID_ARGUMENT, L"origin is invalid");
    return dispatch(kindOps(hStream->Kind).seek, tx::StreamOperation::Seek, *hStream, offset, origin);
}

extern "C" TxResultCode TxStreamFlush(HTxStream hStream)
{
    TX_ENTER();
    TX_CHECK_NULL(hStream);
    // Flushing needs no capability, only an open stream.
    RETURN_IF_FAILED(checkUsable(*hStream, Capability::None));
    return dispatch(kindOps(hStream->Kind).flush, tx::StreamOperation::Flush, *hStream);
}

extern "C" TxResultCode TxStreamCanRead(HTxStream hStream, int* pValue)
{
    TX_ENTER();
    TX_CHECK_NULL(hStream);
    TX_CHECK_NULL(pValue);
    *pValue = isOpen(*hStream) && hStream->CanRead ? 1 : 0;
    return TX_OK;
}

extern "C" TxResultCode TxStreamCanWrite(HTxStream hStream, int* pValue)
{
    TX_ENTER();
    TX_CHECK_NULL(hStream);
    TX_CHECK_NULL(pValue);
    *pValue = isOpen(*hStream) && hStream->CanWrite ? 1 : 0;
    return TX_OK;
}

extern "C" TxResultCode TxStreamClose(HTxStream hStream)
{
    TX_ENTER();
    TX_CHECK_NULL(hStream);
    // Closing a closed stream succeeds and does nothing, so close may be called more than once.
    if (!isOpen(*hStream))
        return TX_OK;
    const tx::StreamKindOps& ops = kindOps(hStream->Kind);
    // With no close hook, clearing the flag is all that closing does.
    if (ops.close == nullptr) {
        hStream->IsOpen = 0;
        return TX_OK;
    }
    const TxResultCode result = ops.close(*hStream);
    // Failures from the kind pass up; any non-negative result becomes TX_OK.
    return result < 0 ? result : TX_OK;
}

extern "C" void TxStreamFree(HTxStream hStream)
{
    TX_ENTER();
    if (hStream == nullptr || hStream->Kind == txskNull)
        return;  // the null stream is shared and lives for ever
    // For the custom kind and embedded streams Release is asked before anything is torn down; an
    // answer of 0 returns at once, leaving the stream open and its storage untouched.
    if ((hStream->Kind == txskCustom || hStream->Embedded) && hStream->Release != nullptr &&
        hStream->Release(hStream->Context) == 0)
        return;  // the owner keeps the stream alive
    // Closing comes before the kind's storage is released, so the kind's close still finds its
    // handle or buffer; the close result is ignored since freeing returns nothing.
    TxStreamClose(hStream);
    const tx::StreamKindOps& ops = kindOps(hStream->Kind);
    if (ops.releaseStorage != nullptr)
        ops.releaseStorage(*hStream);
    // The destructor runs before the block is returned, matching the placement new in
    // newStreamRecord.
    hStream->~TxStream();
    TxFree(hStream);
}

extern "C" TxResultCode TxMemoryStreamGetBuffer(HTxStream hStream, void** ppBuffer)
{
    TX_ENTER();
    TX_CHECK_NULL(hStream);
    TX_CHECK_NULL(ppBuffer);
    RETURN_IF_FAILED(checkUsable(*hStream, Capability::None));
    // The kind is checked after the open state, so a closed stream of another kind reports closed.
    TX_CHECK(hStream->Kind == txskMemory, TX_ERROR_INVALID_OPERATION, kNotMemoryMessage);
    TX_CHECK(hStream->BufferVisible, TX_ERROR_INVALID_OPERATION, L"Memory stream buffer is not publically visible");
    *ppBuffer = hStream->Storage->Data;
    return TX_OK;
}

extern "C" TxResultCode TxMemoryStreamDetachBuffer(HTxStream hStream, void** ppBuffer, uint32_t* pBufferLength)
{
    TX_ENTER();
    // Here the out-pointers are checked before the handle, so when several are null the one named
    // differs from the other operations.
    TX_CHECK_NULL(ppBuffer);
    TX_CHECK_NULL(pBufferLength);
    TX_CHECK_NULL(hStream);
    RETURN_IF_FAILED(checkUsable(*hStream, Capability::None));
    TX_CHECK(hStream->Kind == txskMemory, TX_ERROR_INVALID_OPERATION, kNotMemoryMessage);
    // Only a stream that owns its data may give the block away.
    TX_CHECK(hStream->OwnsData, TX_ERROR_INVALID_OPERATION, L"Memory stream does not own data");
    TxBuffer& buffer = *hStream->Storage;
    *ppBuffer = buffer.Data;
    *pBufferLength = static_cast<uint32_t>(hStream->ContentLength);
    // Clearing the buffer and closing the stream leaves the block with the caller alone: the
    // stream holds no pointer to it, and later operations on the stream report it closed.
    buffer.Data = nullptr;
    buffer.Length = 0;
    hStream->ContentLength = 0;
    hStream->Position = 0;
    hStream->IsOpen = 0;
    return TX_OK;
}
