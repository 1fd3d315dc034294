/*
 * Settings shared with the settings page. Changed camera and algorithm choices are pushed to the
 * player and the engine, and their change flags are cleared. A working copy's values are copied
 * back under the settings lock. Counts typed as text are validated.
 */
#include "demo/settings_record.h"

#include <charconv>

#include "demo/camera_player.h"
#include "demo/engine_hold.h"
#include "demo/settings_lock.h"

namespace demo {

namespace {

// The engine parameters of the algorithm page's three switches.
constexpr int kUseTracking = 50200;
constexpr int kEnhanceMask = 50100;
constexpr int kAdaptingSep = 50000;

}  // namespace

SettingsRecord DefaultSettings()
{
    SettingsRecord settings;
    // The event is manual-reset and starts signalled, so the first SettingsLockHold passes at
    // once.
    settings.settingsLock = win32::CreateEventW(true, true);
    return settings;
}

void ApplySettings(SettingsRecord* record, win32::EventLock* engineLock, ParameterSetter setParameter)
{
    if (!record)
        return;
    if (record->cameraChanged && record->camera && record->player)
        record->player->SetAutoSettings(record->cameraAutoSettings);
    // The three switches are set while the engine lock is held.
    if (record->algorithmChanged && record->engine) {
        EngineHold hold(engineLock);
        Check(setParameter(record->engine, kUseTracking, &record->useTracking));
        Check(setParameter(record->engine, kEnhanceMask, &record->enhanceMask));
        Check(setParameter(record->engine, kAdaptingSep, &record->adaptingSep));
    }
    // The flags are cleared even when no camera, player or engine was there to take the change, so
    // such a change is dropped.
    record->cameraChanged = 0;
    record->algorithmChanged = 0;
}

void CopySettingsBack(const SettingsRecord& workingCopy, SettingsRecord& appSettings)
{
    // Only these values are copied. The camera, player, engine and lock of appSettings stay as
    // they are.
    SettingsLockHold hold(appSettings.settingsLock);
    appSettings.cameraAutoSettings = workingCopy.cameraAutoSettings;
    appSettings.useTracking = workingCopy.useTracking;
    appSettings.enhanceMask = workingCopy.enhanceMask;
    appSettings.adaptingSep = workingCopy.adaptingSep;
    appSettings.cameraChanged = workingCopy.cameraChanged;
    appSettings.algorithmChanged = workingCopy.algorithmChanged;
    appSettings.learnByTime = workingCopy.learnByTime;
    appSettings.similarityThreshold = workingCopy.similarityThreshold;
    appSettings.handFrames = workingCopy.handFrames;
    appSettings.objectFrames = workingCopy.objectFrames;
    appSettings.handSeconds = workingCopy.handSeconds;
    appSettings.objectSeconds = workingCopy.objectSeconds;
}

bool ParseCount(const std::string& text, int32_t& field)
{
    int32_t value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto [stop, error] = std::from_chars(begin, end, value);
    // Empty text, a leading space, trailing text, overflow and negatives such as "-3" are all
    // rejected, and field is left unchanged.
    if (text.empty() || error != std::errc() || stop != end || value < 0)
        return false;
    field = value;
    return true;
}

std::string ApplyErrorText(int code)
{
    return "Settings could not be applied (code " + std::to_string(code) + ").";
}

}  // namespace demo
