/*
 * CsmCameraManager.h - the camera manager: the cameras of this computer with
 * their names and capture formats, starting and stopping capture, and frames
 * as txpfRgb images (top-down rows) owned by the caller.
 *
 * CsmInitialize lists the cameras once; every call counts and the matching
 * last CsmUninitialize frees them. Camera handles stay valid until then.
 * The functions are for one thread at a time, except CsmCameraGetFrame,
 * which may run on a worker thread while capture runs, also in a loop
 * without pauses. Capture may be stopped while that thread is inside
 * CsmCameraGetFrame: the stop waits only for a frame being copied (never for
 * the next frame to arrive, and never behind fetches that start after it),
 * and a fetch waiting for a frame is woken and returns -1.
 */
#ifndef CSM_CAMERA_MANAGER_H
#define CSM_CAMERA_MANAGER_H

#include <stdint.h>
#include <wchar.h>

#include "TxCore.h"
#include "TxImages.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CsmCameraRecord* CsmCamera;

typedef struct CsmCameraFormat {
  int32_t Width;
  int32_t Height;
  float FrameRate;
} CsmCameraFormat;

/* Camera parameter ids (booleans). */
#define CSM_PARAMETER_MIRROR_HORIZONTAL 10200
#define CSM_PARAMETER_MIRROR_VERTICAL 10201
#define CSM_PARAMETER_AUTOMATIC_SETTINGS 10301

TxResultCode CsmGetInfoW(TxModuleInfoW* pInfo);

TxResultCode CsmInitialize(void);
void CsmUninitialize(void);
TxResultCode CsmGetCameraCount(int* pValue);
TxResultCode CsmGetCamera(int index, CsmCamera* pHCamera);

/* "[index] device name". A null value returns the length (no terminator);
 * a buffer must hold length + 1 characters. */
TxResultCode CsmCameraGetName(CsmCamera hCamera, wchar_t* value);
/* The formats the camera lists, each once; free *pArFormats with TxFree. */
TxResultCode CsmCameraGetFormats(CsmCamera hCamera, int* pCount, CsmCameraFormat** pArFormats);
TxResultCode CsmCameraGetFormat(CsmCamera hCamera, CsmCameraFormat* pValue);
/* Only while not capturing (-7); the format is checked when capture starts. */
TxResultCode CsmCameraSetFormat(CsmCamera hCamera, const CsmCameraFormat* pValue);
TxResultCode CsmCameraIsCapturing(CsmCamera hCamera, int* pValue);
TxResultCode CsmCameraStartCapturing(CsmCamera hCamera);
TxResultCode CsmCameraStopCapturing(CsmCamera hCamera);
/* The next frame (waits at most about a second); free it with TxImageFree. */
TxResultCode CsmCameraGetFrame(CsmCamera hCamera, TxImage** pHImage);

#ifdef __cplusplus
}
#endif

#endif /* CSM_CAMERA_MANAGER_H */
