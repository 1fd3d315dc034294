// The one report of failed library calls: a negative result becomes a text
// naming where it happened, handed to the reporter (the window layer shows a
// message box; tests collect the text). The caller goes on either way.
#pragma once

#include <cstdint>

#include <wx/string.h>

// Receives the text of every failed call.
class ResultReporter {
public:
    virtual ~ResultReporter() = default;
    virtual void ReportResult(const wxString& text) = 0;
};

// Installs the reporter and returns the previous one. Without a reporter the
// text goes to the standard error stream.
ResultReporter* SetResultReporter(ResultReporter* reporter);

// "File: %s:%d\n" (when file is given), "Function: %s\n" (when function is
// given), "Result: %d\n".
wxString FormatCheckResult(const wchar_t* file, const char* function, int32_t result, int32_t line);

// Does nothing for a result of 0 or more; reports any negative result.
void CheckResult(const wchar_t* file, const char* function, int32_t result, int32_t line);

#define QV_WIDEN_(text) L##text
#define QV_WIDEN(text) QV_WIDEN_(text)

// CheckResult with the calling source file and line.
#define QV_CHECK_RESULT(function, result) ::CheckResult(QV_WIDEN(__FILE_NAME__), (function), (result), __LINE__)
