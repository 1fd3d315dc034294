// The flat entry points of the PNG codec: load from a stream, a file or
// memory; save to a stream, a file or memory; and the registry's procedures.
#include "TxCheck.hpp"
#include "files/codec_entry_points.h"
#include "files/png_codec.h"

namespace {

using tx::files::decodePng;
using tx::files::encodePng;

// Non-interlaced at the given level, as the entry points without options write.
TxPngSaveOptions withLevel(int32_t compressionLevel)
{
    return TxPngSaveOptions{0, compressionLevel};
}

}  // namespace

extern "C" {

TxResultCode TxPngLoadImageEx(HTxStream hStream, TxPngInfo* pInfo, TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(hStream);
    TX_CHECK_NULL(phImage);
    return tx::files::decodeStream(decodePng, hStream, pInfo, phImage);
}

TxResultCode TxPngLoadImage(HTxStream hStream, TxImage** phImage)
{
    TX_ENTER();
    TX_TRY(TxPngLoadImageEx(hStream, nullptr, phImage));
    return TX_OK;
}

TxResultCode TxPngLoadImageFromFileExW(const wchar_t* szFileName, TxPngInfo* pInfo, TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(szFileName);
    TX_CHECK_NULL(phImage);
    return tx::files::decodeFile(decodePng, szFileName, pInfo, phImage);
}

TxResultCode TxPngLoadImageFromFileExA(const char* szFileName, TxPngInfo* pInfo, TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(szFileName);
    TX_CHECK_NULL(phImage);
    return tx::files::decodeFile(decodePng, szFileName, pInfo, phImage);
}

TxResultCode TxPngLoadImageFromFileW(const wchar_t* szFileName, TxImage** phImage)
{
    TX_ENTER();
    TX_TRY(TxPngLoadImageFromFileExW(szFileName, nullptr, phImage));
    return TX_OK;
}

TxResultCode TxPngLoadImageFromFileA(const char* szFileName, TxImage** phImage)
{
    TX_ENTER();
    TX_TRY(TxPngLoadImageFromFileExA(szFileName, nullptr, phImage));
    return TX_OK;
}

TxResultCode TxPngLoadImageFromMemoryEx(const void* pBuffer, uint32_t size, TxPngInfo* pInfo, TxImage** phImage)
{
    TX_ENTER();
    if (size != 0)
        TX_CHECK_NULL(pBuffer);
    TX_CHECK_NULL(phImage);
    return tx::files::decodeMemory(decodePng, pBuffer, size, pInfo, phImage);
}

TxResultCode TxPngLoadImageFromMemory(const void* pBuffer, uint32_t size, TxImage** phImage)
{
    TX_ENTER();
    TX_TRY(TxPngLoadImageFromMemoryEx(pBuffer, size, nullptr, phImage));
    return TX_OK;
}

TxResultCode TxPngCanSave(const TxImage* hImage, int* pResult, const TxPngSaveOptions* pOptions)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(pResult);
    TX_CHECK_NULL(pOptions);
    TX_TRY(tx::files::checkPngSave(hImage));
    *pResult = 1;
    return TX_OK;
}

TxResultCode TxPngSaveImageEx(const TxImage* hImage, const TxPngSaveOptions* pOptions, HTxStream hStream)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(pOptions);
    TX_CHECK_NULL(hStream);
    return tx::files::encodeStream(encodePng, hImage, *pOptions, hStream);
}

TxResultCode TxPngSaveImage(const TxImage* hImage, int32_t compressionLevel, HTxStream hStream)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    const TxPngSaveOptions options = withLevel(compressionLevel);
    TX_TRY(TxPngSaveImageEx(hImage, &options, hStream));
    return TX_OK;
}

TxResultCode TxPngSaveImageToFileExW(const TxImage* hImage, const TxPngSaveOptions* pOptions,
                                      const wchar_t* szFileName)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(pOptions);
    TX_CHECK_NULL(szFileName);
    return tx::files::encodeFile(encodePng, hImage, *pOptions, szFileName);
}

TxResultCode TxPngSaveImageToFileExA(const TxImage* hImage, const TxPngSaveOptions* pOptions,
                                      const char* szFileName)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(pOptions);
    TX_CHECK_NULL(szFileName);
    return tx::files::encodeFile(encodePng, hImage, *pOptions, szFileName);
}

TxResultCode TxPngSaveImageToFileW(const TxImage* hImage, int32_t compressionLevel, const wchar_t* szFileName)
{
    TX_ENTER();
    const TxPngSaveOptions options = withLevel(compressionLevel);
    TX_TRY(TxPngSaveImageToFileExW(hImage, &options, szFileName));
    return TX_OK;
}

TxResultCode TxPngSaveImageToFileA(const TxImage* hImage, int32_t compressionLevel, const char* szFileName)
{
    TX_ENTER();
    const TxPngSaveOptions options = withLevel(compressionLevel);
    TX_TRY(TxPngSaveImageToFileExA(hImage, &options, szFileName));
    return TX_OK;
}

TxResultCode TxPngSaveImageToMemoryEx(const TxImage* hImage, const TxPngSaveOptions* pOptions, void** ppBuffer,
                                       uint32_t* pSize)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(pOptions);
    TX_CHECK_NULL(ppBuffer);
    TX_CHECK_NULL(pSize);
    return tx::files::encodeMemory(encodePng, hImage, *pOptions, ppBuffer, pSize);
}

TxResultCode TxPngSaveImageToMemory(const TxImage* hImage, int32_t compressionLevel, void** ppBuffer, uint32_t* pSize)
{
    TX_ENTER();
    const TxPngSaveOptions options = withLevel(compressionLevel);
    TX_TRY(TxPngSaveImageToMemoryEx(hImage, &options, ppBuffer, pSize));
    return TX_OK;
}

TxResultCode TxPngReadImageProc(HTxStream hStream, void* /*state*/, TxImage** phImage)
{
    TX_ENTER();
    TX_TRY(TxPngLoadImageEx(hStream, nullptr, phImage));
    return TX_OK;
}

TxResultCode TxPngSaveImageProc(const TxImage* hImage, HTxStream hStream)
{
    TX_ENTER();
    TX_TRY(TxPngSaveImage(hImage, TX_PNG_DEFAULT_COMPRESSION_LEVEL, hStream));
    return TX_OK;
}

}  // extern "C"
