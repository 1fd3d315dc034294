/* Shapes: the engine's polygons (points as x, y doubles, a heading and a centre). */
#ifndef QV_ENGINE_SHAPE_H
#define QV_ENGINE_SHAPE_H

#include "TxCore.h"
#include "qvengine/types.h"

#ifdef __cplusplus
extern "C" {
#endif

TxResultCode QVShapeCreate(HShape* pHShape);
void QVShapeFree(HShape hShape);
TxResultCode QVShapeCopy(HShape vsrc, HShape* dst);
TxResultCode QVShapeIsValid(HShape hShape, int* isValid);
TxResultCode QVShapeIsLocked(HShape hShape, int* isLocked);
TxResultCode QVShapeGetHeading(HShape hShape, double* heading);
TxResultCode QVShapeSetHeading(HShape hShape, double heading);
/* center receives x, y. */
TxResultCode QVShapeGetCenter(HShape hShape, double* center);
/* Positive inside, negative outside, 0 on an edge; the signed distance to the
 * nearest edge when measureDistance is non-zero, else +1, -1 or 0. */
TxResultCode QVShapeGetDistance(HShape hShape, const double* point, int measureDistance, double* distance);
TxResultCode QVShapeRotate(HShape hShape, double angle);
TxResultCode QVShapeTranslate(HShape hShape, const double* distance);
TxResultCode QVShapeScale(HShape hShape, double factor);
TxResultCode QVShapeGetPointCount(HShape hShape, int* pCount);
TxResultCode QVShapeGetPoint(HShape hShape, int index, double* point);
/* points receives count x, y pairs. */
TxResultCode QVShapeGetPoints(HShape hShape, double* points);
TxResultCode QVShapeClear(HShape hShape);
TxResultCode QVShapeAddPoint(HShape hShape, const double* point, int* pIsValid);
TxResultCode QVShapeSetPoint(HShape hShape, int index, const double* point, int* pIsValid);
TxResultCode QVShapeInsertPoint(HShape hShape, int index, const double* point, int* pIsValid);
TxResultCode QVShapeRemovePoint(HShape hShape, int index, int* pIsValid);

#ifdef __cplusplus
}
#endif

#endif /* QV_ENGINE_SHAPE_H */
