// Segment classification by the determinant of the two lines: parallel lines
// are collinear or disjoint; otherwise the intersection point P is computed and
// the segments cross when P lies in both bounding boxes (bounds included).
#include "segment_geometry.h"

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

bool inBox(double v, double a, double b)
{
    return v >= std::min(a, b) && v <= std::max(a, b);
}

}  // namespace

bool coincide(PointD a, PointD b)
{
    return std::fabs(a.x - b.x) < kGeometryEpsilon && std::fabs(a.y - b.y) < kGeometryEpsilon;
}

SegmentRelation classifySegments(PointD a1, PointD a2, PointD b1, PointD b2)
{
    const double det = (b1.y - b2.y) * (a1.x - a2.x) - (b1.x - b2.x) * (a1.y - a2.y);
    const double r = a1.x * a2.y - a2.x * a1.y;
    const double t = b1.x * b2.y - b1.y * b2.x;
    const double numX = (b1.x - b2.x) * r - (a1.x - a2.x) * t;
    const double numY = (b1.y - b2.y) * r - (a1.y - a2.y) * t;

    if (std::fabs(det) < kGeometryEpsilon) {
        if (std::fabs(numX) >= kGeometryEpsilon || std::fabs(numY) >= kGeometryEpsilon)
            return SegmentRelation::Disjoint;
        // Collinear: compare the intervals on the axis along which A extends more.
        const bool alongX = std::fabs(a1.y - a2.y) < std::fabs(a1.x - a2.x);
        const double aLo = alongX ? std::min(a1.x, a2.x) : std::min(a1.y, a2.y);
        const double aHi = alongX ? std::max(a1.x, a2.x) : std::max(a1.y, a2.y);
        const double bLo = alongX ? std::min(b1.x, b2.x) : std::min(b1.y, b2.y);
        const double bHi = alongX ? std::max(b1.x, b2.x) : std::max(b1.y, b2.y);
        return (aHi < bLo || bHi < aLo) ? SegmentRelation::CollinearApart : SegmentRelation::CollinearOverlap;
    }

    const double px = numX / det;
    const double py = numY / det;
    const bool inA = inBox(px, a1.x, a2.x) && inBox(py, a1.y, a2.y);
    const bool inB = inBox(px, b1.x, b2.x) && inBox(py, b1.y, b2.y);
    return (inA && inB) ? SegmentRelation::Cross : SegmentRelation::LinesMeetOutside;
}

bool segmentsCollide(PointD a1, PointD a2, PointD b1, PointD b2)
{
    const SegmentRelation relation = classifySegments(a1, a2, b1, b2);
    return relation == SegmentRelation::Cross || relation == SegmentRelation::CollinearOverlap;
}

bool foldsBack(PointD p, PointD v, PointD q)
{
    if ((v.x - p.x) * (v.x - q.x) < 0 || (v.y - p.y) * (v.y - q.y) < 0)
        return false;
    // Both neighbours on v's horizontal, or a neighbour equal to v, make the
    // difference undefined (NaN): that too is turning back.
    const double difference = (v.x - p.x) / (v.y - p.y) - (v.x - q.x) / (v.y - q.y);
    return std::isnan(difference) || std::fabs(difference) < kGeometryEpsilon;
}

}  // namespace qv
