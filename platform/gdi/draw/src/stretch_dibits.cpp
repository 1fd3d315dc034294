// StretchDIBits of the two bitmap layouts the frame views produce: 24-bit
// B, G, R and 8-bit indexed (gray when its table is a ramp).
#include "gdi/draw.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/rawbmp.h>

namespace gdi {

wxImage DibToImage(const void* bits, const BITMAPINFO* info)
{
    if (!bits || !info)
        return wxImage();
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // Refuses a short header, compression, a width of 0 or less, a height of 0, depths other than
    // 24 and 8, and tables over 256 entries.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0 ||
        (h.biBitCount != 24 && h.biBitCount != 8) || h.biClrUsed > 256)
        return wxImage();
    const int width = h.biWidth;
    const bool topDown = h.biHeight < 0;
    const int height = topDown ? -h.biHeight : h.biHeight;
    // Rows are padded to whole 32-bit words. A 24-bit row 2 wide is (48+31)/32 = 2 words, i.e. 8
    // bytes, and an 8-bit row 3 wide is 4 bytes.
    const size_t stride = ((static_cast<size_t>(width) * h.biBitCount + 31) / 32) * 4;
    // The colour table follows the header at biSize bytes, so a longer header moves it.
    const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(info) + h.biSize);

    // The pixel data is left uninitialised; the loop below writes all width*height*3 bytes.
    wxImage image(width, height, false);
    uint8_t* out = image.GetData();
    const uint8_t* src = static_cast<const uint8_t*>(bits);
    for (int y = 0; y < height; ++y) {
        // For bottom-up bitmaps, output row y reads source row height-1-y.
        const uint8_t* row = src + stride * static_cast<size_t>(topDown ? y : height - 1 - y);
        uint8_t* o = out + static_cast<size_t>(y) * width * 3;
        if (h.biBitCount == 24) {
            for (int x = 0; x < width; ++x, row += 3, o += 3) {
                // DIB bytes run B, G, R; the image stores R, G, B.
                o[0] = row[2];
                o[1] = row[1];
                o[2] = row[0];
            }
        } else {
            const uint32_t entries = h.biClrUsed ? h.biClrUsed : 256;
            for (int x = 0; x < width; ++x, o += 3) {
                const uint8_t index = row[x];
                // Indices past the table's entries are drawn black.
                if (index < entries) {
                    o[0] = table[index].rgbRed;
                    o[1] = table[index].rgbGreen;
                    o[2] = table[index].rgbBlue;
                } else {
                    o[0] = o[1] = o[2] = 0;
                }
            }
        }
    }
    return image;
}

namespace {

// Copies an unscaled 24-bit or 8-bit block straight into a bitmap of the
// GUI thread, kept from call to call while the size stays.
bool drawUnscaled(wxDC& dc, int x, int y, const void* bits, const BITMAPINFO* info)
{
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const int width = h.biWidth;
    const bool topDown = h.biHeight < 0;
    const int height = topDown ? -h.biHeight : h.biHeight;
    // One bitmap per thread, reused while the size stays the same and reallocated when it changes.
    // Every pixel is overwritten on each call.
    static thread_local wxBitmap bitmap;
    if (!bitmap.IsOk() || bitmap.GetWidth() != width || bitmap.GetHeight() != height)
        bitmap = wxBitmap(width, height, 24);
    // If the bitmap's pixels cannot be accessed, nothing is drawn and the caller gets 0.
    wxNativePixelData data(bitmap);
    if (!data)
        return false;
    const size_t stride = ((static_cast<size_t>(width) * h.biBitCount + 31) / 32) * 4;
    const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(info) + h.biSize);
    const uint32_t entries = h.biClrUsed ? h.biClrUsed : 256;
    const auto* src = static_cast<const uint8_t*>(bits);
    // rowStart moves down one row per source row, and p walks across that row.
    wxNativePixelData::Iterator rowStart(data);
    for (int row = 0; row < height; ++row) {
        const uint8_t* in = src + stride * static_cast<size_t>(topDown ? row : height - 1 - row);
        wxNativePixelData::Iterator p = rowStart;
        if (h.biBitCount == 24) {
            for (int col = 0; col < width; ++col, ++p, in += 3) {
                p.Red() = in[2];
                p.Green() = in[1];
                p.Blue() = in[0];
            }
        } else {
            for (int col = 0; col < width; ++col, ++p) {
                const uint8_t index = in[col];
                const RGBQUAD c = index < entries ? table[index] : RGBQUAD{0, 0, 0, 0};
                p.Red() = c.rgbRed;
                p.Green() = c.rgbGreen;
                p.Blue() = c.rgbBlue;
            }
        }
        rowStart.OffsetY(data, 1);
    }
    // Drawn without a mask, so every pixel is copied.
    dc.DrawBitmap(bitmap, x, y, false);
    return true;
}

}  // namespace

int StretchDIBits(wxDC& dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, uint32_t usage,
                  uint32_t rop)
{
    // Only DIB_RGB_COLORS with SRCCOPY and positive sizes are drawn; anything else returns 0
    // without drawing.
    if (usage != DIB_RGB_COLORS || rop != SRCCOPY || destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 ||
        srcHeight <= 0 || !bits || !info)
        return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // "whole" means the source rectangle is the entire bitmap, taking the absolute value of a
    // top-down height.
    const bool whole = xSrc == 0 && ySrc == 0 && srcWidth == h.biWidth &&
                       srcHeight == (h.biHeight < 0 ? -h.biHeight : h.biHeight);
    // The frame views hand blocks of their own size: the common case is a copy.
    if (whole && destWidth == srcWidth && destHeight == srcHeight && h.biSize >= sizeof(BITMAPINFOHEADER) &&
        h.biCompression == BI_RGB && (h.biBitCount == 24 || h.biBitCount == 8) && h.biClrUsed <= 256)
        return drawUnscaled(dc, xDest, yDest, bits, info) ? srcHeight : 0;

    // The general path converts the whole bitmap first; DibToImage repeats the format checks.
    wxImage image = DibToImage(bits, info);
    // The source rectangle must lie inside the bitmap, or nothing is drawn.
    if (!image.IsOk() || xSrc < 0 || ySrc < 0 || xSrc + srcWidth > image.GetWidth() ||
        ySrc + srcHeight > image.GetHeight())
        return 0;
    if (!whole)
        image = image.GetSubImage(wxRect(xSrc, ySrc, srcWidth, srcHeight));
    // Nearest-neighbour scaling: 320x240 drawn at 640x480 repeats each pixel in a 2x2 block.
    if (destWidth != srcWidth || destHeight != srcHeight)
        image.Rescale(destWidth, destHeight, wxIMAGE_QUALITY_NEAREST);
    dc.DrawBitmap(wxBitmap(image), xDest, yDest, false);
    // Reports the source's scan lines, not the destination height.
    return srcHeight;
}

}  // namespace gdi
