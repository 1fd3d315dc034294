// The About box's logo, drawn rather than shipped: an outlined object inside
// a viewfinder beside the program's name.
#include <wx/dcmemory.h>

#include "AboutDlg.hpp"

namespace {

constexpr int kLogoWidth = 230;
constexpr int kLogoHeight = 80;

// The largest point size up to start at which text fits in width.
wxFont FittingFont(wxDC& dc, const wxString& text, int start, int width, wxFontWeight weight)
{
    wxFont font(wxFontInfo(start).Family(wxFONTFAMILY_SWISS).Weight(weight));
    for (int size = start; size > 6; --size) {
        font.SetPointSize(size);
        dc.SetFont(font);
        if (dc.GetTextExtent(text).x <= width)
            break;
    }
    return font;
}

}  // namespace

wxBitmap MakeAboutLogo()
{
    wxBitmap bitmap(kLogoWidth, kLogoHeight, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();

    // Viewfinder corners around a four-sided outline with its corner marks.
    const wxColour frameColour(40, 70, 120);
    dc.SetPen(wxPen(frameColour, 3));
    const int left = 6, top = 8, right = 70, bottom = 72, arm = 14;
    dc.DrawLine(left, top, left + arm, top);
    dc.DrawLine(left, top, left, top + arm);
    dc.DrawLine(right, top, right - arm, top);
    dc.DrawLine(right, top, right, top + arm);
    dc.DrawLine(left, bottom, left + arm, bottom);
    dc.DrawLine(left, bottom, left, bottom - arm);
    dc.DrawLine(right, bottom, right - arm, bottom);
    dc.DrawLine(right, bottom, right, bottom - arm);
    const wxPoint outline[] = {{20, 28}, {50, 18}, {58, 52}, {26, 60}};
    dc.SetPen(wxPen(wxColour(0, 170, 0), 2));
    dc.SetBrush(wxBrush(wxColour(210, 245, 210)));
    dc.DrawPolygon(4, outline);
    dc.SetBrush(wxBrush(wxColour(0, 170, 0)));
    for (const wxPoint& p : outline)
        dc.DrawRectangle(p.x - 2, p.y - 2, 5, 5);

    // The name and what the program does, fitted into the space left.
    const int textLeft = 80, textWidth = kLogoWidth - textLeft - 4;
    dc.SetTextForeground(frameColour);
    dc.SetFont(FittingFont(dc, "Quorvane", 24, textWidth, wxFONTWEIGHT_BOLD));
    dc.DrawText("Quorvane", textLeft, 12);
    dc.SetTextForeground(wxColour(90, 90, 90));
    dc.SetFont(FittingFont(dc, "object recognition", 11, textWidth, wxFONTWEIGHT_NORMAL));
    dc.DrawText("object recognition", textLeft, 50);
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}
