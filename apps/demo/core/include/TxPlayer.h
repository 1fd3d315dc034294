/*
 * TxPlayer.h - the frame player: plays a camera frame by frame on the thread
 * that calls TxPlayerRun and hands every frame to a callback, while other
 * threads stop, pause or resume it by changing its state.
 *
 * Callers serialise their own calls; TxPlayerStop, TxPlayerPause,
 * TxPlayerRun on a paused player and TxPlayerSetCamera may come from another
 * thread while a run is in progress. A player must not be freed during a run.
 */
#ifndef TX_PLAYER_H
#define TX_PLAYER_H

#include <stdint.h>

#include "CsmCameraManager.h"
#include "TxCore.h"
#include "TxImages.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum TxPlayerState {
  txpsIdle = 0,
  txpsRunning = 1,
  txpsStopped = 2,
  txpsPaused = 3
} TxPlayerState;

typedef enum TxPlayerSourceKind {
  txpskNone = 0, /* 1 means the same */
  txpskCamera = 4
} TxPlayerSourceKind;

/* The procedure owns hImage and frees it. */
typedef void (*TxPlayerFrameProc)(TxImage* hImage, void* pUserData);
typedef void (*TxPlayerImageMaskProc)(TxImage* hImage, TxImage* hMask, void* pUserData);
typedef void (*TxPlayerNotifyProc)(void* pUserData);

typedef struct TxPlayerRecord* TxPlayer;

/* Every procedure may be null. A camera source calls frameProc and
 * sourceChangedProc; the others are kept only. */
TxResultCode TxPlayerCreate(TxPlayerFrameProc frameProc, TxPlayerImageMaskProc imageMaskProc,
                            TxPlayerNotifyProc sequenceStartProc, TxPlayerNotifyProc sequenceEndProc,
                            TxPlayerNotifyProc stoppedProc, TxPlayerNotifyProc pausedProc,
                            TxPlayerNotifyProc sourceChangedProc, void* pUserData, TxPlayer* pHPlayer);
/* Null accepted. */
void TxPlayerFree(TxPlayer hPlayer);
/* Stops the player; a null camera is accepted. sourceChangedProc is called
 * only when the player had no camera source before. */
TxResultCode TxPlayerSetCamera(TxPlayer hPlayer, CsmCamera hCamera);
TxResultCode TxPlayerGetState(TxPlayer hPlayer, TxPlayerState* pValue);
/* -4 capture did not start, -3 a frame was not fetched, 0 none yet. */
TxResultCode TxPlayerGetLastError(TxPlayer hPlayer, int32_t* pValue);
/* A running loop ends at its next look at the state. */
TxResultCode TxPlayerStop(TxPlayer hPlayer);
/* -7 without a source. A paused loop waits without fetching. */
TxResultCode TxPlayerPause(TxPlayer hPlayer);
/* Plays the source on the calling thread until stopped; on a paused player
 * only sets it running again and returns at once. A failed run returns the
 * failure and leaves the state txpsRunning. */
TxResultCode TxPlayerRun(TxPlayer hPlayer);

#ifdef __cplusplus
}
#endif

#endif /* TX_PLAYER_H */
