/*
 * Builds the program's pictures, cursors and frame icon from XPM data compiled into the program.
 * Each function makes a new object on every call and nothing is cached, so a caller that uses a
 * picture repeatedly keeps its own copy. Several functions share one XPM source: the open-hand
 * cursor uses PanOpen's data, and InvalidMark and MarkInvalid use the same picture.
 */
#include "tool_pictures.hpp"

#include "cursor_cross.xpm"
#include "cursor_move.xpm"
#include "cursor_rotate.xpm"
#include "frame_icon.xpm"
#include "mark_invalid.xpm"
#include "nav_next.xpm"
#include "nav_play.xpm"
#include "nav_previous.xpm"
#include "nav_reload.xpm"
#include "nav_stop.xpm"
#include "pan_closed.xpm"
#include "pan_open.xpm"
#include "shape_tool.xpm"
#include "transform_tool.xpm"
#include "zoom_in.xpm"
#include "zoom_out.xpm"

namespace ToolPictures {

namespace {

// The hot spot is set through the image options that wxCursor's image constructor reads, so the
// click point lands at (hotX, hotY) in picture pixels rather than at the corner by default.
wxCursor MakeCursor(const char* const* xpm, int hotX, int hotY)
{
    wxImage image(xpm);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, hotX);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, hotY);
    return wxCursor(image);
}

}  // namespace

wxImage PanOpen() { return wxImage(pan_open_xpm); }
wxImage ShapeTool() { return wxImage(shape_tool_xpm); }
wxImage TransformTool() { return wxImage(transform_tool_xpm); }

// Both hand cursors take their hot spot at the top-left corner, (0, 0), unlike the cross, move and
// rotate cursors below.
wxCursor OpenHandCursor() { return MakeCursor(pan_open_xpm, 0, 0); }
wxCursor ClosedHandCursor() { return MakeCursor(pan_closed_xpm, 0, 0); }
wxCursor CrossCursor() { return MakeCursor(cursor_cross_xpm, 7, 7); }
wxCursor MoveCursor() { return MakeCursor(cursor_move_xpm, 7, 7); }
wxCursor RotateCursor() { return MakeCursor(cursor_rotate_xpm, 8, 8); }

wxBitmap InvalidMark() { return wxBitmap(mark_invalid_xpm); }
wxBitmap Previous() { return wxBitmap(nav_previous_xpm); }
wxBitmap Next() { return wxBitmap(nav_next_xpm); }
wxBitmap Play() { return wxBitmap(nav_play_xpm); }
wxBitmap Stop() { return wxBitmap(nav_stop_xpm); }
wxBitmap MarkInvalid() { return wxBitmap(mark_invalid_xpm); }
wxBitmap Reload() { return wxBitmap(nav_reload_xpm); }
wxBitmap ZoomIn() { return wxBitmap(zoom_in_xpm); }
wxBitmap ZoomOut() { return wxBitmap(zoom_out_xpm); }
wxIcon FrameIcon() { return wxIcon(frame_icon_xpm); }

}  // namespace ToolPictures
