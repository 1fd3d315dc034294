// Labels in their own fonts, and metafile statics.
#include "demo/label.h"

#include <wx/settings.h>

namespace demo {

uint32_t LabelDrawTextFormat(uint32_t style)
{
    using namespace mfc;
    uint32_t format = 0;
    if (style & SS_RIGHT)
        format |= gdi::DT_RIGHT;
    if (style & SS_CENTER)
        format |= gdi::DT_CENTER;
    // Vertical centring applies only to single-line text, so the two flags are set together.
    if (style & SS_CENTERIMAGE)
        format |= gdi::DT_VCENTER | gdi::DT_SINGLELINE;
    if (style & SS_NOPREFIX)
        format |= gdi::DT_NOPREFIX;
    const uint32_t ellipsis = style & SS_ELLIPSISMASK;
    if (ellipsis) {
        // Every ellipsis style sets DT_WORD_ELLIPSIS; the end and path styles add their own flag
        // on top.
        format |= gdi::DT_WORD_ELLIPSIS;
        if (ellipsis == SS_ENDELLIPSIS)
            format |= gdi::DT_END_ELLIPSIS;
        else if (ellipsis == SS_PATHELLIPSIS)
            format |= gdi::DT_PATH_ELLIPSIS;
    }
    if (!(style & 0xC20C))
        format |= gdi::DT_WORDBREAK;
    return format;
}

CLabel::CLabel(int pointSizeTenths)
    : font(gdi::CreatePointFont(pointSizeTenths, "Georgia")), systemColour(true), textColour(0)
{
}

CLabel::CLabel(const std::string& faceName, int pointSizeTenths, mfc::COLORREF colour)
    : font(gdi::CreatePointFont(pointSizeTenths, wxString::FromUTF8(faceName))), systemColour(false),
      textColour(colour)
{
}

void CLabel::PreSubclassWindow()
{
    mfc::CStatic::PreSubclassWindow();
    // The font is set on the window here, so the m_wnd->GetFont call in OnPaint returns it.
    SetFont(font, TRUE);
}

void CLabel::OnPaint(wxDC& dc)
{
    PaintBackground(dc);
    const wxColour colour = systemColour ? wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT)
                                         : wxColour(textColour & 0xFF, (textColour >> 8) & 0xFF,
                                                    (textColour >> 16) & 0xFF);
    dc.SetTextForeground(colour);
    dc.SetFont(m_wnd->GetFont());
    gdi::DrawText(dc, m_wnd->GetLabel(), GetClientRect(), LabelDrawTextFormat(GetStyle()));
}

int CEnhMetaFileCtrl::LoadEmf(mfc::UINT resourceId)
{
    metafile = mfc::LoadEnhMetaFile(resourceId);
    // If the resource cannot be loaded, metafile becomes null and the style is left unchanged.
    if (!metafile)
        return 0;
    ModifyStyle(0, mfc::SS_ENHMETAFILE);
    // SetEnhMetaFile yields the picture shown before, so 1 means a previous picture was replaced.
    return SetEnhMetaFile(metafile) ? 1 : 0;
}

}  // namespace demo
