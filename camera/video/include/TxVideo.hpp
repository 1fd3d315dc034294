// TxVideo.hpp - owners of the video module's flat handles, for C++ callers.
#pragma once

#include "TxCore.hpp"
#include "TxVideo.h"

namespace tx {

namespace detail {
inline void freeAviWriter(TxAviWriter* h) { TxAviWriterFree(h); }
inline void freeAviCompression(TxAviCompression* h) { TxAviCompressionFree(h); }
}  // namespace detail

// The free functions of the writer answer a code for null; the owners only
// ever call them with a handle.
using AviWriterPtr = std::unique_ptr<TxAviWriter, FlatDeleter<&detail::freeAviWriter>>;
using AviCompressionPtr = std::unique_ptr<TxAviCompression, FlatDeleter<&detail::freeAviCompression>>;
using VideoReaderPtr = std::unique_ptr<TxVideoReader, FlatDeleter<&TxVideoReaderFree>>;

}  // namespace tx
