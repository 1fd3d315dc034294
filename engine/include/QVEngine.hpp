// QVEngine.hpp - owners of the engine's flat handles, for C++ callers.
#pragma once

#include "QVEngine.h"
#include "TxImages.hpp"

namespace tx {

using EnginePtr = std::unique_ptr<std::remove_pointer_t<HEngine>, FlatDeleter<&QVEngineFree>>;
using ModelPtr = std::unique_ptr<std::remove_pointer_t<HModel>, FlatDeleter<&QVModelFree>>;
using ShapePtr = std::unique_ptr<std::remove_pointer_t<HShape>, FlatDeleter<&QVShapeFree>>;

}  // namespace tx
