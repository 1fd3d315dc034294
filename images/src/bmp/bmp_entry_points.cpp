// The flat interface of the BMP codec and its registry procedures.
#include "bmp/bmp_load.h"
#include "bmp/bmp_save_types.h"
#include "bmp/bmp_writer.h"
#include "bmp/codec_io.h"
#include "files/file_streams.h"
#include "tximages/files.h"

using namespace tx;
using namespace tx::bmp;

namespace {

// open hands back a stream that owner releases on every return after loadBmp. A null pInfo is
// passed through unchanged, as the entry points without Info do.
template <class Open>
TxResultCode loadFrom(Open open, TxBmpInfo* pInfo, TxImage** phImage)
{
    HTxStream stream = nullptr;
    TX_TRY(open(&stream));
    tx::StreamPtr owner(stream);
    TX_TRY(loadBmp(stream, pInfo, phImage));
    return TX_OK;
}

// These are the defaults used by every save entry point without options: the type chosen by
// defaultSaveType, with rows stored bottom-up.
TxResultCode defaultOptions(const TxImage* image, TxBmpSaveOptions* pOptions)
{
    TX_TRY(defaultSaveType(image, &pOptions->Type));
    pOptions->BottomUp = 1;
    return TX_OK;
}

// The check comes first, and the file is written only once the whole image is
// encoded: a refused image or a failing encoder leaves an existing file as it was.
template <class Char>
TxResultCode saveToFile(const TxImage* image, const TxBmpSaveOptions& options, const Char* szFileName)
{
    int32_t fits = 0;
    // The image is judged for the File target, which is also the target TxBmpCanSave reports on.
    TX_TRY(canSave(image, options, SaveTarget::File, &fits));
    if (!fits)
        return fail(TX_ERROR_INVALID_ARGUMENT);
    TX_TRY(files::encodeToFile([&](HTxStream stream) { return writeBmpFile(image, options, stream); }, szFileName));
    return TX_OK;
}

// Unlike saveToFile, no canSave check runs here first. The encoder lambda writes the whole BMP
// into the stream that encodeToMemory supplies, and the buffer and size come out through
// encodeToMemory.
TxResultCode saveToMemory(const TxImage* image, const TxBmpSaveOptions& options, void** ppBuffer, uint32_t* pSize)
{
    TX_TRY(files::encodeToMemory([&](HTxStream stream) { return writeBmpFile(image, options, stream); }, ppBuffer,
                                 pSize));
    return TX_OK;
}

// The narrow and wide overloads let loadFileEx open a file for either character type.
TxResultCode openRead(const char* szFileName, HTxStream* pStream)
{
    return TxFileStreamOpenReadA(szFileName, pStream);
}

TxResultCode openRead(const wchar_t* szFileName, HTxStream* pStream)
{
    return TxFileStreamOpenReadW(szFileName, pStream);
}

// The bodies of the entry points that come in a narrow and a wide form.
template <class Char>
TxResultCode loadFileEx(const Char* szFileName, TxBmpInfo* pInfo, TxImage** phImage)
{
    // pInfo is optional and is not checked for null.
    TX_ENTER();
    TX_CHECK_NULL(szFileName);
    TX_CHECK_NULL(phImage);
    // guard runs the load, and its result is what the entry point returns.
    return guard([&] {
        return loadFrom([&](HTxStream* s) { return openRead(szFileName, s); }, pInfo, phImage);
    });
}

template <class Char>
TxResultCode saveFileEx(const TxImage* hImage, const TxBmpSaveOptions* pOptions, const Char* szFileName)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(pOptions);
    TX_CHECK_NULL(szFileName);
    return guard([&] {
        return saveToFile(hImage, *pOptions, szFileName);
    });
}

template <class Char>
TxResultCode saveFile(const TxImage* hImage, const Char* szFileName)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(szFileName);
    return guard([&] {
        // The options are zeroed and then completed by defaultOptions before saving.
        TxBmpSaveOptions options{};
        TX_TRY(defaultOptions(hImage, &options));
        return saveToFile(hImage, options, szFileName);
    });
}

}  // namespace

// pInfo may be null, in which case loadBmp gets no structure to fill.
extern "C" TxResultCode TxBmpLoadImageEx(HTxStream hStream, TxBmpInfo* pInfo, TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(hStream);
    TX_CHECK_NULL(phImage);
    return guard([&] { return loadBmp(hStream, pInfo, phImage); });
}

extern "C" TxResultCode TxBmpLoadImage(HTxStream hStream, TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(hStream);
    TX_CHECK_NULL(phImage);
    return guard([&] { return loadBmp(hStream, nullptr, phImage); });
}

extern "C" TxResultCode TxBmpLoadImageFromFileExA(const char* szFileName, TxBmpInfo* pInfo, TxImage** phImage)
{
    return loadFileEx(szFileName, pInfo, phImage);
}

extern "C" TxResultCode TxBmpLoadImageFromFileExW(const wchar_t* szFileName, TxBmpInfo* pInfo, TxImage** phImage)
{
    return loadFileEx(szFileName, pInfo, phImage);
}

extern "C" TxResultCode TxBmpLoadImageFromMemoryEx(const void* pBuffer, uint32_t size, TxBmpInfo* pInfo,
                                                   TxImage** phImage)
{
    TX_ENTER();
    // With a size of 0, a null buffer is allowed and an empty memory stream is read.
    if (size != 0)
        TX_CHECK_NULL(pBuffer);
    TX_CHECK_NULL(phImage);
    return guard([&] {
        return loadFrom([&](HTxStream* s) { return TxMemoryStreamCreateFromBuffer(pBuffer, size, s); }, pInfo,
                        phImage);
    });
}

// This forwards to the Ex form with no info structure; the same holds for the wide and memory
// forms below.
extern "C" TxResultCode TxBmpLoadImageFromFileA(const char* szFileName, TxImage** phImage)
{
    return TxBmpLoadImageFromFileExA(szFileName, nullptr, phImage);
}

extern "C" TxResultCode TxBmpLoadImageFromFileW(const wchar_t* szFileName, TxImage** phImage)
{
    return TxBmpLoadImageFromFileExW(szFileName, nullptr, phImage);
}

extern "C" TxResultCode TxBmpLoadImageFromMemory(const void* pBuffer, uint32_t size, TxImage** phImage)
{
    return TxBmpLoadImageFromMemoryEx(pBuffer, size, nullptr, phImage);
}

extern "C" TxResultCode TxBmpGetDefaultSaveOptions(const TxImage* hImage, TxBmpSaveOptions* pOptions)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(pOptions);
    return guard([&] { return defaultOptions(hImage, pOptions); });
}

extern "C" TxResultCode TxBmpGetBestSaveType(const TxImage* hImage, int32_t* pType)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(pType);
    return guard([&] { return bestSaveType(hImage, pType); });
}

// The answer is for the File target. TxImageToDibData checks the DibData target instead.
extern "C" TxResultCode TxBmpCanSave(const TxImage* hImage, const TxBmpSaveOptions* pOptions, int32_t* pResult)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(pOptions);
    TX_CHECK_NULL(pResult);
    return guard([&] { return canSave(hImage, *pOptions, SaveTarget::File, pResult); });
}

// The BMP is written straight to the caller's stream, with no canSave check first as the file path
// has.
extern "C" TxResultCode TxBmpSaveImageEx(const TxImage* hImage, const TxBmpSaveOptions* pOptions, HTxStream hStream)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(pOptions);
    TX_CHECK_NULL(hStream);
    return guard([&] { return writeBmpFile(hImage, *pOptions, hStream); });
}

extern "C" TxResultCode TxBmpSaveImage(const TxImage* hImage, HTxStream hStream)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(hStream);
    return guard([&] {
        TxBmpSaveOptions options{};
        TX_TRY(defaultOptions(hImage, &options));
        return writeBmpFile(hImage, options, hStream);
    });
}

extern "C" TxResultCode TxBmpSaveImageToFileExA(const TxImage* hImage, const TxBmpSaveOptions* pOptions,
                                                const char* szFileName)
{
    return saveFileEx(hImage, pOptions, szFileName);
}

extern "C" TxResultCode TxBmpSaveImageToFileExW(const TxImage* hImage, const TxBmpSaveOptions* pOptions,
                                                const wchar_t* szFileName)
{
    return saveFileEx(hImage, pOptions, szFileName);
}

extern "C" TxResultCode TxBmpSaveImageToMemoryEx(const TxImage* hImage, const TxBmpSaveOptions* pOptions,
                                                 void** ppBuffer, uint32_t* pSize)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(pOptions);
    TX_CHECK_NULL(ppBuffer);
    TX_CHECK_NULL(pSize);
    return guard([&] { return saveToMemory(hImage, *pOptions, ppBuffer, pSize); });
}

extern "C" TxResultCode TxBmpSaveImageToFileA(const TxImage* hImage, const char* szFileName)
{
    return saveFile(hImage, szFileName);
}

extern "C" TxResultCode TxBmpSaveImageToFileW(const TxImage* hImage, const wchar_t* szFileName)
{
    return saveFile(hImage, szFileName);
}

extern "C" TxResultCode TxBmpSaveImageToMemory(const TxImage* hImage, void** ppBuffer, uint32_t* pSize)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(ppBuffer);
    TX_CHECK_NULL(pSize);
    return guard([&] {
        TxBmpSaveOptions options{};
        TX_TRY(defaultOptions(hImage, &options));
        return saveToMemory(hImage, options, ppBuffer, pSize);
    });
}

// The context argument of the registry procedure is unused.
extern "C" TxResultCode TxBmpReadImageProc(HTxStream hStream, void*, TxImage** phImage)
{
    return TxBmpLoadImage(hStream, phImage);
}

extern "C" TxResultCode TxBmpSaveImageProc(const TxImage* hImage, HTxStream hStream)
{
    return TxBmpSaveImage(hImage, hStream);
}
