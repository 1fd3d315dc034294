// Frame views: one nearest-neighbour copy into a block of the view's size and
// one byte swap per frame on the player thread; one stretch per paint.
#include "demo/custom_draw.h"

#include <cmath>
#include <cstring>

#include <wx/thread.h>

#include "demo/scale_image_nearest.h"

namespace demo {

ClientPoint LabelClientPosition(int32_t x, int32_t y, float scaleX, float scaleY)
{
    // Dividing by the scale maps frame positions to client positions. With a 640-wide frame in a
    // 320-wide view, scaleX is 2, so frame x 101 lands at client x 50.
    return ClientPoint{static_cast<int>(std::trunc(static_cast<float>(x) / scaleX)),
                       static_cast<int>(std::trunc(static_cast<float>(y) / scaleY))};
}

CCustomDraw::CCustomDraw()
{
    bitmapInfo.header.biSize = sizeof(BITMAPINFOHEADER);
    bitmapInfo.header.biCompression = BI_RGB;
    // Entry i is gray level i, so an 8-bit frame's bytes index straight into a gray ramp.
    // biClrUsed is set to 256 only for 8-bit frames.
    for (int i = 0; i < 256; ++i)
        bitmapInfo.colors[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
}

CCustomDraw::~CCustomDraw()
{
    TxFree(pixels);
    TxImageFree(image);
}

void CCustomDraw::PreSubclassWindow()
{
    mfc::CStatic::PreSubclassWindow();
    {
        win32::EventLockGuard lock(drawLock);
        clientRect = GetClientRect();
        // clientRectSet records that the view has a window. SetFrame posts repaints only while it
        // is 1, and OnDestroy clears it.
        clientRectSet = 1;
    }
    // The GUI thread keeps the rectangle; the player thread only reads it.
    m_wnd->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        win32::EventLockGuard lock(drawLock);
        // A resize only updates the rectangle. The block is resized on the next SetFrame, so until
        // then Draw stretches the old block to the new size.
        clientRect = GetClientRect();
    });
}

void CCustomDraw::OnDestroy()
{
    win32::EventLockGuard lock(drawLock);
    // After this, SetFrame still scales frames into the last rectangle it saw but no longer posts
    // repaints.
    clientRectSet = 0;
}

void CCustomDraw::SetFrame(const TxImage* frame)
{
    // A null frame drops only the wrapper. The pixel block and bitmap description stay, so Draw
    // keeps showing the last picture, and the next frame rebuilds the wrapper.
    if (!frame) {
        win32::EventLockGuard lock(drawLock);
        TxImageFree(image);
        image = nullptr;
        return;
    }
    auto check = [](TxResultCode code) {
        if (TX_FAILED(code))
            throw static_cast<int>(code);
    };
    bool repaint = false;
    {
        // The guard releases drawLock before anything thrown leaves.
        win32::EventLockGuard lock(drawLock);
        uint32_t frameWidth, frameHeight;
        TxPixelFormat format;
        check(TxImageGetWidth(frame, &frameWidth));
        check(TxImageGetHeight(frame, &frameHeight));
        check(TxImageGetPixelFormat(frame, &format));
        uint32_t bitsPerPixel;
        if (format == txpfGrayscale)
            bitsPerPixel = 8;
        else if (format == txpfRgb)
            bitsPerPixel = 24;
        else
            throw static_cast<int>(TX_ERROR_INVALID_FORMAT);

        // An all-zero rectangle is the initial value before PreSubclassWindow, or the rectangle of
        // a view with no area.
        const bool noClient = clientRect.left == 0 && clientRect.top == 0 && clientRect.right == 0 &&
                              clientRect.bottom == 0;
        // A view that is shown but has no area has nothing to draw into.
        if (clientRectSet && noClient)
            return;
        uint32_t newWidth, newHeight, newStride, newSize;
        // Without a known client area, the block copies the frame at its own size and stride, so
        // Draw later has the full picture to stretch.
        if (noClient) {
            newWidth = frameWidth;
            newHeight = frameHeight;
            check(TxImageGetStride(frame, &newStride));
            check(TxImageGetSize(frame, &newSize));
        } else {
            newWidth = static_cast<uint32_t>(clientRect.Width());
            newHeight = static_cast<uint32_t>(clientRect.Height());
            // Rows are padded to a multiple of 4 bytes, as bitmap rows are. For example, 24 bits
            // at width 101 gives 303 bytes, padded to 304.
            newStride = ((bitsPerPixel * newWidth / 8) + 3) & ~3u;
            newSize = newStride * newHeight;
        }
        float newHorz, newVert;
        check(TxImageGetHorzResolution(frame, &newHorz));
        check(TxImageGetVertResolution(frame, &newVert));

        // The block is reallocated only when its size changes, and it may move when it is.
        if (newSize != byteSize || !pixels)
            check(TxRealloc(&pixels, newSize));
        // The wrapper points into the block: it is rebuilt whenever the block
        // moved, not only when the description changed.
        void* wrapped = nullptr;
        if (image)
            TxImageGetPixels(image, &wrapped);
        const bool keep = image && wrapped == pixels && newWidth == width && newHeight == height &&
                          newSize == byteSize && newStride == stride && format == pixelFormat &&
                          newHorz == horzResolution && newVert == vertResolution;
        if (!keep) {
            TxImageFree(image);
            image = nullptr;
            byteSize = newSize;
            // byteSize is set before the wrapper is created. If creation fails, the next call does
            // not reallocate, and because image is null it rebuilds the wrapper.
            check(TxImageCreateWrapper(format, newWidth, newHeight, newStride, newHorz, newVert, pixels, 0, &image));
            width = newWidth;
            height = newHeight;
            stride = newStride;
            pixelFormat = format;
            horzResolution = newHorz;
            vertResolution = newVert;
            BITMAPINFOHEADER& h = bitmapInfo.header;
            h.biWidth = static_cast<LONG>(width);
            // A negative height makes the bitmap top-down, so row 0 of the block is the top of the
            // picture.
            h.biHeight = -static_cast<LONG>(height);
            h.biPlanes = 1;
            h.biBitCount = static_cast<WORD>(bitsPerPixel);
            h.biSizeImage = byteSize;
            h.biClrUsed = bitsPerPixel == 8 ? 256 : 0;
        }
        // Scaled with red and blue swapped in the same pass: the block holds
        // B, G, R for the bitmap functions.
        check(ScaleImageNearestToBgr(frame, image));
        repaint = clientRectSet != 0;
        if (!noClient) {
            // The scale is frame size over client size: a 640 x 480 frame in a 320 x 240 view
            // gives 2 and 2. Without a client area, the previous scale is kept.
            scaleX = static_cast<float>(frameWidth) / static_cast<float>(clientRect.Width());
            scaleY = static_cast<float>(frameHeight) / static_cast<float>(clientRect.Height());
        }
    }
    // The repaint is posted only after drawLock is released, so the GUI thread's Draw can take the
    // lock when it runs.
    if (repaint)
        PostInvalidate();
}

void CCustomDraw::Draw(wxDC& dc)
{
    win32::EventLockGuard lock(drawLock);
    // Nothing is drawn until a first frame has been scaled in.
    if (!pixels || width == 0 || height == 0)
        return;
    gdi::StretchDIBits(dc, clientRect.left, clientRect.top, clientRect.Width(), clientRect.Height(), 0, 0,
                       static_cast<int>(width), static_cast<int>(height), pixels,
                       reinterpret_cast<const BITMAPINFO*>(&bitmapInfo), DIB_RGB_COLORS, gdi::SRCCOPY);
    // The scale is captured under drawLock at paint time, so labels drawn in the same paint use
    // the scale of the frame just drawn, even if the player thread has moved on.
    paintScaleX = scaleX;
    paintScaleY = scaleY;
}

void CCustomDraw::DrawOverlay(wxDC&) {}

void CCustomDraw::OnPaint(wxDC& dc)
{
    // Background first, then the frame, then the overlay, so labels end up on top of the picture.
    PaintBackground(dc);
    Draw(dc);
    DrawOverlay(dc);
}

CCustomDrawWithLabels::~CCustomDrawWithLabels()
{
    win32::EventLockGuard lock(labelLock);
    labels.clear();
}

void CCustomDrawWithLabels::AddLabel(const std::string& text, int32_t x, int32_t y)
{
    win32::EventLockGuard lock(labelLock);
    labels.push_back(FrameLabel{text, x, y});
}

void CCustomDrawWithLabels::ClearLabels()
{
    win32::EventLockGuard lock(labelLock);
    labels.clear();
}

void CCustomDrawWithLabels::DrawOverlay(wxDC& dc)
{
    win32::EventLockGuard lock(labelLock);
    // Labels use the window's font; without a window, the dc keeps its current font.
    if (m_wnd)
        dc.SetFont(m_wnd->GetFont());
    for (const FrameLabel& label : labels) {
        const ClientPoint at = LabelClientPosition(label.x, label.y, paintScaleX, paintScaleY);
        // Each label gets a 200 x 200 box from its client position, with format 0, so it has none
        // of the alignment or wrap flags.
        gdi::DrawText(dc, wxString::FromUTF8(label.text), gdi::Rect{at.x, at.y, at.x + 200, at.y + 200}, 0);
    }
}

}  // namespace demo
