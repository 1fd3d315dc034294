// The size check a decoder makes before it asks for pixel memory.
#pragma once

#include <cstdint>

#include "tximages/image.h"

namespace tx::files {

// -12 (the image object's own answer) when an interleaved image of the format
// and size would need more bytes than an image can hold. Header values are
// multiplied in 64 bits, so that no width and height can wrap the size around
// to a small number.
TxResultCode checkDecodedSize(TxPixelFormat pixelFormat, uint32_t width, uint32_t height);

}  // namespace tx::files
