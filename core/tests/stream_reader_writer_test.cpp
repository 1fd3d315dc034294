/*
 * Tests stream readers and writers, which wrap a stream handle and read or write fixed-size
 * integers in a chosen byte order. One parameterized suite runs the same twelve-byte layout
 * through both byte orders: reads must assemble the expected values, and writes of those values
 * must reproduce the layout. The other tests cover end of stream on short data and reads across a
 * stream that returns one byte per call. They also cover creation checks, null handles, whether
 * freeing a reader or writer reaches its stream (the second Create argument), and the underlying
 * stream's codes passing through failed writes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TxCore.h"
#include "tx_test/files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A memory stream holding a copy of bytes; freed with the holder.
class BytesStream {
public:
    // Writes the bytes into a new memory stream and rewinds to 0 so readers start at the first
    // byte; without the rewind the position would sit at the end and every read would hit end of
    // stream. Failures are only EXPECTs, so h_ may stay null and the test carries on.
    explicit BytesStream(const Bytes& bytes)
    {
        EXPECT_EQ(TxMemoryStreamCreate(&h_), TX_OK);
        EXPECT_EQ(TxStreamWrite(h_, bytes.data(), static_cast<uint32_t>(bytes.size())), TX_OK);
        EXPECT_EQ(TxStreamSetPosition(h_, 0), TX_OK);
    }
    ~BytesStream() { TxStreamFree(h_); }
    HTxStream get() const { return h_; }

private:
    // Null until the constructor's create call succeeds; the destructor frees whatever is held
    // here.
    HTxStream h_ = nullptr;
};

// Returns the stream's buffer from offset 0 up to the current position, not the whole block, so it
// relies on the position being at the end of what was written; after twelve sequential bytes the
// position is 12 and twelve bytes come back.
Bytes contentOf(HTxStream h)
{
    void* data = nullptr;
    EXPECT_EQ(TxMemoryStreamGetBuffer(h, &data), TX_OK);
    int64_t end = 0;
    EXPECT_EQ(TxStreamGetPosition(h, &end), TX_OK);
    const auto* bytes = static_cast<const uint8_t*>(data);
    return Bytes(bytes, bytes + end);
}

// Expected values for one byte order when the fixed layout is read; the field comments name the
// bytes each value is built from.
struct OrderCase {
    int byteOrder;
    uint16_t u16;  // from 12 34
    uint32_t u32;  // from 12 34 56 78
    int32_t i32;   // from FE DC BA 98
};

// Lets gtest print a case by its order name instead of dumping the struct's raw bytes.
void PrintTo(const OrderCase& c, std::ostream* os)
{
    *os << (c.byteOrder == txboBigEndian ? "big-endian" : "little-endian");
}

class ByteOrders : public testing::TestWithParam<OrderCase> {};

TEST_P(ByteOrders, ReadersAssembleValuesInTheStreamsOrder)
{
    const OrderCase& c = GetParam();
    // Layout: bytes 0-1 give the u16, 2-5 the u32, 6-9 the i32, 10 the unsigned byte and 11 the
    // signed byte, twelve in all, which is the position checked at the end.
    BytesStream stream({0x12, 0x34, 0x12, 0x34, 0x56, 0x78, 0xFE, 0xDC, 0xBA, 0x98, 0x80, 0x7F});
    HTxStreamReader reader = nullptr;
    // Ownership flag 0: the reader does not own the stream, so the BytesStream holder frees it
    // after the reader.
    ASSERT_EQ(TxStreamReaderCreate(stream.get(), 0, c.byteOrder, &reader), TX_OK);
    // Starts at -1 so a call that reports success without setting the order fails the comparison.
    int order = -1;
    EXPECT_EQ(TxStreamReaderGetByteOrder(reader, &order), TX_OK);
    EXPECT_EQ(order, c.byteOrder);

    uint16_t u16 = 0;
    uint32_t u32 = 0;
    int32_t i32 = 0;
    uint8_t u8 = 0;
    int8_t s8 = 0;
    ASSERT_EQ(TxStreamReaderReadUInt16(reader, &u16), TX_OK);
    EXPECT_EQ(u16, c.u16);
    ASSERT_EQ(TxStreamReaderReadUInt32(reader, &u32), TX_OK);
    EXPECT_EQ(u32, c.u32);
    ASSERT_EQ(TxStreamReaderReadInt32(reader, &i32), TX_OK);
    EXPECT_EQ(i32, c.i32);
    ASSERT_EQ(TxStreamReaderReadByte(reader, &u8), TX_OK);
    EXPECT_EQ(u8, 0x80);  // bytes have no order
    ASSERT_EQ(TxStreamReaderReadSByte(reader, &s8), TX_OK);
    // 0x7F reads as 127 whether treated as signed or unsigned, so this checks only that the byte
    // was taken in place.
    EXPECT_EQ(s8, 0x7F);
    int64_t position = 0;
    EXPECT_EQ(TxStreamReaderGetPosition(reader, &position), TX_OK);
    // 2 + 4 + 4 + 1 + 1 = 12 shows each read consumed exactly its own size.
    EXPECT_EQ(position, 12);
    TxStreamReaderFree(reader);
}

TEST_P(ByteOrders, WritersLayOutValuesInTheStreamsOrderAndReadBack)
{
    const OrderCase& c = GetParam();
    HTxStream h = nullptr;
    ASSERT_EQ(TxMemoryStreamCreate(&h), TX_OK);
    HTxStreamWriter writer = nullptr;
    // The writer does not own h, so the test frees both, the writer first because it refers to the
    // stream.
    ASSERT_EQ(TxStreamWriterCreate(h, 0, c.byteOrder, &writer), TX_OK);
    ASSERT_EQ(TxStreamWriterWriteUInt16(writer, c.u16), TX_OK);
    ASSERT_EQ(TxStreamWriterWriteUInt32(writer, c.u32), TX_OK);
    ASSERT_EQ(TxStreamWriterWriteInt32(writer, c.i32), TX_OK);
    ASSERT_EQ(TxStreamWriterWriteByte(writer, 0x80), TX_OK);
    // A raw block write, unaffected by byte order, puts the final byte in place.
    ASSERT_EQ(TxStreamWriterWrite(writer, "\x7F", 1), TX_OK);
    // Writing the values the read test assembled must give back the same twelve bytes, so for each
    // order reading and writing are inverses.
    EXPECT_EQ(contentOf(h), Bytes({0x12, 0x34, 0x12, 0x34, 0x56, 0x78, 0xFE, 0xDC, 0xBA, 0x98, 0x80, 0x7F}));
    TxStreamWriterFree(writer);
    TxStreamFree(h);
}

// For little-endian the first byte is the low one: 12 34 gives 0x3412 and FE DC BA 98 gives
// 0x98BADCFE. The signed case goes through an unsigned literal cast to int32_t because 0xFEDCBA98
// is negative as an int32.
INSTANTIATE_TEST_SUITE_P(Readers, ByteOrders,
                         testing::Values(OrderCase{txboLittleEndian, 0x3412, 0x78563412u, int32_t(0x98BADCFEu)},
                                         OrderCase{txboBigEndian, 0x1234, 0x12345678u, int32_t(0xFEDCBA98u)}),
                         [](const testing::TestParamInfo<OrderCase>& info) {
                             // Names the two instances so failures show which order broke.
                             return info.param.byteOrder == txboBigEndian ? "BigEndian" : "LittleEndian";
                         });

TEST(StreamReaders, ShortDataIsEndOfStream)
{
    // Three bytes, one short of a 32-bit value.
    BytesStream stream({0xA1, 0xA2, 0xA3});
    HTxStreamReader reader = nullptr;
    ASSERT_EQ(TxStreamReaderCreate(stream.get(), 0, txboLittleEndian, &reader), TX_OK);
    uint32_t u32 = 0;
    // A 32-bit read with only three bytes left must report end of stream.
    EXPECT_EQ(TxStreamReaderReadUInt32(reader, &u32), TX_ERROR_END_OF_STREAM);
    uint8_t partial[4];
    std::memcpy(partial, &u32, 4);
    // The destination is inspected byte by byte through memcpy: the third stream byte sits in the
    // third byte of u32's memory, so the bytes that were read are kept even though the call
    // failed.
    EXPECT_EQ(partial[2], 0xA3);  // what was there is in the destination
    uint8_t u8 = 0;
    // The failed 32-bit read consumed the three bytes, so single-byte reads, signed or not, also
    // report end of stream.
    EXPECT_EQ(TxStreamReaderReadByte(reader, &u8), TX_ERROR_END_OF_STREAM);
    int8_t s8 = 0;
    EXPECT_EQ(TxStreamReaderReadSByte(reader, &s8), TX_ERROR_END_OF_STREAM);

    // The reader stays usable after a failure.
    ASSERT_EQ(TxStreamReaderSetPosition(reader, 2), TX_OK);
    uint16_t u16 = 0;
    // From position 2 only one byte remains, so a 16-bit read fails too.
    EXPECT_EQ(TxStreamReaderReadUInt16(reader, &u16), TX_ERROR_END_OF_STREAM);
    ASSERT_EQ(TxStreamReaderSetPosition(reader, 0), TX_OK);
    uint8_t block[5] = {};
    // A block read of 5 from position 0 fails but still fills what exists: block[2] holds the
    // third byte.
    EXPECT_EQ(TxStreamReaderRead(reader, block, 5), TX_ERROR_END_OF_STREAM);
    EXPECT_EQ(block[2], 0xA3);
    ASSERT_EQ(TxStreamReaderSetPosition(reader, 1), TX_OK);
    // From position 1 the bytes A2 A3 remain; little-endian puts A2 low, giving 0xA3A2.
    EXPECT_EQ(TxStreamReaderReadUInt16(reader, &u16), TX_OK);
    EXPECT_EQ(u16, 0xA3A2);
    // A zero-count read succeeds with a null buffer.
    EXPECT_EQ(TxStreamReaderRead(reader, nullptr, 0), TX_OK);
    EXPECT_EQ(TxStreamReaderSetPosition(reader, -1), TX_ERROR_ARGUMENT_OUT_OF_RANGE);  // the stream's own code
    TxStreamReaderFree(reader);
}

// A stream that hands out one byte per read, as pipes and sockets may.
TEST(StreamReaders, ReadOnAcrossShortReads)
{
    // Source bytes plus the index of the next byte to hand out.
    struct Trickle {
        Bytes bytes;
        std::size_t at = 0;
    } trickle{{0x01, 0x02, 0x03, 0x04}};
    TxStreamCallbacks callbacks{};
    // Returns at most one byte per call and 0 (success) even when exhausted, so the reader must
    // loop and treat a zero-byte success as end of data.
    callbacks.ReadProc = [](void* ctx, void* p, uint32_t count, uint32_t* pCountRead) {
        auto* t = static_cast<Trickle*>(ctx);
        *pCountRead = 0;
        // The count check keeps the callback from writing into the buffer when asked for nothing.
        if (count > 0 && t->at < t->bytes.size()) {
            *static_cast<uint8_t*>(p) = t->bytes[t->at++];
            *pCountRead = 1;
        }
        return 0;
    };
    HTxStream h = nullptr;
    // The flags make the stream readable but neither writable nor seekable, matching how the other
    // tests pass read, write and seek flags to TxCustomStreamCreate.
    ASSERT_EQ(TxCustomStreamCreate(&callbacks, &trickle, 1, 0, 0, &h), TX_OK);
    HTxStreamReader reader = nullptr;
    // Ownership flag 1: freeing the reader frees the callback stream as well.
    ASSERT_EQ(TxStreamReaderCreate(h, 1, txboBigEndian, &reader), TX_OK);
    uint32_t value = 0;
    // Four single-byte reads are assembled big-endian: 01 02 03 04 gives 0x01020304.
    ASSERT_EQ(TxStreamReaderReadUInt32(reader, &value), TX_OK);
    EXPECT_EQ(value, 0x01020304u);
    // The source is empty now, so the next 32-bit read sees zero bytes and reports end of stream.
    EXPECT_EQ(TxStreamReaderReadUInt32(reader, &value), TX_ERROR_END_OF_STREAM);
    int64_t position = 0;
    // The stream was created without seeking, and the reader passes the stream's refusal through
    // for positions.
    EXPECT_EQ(TxStreamReaderGetPosition(reader, &position), TX_ERROR_NOT_SUPPORTED);
    TxStreamReaderFree(reader);  // owns the stream
}

TEST(StreamReaders, CreationChecks)
{
    // A non-null sentinel shows whether a failing call touches the out parameter: a null stream
    // leaves it as it was, while a bad byte order sets it to null.
    HTxStreamReader reader = reinterpret_cast<HTxStreamReader>(0x1);
    EXPECT_EQ(TxStreamReaderCreate(nullptr, 0, 0, &reader), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(reader, reinterpret_cast<HTxStreamReader>(0x1));
    BytesStream stream({1, 2});
    EXPECT_EQ(TxStreamReaderCreate(stream.get(), 0, 0, nullptr), TX_ERROR_NULL_ARGUMENT);
    // Byte orders 2 and -1 are both refused; 0 is accepted elsewhere in this test.
    EXPECT_EQ(TxStreamReaderCreate(stream.get(), 0, 2, &reader), TX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(reader, nullptr);
    EXPECT_EQ(TxStreamReaderCreate(stream.get(), 0, -1, &reader), TX_ERROR_INVALID_ARGUMENT);

    // A write-only file stream and a closed stream cannot be read.
    tx::test::TempDir dir;
    HTxStream writeOnly = nullptr;
    // Append mode opens the file for writing only.
    ASSERT_EQ(TxFileStreamOpenWriteA(dir.file("w.bin").c_str(), txfmAppend, &writeOnly), TX_OK);
    reader = reinterpret_cast<HTxStreamReader>(0x1);
    // A reader needs a readable stream, and the refusal still nulls the out parameter.
    EXPECT_EQ(TxStreamReaderCreate(writeOnly, 0, 0, &reader), TX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(reader, nullptr);
    HTxStreamWriter writer = nullptr;
    // The writer owns the file stream, so freeing the writer closes the file before it is reopened
    // for reading.
    ASSERT_EQ(TxStreamWriterCreate(writeOnly, 1, txboBigEndian, &writer), TX_OK);
    ASSERT_EQ(TxStreamWriterWriteUInt32(writer, 0x12345678u), TX_OK);
    TxStreamWriterFree(writer);  // frees and closes the file stream
    HTxStream readBack = nullptr;
    ASSERT_EQ(TxFileStreamOpenReadA(dir.file("w.bin").c_str(), &readBack), TX_OK);
    // Reading the big-endian bytes 12 34 56 78 back as little-endian reverses them to 0x78563412.
    ASSERT_EQ(TxStreamReaderCreate(readBack, 1, txboLittleEndian, &reader), TX_OK);
    uint32_t value = 0;
    ASSERT_EQ(TxStreamReaderReadUInt32(reader, &value), TX_OK);
    EXPECT_EQ(value, 0x78563412u);
    EXPECT_EQ(TxStreamReaderReadUInt32(reader, nullptr), TX_ERROR_NULL_ARGUMENT);  // the stream's check
    TxStreamReaderFree(reader);

    HTxStream closed = nullptr;
    ASSERT_EQ(TxMemoryStreamCreate(&closed), TX_OK);
    // Closing does not free the handle; it is still freed below.
    ASSERT_EQ(TxStreamClose(closed), TX_OK);
    EXPECT_EQ(TxStreamReaderCreate(closed, 0, 0, &reader), TX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(TxStreamWriterCreate(closed, 0, 0, &writer), TX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(writer, nullptr);
    TxStreamFree(closed);

    HTxStream readOnly = nullptr;
    // A stream over a caller's constant buffer is read-only, so creating a writer on it is
    // refused.
    ASSERT_EQ(TxMemoryStreamCreateFromBuffer("ab", 2, &readOnly), TX_OK);
    EXPECT_EQ(TxStreamWriterCreate(readOnly, 0, 0, &writer), TX_ERROR_INVALID_ARGUMENT);
    // With a null out pointer the code is NULL_ARGUMENT even on this read-only stream, so null
    // checks come before the capability check.
    EXPECT_EQ(TxStreamWriterCreate(readOnly, 0, 0, nullptr), TX_ERROR_NULL_ARGUMENT);
    TxStreamFree(readOnly);
}

TEST(StreamReaders, NullHandlesAndFreeingOwnedStreams)
{
    // These are only used as destinations; each call below must fail on its null handle.
    uint8_t u8;
    uint16_t u16;
    uint32_t u32;
    int32_t i32;
    int64_t position;
    int order;
    EXPECT_EQ(TxStreamReaderReadByte(nullptr, &u8), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxStreamReaderReadUInt16(nullptr, &u16), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxStreamReaderReadUInt32(nullptr, &u32), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxStreamReaderReadInt32(nullptr, &i32), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxStreamReaderRead(nullptr, &u8, 1), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxStreamReaderGetPosition(nullptr, &position), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxStreamReaderSetPosition(nullptr, 0), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxStreamReaderGetByteOrder(nullptr, &order), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxStreamWriterWrite(nullptr, "a", 1), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxStreamWriterWriteByte(nullptr, 1), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxStreamWriterWriteUInt16(nullptr, 1), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxStreamWriterWriteUInt32(nullptr, 1), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxStreamWriterWriteInt32(nullptr, 1), TX_ERROR_NULL_ARGUMENT);
    // Freeing null handles is accepted.
    TxStreamReaderFree(nullptr);
    TxStreamWriterFree(nullptr);

    // Ownership: a counting callback stream shows whether freeing reaches it.
    int frees = 0;
    TxStreamCallbacks callbacks{};
    // The only procedure set; it counts calls through the int context, so frees shows exactly how
    // often freeing reached the stream.
    callbacks.FreeProc = [](void* ctx) {
        ++*static_cast<int*>(ctx);
        return 0;
    };
    HTxStream h = nullptr;
    // Readable and writable but not seekable, with no read or write procedures: only creation,
    // queries and freeing are exercised.
    ASSERT_EQ(TxCustomStreamCreate(&callbacks, &frees, 1, 1, 0, &h), TX_OK);
    HTxStreamReader reader = nullptr;
    HTxStreamWriter writer = nullptr;
    // Both are created with ownership 0, so freeing them must not reach FreeProc.
    ASSERT_EQ(TxStreamReaderCreate(h, 0, 0, &reader), TX_OK);
    ASSERT_EQ(TxStreamWriterCreate(h, 0, 0, &writer), TX_OK);
    TxStreamReaderFree(reader);
    TxStreamWriterFree(writer);
    EXPECT_EQ(frees, 0);
    int canRead = 0;
    EXPECT_EQ(TxStreamCanRead(h, &canRead), TX_OK);
    EXPECT_EQ(canRead, 1);  // still usable
    // With ownership 1 the writer's free frees the stream, and FreeProc runs once; h is not used
    // after this.
    ASSERT_EQ(TxStreamWriterCreate(h, 1, 0, &writer), TX_OK);
    TxStreamWriterFree(writer);
    EXPECT_EQ(frees, 1);
}

TEST(StreamWriters, FailedWritesAreTheStreamsCodes)
{
    HTxStream h = nullptr;
    // Capacity and limit are both 16, so the stream can never hold more than 16 bytes.
    ASSERT_EQ(TxMemoryStreamCreateEx(16, 16, -1, &h), TX_OK);
    HTxStreamWriter writer = nullptr;
    ASSERT_EQ(TxStreamWriterCreate(h, 1, txboLittleEndian, &writer), TX_OK);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(TxStreamWriterWriteUInt32(writer, 0xAABBCCDDu), TX_OK);
    // The 16-bit write brings it to 14; the next 32-bit write would need 18 and is refused with
    // the stream's out-of-range code, without moving the position.
    ASSERT_EQ(TxStreamWriterWriteUInt16(writer, 0xEEFF), TX_OK);
    EXPECT_EQ(TxStreamWriterWriteUInt32(writer, 1), TX_ERROR_ARGUMENT_OUT_OF_RANGE);  // cannot grow past 16
    ASSERT_EQ(TxStreamWriterWriteUInt16(writer, 0x0102), TX_OK);                    // still usable: exactly full
    EXPECT_EQ(TxStreamWriterWriteByte(writer, 1), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    // A null data pointer with a nonzero count is refused as a null argument.
    EXPECT_EQ(TxStreamWriterWrite(writer, nullptr, 1), TX_ERROR_NULL_ARGUMENT);
    // The writer owns h (flag 1), so this also frees the memory stream.
    TxStreamWriterFree(writer);

    uint8_t fixed[3] = {};
    // A stream over a fixed three-byte caller block: it can be written but never grown.
    ASSERT_EQ(TxMemoryStreamCreateFromBufferWritable(fixed, 3, &h), TX_OK);
    ASSERT_EQ(TxStreamWriterCreate(h, 1, txboBigEndian, &writer), TX_OK);
    // Four bytes do not fit in three, and this kind refuses with INVALID_OPERATION rather than the
    // growable stream's out-of-range code; the position stays 0, so the 16-bit write lands at the
    // start as 01 02.
    EXPECT_EQ(TxStreamWriterWriteUInt32(writer, 0x01020304u), TX_ERROR_INVALID_OPERATION);
    ASSERT_EQ(TxStreamWriterWriteUInt16(writer, 0x0102), TX_OK);
    EXPECT_EQ(fixed[0], 0x01);
    EXPECT_EQ(fixed[1], 0x02);
    TxStreamWriterFree(writer);
}

}  // namespace
