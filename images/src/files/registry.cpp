// The registry of image file formats: four constant descriptors, their
// queries, and the choice of a format by a file name's ending.
#include <iterator>

#include "TxCheck.hpp"
#include "files/file_filter.h"
#include "files/file_streams.h"
#include "tximages/files.h"
#include "win32/text.h"

namespace {

// In the order callers see them: index 0 to 3.
constexpr TxImageFormat kFormats[] = {
    {L"BMP", L"bmp", L"*.bmp;*.dib", nullptr, nullptr, TxBmpReadImageProc, TxBmpSaveImageProc, nullptr},
    {L"TIFF", L"tif", L"*.tif;*.tiff", TxTiffOpenReaderProc, TxTiffCloseReaderProc, TxTiffReadImageProc, nullptr,
     nullptr},
    {L"JPEG", L"jpg", L"*.jpg;*.jpeg;*.jpe;*.jfif", nullptr, nullptr, TxJpegReadImageProc, TxJpegSaveImageProc,
     nullptr},
    {L"PNG", L"png", L"*.png", nullptr, nullptr, TxPngReadImageProc, TxPngSaveImageProc, nullptr},
};
// Derived from the table, so adding a descriptor raises the count that TxImageFormatGet checks
// against.
constexpr int32_t kFormatCount = static_cast<int32_t>(std::size(kFormats));
// These indices must follow the row order of kFormats.
constexpr int32_t kBmpIndex = 0;
constexpr int32_t kTiffIndex = 1;
constexpr int32_t kJpegIndex = 2;
constexpr int32_t kPngIndex = 3;

// Every combination of the two selection flags; TxImageFormatSelectW accepts only values from 1 up
// to this one.
constexpr int kSelectAll = TX_IMAGE_FORMAT_SELECT_READ | TX_IMAGE_FORMAT_SELECT_WRITE;

bool canRead(const TxImageFormat& format)
{
    return format.ReadImageProc != nullptr;
}

// Either save procedure counts as writing; of the four descriptors, TIFF is the only one with
// neither.
bool canWrite(const TxImageFormat& format)
{
    return format.SaveImageProc != nullptr || format.SaveImagesProc != nullptr;
}

// Does no range check of its own: TxImageFormatGet checks the index first, and the other callers
// pass the constant indices above.
TxResultCode getFormat(int32_t index, const TxImageFormat** phImageFormat)
{
    TX_CHECK_NULL(phImageFormat);
    *phImageFormat = &kFormats[index];
    return TX_OK;
}

}  // namespace

extern "C" {

TxResultCode TxImageFormatGetCount(int32_t* pValue)
{
    TX_ENTER();
    TX_CHECK_NULL(pValue);
    *pValue = kFormatCount;
    return TX_OK;
}

TxResultCode TxImageFormatGet(int32_t index, const TxImageFormat** phImageFormat)
{
    TX_ENTER();
    // Rejects indices outside 0 .. kFormatCount - 1 before the table is indexed.
    TX_CHECK(index >= 0 && index < kFormatCount, TX_ERROR_ARGUMENT_OUT_OF_RANGE, nullptr);
    return getFormat(index, phImageFormat);
}

TxResultCode TxImageFormatGetBmp(const TxImageFormat** phImageFormat)
{
    TX_ENTER();
    return getFormat(kBmpIndex, phImageFormat);
}

TxResultCode TxImageFormatGetTiff(const TxImageFormat** phImageFormat)
{
    TX_ENTER();
    return getFormat(kTiffIndex, phImageFormat);
}

TxResultCode TxImageFormatGetJpeg(const TxImageFormat** phImageFormat)
{
    TX_ENTER();
    return getFormat(kJpegIndex, phImageFormat);
}

TxResultCode TxImageFormatGetPng(const TxImageFormat** phImageFormat)
{
    TX_ENTER();
    return getFormat(kPngIndex, phImageFormat);
}

TxResultCode TxImageFormatGetNameW(const TxImageFormat* hImageFormat, wchar_t* szValue)
{
    TX_ENTER();
    TX_CHECK_NULL(hImageFormat);
    // The wide getters copy the stored wide strings as they are; the A getters below convert the
    // same strings to UTF-8.
    return TxStringCopyW(hImageFormat->Name, szValue);
}

TxResultCode TxImageFormatGetDefaultExtensionW(const TxImageFormat* hImageFormat, wchar_t* szValue)
{
    TX_ENTER();
    TX_CHECK_NULL(hImageFormat);
    return TxStringCopyW(hImageFormat->DefaultExtension, szValue);
}

TxResultCode TxImageFormatGetFileFilterW(const TxImageFormat* hImageFormat, wchar_t* szValue)
{
    TX_ENTER();
    TX_CHECK_NULL(hImageFormat);
    return TxStringCopyW(hImageFormat->FileFilter, szValue);
}

TxResultCode TxImageFormatGetNameA(const TxImageFormat* hImageFormat, char* szValue)
{
    TX_ENTER();
    TX_CHECK_NULL(hImageFormat);
    return TxStringWToUtf8(hImageFormat->Name, szValue);
}

TxResultCode TxImageFormatGetDefaultExtensionA(const TxImageFormat* hImageFormat, char* szValue)
{
    TX_ENTER();
    TX_CHECK_NULL(hImageFormat);
    return TxStringWToUtf8(hImageFormat->DefaultExtension, szValue);
}

TxResultCode TxImageFormatGetFileFilterA(const TxImageFormat* hImageFormat, char* szValue)
{
    TX_ENTER();
    TX_CHECK_NULL(hImageFormat);
    return TxStringWToUtf8(hImageFormat->FileFilter, szValue);
}

TxResultCode TxImageFormatCanRead(const TxImageFormat* hImageFormat, int* pValue)
{
    TX_ENTER();
    TX_CHECK_NULL(hImageFormat);
    TX_CHECK_NULL(pValue);
    *pValue = canRead(*hImageFormat) ? 1 : 0;
    return TX_OK;
}

TxResultCode TxImageFormatCanWrite(const TxImageFormat* hImageFormat, int* pValue)
{
    TX_ENTER();
    TX_CHECK_NULL(hImageFormat);
    TX_CHECK_NULL(pValue);
    *pValue = canWrite(*hImageFormat) ? 1 : 0;
    return TX_OK;
}

// The first descriptor in table order that passes the flags and whose filter matches the name
// wins; for example, "scan.tif" with the write flag skips TIFF, which cannot write, and gives
// null.
TxResultCode TxImageFormatSelectW(const wchar_t* szFileName, int flags, const TxImageFormat** phImageFormat)
{
    TX_ENTER();
    TX_CHECK_NULL(szFileName);
    TX_CHECK_NULL(phImageFormat);
    TX_CHECK(flags >= 1 && flags <= kSelectAll, TX_ERROR_INVALID_ARGUMENT, nullptr);
    *phImageFormat = nullptr;
    for (const TxImageFormat& format : kFormats) {
        // When both flags are given, a format must be able to read and to write.
        if ((flags & TX_IMAGE_FORMAT_SELECT_READ) != 0 && !canRead(format))
            continue;
        if ((flags & TX_IMAGE_FORMAT_SELECT_WRITE) != 0 && !canWrite(format))
            continue;
        if (tx::files::fileFilterMatches(format.FileFilter, szFileName)) {
            *phImageFormat = &format;
            break;
        }
    }
    return TX_OK;
}

TxResultCode TxImageFormatSelectA(const char* szFileName, int flags, const TxImageFormat** phImageFormat)
{
    TX_ENTER();
    TX_CHECK_NULL(szFileName);
    wchar_t* wideName = nullptr;
    TX_TRY(TxStringAToNewW(szFileName, &wideName));
    // Owns the converted name and frees it when the function returns, including the early returns
    // of TX_TRY below.
    const tx::BlockPtr<> owner(wideName);
    // The wide selection also checks flags and phImageFormat, so those checks are not repeated
    // here.
    TX_TRY(TxImageFormatSelectW(wideName, flags, phImageFormat));
    // The conversion turns broken bytes into U+FFFD, so "caf\xE9.png" would
    // match like a well-formed name; a name that is not UTF-8 matches nothing.
    if (!win32::IsWellFormedUtf8(szFileName))
        *phImageFormat = nullptr;
    return TX_OK;
}

}  // extern "C"
