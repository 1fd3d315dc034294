// The flat entry points of the JPEG codec: load from a stream, a file or
// memory; save to a stream, a file or memory; and the registry's procedures.
#include "TxCheck.hpp"
#include "files/codec_entry_points.h"
#include "files/jpeg_codec.h"

namespace {

// The loads and saves below forward to this pair: decodeJpeg for loading and encodeJpeg for
// saving.
constexpr tx::files::CodecEntryPoints<TxJpegInfo, TxJpegSaveOptions> kJpeg{tx::files::decodeJpeg,
                                                                           tx::files::encodeJpeg};

}  // namespace

extern "C" {

// decodeJpeg writes the decoded width and height into pInfo only when pInfo is not null.
TxResultCode TxJpegLoadImageEx(HTxStream hStream, TxJpegInfo* pInfo, TxImage** phImage)
{
    return kJpeg.loadEx(hStream, pInfo, phImage);
}

TxResultCode TxJpegLoadImage(HTxStream hStream, TxImage** phImage)
{
    return kJpeg.load(hStream, phImage);
}

TxResultCode TxJpegLoadImageFromFileExW(const wchar_t* szFileName, TxJpegInfo* pInfo, TxImage** phImage)
{
    return kJpeg.loadFileEx(szFileName, pInfo, phImage);
}

TxResultCode TxJpegLoadImageFromFileExA(const char* szFileName, TxJpegInfo* pInfo, TxImage** phImage)
{
    return kJpeg.loadFileEx(szFileName, pInfo, phImage);
}

TxResultCode TxJpegLoadImageFromFileW(const wchar_t* szFileName, TxImage** phImage)
{
    return kJpeg.loadFile(szFileName, phImage);
}

TxResultCode TxJpegLoadImageFromFileA(const char* szFileName, TxImage** phImage)
{
    return kJpeg.loadFile(szFileName, phImage);
}

TxResultCode TxJpegLoadImageFromMemoryEx(const void* pBuffer, uint32_t size, TxJpegInfo* pInfo, TxImage** phImage)
{
    return kJpeg.loadMemoryEx(pBuffer, size, pInfo, phImage);
}

TxResultCode TxJpegLoadImageFromMemory(const void* pBuffer, uint32_t size, TxImage** phImage)
{
    return kJpeg.loadMemory(pBuffer, size, phImage);
}

TxResultCode TxJpegCanSave(const TxImage* hImage, const TxJpegSaveOptions* pOptions, int* pResult)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(pOptions);
    TX_CHECK_NULL(pResult);
    // checkJpegSave tests size, colour model and quality without encoding anything. On a refusal
    // its error code comes back and *pResult is not written, so 1 is the only value this function
    // stores.
    TX_TRY(tx::files::checkJpegSave(hImage, *pOptions));
    *pResult = 1;
    return TX_OK;
}

TxResultCode TxJpegSaveImageEx(const TxImage* hImage, const TxJpegSaveOptions* pOptions, HTxStream hStream)
{
    return kJpeg.saveEx(hImage, pOptions, hStream);
}

TxResultCode TxJpegSaveImage(const TxImage* hImage, int32_t quality, HTxStream hStream)
{
    // TxJpegSaveOptions{quality} sets the quality and value-initializes any other field.
    // checkJpegSave refuses a quality outside 1 to 100, for example 0 or 101, with
    // TX_ERROR_INVALID_ARGUMENT.
    return kJpeg.save(hImage, TxJpegSaveOptions{quality}, hStream);
}

TxResultCode TxJpegSaveImageToFileExW(const TxImage* hImage, const TxJpegSaveOptions* pOptions,
                                      const wchar_t* szFileName)
{
    return kJpeg.saveFileEx(hImage, pOptions, szFileName);
}

TxResultCode TxJpegSaveImageToFileExA(const TxImage* hImage, const TxJpegSaveOptions* pOptions,
                                      const char* szFileName)
{
    return kJpeg.saveFileEx(hImage, pOptions, szFileName);
}

TxResultCode TxJpegSaveImageToFileW(const TxImage* hImage, int32_t quality, const wchar_t* szFileName)
{
    // Takes the same options as TxJpegSaveImage; the character type of the file name picks the
    // wide or narrow file path.
    return kJpeg.saveFile(hImage, TxJpegSaveOptions{quality}, szFileName);
}

TxResultCode TxJpegSaveImageToFileA(const TxImage* hImage, int32_t quality, const char* szFileName)
{
    return kJpeg.saveFile(hImage, TxJpegSaveOptions{quality}, szFileName);
}

TxResultCode TxJpegSaveImageToMemoryEx(const TxImage* hImage, const TxJpegSaveOptions* pOptions, void** ppBuffer,
                                       uint32_t* pSize)
{
    return kJpeg.saveMemoryEx(hImage, pOptions, ppBuffer, pSize);
}

TxResultCode TxJpegSaveImageToMemory(const TxImage* hImage, int32_t quality, void** ppBuffer, uint32_t* pSize)
{
    return kJpeg.saveMemory(hImage, TxJpegSaveOptions{quality}, ppBuffer, pSize);
}

// The registry's read procedure ignores the reader state, so each call decodes one JPEG from the
// stream and reports no dimensions.
TxResultCode TxJpegReadImageProc(HTxStream hStream, void* /*state*/, TxImage** phImage)
{
    TX_ENTER();
    TX_TRY(TxJpegLoadImageEx(hStream, nullptr, phImage));
    return TX_OK;
}

TxResultCode TxJpegSaveImageProc(const TxImage* hImage, HTxStream hStream)
{
    TX_ENTER();
    // The registry's save procedure has no options argument, so it always saves at
    // TX_JPEG_DEFAULT_QUALITY.
    TX_TRY(TxJpegSaveImage(hImage, TX_JPEG_DEFAULT_QUALITY, hStream));
    return TX_OK;
}

}  // extern "C"
