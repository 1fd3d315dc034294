// demo/application_settings.h - the Options sheet: a camera page and an
// algorithm page editing a working copy of the application's settings.
// Apply pushes changed values to the camera and the engine; closing the
// sheet, however it is closed, copies the values back into the
// application's record (edits kept after Cancel are sent by the next Apply).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "demo/settings_record.h"
#include "mfc/controls.h"
#include "mfc/property_sheet.h"
#include "win32/event_lock.h"

namespace demo {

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

class CCameraSettings : public mfc::CPropertyPage {
public:
    CCameraSettings();
    BOOL OnApply() override;

    SettingsRecord* settings = nullptr;
    win32::EventLock* engineLock = nullptr;

protected:
    void DoDataExchange(mfc::CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

private:
    mfc::CButton autoSettings;
};

class CQVSettings : public mfc::CPropertyPage {
public:
    CQVSettings();
    BOOL OnApply() override;
    BOOL OnKillActive() override;

    SettingsRecord* settings = nullptr;
    win32::EventLock* engineLock = nullptr;

protected:
    void DoDataExchange(mfc::CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

private:
    void onCheck(mfc::CButton& box, int32_t SettingsRecord::*field);
    void onTrackbar();

    mfc::CButton useTracking;
    mfc::CButton enhanceMask;
    mfc::CButton adaptingSep;
    mfc::CButton byCount;
    mfc::CButton byTime;
    mfc::CSliderCtrl threshold;
};

class CApplicationSettings : public mfc::CPropertySheet {
public:
    CApplicationSettings(SettingsRecord* appSettings, win32::EventLock* engineLock = nullptr);
    ~CApplicationSettings() override;

    CCameraSettings cameraPage;
    CQVSettings algorithmPage;
    SettingsRecord* appSettings;
    std::unique_ptr<SettingsRecord> workingCopy;

    // For tests: the sheet whose window is open, else null (GUI thread).
    static CApplicationSettings* Running();

protected:
    BOOL OnInitDialog() override;
    void OnDestroy() override;

private:
    bool copiedBack = false;
};

}  // namespace demo
