// TxImages.hpp - owners of the image library's flat handles, for C++ callers.
#pragma once

#include "TxCore.hpp"
#include "TxImages.h"

namespace tx {

using ImagePtr = std::unique_ptr<TxImage, FlatDeleter<&TxImageFree>>;
using ImageReaderPtr = std::unique_ptr<TxImageReader, FlatDeleter<&TxImageReaderFree>>;
using PixelConversionPtr = std::unique_ptr<TxPixelConversion, FlatDeleter<&TxPixelConversionFree>>;

}  // namespace tx
