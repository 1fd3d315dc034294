/* Models: learnt regions of an object, learning, generalisation and the model blob. */
#ifndef QV_ENGINE_MODEL_H
#define QV_ENGINE_MODEL_H

#include "TxCore.h"
#include "TxImages.h"
#include "qvengine/types.h"

#ifdef __cplusplus
extern "C" {
#endif

TxResultCode QVModelCreate(HEngine hEngine, HModel* pHModel);
void QVModelFree(HModel hModel);
TxResultCode QVModelIsEmpty(HModel hModel, int* isEmpty);
TxResultCode QVModelIsLocked(HModel hModel, int* isLocked);
TxResultCode QVModelClear(HModel hModel);
TxResultCode QVModelRemoveRef(HEngine hEngine, HModel hModel, int refId);
/* threshold > 0.9 is used as given; otherwise it is derived from the model. */
TxResultCode QVModelGeneralize(HEngine hEngine, HModel hModel, double threshold);
TxResultCode QVModelGetSize(HModel hModel, unsigned* pBufferSize);
TxResultCode QVModelSaveToMemory(HModel hModel, void* pBuffer, unsigned bufferSize);
TxResultCode QVModelLoadFromMemory(HModel hModel, const void* pBuffer, unsigned bufferSize);

/* Update statuses of learnt regions. */
#define QV_REGION_LEARNT 0
#define QV_REGION_EMPTY_MASK 1
#define QV_REGION_INVALID_SHAPE 2

/* Learns count regions of one image; arHMasks and arHShapes may be null, and a
 * null element means "none" for that region. */
TxResultCode QVLrnAddImageRegions(HEngine hEngine, HModel hModel, TxImage* hImage, int count, TxImage** arHMasks,
                                  HShape* arHShapes, int* arRefIds, int* arUpdateStatuses);
/* The whole image as one region; *pRefId receives the new reference id. */
TxResultCode QVLrnAddImage(HEngine hEngine, HModel hModel, TxImage* hImage, int* pRefId);

#ifdef __cplusplus
}
#endif

#endif /* QV_ENGINE_MODEL_H */
