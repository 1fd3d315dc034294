// selection_drawing.hpp - how an outlined object looks in the view.
#pragma once

#include <wx/dc.h>

class ObjectSelection;

// Draws the outline (solid once the user changed it, dotted otherwise), its
// point marks and its label, with the image's top-left corner at logical
// position (x, y) of dc, which already carries the view's zoom.
void DrawObjectSelection(wxDC& dc, const ObjectSelection& selection, int x, int y, bool active);
