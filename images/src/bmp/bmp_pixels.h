// Decoding BMP pixel data into an image made for the header.
#pragma once

#include <cstdint>

#include "bmp/bmp_header.h"

namespace tx::bmp {

// Where the decoded pixels go: the image's top row and its stride.
struct PixelTarget {
    uint8_t* pixels = nullptr;
    uint64_t stride = 0;
};

// Uncompressed and bit-field rows, read from the stream's position. The last
// row needs no padding. Alpha stored by bit fields is a transparency and is
// turned back into an opacity unless alphaAsStored is set.
TxResultCode decodeRows(HTxStream stream, const BmpHeader& header, const PixelTarget& target,
                        bool alphaAsStored = false);

// RLE8, RLE4 and OS/2 RLE24 data, read from the stream's position. The target
// must be cleared beforehand; what the data leave out stays zero.
TxResultCode decodeRunLengths(HTxStream stream, const BmpHeader& header, const PixelTarget& target);

}  // namespace tx::bmp
