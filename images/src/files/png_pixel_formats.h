// The mapping between PNG colour types and bit depths and pixel formats.
#pragma once

#include "tximages/image.h"

namespace tx::files {

// The format a PNG of this colour type and bit depth loads into; 0 for a
// combination PNG does not define.
TxPixelFormat pixelFormatOfPng(int colorType, int bitDepth);

// The format in which an image is written: premultiplied alpha becomes
// straight, planar interleaved, floating-point samples unsigned, more than 8
// bits per channel 16, and a palette of more than 8 bits per entry gives way
// to 8-bit samples. (Signed samples stay as they are.)
TxPixelFormat pngWriteFormat(TxPixelFormat pixelFormat);

// PNG colour type and bit depth of a format made by pngWriteFormat. A format
// PNG cannot hold (a palette with alpha) gives a colour type that libpng refuses.
int pngColorType(TxPixelFormat pixelFormat);
int pngBitDepth(TxPixelFormat pixelFormat);

}  // namespace tx::files
