// Callback streams: every operation goes to the caller's procedure with the
// caller's context; a negative result comes back unchanged.
#include "stream_record.h"

namespace {

// A procedure's result: negative codes pass up as they are, anything else is success.
TxResultCode fromProc(int result)
{
    // A positive value from a procedure is treated the same as 0.
    return result < 0 ? tx::passUp(result) : TX_OK;
}

TxResultCode customRead(TxStream& s, void* pBuffer, uint32_t count, uint32_t* pCountRead)
{
    // Each operation below refuses with that operation's own not-implemented error when its
    // procedure is null, before the context is touched.
    if (s.Procs.ReadProc == nullptr)
        return tx::failNotImplemented(tx::StreamOperation::Read);
    return fromProc(s.Procs.ReadProc(s.Context, pBuffer, count, pCountRead));
}

TxResultCode customReadByte(TxStream& s, int* pValue)
{
    if (s.Procs.ReadByteProc == nullptr)
        return tx::failNotImplemented(tx::StreamOperation::ReadByte);
    return fromProc(s.Procs.ReadByteProc(s.Context, pValue));
}

TxResultCode customWrite(TxStream& s, const void* pBuffer, uint32_t count)
{
    if (s.Procs.WriteProc == nullptr)
        return tx::failNotImplemented(tx::StreamOperation::Write);
    return fromProc(s.Procs.WriteProc(s.Context, pBuffer, count));
}

TxResultCode customWriteByte(TxStream& s, int value)
{
    if (s.Procs.WriteByteProc == nullptr)
        return tx::failNotImplemented(tx::StreamOperation::WriteByte);
    return fromProc(s.Procs.WriteByteProc(s.Context, value));
}

TxResultCode customGetPosition(TxStream& s, int64_t* pValue)
{
    if (s.Procs.GetPositionProc == nullptr)
        return tx::failNotImplemented(tx::StreamOperation::GetPosition);
    return fromProc(s.Procs.GetPositionProc(s.Context, pValue));
}

TxResultCode customSetPosition(TxStream& s, int64_t value)
{
    if (s.Procs.SetPositionProc == nullptr)
        return tx::failNotImplemented(tx::StreamOperation::SetPosition);
    return fromProc(s.Procs.SetPositionProc(s.Context, value));
}

TxResultCode customSeek(TxStream& s, int64_t offset, int origin)
{
    if (s.Procs.SeekProc == nullptr)
        return tx::failNotImplemented(tx::StreamOperation::Seek);
    return fromProc(s.Procs.SeekProc(s.Context, offset, origin));
}

TxResultCode customFlush(TxStream& s)
{
    if (s.Procs.FlushProc == nullptr)
        return tx::failNotImplemented(tx::StreamOperation::Flush);
    return fromProc(s.Procs.FlushProc(s.Context));
}

TxResultCode customClose(TxStream& s)
{
    // A failing CloseProc's code is passed up before IsOpen is cleared, so the stream then still
    // counts as open; with no CloseProc, closing only clears the flag.
    if (s.Procs.CloseProc != nullptr)
        TX_TRY(s.Procs.CloseProc(s.Context));
    s.IsOpen = 0;
    return TX_OK;
}

bool customIsOpen(const TxStream& s)
{
    // Without an IsOpenProc the stream counts as open; otherwise any nonzero answer from it does.
    return s.Procs.IsOpenProc == nullptr || s.Procs.IsOpenProc(s.Context) != 0;
}

void customReleaseStorage(TxStream& s)
{
    // FreeProc, when present, is handed the context so the caller can release it; nothing else is
    // freed here.
    if (s.Procs.FreeProc != nullptr)
        s.Procs.FreeProc(s.Context);
}

}  // namespace

namespace tx {

// Dispatch table for txskCustom records; every slot is filled, each one forwarding to the caller's
// procedure.
const StreamKindOps kCustomStreamOps = {
    .read = customRead,
    .readByte = customReadByte,
    .write = customWrite,
    .writeByte = customWriteByte,
    .getPosition = customGetPosition,
    .setPosition = customSetPosition,
    .seek = customSeek,
    .flush = customFlush,
    .close = customClose,
    .isOpen = customIsOpen,
    .releaseStorage = customReleaseStorage,
};

}  // namespace tx

// Both pointers are checked before the record is made, so a null argument leaves *pHStream
// untouched; read, write and seek abilities come from the three flags, any nonzero value meaning
// yes.
extern "C" TxResultCode TxCustomStreamCreate(const TxStreamCallbacks* pCallbacks, void* context, int canRead,
                                             int canWrite, int canSeek, HTxStream* pHStream)
{
    TX_ENTER();
    TX_CHECK_NULL(pCallbacks);
    TX_CHECK_NULL(pHStream);
    TxStream* s = nullptr;
    TX_TRY(tx::newStreamRecord(txskCustom, canRead != 0, canWrite != 0, canSeek != 0, false, &s));
    // The callback table is copied into the record, so the caller's struct need not outlive this
    // call.
    s->Procs = *pCallbacks;
    s->Context = context;
    s->Release = pCallbacks->Release;
    *pHStream = s;
    return TX_OK;
}
