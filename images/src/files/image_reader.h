// The record behind a TxImageReader handle.
#pragma once

#include <cstdint>

#include "TxCheck.hpp"
#include "tximages/files.h"

struct TxImageReader {
    int32_t IsOpen;
    const TxImageFormat* Format;
    HTxStream Stream;
    int32_t OwnsStream;
    // The format's reader state; null for a format without OpenReaderProc.
    void* State;
    // Formats without OpenReaderProc hold one image: set once it was read.
    int32_t SingleImageRead;
};

namespace tx::files {

inline constexpr const wchar_t* kCannotReadMessage = L"The image format cannot read images";
inline constexpr const wchar_t* kCannotWriteMessage = L"The image format cannot write images";
inline constexpr const wchar_t* kNoFormatMessage = L"No image format fits the file name";

// The flat calls that come in a wide and a narrow form, as one overload set
// for the code written once for both kinds of file name.
inline TxResultCode selectFormat(const wchar_t* szFileName, int flags, const TxImageFormat** phImageFormat)
{
    return TxImageFormatSelectW(szFileName, flags, phImageFormat);
}

inline TxResultCode selectFormat(const char* szFileName, int flags, const TxImageFormat** phImageFormat)
{
    return TxImageFormatSelectA(szFileName, flags, phImageFormat);
}

inline TxResultCode openReaderFromFile(const TxImageFormat* hImageFormat, const wchar_t* szFileName,
                                       TxImageReader** phImageReader)
{
    return TxImageFormatOpenReaderFromFileW(hImageFormat, szFileName, phImageReader);
}

inline TxResultCode openReaderFromFile(const TxImageFormat* hImageFormat, const char* szFileName,
                                       TxImageReader** phImageReader)
{
    return TxImageFormatOpenReaderFromFileA(hImageFormat, szFileName, phImageReader);
}

// Runs action(format) with hImageFormat, or when that is null with the
// registry's choice for the file name (flags: TX_IMAGE_FORMAT_SELECT_READ or
// _WRITE); no fitting format: -3 with kNoFormatMessage.
template <class Char, class Action>
TxResultCode withFormatFor(const Char* szFileName, const TxImageFormat* hImageFormat, int flags, Action action)
{
    if (hImageFormat == nullptr) {
        TX_TRY(selectFormat(szFileName, flags, &hImageFormat));
        TX_CHECK(hImageFormat != nullptr, TX_ERROR_NOT_SUPPORTED, kNoFormatMessage);
    }
    TX_TRY(action(hImageFormat));
    return TX_OK;
}

}  // namespace tx::files
