// mfc/strings.h - narrow strings loaded from the string table and formatted
// printf-style, as the program's texts are built.
#pragma once

#include <string>

#include "mfc/types.h"

namespace mfc {

class CString : public std::string {
public:
    CString() = default;
    CString(const char* text) : std::string(text ? text : "") {}
    CString(std::string text) : std::string(std::move(text)) {}

    // Replaces the text by string id of the table; FALSE (text emptied)
    // when the table has no such id.
    BOOL LoadString(UINT id);
    // printf-style; the result replaces the text.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The format is string id of the table.
    void FormatId(UINT formatId, ...);

    const char* GetString() const { return c_str(); }
    bool IsEmpty() const { return empty(); }
};

// The text of string id, empty when absent.
CString LoadStringText(UINT id);

}  // namespace mfc
