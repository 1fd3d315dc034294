// The JPEG codec behind the flat TxJpeg functions.
#pragma once

#include "tximages/files.h"

namespace tx::files {

// Decodes one JPEG image from the stream; pInfo may be null.
TxResultCode decodeJpeg(HTxStream stream, TxJpegInfo* pInfo, TxImage** phImage);

// The save check of TxJpegCanSave, arguments known not to be null.
TxResultCode checkJpegSave(const TxImage* image, const TxJpegSaveOptions& options);

// Checks, then encodes the image as a baseline JPEG into the stream.
TxResultCode encodeJpeg(const TxImage* image, const TxJpegSaveOptions& options, HTxStream stream);

}  // namespace tx::files
