// The flat interface of shapes. Checks run in argument order, then the lock,
// then the index; the point-changing calls recompute the centre afterwards.
#include <cmath>
#include <memory>
#include <numbers>

#include <opencv2/imgproc.hpp>

#include "TxCheck.hpp"
#include "TxGuardOpenCv.hpp"
#include "shape.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Locked shapes are owned by the engine; every changing call fails with TX_ERROR_INVALID_OPERATION
// before touching them.
#define QV_CHECK_EDITABLE(shape) \
    TX_CHECK(!(shape)->locked(), TX_ERROR_INVALID_OPERATION, L"Shape is locked")

// The sign test comes first, so a negative index never reaches the size_t cast, where it would
// wrap to a huge value. An index equal to the point count is refused too.
#define QV_CHECK_INDEX(shape, index)                                                      \
    TX_CHECK((index) >= 0 && static_cast<size_t>(index) < (shape)->points.size(),           \
             TX_ERROR_ARGUMENT_OUT_OF_RANGE, L"index is out of range")

// Reads x from p[0] and y from p[1]; the caller's array must hold both.
qv::PointD pointOf(const double* p)
{
    return {p[0], p[1]};
}

// Setting and inserting a point: the checks, then whether the changed outline
// stays valid (told, not enforced: the change is made either way).
template <class KeepsValid, class Change>
TxResultCode changeAt(HShape hShape, int index, const double* point, int* pIsValid, KeepsValid keepsValid,
                      Change change)
{
    TX_ENTER();
    TX_CHECK_NULL(hShape);
    TX_CHECK_NULL(point);
    TX_CHECK_NULL(pIsValid);
    QV_CHECK_EDITABLE(hShape);
    QV_CHECK_INDEX(hShape, index);
    // keepsValid must see the unchanged points and the index as it was, so it runs before change.
    return tx::guardOpenCv([&] {
        *pIsValid = keepsValid(hShape->points, index, pointOf(point)) ? 1 : 0;
        change(hShape->points, index, pointOf(point));
        hShape->RecomputeCenter();
        return TX_OK;
    });
}

}  // namespace

extern "C" TxResultCode QVShapeCreate(HShape* pHShape)
{
    TX_ENTER();
    TX_CHECK_NULL(pHShape);
    return tx::guardOpenCv([&] {
        *pHShape = new QVShape();
        return TX_OK;
    });
}

extern "C" void QVShapeFree(HShape hShape)
{
    // Null and locked handles are ignored, so a shape owned by the engine is never deleted here.
    if (hShape == nullptr || hShape->locked())
        return;
    delete hShape;
}

extern "C" TxResultCode QVShapeCopy(HShape vsrc, HShape* dst)
{
    TX_ENTER();
    TX_CHECK_NULL(vsrc);
    TX_CHECK_NULL(dst);
    return tx::guardOpenCv([&] {
        // The copy keeps its own lock, so copying a locked result gives an editable shape; the
        // unique_ptr frees it if CopyFrom fails, and *dst is written only on success.
        auto copy = std::make_unique<QVShape>();
        TX_TRY(QVShape::CopyFrom(vsrc, copy.get()));
        *dst = copy.release();
        return TX_OK;
    });
}

extern "C" TxResultCode QVShapeIsValid(HShape hShape, int* isValid)
{
    TX_ENTER();
    TX_CHECK_NULL(hShape);
    TX_CHECK_NULL(isValid);
    *isValid = qv::polygonIsValid(hShape->points) ? 1 : 0;
    return TX_OK;
}

extern "C" TxResultCode QVShapeIsLocked(HShape hShape, int* isLocked)
{
    TX_ENTER();
    TX_CHECK_NULL(hShape);
    TX_CHECK_NULL(isLocked);
    *isLocked = hShape->locked() ? 1 : 0;
    return TX_OK;
}

extern "C" TxResultCode QVShapeGetHeading(HShape hShape, double* heading)
{
    TX_ENTER();
    TX_CHECK_NULL(hShape);
    TX_CHECK_NULL(heading);
    *heading = hShape->heading;
    return TX_OK;
}

extern "C" TxResultCode QVShapeSetHeading(HShape hShape, double heading)
{
    TX_ENTER();
    TX_CHECK_NULL(hShape);
    QV_CHECK_EDITABLE(hShape);
    // Stored as given, without the wrapping into [0, 2*pi) that QVShapeRotate applies.
    hShape->heading = heading;
    return TX_OK;
}

extern "C" TxResultCode QVShapeGetCenter(HShape hShape, double* center)
{
    TX_ENTER();
    TX_CHECK_NULL(hShape);
    TX_CHECK_NULL(center);
    center[0] = hShape->center.x;
    center[1] = hShape->center.y;
    return TX_OK;
}

extern "C" TxResultCode QVShapeGetDistance(HShape hShape, const double* point, int measureDistance, double* distance)
{
    TX_ENTER();
    TX_CHECK_NULL(hShape);
    TX_CHECK_NULL(point);
    TX_CHECK_NULL(distance);
    if (hShape->points.empty())
        return tx::fail(TX_ERROR_INVALID_OPERATION);
    return tx::guardOpenCv([&] {
        // With measureDistance non-zero the result is the signed distance to the outline (positive
        // inside, negative outside, 0 on it); otherwise only +1, -1 or 0.
        const cv::Point2f p(static_cast<float>(point[0]), static_cast<float>(point[1]));
        *distance = cv::pointPolygonTest(hShape->ToPointMat(), p, measureDistance != 0);
        return TX_OK;
    });
}

extern "C" TxResultCode QVShapeRotate(HShape hShape, double angle)
{
    TX_ENTER();
    TX_CHECK_NULL(hShape);
    QV_CHECK_EDITABLE(hShape);
    if (hShape->points.empty())
        return TX_OK;
    // Turns the points about the stored centre (angle in radians), so the centre itself stays
    // where it is.
    const double c = std::cos(angle), s = std::sin(angle);
    const qv::PointD o = hShape->center;
    for (qv::PointD& p : hShape->points) {
        const double dx = p.x - o.x, dy = p.y - o.y;
        p = {o.x + c * dx - s * dy, o.y + s * dx + c * dy};
    }
    double heading = hShape->heading + angle;
    // One wrap either way: heading 3*pi/2 plus pi gives 5*pi/2, stored as pi/2; an angle larger
    // than 2*pi in size can leave the result outside [0, 2*pi).
    if (heading < 0.0)
        heading += kTwoPi;
    if (heading >= kTwoPi)
        heading -= kTwoPi;
    hShape->heading = heading;
    return TX_OK;
}

extern "C" TxResultCode QVShapeTranslate(HShape hShape, const double* distance)
{
    TX_ENTER();
    TX_CHECK_NULL(hShape);
    TX_CHECK_NULL(distance);
    QV_CHECK_EDITABLE(hShape);
    // An empty shape is left as it is, centre included.
    if (hShape->points.empty())
        return TX_OK;
    for (qv::PointD& p : hShape->points) {
        p.x += distance[0];
        p.y += distance[1];
    }
    // The centre moves with the points instead of being recomputed.
    hShape->center.x += distance[0];
    hShape->center.y += distance[1];
    return TX_OK;
}

extern "C" TxResultCode QVShapeScale(HShape hShape, double factor)
{
    TX_ENTER();
    TX_CHECK_NULL(hShape);
    QV_CHECK_EDITABLE(hShape);
    // Scales about the origin, not the centre, and leaves the centre and heading unchanged: factor
    // 2 on (1, 1), (3, 1) gives (2, 2), (6, 2) while the centre stays (2, 1).
    for (qv::PointD& p : hShape->points)
        p = {p.x * factor, p.y * factor};
    return TX_OK;
}

extern "C" TxResultCode QVShapeGetPointCount(HShape hShape, int* pCount)
{
    TX_ENTER();
    TX_CHECK_NULL(hShape);
    TX_CHECK_NULL(pCount);
    *pCount = static_cast<int>(hShape->points.size());
    return TX_OK;
}

extern "C" TxResultCode QVShapeGetPoint(HShape hShape, int index, double* point)
{
    TX_ENTER();
    TX_CHECK_NULL(hShape);
    TX_CHECK_NULL(point);
    QV_CHECK_INDEX(hShape, index);
    point[0] = hShape->points[static_cast<size_t>(index)].x;
    point[1] = hShape->points[static_cast<size_t>(index)].y;
    return TX_OK;
}

extern "C" TxResultCode QVShapeGetPoints(HShape hShape, double* points)
{
    TX_ENTER();
    TX_CHECK_NULL(hShape);
    TX_CHECK_NULL(points);
    // The caller's array must hold twice the point count of doubles, written as x, y pairs; an
    // empty shape writes nothing.
    for (const qv::PointD& p : hShape->points) {
        *points++ = p.x;
        *points++ = p.y;
    }
    return TX_OK;
}

extern "C" TxResultCode QVShapeClear(HShape hShape)
{
    TX_ENTER();
    TX_CHECK_NULL(hShape);
    QV_CHECK_EDITABLE(hShape);
    // Unlike Reset, the centre and heading keep their values.
    hShape->points.clear();
    return TX_OK;
}

extern "C" TxResultCode QVShapeAddPoint(HShape hShape, const double* point, int* pIsValid)
{
    TX_ENTER();
    TX_CHECK_NULL(hShape);
    TX_CHECK_NULL(point);
    TX_CHECK_NULL(pIsValid);
    QV_CHECK_EDITABLE(hShape);
    return tx::guardOpenCv([&] {
        *pIsValid = 0;
        if (!qv::appendKeepsValid(hShape->points, pointOf(point)))
            return TX_OK;
        hShape->points.push_back(pointOf(point));
        hShape->RecomputeCenter();
        *pIsValid = 1;
        return TX_OK;
    });
}

extern "C" TxResultCode QVShapeSetPoint(HShape hShape, int index, const double* point, int* pIsValid)
{
    return changeAt(hShape, index, point, pIsValid, qv::setKeepsValid,
                    [](std::vector<qv::PointD>& points, int at, qv::PointD p) { points[static_cast<size_t>(at)] = p; });
}

extern "C" TxResultCode QVShapeInsertPoint(HShape hShape, int index, const double* point, int* pIsValid)
{
    // The point goes before the present point at index; since the index must exist, inserting
    // cannot append.
    return changeAt(hShape, index, point, pIsValid, qv::insertKeepsValid,
                    [](std::vector<qv::PointD>& points, int at, qv::PointD p) { points.insert(points.begin() + at, p); });
}

extern "C" TxResultCode QVShapeRemovePoint(HShape hShape, int index, int* pIsValid)
{
    TX_ENTER();
    TX_CHECK_NULL(hShape);
    TX_CHECK_NULL(pIsValid);
    QV_CHECK_EDITABLE(hShape);
    QV_CHECK_INDEX(hShape, index);
    // The check works on a copy of the points, which can run out of memory.
    return tx::guardOpenCv([&] {
        *pIsValid = qv::removeKeepsValid(hShape->points, index) ? 1 : 0;
        hShape->points.erase(hShape->points.begin() + index);
        hShape->RecomputeCenter();
        return TX_OK;
    });
}
