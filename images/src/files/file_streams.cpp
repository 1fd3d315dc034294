// Opening the streams of the image-file functions.
#include "files/file_streams.h"

namespace tx::files {

namespace {

// pStream takes ownership only once the open succeeds; on failure it is left as it was.
template <class Char, class Open>
TxResultCode openFile(const Char* szFileName, Open open, StreamPtr* pStream)
{
    HTxStream raw = nullptr;
    TX_TRY(open(szFileName, &raw));
    pStream->reset(raw);
    return TX_OK;
}

// StreamPtr closes the stream when the function returns, after a failed write as well as after a
// successful one.
template <class Char, class OpenWrite>
TxResultCode writeWholeFile(const Char* szFileName, OpenWrite openWrite, const void* pBytes, uint32_t size)
{
    HTxStream raw = nullptr;
    TX_TRY(openWrite(szFileName, txfmCreate, &raw));
    StreamPtr stream(raw);
    TX_TRY(TxStreamWrite(stream.get(), pBytes, size));
    return TX_OK;
}

}  // namespace

TxResultCode openForReading(const wchar_t* szFileName, StreamPtr* pStream)
{
    // Wide names use the W open function and narrow names the A one; all else is shared by
    // openFile.
    return openFile(szFileName, TxFileStreamOpenReadW, pStream);
}

TxResultCode openForReading(const char* szFileName, StreamPtr* pStream)
{
    return openFile(szFileName, TxFileStreamOpenReadA, pStream);
}

// As with files, pStream is set only after the memory stream is created.
TxResultCode openForReading(const void* pBuffer, uint32_t size, StreamPtr* pStream)
{
    HTxStream raw = nullptr;
    TX_TRY(TxMemoryStreamCreateFromBuffer(pBuffer, size, &raw));
    pStream->reset(raw);
    return TX_OK;
}

TxResultCode writeFile(const wchar_t* szFileName, const void* pBytes, uint32_t size)
{
    // The whole block is written in a single TxStreamWrite call to a stream opened with
    // txfmCreate.
    return writeWholeFile(szFileName, TxFileStreamOpenWriteW, pBytes, size);
}

TxResultCode writeFile(const char* szFileName, const void* pBytes, uint32_t size)
{
    return writeWholeFile(szFileName, TxFileStreamOpenWriteA, pBytes, size);
}

}  // namespace tx::files
