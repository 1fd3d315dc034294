// The PNG codec behind the flat TxPng functions.
#pragma once

#include "tximages/files.h"

namespace tx::files {

// Decodes one PNG image from the stream; pInfo may be null.
TxResultCode decodePng(HTxStream stream, TxPngInfo* pInfo, TxImage** phImage);

// The save check of TxPngCanSave, the image known not to be null.
TxResultCode checkPngSave(const TxImage* image);

// Checks, then encodes the image as PNG into the stream.
TxResultCode encodePng(const TxImage* image, const TxPngSaveOptions& options, HTxStream stream);

}  // namespace tx::files
