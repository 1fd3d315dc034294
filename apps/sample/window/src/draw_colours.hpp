// draw_colours.hpp - the settings' shape colours as drawing colours.
#pragma once

#include <wx/colour.h>

#include "Options.h"

inline wxColour ToWxColour(const ShapeColor& colour)
{
    return wxColour(colour.red, colour.green, colour.blue);
}
