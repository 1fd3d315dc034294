// The flat interface of the TIFF reader and its registry procedures.
#include <memory>

#include "bmp/codec_io.h"
#include "files/image_reader.h"
#include "tiff/tiff_reader.h"
#include "tximages/files.h"

using namespace tx;
using namespace tx::tiff;

namespace {

// Opens a reader state on the stream and reads its first page. The unique_ptr takes the state as
// soon as openTiff succeeds, so it is deleted on every later return, including a failed page read.
// A read that succeeds but leaves *phImage null is reported as TX_ERROR_INVALID_FORMAT, so TX_OK
// always comes with an image.
TxResultCode loadFirstPage(HTxStream stream, int32_t flags, TxTiffInfo* pInfo, TxImage** phImage)
{
    ReaderState* raw = nullptr;
    TX_TRY(openTiff(stream, &raw));
    std::unique_ptr<ReaderState> state(raw);
    TX_TRY(readNextPage(*state, flags, pInfo, phImage));
    if (*phImage == nullptr)
        return fail(TX_ERROR_INVALID_FORMAT);
    return TX_OK;
}

// Open is any callable that creates a stream through its argument; the file and memory loaders
// each pass one. The stream is held by tx::StreamPtr while the first page is loaded from it, and a
// failed open returns before anything is read.
template <class Open>
TxResultCode loadFrom(Open open, int32_t flags, TxTiffInfo* pInfo, TxImage** phImage)
{
    HTxStream stream = nullptr;
    TX_TRY(open(&stream));
    tx::StreamPtr owner(stream);
    TX_TRY(loadFirstPage(stream, flags, pInfo, phImage));
    return TX_OK;
}

}  // namespace

extern "C" TxResultCode TxTiffLoadImageEx(HTxStream hStream, int32_t flags, TxTiffInfo* pInfo, TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(hStream);
    TX_CHECK_NULL(phImage);
    // Only hStream and phImage are required; pInfo may be null, which is how TxTiffLoadImage calls
    // this with flags 0. The checks run before guard, so bad arguments fail without touching the
    // stream.
    return guard([&] { return loadFirstPage(hStream, flags, pInfo, phImage); });
}

extern "C" TxResultCode TxTiffLoadImage(HTxStream hStream, TxImage** phImage)
{
    return TxTiffLoadImageEx(hStream, 0, nullptr, phImage);
}

extern "C" TxResultCode TxTiffLoadImageFromFileExA(const char* szFileName, int32_t flags, TxTiffInfo* pInfo,
                                                   TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(szFileName);
    TX_CHECK_NULL(phImage);
    return guard([&] {
        return loadFrom([&](HTxStream* s) { return TxFileStreamOpenReadA(szFileName, s); }, flags, pInfo, phImage);
    });
}

extern "C" TxResultCode TxTiffLoadImageFromFileExW(const wchar_t* szFileName, int32_t flags, TxTiffInfo* pInfo,
                                                   TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(szFileName);
    TX_CHECK_NULL(phImage);
    return guard([&] {
        return loadFrom([&](HTxStream* s) { return TxFileStreamOpenReadW(szFileName, s); }, flags, pInfo, phImage);
    });
}

extern "C" TxResultCode TxTiffLoadImageFromMemoryEx(const void* pBuffer, uint32_t size, int32_t flags,
                                                    TxTiffInfo* pInfo, TxImage** phImage)
{
    TX_ENTER();
    // A zero-length buffer may come with a null pointer; any other size needs a real buffer.
    if (size != 0)
        TX_CHECK_NULL(pBuffer);
    TX_CHECK_NULL(phImage);
    return guard([&] {
        return loadFrom([&](HTxStream* s) { return TxMemoryStreamCreateFromBuffer(pBuffer, size, s); }, flags,
                        pInfo, phImage);
    });
}

extern "C" TxResultCode TxTiffLoadImageFromFileA(const char* szFileName, TxImage** phImage)
{
    return TxTiffLoadImageFromFileExA(szFileName, 0, nullptr, phImage);
}

extern "C" TxResultCode TxTiffLoadImageFromFileW(const wchar_t* szFileName, TxImage** phImage)
{
    return TxTiffLoadImageFromFileExW(szFileName, 0, nullptr, phImage);
}

extern "C" TxResultCode TxTiffLoadImageFromMemory(const void* pBuffer, uint32_t size, TxImage** phImage)
{
    return TxTiffLoadImageFromMemoryEx(pBuffer, size, 0, nullptr, phImage);
}

extern "C" TxResultCode TxTiffReaderReadEx(TxImageReader* hImageReader, int32_t flags, TxTiffInfo* pInfo,
                                           TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(hImageReader);
    TX_CHECK_NULL(phImage);
    const TxImageFormat* tiff = nullptr;
    TX_TRY(TxImageFormatGetTiff(&tiff));
    // State is cast to ReaderState below, so the reader must belong to the TIFF format and hold a
    // state; a reader of another format is refused as an invalid argument.
    TX_CHECK(hImageReader->Format == tiff && hImageReader->State != nullptr, TX_ERROR_INVALID_ARGUMENT,
             L"The image reader does not read TIFF files");
    TX_CHECK(hImageReader->IsOpen, TX_ERROR_INVALID_OPERATION, L"The image reader is closed");
    return guard([&] {
        // Each call reads the next page of the reader's shared state, using the caller's flags and
        // info record.
        return readNextPage(*static_cast<ReaderState*>(hImageReader->State), flags, pInfo, phImage);
    });
}

// Registry procedure: the new ReaderState goes to the caller through *pState only after openTiff
// succeeds, and stays theirs until TxTiffCloseReaderProc deletes it.
extern "C" TxResultCode TxTiffOpenReaderProc(HTxStream hStream, void** pState)
{
    TX_ENTER();
    TX_CHECK_NULL(hStream);
    TX_CHECK_NULL(pState);
    return guard([&] {
        ReaderState* state = nullptr;
        TX_TRY(openTiff(hStream, &state));
        *pState = state;
        return TX_OK;
    });
}

// Deletes a state made by TxTiffOpenReaderProc; deleting a null state does nothing.
extern "C" void TxTiffCloseReaderProc(void* state)
{
    delete static_cast<ReaderState*>(state);
}

extern "C" TxResultCode TxTiffReadImageProc(HTxStream hStream, void* state, TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(hStream);
    TX_CHECK_NULL(state);
    TX_CHECK_NULL(phImage);
    // Reads the next page with flags 0 and no info record, as the plain loaders do.
    return guard([&] { return readNextPage(*static_cast<ReaderState*>(state), 0, nullptr, phImage); });
}
