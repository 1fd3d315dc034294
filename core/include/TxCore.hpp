// TxCore.hpp - owners of the core's flat handles, for C++ callers.
//
// Each owner frees its handle with the matching free function of TxCore.h when
// it goes out of scope. Use these instead of writing local deleters.
#pragma once

#include <memory>

#include "TxCore.h"

namespace tx {

// Calls a free function of the flat interface; every one accepts null.
template <auto FreeFn>
struct FlatDeleter {
    template <class T>
    void operator()(T* p) const noexcept { FreeFn(p); }
};

// A block handed out by the libraries (freed with TxFree).
template <class T = void>
using BlockPtr = std::unique_ptr<T, FlatDeleter<&TxFree>>;

using StreamPtr = std::unique_ptr<std::remove_pointer_t<HTxStream>, FlatDeleter<&TxStreamFree>>;
using StreamReaderPtr = std::unique_ptr<std::remove_pointer_t<HTxStreamReader>, FlatDeleter<&TxStreamReaderFree>>;
using StreamWriterPtr = std::unique_ptr<std::remove_pointer_t<HTxStreamWriter>, FlatDeleter<&TxStreamWriterFree>>;

}  // namespace tx
