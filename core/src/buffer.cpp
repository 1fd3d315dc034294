// Growing the TxBuffer of a memory stream.
#include "growth.h"
#include "stream_record.h"

namespace tx {

TxResultCode ensureBufferLength(TxBuffer& buffer, uint64_t required)
{
    const GrowthPlan plan = planGrowth(buffer.Length, buffer.MaxLength, buffer.GrowthDelta, required);
    switch (plan.outcome) {
    case GrowthOutcome::Fits: return TX_OK;
    case GrowthOutcome::NotGrowable: return fail(TX_ERROR_INVALID_OPERATION, L"TxBuffer is not growable");
    case GrowthOutcome::TooLarge:
        return fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE,
                    L"TX_BUFFER_ENSURE_LENGTH_newLength is greater than TxBuffer.MaxLength");
    case GrowthOutcome::Grow: break;
    }
    // The target never exceeds MaxLength, a 32-bit value.
    const auto length = static_cast<uint32_t>(plan.target);
    void* data = buffer.Data;
    TX_TRY(TxRealloc(&data, length));  // on failure the old block stays
    buffer.Data = static_cast<uint8_t*>(data);
    buffer.Length = length;
    return TX_OK;
}

}  // namespace tx
