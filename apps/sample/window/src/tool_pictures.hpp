// tool_pictures.hpp - the program's own small pictures and cursors.
#pragma once

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/icon.h>
#include <wx/image.h>

namespace ToolPictures {

wxImage PanOpen();
wxImage ShapeTool();
wxImage TransformTool();

// Cursors: black outline, white fill, transparent background.
wxCursor OpenHandCursor();
wxCursor ClosedHandCursor();
wxCursor CrossCursor();      // hot spot (7, 7)
wxCursor MoveCursor();       // four-headed arrow, hot spot (7, 7)
wxCursor RotateCursor();     // 16 x 17, hot spot (8, 8)

wxBitmap InvalidMark();      // 16 x 16 with mask
wxBitmap Previous();
wxBitmap Next();
wxBitmap Play();
wxBitmap Stop();
wxBitmap MarkInvalid();
wxBitmap Reload();
wxBitmap ZoomIn();
wxBitmap ZoomOut();
wxIcon FrameIcon();          // 32 x 32

}  // namespace ToolPictures
