// The flat entry points of the JPEG codec: load from a stream, a file or
// memory; save to a stream, a file or memory; and the registry's procedures.
#include "TxCheck.hpp"
#include "files/codec_entry_points.h"
#include "files/jpeg_codec.h"

namespace {

using tx::files::decodeJpeg;
using tx::files::encodeJpeg;

}  // namespace

extern "C" {

TxResultCode TxJpegLoadImageEx(HTxStream hStream, TxJpegInfo* pInfo, TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(hStream);
    TX_CHECK_NULL(phImage);
    return tx::files::decodeStream(decodeJpeg, hStream, pInfo, phImage);
}

TxResultCode TxJpegLoadImage(HTxStream hStream, TxImage** phImage)
{
    TX_ENTER();
    TX_TRY(TxJpegLoadImageEx(hStream, nullptr, phImage));
    return TX_OK;
}

TxResultCode TxJpegLoadImageFromFileExW(const wchar_t* szFileName, TxJpegInfo* pInfo, TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(szFileName);
    TX_CHECK_NULL(phImage);
    return tx::files::decodeFile(decodeJpeg, szFileName, pInfo, phImage);
}

TxResultCode TxJpegLoadImageFromFileExA(const char* szFileName, TxJpegInfo* pInfo, TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(szFileName);
    TX_CHECK_NULL(phImage);
    return tx::files::decodeFile(decodeJpeg, szFileName, pInfo, phImage);
}

TxResultCode TxJpegLoadImageFromFileW(const wchar_t* szFileName, TxImage** phImage)
{
    TX_ENTER();
    TX_TRY(TxJpegLoadImageFromFileExW(szFileName, nullptr, phImage));
    return TX_OK;
}

TxResultCode TxJpegLoadImageFromFileA(const char* szFileName, TxImage** phImage)
{
    TX_ENTER();
    TX_TRY(TxJpegLoadImageFromFileExA(szFileName, nullptr, phImage));
    return TX_OK;
}

TxResultCode TxJpegLoadImageFromMemoryEx(const void* pBuffer, uint32_t size, TxJpegInfo* pInfo, TxImage** phImage)
{
    TX_ENTER();
    if (size != 0)
        TX_CHECK_NULL(pBuffer);
    TX_CHECK_NULL(phImage);
    return tx::files::decodeMemory(decodeJpeg, pBuffer, size, pInfo, phImage);
}

TxResultCode TxJpegLoadImageFromMemory(const void* pBuffer, uint32_t size, TxImage** phImage)
{
    TX_ENTER();
    TX_TRY(TxJpegLoadImageFromMemoryEx(pBuffer, size, nullptr, phImage));
    return TX_OK;
}

TxResultCode TxJpegCanSave(const TxImage* hImage, const TxJpegSaveOptions* pOptions, int* pResult)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(pOptions);
    TX_CHECK_NULL(pResult);
    TX_TRY(tx::files::checkJpegSave(hImage, *pOptions));
    *pResult = 1;
    return TX_OK;
}

TxResultCode TxJpegSaveImageEx(const TxImage* hImage, const TxJpegSaveOptions* pOptions, HTxStream hStream)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(pOptions);
    TX_CHECK_NULL(hStream);
    return tx::files::encodeStream(encodeJpeg, hImage, *pOptions, hStream);
}

TxResultCode TxJpegSaveImage(const TxImage* hImage, int32_t quality, HTxStream hStream)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    const TxJpegSaveOptions options{quality};
    TX_TRY(TxJpegSaveImageEx(hImage, &options, hStream));
    return TX_OK;
}

TxResultCode TxJpegSaveImageToFileExW(const TxImage* hImage, const TxJpegSaveOptions* pOptions,
                                      const wchar_t* szFileName)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(pOptions);
    TX_CHECK_NULL(szFileName);
    return tx::files::encodeFile(encodeJpeg, hImage, *pOptions, szFileName);
}

TxResultCode TxJpegSaveImageToFileExA(const TxImage* hImage, const TxJpegSaveOptions* pOptions,
                                      const char* szFileName)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(pOptions);
    TX_CHECK_NULL(szFileName);
    return tx::files::encodeFile(encodeJpeg, hImage, *pOptions, szFileName);
}

TxResultCode TxJpegSaveImageToFileW(const TxImage* hImage, int32_t quality, const wchar_t* szFileName)
{
    TX_ENTER();
    const TxJpegSaveOptions options{quality};
    TX_TRY(TxJpegSaveImageToFileExW(hImage, &options, szFileName));
    return TX_OK;
}

TxResultCode TxJpegSaveImageToFileA(const TxImage* hImage, int32_t quality, const char* szFileName)
{
    TX_ENTER();
    const TxJpegSaveOptions options{quality};
    TX_TRY(TxJpegSaveImageToFileExA(hImage, &options, szFileName));
    return TX_OK;
}

TxResultCode TxJpegSaveImageToMemoryEx(const TxImage* hImage, const TxJpegSaveOptions* pOptions, void** ppBuffer,
                                       uint32_t* pSize)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(pOptions);
    TX_CHECK_NULL(ppBuffer);
    TX_CHECK_NULL(pSize);
    return tx::files::encodeMemory(encodeJpeg, hImage, *pOptions, ppBuffer, pSize);
}

TxResultCode TxJpegSaveImageToMemory(const TxImage* hImage, int32_t quality, void** ppBuffer, uint32_t* pSize)
{
    TX_ENTER();
    const TxJpegSaveOptions options{quality};
    TX_TRY(TxJpegSaveImageToMemoryEx(hImage, &options, ppBuffer, pSize));
    return TX_OK;
}

TxResultCode TxJpegReadImageProc(HTxStream hStream, void* /*state*/, TxImage** phImage)
{
    TX_ENTER();
    TX_TRY(TxJpegLoadImageEx(hStream, nullptr, phImage));
    return TX_OK;
}

TxResultCode TxJpegSaveImageProc(const TxImage* hImage, HTxStream hStream)
{
    TX_ENTER();
    TX_TRY(TxJpegSaveImage(hImage, TX_JPEG_DEFAULT_QUALITY, hStream));
    return TX_OK;
}

}  // extern "C"
