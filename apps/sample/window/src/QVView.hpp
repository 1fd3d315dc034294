// QVView.hpp - the scrolled window that shows the current frame at one of six
// zoom levels with the current activity's outlines, and hands mouse and key
// input to the active tool and then to the activity.
#pragma once

#include <memory>

#include <wx/bitmap.h>
#include <wx/scrolwin.h>

#include "TxImages.h"
#include "TxImages.hpp"
#include "view_geometry.hpp"

class ImageSelections;
class Task;
class Tool;

class QVView : public wxScrolledWindow {
public:
    explicit QVView(wxWindow* parent);
    ~QVView() override;

    // Replaces the picture by an RGB copy of image; null (or an image that
    // cannot be converted) leaves the view without a picture.
    void SetImage(const TxImage* image);
    // The outlines to draw; the active tool is handed them again.
    void SetImageSelections(ImageSelections* selections);
    ImageSelections* GetImageSelections() const { return selections; }
    // Makes tool the active one (the old one is deactivated, the new one
    // activated with the current selections).
    void SetTool(Tool* tool);
    Tool* GetTool() const { return tool; }
    void SetTask(Task* t) { task = t; }
    Task* GetTask() const { return task; }

    void SetZoom(int index);
    int GetZoomIndex() const { return zoomIndex; }
    double GetZoom() const { return qvview::ZoomFactor(zoomIndex); }
    void ZoomToFit();
    void UpdateMargins();
    // Frees the picture, clears tool, selections and activity, zoom back to 1.0.
    void Reset();

    wxPoint ClientToImage(const wxPoint& client) const;
    // Window position of an image point (aiming clicks, checking pixels).
    wxPoint ImageToClient(double x, double y) const;

    bool HasPicture() const { return pictureSize.x > 0; }
    wxSize GetPictureSize() const { return pictureSize; }
    // Draws what the window shows into dc (the window's own painting, also
    // used to render the view into a bitmap).
    void Render(wxDC& dc, const wxRect& area);

private:
    void OnEraseBackground(wxEraseEvent&) {}
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnSize(wxSizeEvent& event);
    void SetScrollArea(double z, wxPoint start, bool onlyWhenChanged);
    // The margins for the window's size now, and the view start back in
    // 0..(area - window) per axis.
    void SettleScrolling();
    qvview::IntPoint ViewStart() const;
    void ForgetPicture();
    // Draws the picture's part that a paint of area shows.
    void DrawPicture(wxDC& dc, const wxRect& area, qvview::IntPoint origin);

    // The window system is handed the picture as one bitmap, `whole`, made
    // once per frame, when the picture fits in one (qvview::FitsOnePiece).
    // A larger one is kept in 8-bit R, G, B in `large` and goes to the window
    // system in tiles, made as they come into view and kept within a budget:
    // the X server cannot hold a bitmap of 32768 pixels or more per side, and
    // converting all of an 8K frame at once would hold up its first paint.
    // Zoomed out, the tiles are shrunk to the zoom (`shrunkTiles`, made for
    // the zoom and drawing origin in `shrunkFor`).
    wxSize pictureSize;  // 0 x 0 without a picture
    wxBitmap whole;
    tx::ImagePtr large;
    qvview::TileCache<wxBitmap> tiles;
    qvview::TileCache<wxBitmap> shrunkTiles;
    struct {
        int zoomIndex = -1;
        qvview::IntPoint origin;
    } shrunkFor;
    int marginX = qvview::kFrameWidth;
    int marginY = qvview::kFrameWidth;
    ImageSelections* selections = nullptr;
    Task* task = nullptr;
    Tool* tool = nullptr;
    int zoomIndex = qvview::kDefaultZoomIndex;
    wxBitmap invalidMark;

    wxDECLARE_EVENT_TABLE();
};
