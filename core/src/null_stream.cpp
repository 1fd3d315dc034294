// The null stream: one shared record that reads nothing, drops every write
// and stands at position 0 for ever. Nothing ever writes to the record, so it
// may be used from any thread.
#include "stream_record.h"

namespace {

TxStream nullStreamRecord = [] {
    TxStream s{};
    s.Kind = txskNull;
    s.CanRead = 1;
    s.CanWrite = 1;
    s.CanSeek = 1;
    s.IsOpen = 1;
    s.File = win32::kInvalidHandleValue;
    return s;
}();

TxResultCode readNothing(TxStream&, void*, uint32_t, uint32_t* pCountRead)
{
    *pCountRead = 0;
    return TX_OK;
}

TxResultCode readNoByte(TxStream&, int* pValue)
{
    *pValue = -1;
    return TX_OK;
}

TxResultCode dropBytes(TxStream&, const void*, uint32_t)
{
    return TX_OK;
}

TxResultCode dropByte(TxStream&, int)
{
    return TX_OK;
}

TxResultCode positionZero(TxStream&, int64_t* pValue)
{
    *pValue = 0;
    return TX_OK;
}

TxResultCode stayAtZero(TxStream&, int64_t)
{
    return TX_OK;
}

TxResultCode seekNowhere(TxStream&, int64_t, int)
{
    return TX_OK;
}

TxResultCode nothingToDo(TxStream&)
{
    return TX_OK;
}

}  // namespace

namespace tx {

const StreamKindOps kNullStreamOps = {
    .read = readNothing,
    .readByte = readNoByte,
    .write = dropBytes,
    .writeByte = dropByte,
    .getPosition = positionZero,
    .setPosition = stayAtZero,
    .seek = seekNowhere,
    .flush = nothingToDo,
    .close = nothingToDo,  // stays open
    .isOpen = nullptr,
    .releaseStorage = nullptr,
};

}  // namespace tx

extern "C" HTxStream TxStreamGetNull(void)
{
    return &nullStreamRecord;
}
