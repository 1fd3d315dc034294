/*
 * Turns an engine result code into a text report and sends each negative result to the installed
 * reporter, or to the standard error stream when none is installed.
 */
#include "CheckResult.h"

#include <cstdio>

namespace {

ResultReporter* g_reporter = nullptr;

}  // namespace

ResultReporter* SetResultReporter(ResultReporter* reporter)
{
    ResultReporter* previous = g_reporter;
    g_reporter = reporter;
    return previous;
}

// A null file or function leaves out its line, so result -3 with neither gives just "Result:
// -3\n".
wxString FormatCheckResult(const wchar_t* file, const char* function, int32_t result, int32_t line)
{
    wxString text;
    if (file != nullptr)
        text += wxString::Format(L"File: %s:%d\n", wxString(file), static_cast<int>(line));
    if (function != nullptr)
        text += wxString::Format(L"Function: %s\n", wxString(function, *wxConvCurrent));
    text += wxString::Format(L"Result: %d\n", static_cast<int>(result));
    return text;
}

void CheckResult(const wchar_t* file, const char* function, int32_t result, int32_t line)
{
    // Zero and positive results count as success and report nothing.
    if (result >= 0)
        return;
    const wxString text = FormatCheckResult(file, function, result, line);
    if (g_reporter != nullptr)
        g_reporter->ReportResult(text);
    else
        std::fputs(text.utf8_str(), stderr);
}
