// The record behind an HTxStream, and the per-kind operation tables that the
// flat stream functions dispatch to after their common checks.
#pragma once

#include <cstdint>

#include "TxCheck.hpp"
#include "win32/file.h"

struct TxStream {
    int32_t Kind;  // TxStreamKind
    int32_t CanRead;
    int32_t CanWrite;
    int32_t CanSeek;
    int32_t OwnsData;  // file: close the handle on close; memory: free Data on free, allow detaching
    int32_t IsOpen;
    win32::FileHandle File;  // file kind
    void* Context;           // callback kind and embedded memory streams
    int (*Release)(void* context);  // asked first by TxStreamFree; 0 keeps the stream
    int32_t Embedded;               // memory kind: the storage belongs to an outer object
    int (*CanGrow)(int64_t newLength, void* context);
    void (*LengthChanged)(int64_t newLength, void* context);
    TxBuffer Buffer;         // memory kind: the block of a stream that keeps its own
    TxBuffer* Storage;       // memory kind: &Buffer, or the outer object's buffer when embedded
    int32_t BufferVisible;
    int64_t ContentLength;   // memory kind: bytes of valid content
    int64_t Position;        // memory kind: may lie beyond ContentLength
    TxStreamCallbacks Procs; // callback kind
};

namespace tx {

// What each kind does once the common checks have passed. A null entry means
// the kind has no such operation (-5).
struct StreamKindOps {
    TxResultCode (*read)(TxStream& s, void* pBuffer, uint32_t count, uint32_t* pCountRead);
    TxResultCode (*readByte)(TxStream& s, int* pValue);
    TxResultCode (*write)(TxStream& s, const void* pBuffer, uint32_t count);
    TxResultCode (*writeByte)(TxStream& s, int value);
    TxResultCode (*getPosition)(TxStream& s, int64_t* pValue);
    TxResultCode (*setPosition)(TxStream& s, int64_t value);
    TxResultCode (*seek)(TxStream& s, int64_t offset, int origin);
    TxResultCode (*flush)(TxStream& s);
    // Called only on an open stream; decides itself whether the kind stays open.
    TxResultCode (*close)(TxStream& s);
    // Open state beyond the IsOpen flag (the callback kind asks its procedure).
    bool (*isOpen)(const TxStream& s);
    // The kind's part of TxStreamFree, after Release agreed and the stream was closed.
    void (*releaseStorage)(TxStream& s);
};

extern const StreamKindOps kNullStreamOps;
extern const StreamKindOps kFileStreamOps;
extern const StreamKindOps kMemoryStreamOps;
extern const StreamKindOps kCustomStreamOps;

// An operation a kind may lack.
enum class StreamOperation { Flush, GetPosition, SetPosition, Seek, ReadByte, Read, WriteByte, Write };

// Reports that the stream's kind has no such operation (-5) and returns the code.
TxResultCode failNotImplemented(StreamOperation op);

// A zero-filled record of the given kind and capabilities, open.
TxResultCode newStreamRecord(int32_t kind, bool canRead, bool canWrite, bool canSeek, bool ownsData,
                             TxStream** ppStream);

// The position that a seek from origin reaches, given the current position
// and the end; a target before the start is refused.
TxResultCode seekTarget(int64_t offset, int origin, int64_t current, int64_t end, int64_t* pTarget);

// Makes the memory stream's storage hold `required` bytes by the growth rule.
TxResultCode ensureBufferLength(TxBuffer& buffer, uint64_t required);

}  // namespace tx
