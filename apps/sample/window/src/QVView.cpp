#include "QVView.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include <wx/dcbuffer.h>
#include <wx/image.h>

#include "Selections.h"
#include "selection_drawing.hpp"
#include "Task.h"
#include "Tool.hpp"
#include "TxImages.hpp"
#include "tool_pictures.hpp"

using qvview::IntPoint;
using qvview::IntSize;

wxBEGIN_EVENT_TABLE(QVView, wxScrolledWindow)
    EVT_ERASE_BACKGROUND(QVView::OnEraseBackground)
    EVT_PAINT(QVView::OnPaint)
    EVT_MOUSE_EVENTS(QVView::OnMouse)
    EVT_KEY_DOWN(QVView::OnKeyDown)
    EVT_SIZE(QVView::OnSize)
wxEND_EVENT_TABLE()

namespace {

IntPoint ToInt(const wxPoint& p)
{
    return {p.x, p.y};
}

IntSize ToInt(const wxSize& s)
{
    return {s.x, s.y};
}

// The frame in 8-bit R, G, B, its size in size: the frame itself when it is
// RGB already, else a converted copy held by converted; null when the
// conversion fails (a huge frame may not fit in memory twice) or the frame is
// empty.
const TxImage* RgbOf(const TxImage* image, tx::ImagePtr* converted, IntSize* size)
{
    TxPixelFormat format = 0;
    if (TxImageGetPixelFormat(image, &format) < 0)
        return nullptr;
    const TxImage* rgb = image;
    if (format != txpfRgb) {
        TxImage* copy = nullptr;
        if (TxImageCreateFromImage(txpfRgb, 0, image, &copy) < 0 || copy == nullptr)
            return nullptr;
        converted->reset(copy);
        rgb = copy;
    }
    uint32_t width = 0, height = 0;
    if (TxImageGetWidth(rgb, &width) < 0 || TxImageGetHeight(rgb, &height) < 0 || width == 0 || height == 0 ||
        width > INT_MAX || height > INT_MAX)
        return nullptr;
    *size = {static_cast<int>(width), static_cast<int>(height)};
    return rgb;
}

// A rect of an RGB picture as a native bitmap. wxImage holds R, G, B like the
// picture; the bitmap is made from it rather than by writing native pixels,
// whose byte order differs between ports. Whole rows without padding are lent
// to the image as they are (the bitmap copies them into its own pixels);
// others are packed first.
wxBitmap PieceBitmap(const TxImage* rgb, const qvview::IntRect& rect)
{
    uint32_t width = 0, stride = 0;
    void* pixels = nullptr;
    if (TxImageGetWidth(rgb, &width) < 0 || TxImageGetStride(rgb, &stride) < 0 ||
        TxImageGetPixels(rgb, &pixels) < 0 || pixels == nullptr)
        return wxBitmap();
    const size_t rowBytes = size_t(rect.width) * 3;
    auto* source = static_cast<unsigned char*>(pixels) + size_t(rect.y) * stride + size_t(rect.x) * 3;
    wxImage part;
    if (rect.x == 0 && uint32_t(rect.width) == width && stride == rowBytes) {
        part = wxImage(rect.width, rect.height, source, true /* the picture keeps its pixels */);
    } else if (part.Create(rect.width, rect.height, false)) {
        unsigned char* target = part.GetData();
        for (int y = 0; y < rect.height; ++y)
            std::memcpy(target + size_t(y) * rowBytes, source + size_t(y) * stride, rowBytes);
    }
    if (!part.IsOk())
        return wxBitmap();
    return wxBitmap(part, 24);
}

// The part rect of an RGB picture zoomed out to z: the screen pixels
// qvview::ShrunkArea gives, each the picture pixel qvview::SampledPixel gives
// for it (kept inside rect, whatever the rounding).
wxBitmap ShrunkBitmap(const TxImage* rgb, const qvview::IntRect& rect, IntPoint origin, double z)
{
    const qvview::IntRect area = qvview::ShrunkArea(rect, origin, z);
    uint32_t stride = 0;
    void* pixels = nullptr;
    wxImage part;
    if (TxImageGetStride(rgb, &stride) < 0 || TxImageGetPixels(rgb, &pixels) < 0 || pixels == nullptr ||
        area.width <= 0 || area.height <= 0 || !part.Create(area.width, area.height, false))
        return wxBitmap();
    auto sampled = [&](int device, int first, int extent, int originAlong) {
        return std::clamp(qvview::SampledPixel(device, originAlong, z), first, first + extent - 1);
    };
    std::vector<size_t> columns(area.width);
    for (int u = 0; u < area.width; ++u)
        columns[u] = size_t(sampled(area.x + u, rect.x, rect.width, origin.x)) * 3;
    unsigned char* target = part.GetData();
    for (int v = 0; v < area.height; ++v) {
        const auto* row = static_cast<const unsigned char*>(pixels) +
                          size_t(sampled(area.y + v, rect.y, rect.height, origin.y)) * stride;
        for (const size_t column : columns) {
            std::memcpy(target, row + column, 3);
            target += 3;
        }
    }
    return wxBitmap(part, 24);
}

}  // namespace

QVView::QVView(wxWindow* parent)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxHSCROLL | wxVSCROLL | wxSUNKEN_BORDER | wxFULL_REPAINT_ON_RESIZE, "panel"),
      invalidMark(ToolPictures::InvalidMark())
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

QVView::~QVView() = default;

qvview::IntPoint QVView::ViewStart() const
{
    return ToInt(GetViewStart());
}

void QVView::SetScrollArea(double z, wxPoint start, bool onlyWhenChanged)
{
    const IntSize area = qvview::ScrollArea(ToInt(pictureSize), z);
    if (onlyWhenChanged && GetVirtualSize() == wxSize(area.width, area.height))
        return;
    // wxGTK keeps a start outside the area and then shows the picture
    // displaced: the start is brought in first, and again once the scroll
    // bars that came or went have changed the client size.
    const IntPoint wanted{start.x, start.y};
    IntPoint clamped = qvview::ClampViewStart(wanted, area, ToInt(GetClientSize()));
    SetScrollbars(1, 1, area.width, area.height, clamped.x, clamped.y);
    clamped = qvview::ClampViewStart(wanted, area, ToInt(GetClientSize()));
    if (ViewStart() != clamped)
        Scroll(clamped.x, clamped.y);
    // The toolkit may still move the start and change the window's size
    // while it settles the scroll bars (their page can be a few pixels short
    // of the window at first).
    CallAfter([this] { SettleScrolling(); });
}

void QVView::SetImage(const TxImage* image)
{
    ForgetPicture();
    tx::ImagePtr converted;
    IntSize size;
    const TxImage* rgb = image != nullptr ? RgbOf(image, &converted, &size) : nullptr;
    if (rgb == nullptr) {
        Refresh(false);
        return;
    }
    if (qvview::FitsOnePiece(size)) {
        whole = PieceBitmap(rgb, {0, 0, size.width, size.height});
    } else if (converted) {
        large = std::move(converted);
    } else {
        TxImage* copy = nullptr;
        if (TxImageClone(rgb, &copy) >= 0)
            large.reset(copy);
    }
    if (!whole.IsOk() && !large) {
        ForgetPicture();
        Refresh(false);
        return;
    }
    pictureSize = wxSize(size.width, size.height);
    zoomIndex = std::min(zoomIndex, qvview::MaxZoomIndex(size));
    SetScrollArea(GetZoom(), wxPoint(0, 0), true);
    UpdateMargins();
    Refresh(false);
}

void QVView::ForgetPicture()
{
    pictureSize = wxSize();
    whole = wxBitmap();
    large.reset();
    tiles.Clear();
    shrunkTiles.Clear();
}

void QVView::SetImageSelections(ImageSelections* newSelections)
{
    if (tool != nullptr)
        tool->Deactivate();
    selections = newSelections;
    if (tool != nullptr)
        tool->Activate(selections);
    Refresh(false);
}

void QVView::SetTool(Tool* newTool)
{
    if (tool != nullptr)
        tool->Deactivate();
    tool = newTool;
    if (tool != nullptr)
        tool->Activate(selections);
}

void QVView::UpdateMargins()
{
    if (!HasPicture())
        return;
    const IntPoint m = qvview::Margins(ToInt(pictureSize), GetZoom(), ToInt(GetClientSize()));
    marginX = m.x;
    marginY = m.y;
}

void QVView::SetZoom(int index)
{
    index = qvview::ClampZoomIndex(index);
    if (!HasPicture())
        return;
    index = std::min(index, qvview::MaxZoomIndex(ToInt(pictureSize)));
    const IntPoint start =
        qvview::CentreKeepingStart(ViewStart(), ToInt(GetClientSize()), GetZoom(), qvview::ZoomFactor(index));
    zoomIndex = index;
    SetScrollArea(GetZoom(), wxPoint(start.x, start.y), false);
    UpdateMargins();
    Refresh(false);
}

void QVView::ZoomToFit()
{
    if (!HasPicture())
        return;
    zoomIndex = qvview::FitZoomIndex(ToInt(pictureSize), ToInt(GetClientSize()));
    SetScrollArea(GetZoom(), wxPoint(0, 0), false);
    UpdateMargins();
    Refresh(false);
}

void QVView::Reset()
{
    ForgetPicture();
    if (tool != nullptr)
        tool->Deactivate();
    tool = nullptr;
    selections = nullptr;
    task = nullptr;
    zoomIndex = qvview::kDefaultZoomIndex;
    Refresh(false);
}

wxPoint QVView::ClientToImage(const wxPoint& client) const
{
    const IntPoint p = qvview::ClientToImage(ToInt(client), ViewStart(), {marginX, marginY}, GetZoom());
    return {p.x, p.y};
}

wxPoint QVView::ImageToClient(double x, double y) const
{
    const IntPoint p = qvview::ImageToClient({x, y}, ViewStart(), {marginX, marginY}, GetZoom());
    return {p.x, p.y};
}

void QVView::Render(wxDC& dc, const wxRect& area)
{
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_TRANSPARENT));
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(area);

    const double z = GetZoom();
    dc.SetUserScale(z, z);
    const IntPoint origin = qvview::DrawOrigin({marginX, marginY}, z);
    if (HasPicture())
        DrawPicture(dc, area, origin);
    if (selections != nullptr) {
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        for (const auto& selection : selections->selections)
            DrawObjectSelection(dc, *selection, origin.x, origin.y, selection.get() == selections->active);
    }
    if (tool != nullptr)
        tool->Draw(dc, origin.x, origin.y);
    dc.SetUserScale(1.0, 1.0);

    if (selections != nullptr && selections->invalid) {
        const IntPoint mark = qvview::InvalidMarkLogicalPosition(ViewStart());
        dc.DrawBitmap(invalidMark, mark.x, mark.y, true);
    }
}

void QVView::DrawPicture(wxDC& dc, const wxRect& area, IntPoint origin)
{
    if (!large) {
        dc.DrawBitmap(whole, origin.x, origin.y, false);
        return;
    }
    const double z = GetZoom();
    const IntSize size = ToInt(pictureSize);
    const qvview::IntRect span =
        qvview::TilesCovering(qvview::VisiblePart({area.x, area.y, area.width, area.height}, origin, z, size));
    // Zoomed out, each screen pixel shows one of the picture pixels under it:
    // the tiles are shrunk to the zoom here, taking the pixels the drawing
    // through the zoom would take, and drawn unscaled, so that the window
    // system is handed a screen's worth of pixels rather than all that lie
    // under it. Shrunk tiles hold for one zoom and one drawing origin.
    const bool shrink = z < 1.0;
    if (shrink && (shrunkFor.zoomIndex != zoomIndex || shrunkFor.origin != origin)) {
        shrunkTiles.Clear();
        shrunkFor = {zoomIndex, origin};
    }
    qvview::TileCache<wxBitmap>& cache = shrink ? shrunkTiles : tiles;
    const auto make = [&](const qvview::IntRect& rect) {
        return shrink ? ShrunkBitmap(large.get(), rect, origin, z) : PieceBitmap(large.get(), rect);
    };
    cache.StartPaint();
    if (shrink)
        dc.SetUserScale(1.0, 1.0);
    for (int row = span.y; row < span.y + span.height; ++row)
        for (int column = span.x; column < span.x + span.width; ++column) {
            const wxBitmap& tile = cache.Get({column, row}, size, make);
            const qvview::IntRect rect = qvview::TileRect({column, row}, size);
            const qvview::IntRect at =
                shrink ? qvview::ShrunkArea(rect, origin, z) : qvview::IntRect{origin.x + rect.x, origin.y + rect.y};
            if (tile.IsOk())
                dc.DrawBitmap(tile, at.x, at.y, false);
        }
    if (shrink)
        dc.SetUserScale(z, z);
}

void QVView::OnPaint(wxPaintEvent&)
{
    // GTK buffers natively; elsewhere the buffer covers the client area and
    // the scrolling preparation moves the drawing by the view start.
    wxAutoBufferedPaintDC dc(this);
    DoPrepareDC(dc);
    const wxPoint start = GetViewStart();
    Render(dc, wxRect(start, GetClientSize()));
}

void QVView::OnMouse(wxMouseEvent& event)
{
    // Keys finish and edit outlines: a click in the view gives it the keyboard.
    if (event.ButtonDown() && FindFocus() != this)
        SetFocus();
    if (tool != nullptr)
        tool->OnMouse(event);
    event.Skip();
}

void QVView::OnKeyDown(wxKeyEvent& event)
{
    bool handled = tool != nullptr && tool->OnKeyDown(event);
    if (!handled && task != nullptr) {
        handled = task->OnKeyDown(event.GetKeyCode());
        // The activity may have freed the outline whose point the tool holds
        // (Delete on the active outline): hand the tool the selections again.
        if (handled && tool != nullptr) {
            tool->Deactivate();
            tool->Activate(selections);
        }
    }
    if (handled)
        Refresh(false);
    else
        event.Skip();
}

void QVView::OnSize(wxSizeEvent& event)
{
    SettleScrolling();
    event.Skip();
}

void QVView::SettleScrolling()
{
    if (!HasPicture())
        return;
    const IntPoint start = ViewStart();
    const IntPoint clamped = qvview::ClampViewStart(start, ToInt(GetVirtualSize()), ToInt(GetClientSize()));
    if (clamped != start)
        Scroll(clamped.x, clamped.y);
    const int oldX = marginX, oldY = marginY;
    UpdateMargins();
    if (clamped != start || oldX != marginX || oldY != marginY)
        Refresh(false);
}
