/* Shapes: the engine's polygons (points as x, y doubles, a heading and a centre). */
#ifndef QV_ENGINE_SHAPE_H
#define QV_ENGINE_SHAPE_H

#include "TxCore.h"
#include "qvengine/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Every function checks its arguments in order (-11 for a null one); the
 * changing ones then answer -7 "Shape is locked" for a shape that belongs to a
 * model or a result, and the indexed ones -12 for an index outside the points. */

/* A new empty shape (no points, heading 3 pi / 2, centre 0, 0) into *pHShape;
 * free it with QVShapeFree. -4 when memory runs out. */
TxResultCode QVShapeCreate(HShape* pHShape);
/* Frees a shape; null and locked shapes (owned by a model or a result) are left alone. */
void QVShapeFree(HShape hShape);
/* A new unlocked copy of vsrc (points, heading, centre) into *dst, freed with QVShapeFree. */
TxResultCode QVShapeCopy(HShape vsrc, HShape* dst);
/* *isValid = 1 when the points make a simple polygon (at least three points, no
 * edge crossing another), else 0. */
TxResultCode QVShapeIsValid(HShape hShape, int* isValid);
/* *isLocked = 1 for a shape that belongs to a model or a recognition result. */
TxResultCode QVShapeIsLocked(HShape hShape, int* isLocked);
/* The heading in radians: as set, or as QVShapeRotate left it (0 to 2 pi). */
TxResultCode QVShapeGetHeading(HShape hShape, double* heading);
/* Sets the heading as given (not wrapped); the points do not move. */
TxResultCode QVShapeSetHeading(HShape hShape, double heading);
/* center receives x, y: the centre kept with the shape, recomputed when points
 * are added, set, inserted or removed. */
TxResultCode QVShapeGetCenter(HShape hShape, double* center);
/* Positive inside, negative outside, 0 on an edge; the signed distance to the
 * nearest edge when measureDistance is non-zero, else +1, -1 or 0. -7 for a
 * shape without points. */
TxResultCode QVShapeGetDistance(HShape hShape, const double* point, int measureDistance, double* distance);
/* Turns the points by angle radians about the centre and adds angle to the
 * heading (wrapped into 0 to 2 pi). An empty shape is left as it is. */
TxResultCode QVShapeRotate(HShape hShape, double angle);
/* Moves the points and the centre by distance (x, y). */
TxResultCode QVShapeTranslate(HShape hShape, const double* distance);
/* Multiplies every point's coordinates by factor: the scaling is about the
 * origin (0, 0), not the centre, and the centre is left as it was. */
TxResultCode QVShapeScale(HShape hShape, double factor);
/* The number of points. */
TxResultCode QVShapeGetPointCount(HShape hShape, int* pCount);
/* point receives x, y of the point at index. */
TxResultCode QVShapeGetPoint(HShape hShape, int index, double* point);
/* points receives count x, y pairs (room for 2 x QVShapeGetPointCount doubles). */
TxResultCode QVShapeGetPoints(HShape hShape, double* points);
/* Removes every point; the heading and the centre stay. */
TxResultCode QVShapeClear(HShape hShape);
/* Appends point unless it would make an edge cross another: *pIsValid = 1 when
 * it was added, 0 (shape unchanged) when it was refused. */
TxResultCode QVShapeAddPoint(HShape hShape, const double* point, int* pIsValid);
/* Moves the point at index; the change is always made, and *pIsValid tells
 * whether the polygon is still simple (1) or not (0). */
TxResultCode QVShapeSetPoint(HShape hShape, int index, const double* point, int* pIsValid);
/* Inserts point before the one at index; always made, *pIsValid as for QVShapeSetPoint. */
TxResultCode QVShapeInsertPoint(HShape hShape, int index, const double* point, int* pIsValid);
/* Removes the point at index; always made, *pIsValid as for QVShapeSetPoint. */
TxResultCode QVShapeRemovePoint(HShape hShape, int index, int* pIsValid);

#ifdef __cplusplus
}
#endif

#endif /* QV_ENGINE_SHAPE_H */
