// What the stream reader and the stream writer share: a record of the stream,
// whether freeing the record frees the stream, and the byte order; created on
// a stream that can do the record's work, freed with its stream when it owns it.
#pragma once

#include <new>

#include "TxCheck.hpp"
#include "byte_order.h"

namespace tx {

// Creates the record in *pHandle (null first, and on failure). canDo asks the
// stream whether it reads (writes); a stream that cannot is refused with
// refusal.
template <class Record>
TxResultCode createStreamAdapter(HTxStream hStream, int ownsStream, int byteOrder,
                                 TxResultCode (*canDo)(HTxStream, int*), const wchar_t* refusal, Record** pHandle)
{
    *pHandle = nullptr;
    int can = 0;
    TX_TRY(canDo(hStream, &can));
    TX_CHECK(can, TX_ERROR_INVALID_ARGUMENT, refusal);
    TX_CHECK(validByteOrder(byteOrder), TX_ERROR_INVALID_ARGUMENT, L"byteOrder is invalid");
    void* block = nullptr;
    TX_TRY(TxAllocZeroed(sizeof(Record), &block));
    *pHandle = new (block) Record{hStream, ownsStream != 0, byteOrder};
    return TX_OK;
}

template <class Record>
void freeStreamAdapter(Record* handle)
{
    if (handle == nullptr)
        return;
    if (handle->OwnsStream)
        TxStreamFree(handle->Stream);
    TxFree(handle);
}

}  // namespace tx
