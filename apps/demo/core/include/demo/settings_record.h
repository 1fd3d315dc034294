// demo/settings_record.h - the program's settings, kept in memory for the
// run only; the record layout is fixed (68 bytes of 32-bit fields on the
// system it was designed for).
#pragma once

#include <cstdint>

#include "CsmCameraManager.h"
#include "QVEngine.h"
#include "win32/sync.h"

namespace demo {

class CCameraPlayer;

struct SettingsRecord {
    win32::HANDLE settingsLock = nullptr;  // an event lock, guards similarityThreshold
    int32_t cameraAutoSettings = 1;
    int32_t useTracking = 0;
    int32_t enhanceMask = 0;
    int32_t adaptingSep = 1;
    int32_t cameraChanged = 0;
    int32_t algorithmChanged = 0;
    int32_t isCopy = 0;
    int32_t learnByTime = 1;  // 1: seconds, anything else: frames
    int32_t similarityThreshold = 30000;
    int32_t handFrames = 60;
    int32_t objectFrames = 40;
    int32_t handSeconds = 10;
    int32_t objectSeconds = 10;
    CCameraPlayer* player = nullptr;
    CsmCamera camera = nullptr;
    HEngine engine = nullptr;
};

// The defaults, with a new settings lock (created signalled).
SettingsRecord DefaultSettings();

}  // namespace demo
