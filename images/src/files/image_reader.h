// The record behind a TxImageReader handle.
#pragma once

#include <cstdint>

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

}  // namespace tx::files
