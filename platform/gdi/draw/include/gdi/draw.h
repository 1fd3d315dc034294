// gdi/draw.h - the GDI painting calls the dialog program uses, over a wxDC:
// stretching device-independent bitmaps, DrawText with its wrapping and
// ellipsis rules, point fonts and double-buffered painting.
//
// Painting runs on the GUI thread; the pure helpers (DibToImage, LayoutText)
// may run on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/image.h>

#include "gdi/gdi.h"

namespace gdi {

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const Rect&) const = default;
};

// DrawText formats, with the values programs pass.
constexpr uint32_t DT_LEFT = 0x0;
constexpr uint32_t DT_TOP = 0x0;
constexpr uint32_t DT_CENTER = 0x1;
constexpr uint32_t DT_RIGHT = 0x2;
constexpr uint32_t DT_VCENTER = 0x4;
constexpr uint32_t DT_BOTTOM = 0x8;
constexpr uint32_t DT_WORDBREAK = 0x10;
constexpr uint32_t DT_SINGLELINE = 0x20;
constexpr uint32_t DT_NOPREFIX = 0x800;
constexpr uint32_t DT_PATH_ELLIPSIS = 0x4000;
constexpr uint32_t DT_END_ELLIPSIS = 0x8000;
constexpr uint32_t DT_WORD_ELLIPSIS = 0x40000;

// Raster operation of the blits; the only one this layer draws with.
constexpr uint32_t SRCCOPY = 0x00CC0020;

// Width of a text in the device's units.
using MeasureText = std::function<int(const std::wstring&)>;

// Splits text into the lines DrawText draws into a box width wide:
// - DT_SINGLELINE: one line, line breaks taken as they stand;
// - DT_WORDBREAK: paragraphs at '\n' (a '\r' before it is dropped), wrapped
//   greedily at spaces; a word wider than the box keeps a line of its own;
// - otherwise: one line per paragraph, never wrapped.
// Without DT_NOPREFIX a single '&' marks a mnemonic and is removed ("&&" is a
// literal '&'). A line wider than the box is shortened with "..." when an
// ellipsis format is given: DT_END_ELLIPSIS cuts characters at the end,
// DT_WORD_ELLIPSIS whole words, DT_PATH_ELLIPSIS keeps the part after the last
// '\' or '/' and cuts before it.
std::vector<std::wstring> LayoutText(const std::wstring& text, int width, uint32_t format,
                                     const MeasureText& measure);

// Draws text into rect in the dc's current font and text colour (background
// transparent) and returns the height of the text drawn. DT_CENTER/DT_RIGHT
// align each line; DT_VCENTER/DT_BOTTOM apply to single-line text, as they do
// on Windows. Drawing is clipped to rect.
int DrawText(wxDC& dc, const wxString& text, const Rect& rect, uint32_t format);

// Converts a bitmap of biWidth x |biHeight| pixels into an RGB image.
// Accepted: BI_RGB with 24 bits (B, G, R; rows padded to 4 bytes) or 8 bits
// (colour table of biClrUsed entries after the header, 256 when biClrUsed is
// 0). Rows run bottom-up unless biHeight is negative. An invalid image is
// returned for anything else.
wxImage DibToImage(const void* bits, const BITMAPINFO* info);

// Stretches the source rectangle of the bitmap onto the destination
// rectangle (nearest neighbour, SRCCOPY). Returns the number of scan lines
// drawn, 0 on failure.
int StretchDIBits(wxDC& dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, uint32_t usage,
                  uint32_t rop);

// A font of the face at a size in tenths of a point (CreatePointFont takes
// 160 for 16 points; 175 gives 17.5). Faces missing here are substituted by
// fontconfig (Georgia by a serif face, Arial by a sans face).
wxFont CreatePointFont(int pointSizeTenths, const wxString& faceName, bool bold = false);

}  // namespace gdi
