// The flat entry points of the PNG codec: load from a stream, a file or
// memory; save to a stream, a file or memory; and the registry's procedures.
#include "TxCheck.hpp"
#include "files/codec_entry_points.h"
#include "files/png_codec.h"

namespace {

// Binds the PNG decoder and encoder to the shared entry-point forms; each load and save below goes
// through this object.
constexpr tx::files::CodecEntryPoints<TxPngInfo, TxPngSaveOptions> kPng{tx::files::decodePng,
                                                                         tx::files::encodePng};

// Non-interlaced at the given level, as the entry points without options write.
TxPngSaveOptions withLevel(int32_t compressionLevel)
{
    // Aggregate initialisation fills the fields in declaration order, so the 0 is the Interlace
    // flag that encodePng tests, and compressionLevel is passed on as given.
    return TxPngSaveOptions{0, compressionLevel};
}

}  // namespace

extern "C" {

TxResultCode TxPngLoadImageEx(HTxStream hStream, TxPngInfo* pInfo, TxImage** phImage)
{
    return kPng.loadEx(hStream, pInfo, phImage);
}

TxResultCode TxPngLoadImage(HTxStream hStream, TxImage** phImage)
{
    return kPng.load(hStream, phImage);
}

TxResultCode TxPngLoadImageFromFileExW(const wchar_t* szFileName, TxPngInfo* pInfo, TxImage** phImage)
{
    return kPng.loadFileEx(szFileName, pInfo, phImage);
}

TxResultCode TxPngLoadImageFromFileExA(const char* szFileName, TxPngInfo* pInfo, TxImage** phImage)
{
    return kPng.loadFileEx(szFileName, pInfo, phImage);
}

TxResultCode TxPngLoadImageFromFileW(const wchar_t* szFileName, TxImage** phImage)
{
    return kPng.loadFile(szFileName, phImage);
}

TxResultCode TxPngLoadImageFromFileA(const char* szFileName, TxImage** phImage)
{
    return kPng.loadFile(szFileName, phImage);
}

TxResultCode TxPngLoadImageFromMemoryEx(const void* pBuffer, uint32_t size, TxPngInfo* pInfo, TxImage** phImage)
{
    return kPng.loadMemoryEx(pBuffer, size, pInfo, phImage);
}

TxResultCode TxPngLoadImageFromMemory(const void* pBuffer, uint32_t size, TxImage** phImage)
{
    return kPng.loadMemory(pBuffer, size, phImage);
}

// pOptions must be non-null; *pResult is set to 1 only when checkPngSave passes, and a refused
// image returns the failing code with *pResult left as it was rather than set to 0.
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
    return kPng.saveEx(hImage, pOptions, hStream);
}

// Options are built by withLevel, so this always writes non-interlaced, unlike TxPngSaveImageEx.
TxResultCode TxPngSaveImage(const TxImage* hImage, int32_t compressionLevel, HTxStream hStream)
{
    return kPng.save(hImage, withLevel(compressionLevel), hStream);
}

TxResultCode TxPngSaveImageToFileExW(const TxImage* hImage, const TxPngSaveOptions* pOptions,
                                      const wchar_t* szFileName)
{
    return kPng.saveFileEx(hImage, pOptions, szFileName);
}

TxResultCode TxPngSaveImageToFileExA(const TxImage* hImage, const TxPngSaveOptions* pOptions,
                                      const char* szFileName)
{
    return kPng.saveFileEx(hImage, pOptions, szFileName);
}

TxResultCode TxPngSaveImageToFileW(const TxImage* hImage, int32_t compressionLevel, const wchar_t* szFileName)
{
    return kPng.saveFile(hImage, withLevel(compressionLevel), szFileName);
}

TxResultCode TxPngSaveImageToFileA(const TxImage* hImage, int32_t compressionLevel, const char* szFileName)
{
    return kPng.saveFile(hImage, withLevel(compressionLevel), szFileName);
}

TxResultCode TxPngSaveImageToMemoryEx(const TxImage* hImage, const TxPngSaveOptions* pOptions, void** ppBuffer,
                                       uint32_t* pSize)
{
    return kPng.saveMemoryEx(hImage, pOptions, ppBuffer, pSize);
}

TxResultCode TxPngSaveImageToMemory(const TxImage* hImage, int32_t compressionLevel, void** ppBuffer, uint32_t* pSize)
{
    return kPng.saveMemory(hImage, withLevel(compressionLevel), ppBuffer, pSize);
}

// The registry's state argument is ignored, and a null info is passed, so only the image is
// returned.
TxResultCode TxPngReadImageProc(HTxStream hStream, void* /*state*/, TxImage** phImage)
{
    TX_ENTER();
    TX_TRY(TxPngLoadImageEx(hStream, nullptr, phImage));
    return TX_OK;
}

// Saves at TX_PNG_DEFAULT_COMPRESSION_LEVEL through TxPngSaveImage, so registry saves are never
// interlaced.
TxResultCode TxPngSaveImageProc(const TxImage* hImage, HTxStream hStream)
{
    TX_ENTER();
    TX_TRY(TxPngSaveImage(hImage, TX_PNG_DEFAULT_COMPRESSION_LEVEL, hStream));
    return TX_OK;
}

}  // extern "C"
