// TxStreamWriter: writes bytes, blocks and 16- and 32-bit integers to a
// stream, integers in the writer's byte order.
#include "TxCheck.hpp"
#include "stream_adapter.h"

// Laid out as createStreamAdapter and freeStreamAdapter expect: brace-built from the stream, the
// ownership flag and the byte order, and read back through Stream and OwnsStream.
struct TxStreamWriter {
    HTxStream Stream;
    int32_t OwnsStream;  // freeing the writer frees the stream
    int32_t ByteOrder;   // TxByteOrder
};

namespace {

template <class T>
TxResultCode writeInteger(HTxStreamWriter hWriter, T value)
{
    TX_CHECK_NULL(hWriter);
    // The value is put in the writer's byte order, then written in one TxStreamWrite of sizeof(T)
    // bytes; a failure from the stream is passed up unchanged.
    const T ordered = tx::toOrFromStreamOrder(value, hWriter->ByteOrder);
    TX_TRY(TxStreamWrite(hWriter->Stream, &ordered, sizeof ordered));
    return TX_OK;
}

}  // namespace

extern "C" TxResultCode TxStreamWriterCreate(HTxStream hStream, int ownsStream, int byteOrder,
                                             HTxStreamWriter* pHWriter)
{
    TX_ENTER();
    TX_CHECK_NULL(hStream);
    TX_CHECK_NULL(pHWriter);
    // TxStreamCanWrite answers 0 for a closed stream, so a closed or read-only stream is refused
    // here with this one text.
    return tx::createStreamAdapter(hStream, ownsStream, byteOrder, TxStreamCanWrite,
                                   L"The specified stream is closed or does not support writing", pHWriter);
}

extern "C" void TxStreamWriterFree(HTxStreamWriter hWriter)
{
    TX_ENTER();
    tx::freeStreamAdapter(hWriter);
}

extern "C" TxResultCode TxStreamWriterWrite(HTxStreamWriter hWriter, const void* pBuffer, uint32_t count)
{
    TX_ENTER();
    TX_CHECK_NULL(hWriter);
    TX_TRY(TxStreamWrite(hWriter->Stream, pBuffer, count));
    return TX_OK;
}

extern "C" TxResultCode TxStreamWriterWriteByte(HTxStreamWriter hWriter, uint8_t value)
{
    TX_ENTER();
    TX_CHECK_NULL(hWriter);
    TX_TRY(TxStreamWriteByte(hWriter->Stream, value));
    return TX_OK;
}

extern "C" TxResultCode TxStreamWriterWriteUInt16(HTxStreamWriter hWriter, uint16_t value)
{
    TX_ENTER();
    return writeInteger(hWriter, value);
}

extern "C" TxResultCode TxStreamWriterWriteUInt32(HTxStreamWriter hWriter, uint32_t value)
{
    TX_ENTER();
    return writeInteger(hWriter, value);
}

extern "C" TxResultCode TxStreamWriterWriteInt32(HTxStreamWriter hWriter, int32_t value)
{
    TX_ENTER();
    // The cast keeps the bit pattern, so -1 is written as the four bytes of 0xFFFFFFFF in the
    // chosen order.
    return writeInteger(hWriter, static_cast<uint32_t>(value));
}
