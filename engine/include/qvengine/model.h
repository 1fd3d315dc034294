/* Models: learnt regions of an object, learning, generalisation and the model blob. */
#ifndef QV_ENGINE_MODEL_H
#define QV_ENGINE_MODEL_H

#include "TxCore.h"
#include "TxImages.h"
#include "qvengine/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A model is locked while it is added to an engine (QVRecAddModel): the
 * changing functions then answer -7 "Model is locked" and QVModelFree ignores it. */

/* A new empty model into *pHModel (hEngine must not be null; the model is not
 * tied to it); free it with QVModelFree. */
TxResultCode QVModelCreate(HEngine hEngine, HModel* pHModel);
/* Frees a model; null and locked (added) models are left alone. */
void QVModelFree(HModel hModel);
/* *isEmpty = 1 when the model holds no learnt region. */
TxResultCode QVModelIsEmpty(HModel hModel, int* isEmpty);
/* *isLocked = 1 while the model is added to an engine. */
TxResultCode QVModelIsLocked(HModel hModel, int* isLocked);
/* Removes every learnt region. */
TxResultCode QVModelClear(HModel hModel);
/* Removes the region learnt under refId; -10 "id is invalid" when there is none. */
TxResultCode QVModelRemoveRef(HEngine hEngine, HModel hModel, int refId);
/* threshold > 0.9 is used as given; otherwise it is derived from the model. */
TxResultCode QVModelGeneralize(HEngine hEngine, HModel hModel, double threshold);
/* The bytes QVModelSaveToMemory writes; -8 for a model too large for a blob. */
TxResultCode QVModelGetSize(HModel hModel, unsigned* pBufferSize);
/* Writes the model blob into the caller's buffer; -10 "bufferSize is invalid"
 * when it is smaller than QVModelGetSize. */
TxResultCode QVModelSaveToMemory(HModel hModel, void* pBuffer, unsigned bufferSize);
/* Replaces the model's regions by those of a blob. -15 for a blob cut short,
 * -13 for a malformed one; after any failure the model is empty. */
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
