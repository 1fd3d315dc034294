/*
 * Recognition: the models an engine searches for, recognition of them in
 * images, the results of the last recognition and the tracking of a single
 * recognised object from frame to frame.
 *
 * Result handles stay valid as long as their engine; what they describe is
 * replaced by the next recognition on the same engine. A result handle is also
 * the handle of its outline: (HShape)hDetails is a locked shape.
 */
#ifndef QV_ENGINE_RECOGNITION_H
#define QV_ENGINE_RECOGNITION_H

#include "TxCore.h"
#include "TxImages.h"
#include "qvengine/types.h"

#ifdef __cplusplus
namespace tarvex {
namespace Lumidor {
class IFtrTemplate;
}
}
/* A feature template of the feature library (a SIFT template for recognition). */
typedef tarvex::Lumidor::IFtrTemplate QVFeatureTemplate;
extern "C" {
#else
typedef struct QVFeatureTemplate QVFeatureTemplate;
#endif

/* ---------------------------------------------------------- model registry */

/* Adds hModel under modelID (non-zero, unused) and locks it until it is
 * removed. The model must hold at least one learnt region. */
TxResultCode QVRecAddModel(HEngine hEngine, HModel hModel, int modelID);
/* Removes the model added under modelID and unlocks it. */
TxResultCode QVRecRemoveModel(HEngine hEngine, int modelID);
/* Removes and unlocks every added model. */
TxResultCode QVRecRemoveAllModels(HEngine hEngine);
/* The number of added models. */
TxResultCode QVRecGetModelCount(HEngine hEngine, int* pCount);

/* ------------------------------------------------------------- recognition */

/*
 * Finds the added models in hImage and keeps the objects whose score reaches
 * threshold; *bRecognized = 1 when at least one was found. With UseTracking on
 * and speed qvrsHigh, a single recognised object is followed by the tracker on
 * later calls (the image must then have the size given to
 * QVRecSetTrackingImageSize).
 *
 * Each object's keypoint pairs are verified before it becomes a result: an
 * object whose pairs support neither a similarity nor a homography is dropped,
 * whatever its score. When the homography holds, the similarity is first
 * refitted by least squares to the homography's pairs (the refit replaces the
 * pose vote's similarity when it explains them better), and the similarity
 * that results holds when the corners it gives the learnt outline's box lie
 * on average within 1.5 % of the object's size in the image (the square root
 * of its area; at least 4 pixels) of the homography's corners. Under qvttAuto
 * and qvttPerspective, an object whose homography holds while that similarity
 * does not is given as a perspective result even below the score of 100,000
 * that the automatic choice otherwise asks of a perspective.
 */
TxResultCode QVRecRecognize(HEngine hEngine, TxImage* hImage, double threshold, int* bRecognized);
/* Recognition for a SIFT probe template already extracted from hImage; -10 for
 * a template of another kind. */
TxResultCode QVRecRecognizeTemplate(HEngine hEngine, QVFeatureTemplate* pTestTemplate, TxImage* hImage,
                                    double threshold, int* pIsRecognized);

/* ------------------------------------------------------------------ results */

/* The number of results of the last recognition. */
TxResultCode QVRecGetDetailsCount(HEngine hEngine, int* count);
/* Hands result index out; its outline is locked from then on. */
TxResultCode QVRecGetDetails(HEngine hEngine, int index, HRecognitionDetails* recognitionDetails);
/* Every result, in order; the caller sizes the array by QVRecGetDetailsCount. */
TxResultCode QVRecGetAllDetails(HEngine hEngine, HRecognitionDetails* arHRecognitionDetails);

/* The result's outline in the image (the same handle, locked). */
TxResultCode QVRecDetailsGetShape(HRecognitionDetails recognitionDetails, HShape* pHShape);
/* The score the result reached (compared with the recognition threshold). */
TxResultCode QVRecDetailsGetScore(HRecognitionDetails recognitionDetails, double* score);
/* 1 when the last recognition call followed the object with the tracker. */
TxResultCode QVRecDetailsIsTracked(HRecognitionDetails recognitionDetails, int* pValue);
/* The modelID the recognised model was added under. */
TxResultCode QVRecDetailsGetModelId(HRecognitionDetails recognitionDetails, int* id);

/*
 * The transform of a result; -7 for a tracked result. Matrices are 9 doubles,
 * row by row. The Ex forms take the transform type to use (qvttAuto decides as
 * recognition does; qvttPerspective is perspective; any other value similarity).
 *
 * A similarity matrix (qvttSimilarity) is fitted by least squares rather than
 * taken from the matcher's record of the pose vote (whose bins are a degree
 * and a few per cent wide): verification replaces the vote's similarity by the
 * least-squares similarity of the verified pairs whenever that explains them
 * better. Under an engine type of qvttSimilarity or qvttAffine, an object
 * whose homography holds while the similarity after that refit does not (see
 * QVRecRecognize) gets the least-squares similarity that carries the learnt
 * outline where the homography puts it. A perspective matrix is the
 * homography fitted to the verified pairs.
 */
TxResultCode QVRecDetailsGetTransformType(HRecognitionDetails recognitionDetails, int* pTransformType);
/* Model -> image. */
TxResultCode QVRecDetailsGetInverseTransMat(HRecognitionDetails recognitionDetails, double* pTransMat);
/* Image -> model. */
TxResultCode QVRecDetailsGetTransMat(HRecognitionDetails recognitionDetails, double* pTransMat);
/* As the two above, with the transform type to use. */
TxResultCode QVRecDetailsGetInverseTransMatEx(HRecognitionDetails recognitionDetails, int transformType,
                                              double* pTransMat);
TxResultCode QVRecDetailsGetTransMatEx(HRecognitionDetails recognitionDetails, int transformType,
                                       double* pTransMat);
/* A new editable shape (free it with QVShapeFree): the learnt outline mapped
 * into the image with the given transform type. */
TxResultCode QVRecDetailsGetShapeEx(HRecognitionDetails recognitionDetails, int transformType, HShape* pHShape);

/* ----------------------------------------------------------------- tracking */

/* pValue = {width, height}, each 1 to 16384. The same size again changes
 * nothing; a new size restarts tracking. */
TxResultCode QVRecSetTrackingImageSize(HEngine hEngine, const int* pValue);
/* pValue = {width, height} last set ({0, 0} before). */
TxResultCode QVRecGetTrackingImageSize(HEngine hEngine, int* pValue);

#ifdef __cplusplus
}
#endif

#endif /* QV_ENGINE_RECOGNITION_H */
