// The size checks a decoder makes before it asks for pixel memory.
#pragma once

#include <cstdint>
#include <functional>

#include "tximages/image.h"

namespace tx::files {

// -12 (the image object's own answer) when an interleaved image of the format
// and size would need more bytes than an image can hold. Header values are
// multiplied in 64 bits, so that no width and height can wrap the size around
// to a small number.
TxResultCode checkDecodedSize(TxPixelFormat pixelFormat, uint32_t width, uint32_t height);

// The environment variable that sets the largest picture, in pixels, that the
// decoders accept; without it (or with a value that is not a positive whole
// number) the limit is kDefaultMaxImagePixels.
inline constexpr const char* kMaxImagePixelsVariable = "TX_MAX_IMAGE_PIXELS";
// 2^28 pixels, about 16384 x 16384: far beyond a camera picture, and small
// enough that a header of a few bytes cannot make a decoder take gigabytes.
inline constexpr uint64_t kDefaultMaxImagePixels = uint64_t(1) << 28;

// True when a picture of width x height pixels is above the limit. Each
// decoder asks before it allocates anything by the header's size, and refuses
// such a file with its own code for a file it cannot read. Reads the
// environment on every call, so a program may change the limit as it runs.
bool exceedsPixelLimit(uint64_t width, uint64_t height);
inline constexpr const wchar_t* kTooManyPixelsMessage =
    L"The picture has more pixels than TX_MAX_IMAGE_PIXELS allows (by default 268435456)";
// The limit now in force, in pixels.
uint64_t maxImagePixels();

// The size a picture's header states, without decoding the picture: load
// runs a decoder on this thread, and the first size check it makes (every
// decoder makes one of the two above as soon as it has read the header, before
// it allocates anything by it) records the width and height and refuses them,
// which ends the decode. load's own code when it fails before that.
TxResultCode readStatedSize(const std::function<TxResultCode(TxImage**)>& load, uint32_t* width, uint32_t* height);

}  // namespace tx::files
