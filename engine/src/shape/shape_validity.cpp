// Validity of polygon edits.
//
// While a polygon is built point by point, each change is checked only where it
// can introduce a self-intersection: the new or moved point must not coincide
// with another point, the changed edges must not collide with edges that share
// no point with them, and the polyline must not fold back at the neighbours of
// the change. Edits other than appending are applied whatever the answer; the
// answer tells the caller whether the outline is still usable.
#include <cstddef>
#include <vector>

#include "shape.h"

namespace qv {
namespace {

using Points = std::vector<PointD>;

bool coincidesWithAny(const Points& points, PointD p, std::ptrdiff_t skip = -1)
{
    for (std::size_t i = 0; i < points.size(); ++i)
        if (static_cast<std::ptrdiff_t>(i) != skip && coincide(points[i], p))
            return true;
    return false;
}

// Edge e of the open polyline q runs from q[e] to q[e + 1]. True when it
// collides with an edge of q that shares no point with it.
bool openEdgeCollides(const Points& q, std::ptrdiff_t e)
{
    const std::ptrdiff_t edges = static_cast<std::ptrdiff_t>(q.size()) - 1;
    if (e < 0 || e >= edges)
        return false;
    for (std::ptrdiff_t i = 0; i < edges; ++i) {
        if (i >= e - 1 && i <= e + 1)
            continue;  // itself or a neighbour sharing a point
        if (segmentsCollide(q[e], q[e + 1], q[i], q[i + 1]))
            return true;
    }
    return false;
}

// True when the open polyline q folds back at q[v] (both neighbours needed).
bool openFoldsAt(const Points& q, std::ptrdiff_t v)
{
    if (v < 1 || v + 1 >= static_cast<std::ptrdiff_t>(q.size()))
        return false;
    return foldsBack(q[v - 1], q[v], q[v + 1]);
}

// The tests shared by moving and inserting point m of the changed polyline q:
// its two edges, and fold-back at its two neighbours.
bool changedPointKeepsValid(const Points& q, std::ptrdiff_t m)
{
    return !openEdgeCollides(q, m - 1) && !openEdgeCollides(q, m) && !openFoldsAt(q, m - 1) &&
           !openFoldsAt(q, m + 1);
}

}  // namespace

bool appendKeepsValid(const Points& points, PointD added)
{
    if (coincidesWithAny(points, added))
        return false;
    const std::size_t n = points.size();
    if (n < 2)
        return true;
    // Every edge but the last, which shares the last point with the new edge.
    for (std::size_t i = 0; i + 2 < n; ++i)
        if (segmentsCollide(points[n - 1], added, points[i], points[i + 1]))
            return false;
    return !foldsBack(points[n - 2], points[n - 1], added);
}

bool polygonIsValid(const Points& points)
{
    const std::size_t n = points.size();
    if (n < 3)
        return false;
    // Every pair of edges that share no vertex, the closing edge included: a
    // polygon edited by moving or inserting points can cross anywhere.
    auto next = [n](std::size_t i) { return (i + 1) % n; };
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1)
                continue;  // the closing edge and the first edge share point 0
            if (segmentsCollide(points[i], points[next(i)], points[j], points[next(j)]))
                return false;
        }
    }
    for (std::size_t v = 0; v < n; ++v)
        if (foldsBack(points[(v + n - 1) % n], points[v], points[next(v)]))
            return false;
    return true;
}

bool setKeepsValid(const Points& points, int index, PointD moved)
{
    if (coincidesWithAny(points, moved, index))
        return false;
    if (points.size() <= 3)
        return true;
    Points q = points;
    q[static_cast<std::size_t>(index)] = moved;
    return changedPointKeepsValid(q, index);
}

bool insertKeepsValid(const Points& points, int index, PointD inserted)
{
    if (coincidesWithAny(points, inserted))
        return false;
    if (points.size() <= 2)
        return true;
    Points q = points;
    q.insert(q.begin() + index, inserted);
    return changedPointKeepsValid(q, index);
}

bool removeKeepsValid(const Points& points, int index)
{
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(points.size());
    if (n <= 4 || index == 0 || index == n - 1)
        return true;
    Points q = points;
    q.erase(q.begin() + index);
    // The new edge joins q[index - 1] and q[index].
    return !openEdgeCollides(q, index - 1) && !openFoldsAt(q, index - 1) && !openFoldsAt(q, index);
}

}  // namespace qv
