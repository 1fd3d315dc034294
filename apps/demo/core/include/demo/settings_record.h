// demo/settings_record.h - the program's settings, kept in memory for the
// run only, and what the Options sheet does with them: apply, copy back,
// read a typed count. The record layout is fixed (68 bytes of 32-bit fields
// on the system it was designed for).
#pragma once

#include <cstdint>
#include <string>

#include "CsmCameraManager.h"
#include "QVEngine.h"
#include "win32/event_lock.h"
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

// Pushes changed values to the camera (through the player) and to the
// engine (under engineLock), then clears the changed flags. A failed call is
// thrown as its int code at once; the flags then stay set.
// setParameter: how engine parameters are set (tests make it fail).
using ParameterSetter = TxResultCode (*)(HEngine, int, const void*);
void ApplySettings(SettingsRecord* record, win32::EventLock* engineLock = nullptr,
                   ParameterSetter setParameter = QVEngineSetParameter);

// The working copy's values go into the application's record under the
// settings lock, field by field; the record keeps its own lock, isCopy,
// player, camera and engine.
void CopySettingsBack(const SettingsRecord& workingCopy, SettingsRecord& appSettings);

// A count typed (or pasted) into a digits-only edit: the whole text must be
// a decimal number that fits; otherwise (empty, "12x", "-3") false and the
// field keeps its value.
bool ParseCount(const std::string& text, int32_t& field);

// The box text for a failed apply.
std::string ApplyErrorText(int code);

}  // namespace demo
