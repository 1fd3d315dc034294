// Stream helpers shared by the codecs.
#include "bmp/codec_io.h"

#include <algorithm>

namespace tx::codec {

// Measures by seeking to the end and then restoring the position, so a successful call leaves the
// read position as it was; a position at or past the end gives 0.
TxResultCode bytesAfter(HTxStream stream, int64_t position, uint64_t* pCount)
{
    int64_t current = 0;
    int64_t end = 0;
    TX_TRY(TxStreamGetPosition(stream, &current));
    TX_TRY(TxStreamSeek(stream, 0, txsoEnd));
    TX_TRY(TxStreamGetPosition(stream, &end));
    TX_TRY(TxStreamSetPosition(stream, current));
    *pCount = end > position ? uint64_t(end - position) : 0;
    return TX_OK;
}

TxResultCode readExact(HTxStream stream, void* buffer, uint64_t count)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    // The stream counts in 32 bits; large blocks go in slices.
    constexpr uint64_t kSlice = 1u << 30;
    while (count > 0) {
        // Each slice of at most 2^30 bytes fits the 32-bit count. Short reads loop, and only a
        // read of 0 bytes stops the loop with END_OF_STREAM.
        uint32_t wanted = uint32_t(std::min(count, kSlice));
        uint32_t got = 0;
        TX_TRY(TxStreamRead(stream, bytes, wanted, &got));
        if (got == 0)
            return fail(TX_ERROR_END_OF_STREAM);
        bytes += got;
        count -= got;
    }
    return TX_OK;
}

}  // namespace tx::codec
