// DrawText: the line layout of the Windows text box over a wxDC.
#include "gdi/draw.h"

#include <wx/dcclient.h>

namespace gdi {
namespace {

// The ellipsis is three periods, measured like any other text.
const std::wstring kEllipsis = L"...";

// A lone '&' is dropped and "&&" becomes one '&'. For example "E&xit" gives "Exit", "a&&&b" gives
// "a&b", and a trailing '&' is removed.
std::wstring stripPrefixes(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&') {
            if (i + 1 < text.size() && text[i + 1] == L'&') {
                out += L'&';
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

// Always returns at least one line. A trailing '\n' adds an empty last line, and each '\r' is
// dropped wherever it stands, not only before '\n'.
std::vector<std::wstring> splitParagraphs(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    std::wstring current;
    for (wchar_t c : text) {
        if (c == L'\n') {
            lines.push_back(current);
            current.clear();
        } else if (c != L'\r') {
            current += c;
        }
    }
    lines.push_back(current);
    return lines;
}

// Greedy wrapping: the first word of a line is always taken, whatever its width. At 10 units a
// character and width 80, "one two" (70) fits, adding "three" (130) does not, so the lines are
// "one two" and "three".
std::vector<std::wstring> wrapParagraph(const std::wstring& paragraph, int width, const MeasureText& measure)
{
    std::vector<std::wstring> lines;
    std::wstring line;
    size_t i = 0;
    while (i < paragraph.size()) {
        size_t wordEnd = paragraph.find(L' ', i);
        if (wordEnd == std::wstring::npos)
            wordEnd = paragraph.size();
        const std::wstring word = paragraph.substr(i, wordEnd - i);
        const std::wstring candidate = line.empty() ? word : line + L' ' + word;
        if (line.empty() || measure(candidate) <= width) {
            line = candidate;
        } else {
            lines.push_back(line);
            line = word;
        }
        i = wordEnd + 1;
    }
    lines.push_back(line);
    return lines;
}

// Longest prefix of line (cut at characters or at word ends) that fits with
// the ellipsis after it.
std::wstring endEllipsis(const std::wstring& line, int width, bool wholeWords, const MeasureText& measure)
{
    // Tries prefixes from longest to shortest. With wholeWords set, only cuts followed by a space
    // or the line end are tried. Trailing spaces are trimmed before "..." is added. For
    // "abcdefghij" at width 60, keep=3 gives "abc..." (60). If nothing fits, a bare "..." is
    // returned even if it is too wide.
    for (size_t keep = line.size(); keep > 0; --keep) {
        if (wholeWords && keep < line.size() && line[keep] != L' ')
            continue;
        std::wstring head = line.substr(0, keep);
        while (!head.empty() && head.back() == L' ')
            head.pop_back();
        if (measure(head + kEllipsis) <= width)
            return head + kEllipsis;
    }
    return kEllipsis;
}

std::wstring pathEllipsis(const std::wstring& line, int width, const MeasureText& measure)
{
    // The tail keeps its separator. For "c:\dir\sub\file.txt" at width 150, the tail "\file.txt"
    // (90) plus "..." (30) leaves 30, so keep=3 gives "c:\...\file.txt".
    const size_t slash = line.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return endEllipsis(line, width, false, measure);
    const std::wstring tail = line.substr(slash);
    for (size_t keep = slash; keep > 0; --keep) {
        const std::wstring candidate = line.substr(0, keep) + kEllipsis + tail;
        if (measure(candidate) <= width)
            return candidate;
    }
    return kEllipsis + tail;
}

// When several ellipsis formats are set, path wins over end, and end over word. With none of them
// set, a too-wide line is returned unchanged.
std::wstring fitLine(const std::wstring& line, int width, uint32_t format, const MeasureText& measure)
{
    if (measure(line) <= width)
        return line;
    if (format & DT_PATH_ELLIPSIS)
        return pathEllipsis(line, width, measure);
    if (format & DT_END_ELLIPSIS)
        return endEllipsis(line, width, false, measure);
    if (format & DT_WORD_ELLIPSIS)
        return endEllipsis(line, width, true, measure);
    return line;
}

}  // namespace

std::vector<std::wstring> LayoutText(const std::wstring& text, int width, uint32_t format,
                                     const MeasureText& measure)
{
    // Prefixes are removed before layout, so measurement never counts a mnemonic '&'.
    const std::wstring plain = (format & DT_NOPREFIX) ? text : stripPrefixes(text);
    std::vector<std::wstring> lines;
    // Line breaks are removed, not replaced, so "a\r\nb" becomes "ab".
    if (format & DT_SINGLELINE) {
        std::wstring line;
        for (wchar_t c : plain)
            if (c != L'\r' && c != L'\n')
                line += c;
        lines.push_back(line);
    } else {
        for (const std::wstring& paragraph : splitParagraphs(plain)) {
            if (format & DT_WORDBREAK) {
                for (std::wstring& line : wrapParagraph(paragraph, width, measure))
                    lines.push_back(std::move(line));
            } else {
                lines.push_back(paragraph);
            }
        }
    }
    // Fitting runs after wrapping, so each wrapped line is shortened on its own.
    for (std::wstring& line : lines)
        line = fitLine(line, width, format, measure);
    return lines;
}

int DrawText(wxDC& dc, const wxString& text, const Rect& rect, uint32_t format)
{
    // Measurement uses the dc's current font, the same one used to draw.
    const MeasureText measure = [&dc](const std::wstring& s) { return dc.GetTextExtent(wxString(s)).GetWidth(); };
    const std::vector<std::wstring> lines = LayoutText(text.ToStdWstring(), rect.Width(), format, measure);
    const int lineHeight = dc.GetCharHeight();
    // The returned height counts every laid-out line, including lines clipped off below rect.
    // Vertical alignment does not change it.
    const int textHeight = lineHeight * static_cast<int>(lines.size());

    int y = rect.top;
    if (format & DT_SINGLELINE) {
        // Only single-line text is aligned vertically. For example, a 100-high rect with 20-high
        // lines starts at top + 40.
        if (format & DT_VCENTER)
            y = rect.top + (rect.Height() - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            y = rect.bottom - lineHeight;
    }
    // The clipper restores the previous clipping when it goes out of scope at return.
    wxDCClipper clip(dc, wxRect(rect.left, rect.top, rect.Width(), rect.Height()));
    // The caller's background mode is saved and restored, so drawing leaves the dc's state as it
    // was.
    const int oldMode = dc.GetBackgroundMode();
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    for (const std::wstring& line : lines) {
        const wxString shown(line);
        const int lineWidth = dc.GetTextExtent(shown).GetWidth();
        int x = rect.left;
        // A line wider than rect gets x left of rect.left here, and its overflow is clipped on
        // both sides.
        if (format & DT_CENTER)
            x = rect.left + (rect.Width() - lineWidth) / 2;
        else if (format & DT_RIGHT)
            x = rect.right - lineWidth;
        dc.DrawText(shown, x, y);
        y += lineHeight;
    }
    dc.SetBackgroundMode(oldMode);
    return textHeight;
}

wxFont CreatePointFont(int pointSizeTenths, const wxString& faceName, bool bold)
{
    // Tenths of a point become fractional points, e.g. 175 gives 17.5.
    wxFontInfo info(static_cast<double>(pointSizeTenths) / 10.0);
    info.FaceName(faceName).Bold(bold);
    return wxFont(info);
}

}  // namespace gdi
