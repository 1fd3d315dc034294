// Matching a file name against a format's file filter.
#include "files/file_filter.h"

#include <string_view>

namespace tx::files {

namespace {

constexpr wchar_t kEntrySeparator = L';';
constexpr wchar_t kAnyText = L'*';
// Only a leading '*' is understood; other wildcards make an entry match nothing.
constexpr const wchar_t* kWildcards = L"*?";

wchar_t foldAsciiCase(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// entry is one filter entry without separators.
bool entryMatches(std::wstring_view entry, std::wstring_view name)
{
    if (entry.empty() || entry.front() != kAnyText)
        return false;
    const std::wstring_view ending = entry.substr(1);
    if (ending.find_first_of(kWildcards) != std::wstring_view::npos)
        return false;
    if (name.size() < ending.size())
        return false;
    const std::wstring_view nameEnd = name.substr(name.size() - ending.size());
    for (size_t i = 0; i < ending.size(); ++i) {
        if (foldAsciiCase(ending[i]) != foldAsciiCase(nameEnd[i]))
            return false;
    }
    return true;
}

}  // namespace

bool fileFilterMatches(const wchar_t* filter, const wchar_t* name)
{
    const std::wstring_view nameView(name);
    std::wstring_view rest(filter);
    for (;;) {
        const size_t separator = rest.find(kEntrySeparator);
        if (entryMatches(rest.substr(0, separator), nameView))
            return true;
        if (separator == std::wstring_view::npos)
            return false;
        rest.remove_prefix(separator + 1);
    }
}

}  // namespace tx::files
