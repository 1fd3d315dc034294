// demo/label.h - statics that paint their text in a chosen font and colour
// (CLabel), and statics that show a metafile resource (CEnhMetaFileCtrl).
#pragma once

#include <string>

#include <wx/font.h>

#include "mfc/controls.h"

namespace demo {

// The DrawText format for a static's style bits: alignment, vertical
// centring on one line, prefixes, ellipses, and wrapping unless the style
// has any of the bits 0xC20C.
uint32_t LabelDrawTextFormat(uint32_t style);

class CLabel : public mfc::CStatic {
public:
    // Georgia at pointSizeTenths (160 = 16 points), in the button-text colour.
    explicit CLabel(int pointSizeTenths);
    CLabel(const std::string& faceName, int pointSizeTenths, mfc::COLORREF colour);

    const wxFont& Font() const { return font; }

protected:
    void PreSubclassWindow() override;
    void OnPaint(wxDC& dc) override;

private:
    wxFont font;
    bool systemColour;
    mfc::COLORREF textColour;
};

class CEnhMetaFileCtrl : public mfc::CStatic {
public:
    // Shows metafile resource id; 1 when another picture was shown before.
    int LoadEmf(mfc::UINT resourceId);

private:
    mfc::HENHMETAFILE metafile = nullptr;
};

}  // namespace demo
