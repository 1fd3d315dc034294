// selection_points.hpp - an outline's points as the tools and the drawing use them.
#pragma once

#include <vector>

#include <wx/gdicmn.h>

#include "Selections.h"
#include "view_geometry.hpp"

inline wxPoint ToWxPoint(const SelectionPoint& p)
{
    return {p.x, p.y};
}

inline std::vector<wxPoint> OutlinePoints(const ObjectSelection& selection)
{
    std::vector<wxPoint> points;
    for (const SelectionPoint& p : selection.GetTransformPoints())
        points.push_back(ToWxPoint(p));
    return points;
}

inline qvview::IntPoint ToIntPoint(const wxPoint& p)
{
    return {p.x, p.y};
}
