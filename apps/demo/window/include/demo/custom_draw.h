// demo/custom_draw.h - the frame views: statics that show the latest camera
// frame scaled to their size, optionally with text labels placed in frame
// coordinates.
//
// SetFrame, AddLabel and ClearLabels run on the player thread; painting and
// sizing on the GUI thread. drawLock guards the pixel block, its description
// and the client rectangle the GUI thread keeps; labelLock guards the labels.
// The player thread never touches the window: it asks for a repaint by
// posting, and requests made before a repaint ran are merged into one.
#pragma once

#include <string>
#include <vector>

#include "TxImages.h"
#include "gdi/gdi.h"
#include "mfc/controls.h"
#include "win32/event_lock.h"

namespace demo {

struct FrameLabel {
    std::string text;
    int32_t x;
    int32_t y;
};

struct ClientPoint {
    int x;
    int y;
    bool operator==(const ClientPoint&) const = default;
};

// Client position of a label at frame position (x, y) in a view scaled by
// (scaleX, scaleY) = frame size / client size, truncated towards zero.
ClientPoint LabelClientPosition(int32_t x, int32_t y, float scaleX, float scaleY);

class CCustomDraw : public mfc::CStatic {
public:
    CCustomDraw();
    ~CCustomDraw() override;

    // Player thread. Scales the frame into the view's pixel block (a null
    // frame forgets the wrapper image). Failures are thrown as int after
    // drawLock is released; the view then keeps its previous picture.
    void SetFrame(const TxImage* frame);

    // Draws the latest frame onto the client rectangle of dc (GUI thread).
    void Draw(wxDC& dc);

protected:
    virtual void DrawOverlay(wxDC& dc);
    void PreSubclassWindow() override;
    void OnDestroy() override;
    void OnPaint(wxDC& dc) override;

    // Scale of the last painted frame (GUI thread only).
    float paintScaleX = 1.0f;
    float paintScaleY = 1.0f;

    // Bitmap description.
    uint32_t byteSize = 0;
    uint32_t stride = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    TxPixelFormat pixelFormat = txpfRgb;
    float horzResolution = 0.0f;
    float vertResolution = 0.0f;
    TxImage* image = nullptr;  // wrapper over pixels
    void* pixels = nullptr;    // TxAlloc block
    win32::EventLock drawLock;
    int32_t clientRectSet = 0;
    // The header with a gray ramp as colour table: 8-bit frames are drawn
    // through it, so gray frames show gray.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[256];
    } bitmapInfo{};
    mfc::CRect clientRect{};
    float scaleX = 1.0f;
    float scaleY = 1.0f;
};

class CCustomDrawWithLabels : public CCustomDraw {
public:
    ~CCustomDrawWithLabels() override;
    void AddLabel(const std::string& text, int32_t x, int32_t y);
    void ClearLabels();

protected:
    void DrawOverlay(wxDC& dc) override;

    std::vector<FrameLabel> labels;
    win32::EventLock labelLock;
};

}  // namespace demo
