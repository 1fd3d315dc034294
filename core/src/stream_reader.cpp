// TxStreamReader: exact reads of bytes, blocks and 16- and 32-bit integers
// from a stream, in the reader's byte order. Data that ends early is -15.
#include <cstring>

#include "TxCheck.hpp"
#include "stream_adapter.h"

struct TxStreamReader {
    HTxStream Stream;
    int32_t OwnsStream;  // freeing the reader frees the stream
    int32_t ByteOrder;   // TxByteOrder
};

namespace {

// Reads exactly count bytes. Streams may hand out fewer bytes than asked
// without being at the end, so it reads on until a read gives nothing.
TxResultCode readExactly(const TxStreamReader& reader, void* pBuffer, uint32_t count)
{
    auto* bytes = static_cast<uint8_t*>(pBuffer);
    uint32_t total = 0;
    do {
        uint32_t read = 0;
        TX_TRY(TxStreamRead(reader.Stream, bytes == nullptr ? nullptr : bytes + total, count - total, &read));
        if (read == 0)
            break;
        total += read;
    } while (total < count);
    TX_CHECK(total == count, TX_ERROR_END_OF_STREAM, nullptr);
    return TX_OK;
}

// Reads an integer of the reader's byte order straight into *pValue (so a
// null pValue is reported by the stream's read), then puts its bytes in
// memory order.
template <class T, class U>
TxResultCode readInteger(HTxStreamReader hReader, U* pValue)
{
    static_assert(sizeof(T) == sizeof(U));
    TX_CHECK_NULL(hReader);
    TX_TRY(readExactly(*hReader, pValue, sizeof(U)));
    T raw;
    std::memcpy(&raw, pValue, sizeof raw);
    raw = tx::toOrFromStreamOrder(raw, hReader->ByteOrder);
    std::memcpy(pValue, &raw, sizeof raw);
    return TX_OK;
}

TxResultCode readOneByte(HTxStreamReader hReader, uint8_t* pValue)
{
    TX_CHECK_NULL(hReader);
    TX_CHECK_NULL(pValue);
    int value = 0;
    TX_TRY(TxStreamReadByte(hReader->Stream, &value));
    TX_CHECK(value >= 0, TX_ERROR_END_OF_STREAM, nullptr);
    *pValue = static_cast<uint8_t>(value);
    return TX_OK;
}

}  // namespace

extern "C" TxResultCode TxStreamReaderCreate(HTxStream hStream, int ownsStream, int byteOrder,
                                             HTxStreamReader* pHReader)
{
    TX_ENTER();
    TX_CHECK_NULL(hStream);
    TX_CHECK_NULL(pHReader);
    return tx::createStreamAdapter(hStream, ownsStream, byteOrder, TxStreamCanRead,
                                   L"The specified stream is closed or does not support reading", pHReader);
}

extern "C" void TxStreamReaderFree(HTxStreamReader hReader)
{
    TX_ENTER();
    tx::freeStreamAdapter(hReader);
}

extern "C" TxResultCode TxStreamReaderGetByteOrder(HTxStreamReader hReader, int* pValue)
{
    TX_ENTER();
    TX_CHECK_NULL(hReader);
    TX_CHECK_NULL(pValue);
    *pValue = hReader->ByteOrder;
    return TX_OK;
}

extern "C" TxResultCode TxStreamReaderGetPosition(HTxStreamReader hReader, int64_t* pValue)
{
    TX_ENTER();
    TX_CHECK_NULL(hReader);
    TX_TRY(TxStreamGetPosition(hReader->Stream, pValue));
    return TX_OK;
}

extern "C" TxResultCode TxStreamReaderSetPosition(HTxStreamReader hReader, int64_t value)
{
    TX_ENTER();
    TX_CHECK_NULL(hReader);
    TX_TRY(TxStreamSetPosition(hReader->Stream, value));
    return TX_OK;
}

extern "C" TxResultCode TxStreamReaderRead(HTxStreamReader hReader, void* pBuffer, uint32_t count)
{
    TX_ENTER();
    TX_CHECK_NULL(hReader);
    return readExactly(*hReader, pBuffer, count);
}

extern "C" TxResultCode TxStreamReaderReadByte(HTxStreamReader hReader, uint8_t* pValue)
{
    TX_ENTER();
    return readOneByte(hReader, pValue);
}

extern "C" TxResultCode TxStreamReaderReadSByte(HTxStreamReader hReader, int8_t* pValue)
{
    TX_ENTER();
    return readOneByte(hReader, reinterpret_cast<uint8_t*>(pValue));
}

extern "C" TxResultCode TxStreamReaderReadUInt16(HTxStreamReader hReader, uint16_t* pValue)
{
    TX_ENTER();
    return readInteger<uint16_t>(hReader, pValue);
}

extern "C" TxResultCode TxStreamReaderReadUInt32(HTxStreamReader hReader, uint32_t* pValue)
{
    TX_ENTER();
    return readInteger<uint32_t>(hReader, pValue);
}

extern "C" TxResultCode TxStreamReaderReadInt32(HTxStreamReader hReader, int32_t* pValue)
{
    TX_ENTER();
    return readInteger<uint32_t>(hReader, pValue);
}
