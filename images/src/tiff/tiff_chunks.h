// Reading the strips or tiles of a TIFF directory into its image.
#pragma once

#include "tiff/tiff_layout.h"
#include "tximages/image.h"

namespace tx::tiff {

// Compares the chunks' sizes with the bytes the file holds for them, before
// the image is allocated: uncompressed chunks must be there in full, and
// compressed ones must be able to fill the picture.
TxResultCode checkChunkData(const TiffSource& source, const Layout& layout);

// Decompresses every chunk, plane after plane, and copies its rows into the
// image at the chunk's place, clipped at the image's edges.
TxResultCode decodeChunks(const TiffSource& source, const Layout& layout, TxImage* image);

}  // namespace tx::tiff
