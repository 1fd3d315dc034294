/*
 * Background and object segmentation of camera frames (functions QVSeg...).
 *
 * For a fixed camera the engine learns the static background, learns the
 * colours of the user's hand, and then separates a hand-held object from both,
 * frame by frame. Frames are txpfRgb images of the segmentation size. The
 * images handed out stay the engine's and are rewritten by the next frame.
 *
 * Null arguments give -11 without a message (the two size functions name the
 * argument). A failure of OpenCV inside a frame gives -90 (-4 when memory ran
 * out).
 */
#ifndef QV_ENGINE_SEGMENTATION_H
#define QV_ENGINE_SEGMENTATION_H

#include "TxCore.h"
#include "TxImages.h"
#include "qvengine/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Largest width or height of the segmentation images. */
#define QV_SEG_MAX_IMAGE_SIZE 16384

/* pValue = {width, height}, each 1..QV_SEG_MAX_IMAGE_SIZE (-10 "pValue is
 * invalid"). The same size again keeps the images; another size replaces them. */
TxResultCode QVSegSetImageSize(HEngine hEngine, const int* pValue);
/* pValue receives {width, height}; {0, 0} before a size is set. */
TxResultCode QVSegGetImageSize(HEngine hEngine, int* pValue);

/* Clears the background histogram; the next QVSegLearnBackground starts anew. */
TxResultCode QVSegResetBackground(HEngine hEngine);
/*
 * One frame of background learning. *phBackground = the background (RGB);
 * *pbLearning = 1 while the frames still change, 0 once a frame shows none.
 * -7 before QVSegSetImageSize; -10 for a frame of another size; -13 for a frame
 * that is not txpfRgb.
 */
TxResultCode QVSegLearnBackground(HEngine hEngine, TxImage* hImage, TxImage** phBackground, int* pbLearning);
/*
 * One frame of object separation: *phMask = the object mask (txpfGrayscale,
 * 255 = object), *phBackground = the background, *phObject = the object on a
 * grey field, *pbFound = 1 when an object was found. Errors as above.
 */
TxResultCode QVSegSeparateObject(HEngine hEngine, TxImage* hImage, TxImage** phMask, TxImage** phBackground,
                                 TxImage** phObject, int* pbFound);

/* Empties the learnt foreground (hand) colour histogram. */
TxResultCode QVSegClearForegroundHistogram(HEngine hEngine);
TxResultCode QVSegClearHandHistogram(HEngine hEngine);

/* Byte size of a colour-histogram blob of the foreground histogram (1054). */
TxResultCode QVSegGetHistogramSize(HEngine hEngine, unsigned* pSize);
/* Write the histogram's blob; -1 when bufferSize is below its size. */
TxResultCode QVSegSaveForegroundHistogram(HEngine hEngine, void* pBuffer, unsigned bufferSize);
TxResultCode QVSegSaveHandHistogram(HEngine hEngine, void* pBuffer, unsigned bufferSize);
/*
 * Replace the histogram from a blob: -100 when bufferSize is below
 * QVSegGetHistogramSize; -1 when the blob does not begin with "v1r1ch"; -13 for
 * a blob that is not 16 x 16 bins with finite ranges (low < high) and finite,
 * non-negative bins inside bufferSize. A refused blob changes nothing.
 */
TxResultCode QVSegLoadForegroundHistogram(HEngine hEngine, const void* pBuffer, unsigned bufferSize);
TxResultCode QVSegLoadHandHistogram(HEngine hEngine, const void* pBuffer, unsigned bufferSize);

#ifdef __cplusplus
}
#endif

#endif /* QV_ENGINE_SEGMENTATION_H */
