// Reporting a failure of libjpeg or libpng with the library's own message.
#include "files/library_message.h"

#include <cstring>
#include <string>

#include "TxCheck.hpp"

namespace tx::files {

TxResultCode failWithLibraryMessage(const char* message, size_t capacity)
{
    const size_t length = strnlen(message, capacity);
    if (length == 0)
        return fail(TX_ERROR_GENERAL);
    std::wstring wide(length, L'\0');
    for (size_t i = 0; i < length; ++i)
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(message[i]));
    return fail(TX_ERROR_GENERAL, wide.c_str());
}

}  // namespace tx::files
