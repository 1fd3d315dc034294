// Plane geometry of polygon edges: coincidence, segment classification and
// fold-back, with an absolute tolerance of the double-precision epsilon.
#pragma once

namespace qv {

struct PointD {
    double x;
    double y;
};

// How two segments A and B relate.
enum class SegmentRelation {
    Disjoint = 0,          // parallel, not on one line
    LinesMeetOutside = 1,  // the lines cross beyond at least one segment
    Cross = 2,             // the segments cross or touch
    CollinearApart = 3,    // on one line, intervals apart
    CollinearOverlap = 4,  // on one line, intervals overlap or touch
};

constexpr double kGeometryEpsilon = 2.220446e-16;

bool coincide(PointD a, PointD b);
SegmentRelation classifySegments(PointD a1, PointD a2, PointD b1, PointD b2);
// True for the relations that make a polygon self-intersecting.
bool segmentsCollide(PointD a1, PointD a2, PointD b1, PointD b2);
// True when a polygon turns back on itself at v between its neighbours p and q.
bool foldsBack(PointD p, PointD v, PointD q);

}  // namespace qv
