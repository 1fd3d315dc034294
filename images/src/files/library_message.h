// Reporting a failure of libjpeg or libpng with the library's own message.
#pragma once

#include <cstddef>

#include "TxCore.h"

namespace tx::files {

// Reports -1 with the library's ASCII message (at most capacity bytes, or up
// to its terminator); an empty message is reported as none.
TxResultCode failWithLibraryMessage(const char* message, size_t capacity);

}  // namespace tx::files
