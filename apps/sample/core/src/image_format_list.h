// The readable formats of the image-file-format registry, for dialogs and
// folder scans.
#pragma once

#include <functional>
#include <vector>

#include <wx/string.h>

namespace image_format_list {

struct ReadableFormat {
    wxString name;    // "BMP"
    wxString filter;  // "*.bmp;*.dib"
};

// Called with each failed registry call's result (the name call's excepted),
// and the line of that call.
using FailureReport = std::function<void(int result, int line)>;

// The readable formats in registry order; a format whose calls fail is left out.
std::vector<ReadableFormat> ReadableFormats(const FailureReport& report);

}  // namespace image_format_list
