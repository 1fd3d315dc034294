// Loading a BMP file or a DIB section's pixels into a new image.
#pragma once

#include "bmp/bmp_header.h"

namespace tx::bmp {

// Reads one BMP file from the stream's position. pInfo (may be null) gets the
// header values on success. *phImage is written only on success.
TxResultCode loadBmp(HTxStream stream, TxBmpInfo* pInfo, TxImage** phImage);

// Makes the image a header describes and decodes its pixels from dataStream,
// which must be positioned at the pixel data. alphaAsStored keeps bit-field
// alpha as it is instead of turning the stored transparency back.
TxResultCode createAndDecode(const BmpHeader& header, HTxStream dataStream, TxImage** phImage,
                             bool alphaAsStored = false);

}  // namespace tx::bmp
