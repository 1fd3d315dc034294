// String table access and printf-style formatting.
#include "mfc/strings.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "mfc/resources.h"

namespace mfc {
namespace {

// The length is measured on a copy, because a va_list can be walked only once. The buffer has one
// more byte for the terminator. A length of zero or a formatting error gives an empty string.
std::string vformat(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return std::string();
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<size_t>(length));
}

}  // namespace

// An unknown id leaves the string empty and returns FALSE.
BOOL CString::LoadString(UINT id)
{
    const char* text = FindString(id);
    assign(text ? text : "");
    return text ? TRUE : FALSE;
}

void CString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    assign(vformat(format ? format : "", args));
    va_end(args);
}

// An unknown format id gives an empty string, and the arguments are ignored.
void CString::FormatId(UINT formatId, ...)
{
    const char* format = FindString(formatId);
    va_list args;
    va_start(args, formatId);
    assign(vformat(format ? format : "", args));
    va_end(args);
}

// A missing string is not reported here; the result is simply empty.
CString LoadStringText(UINT id)
{
    CString text;
    text.LoadString(id);
    return text;
}

}  // namespace mfc
