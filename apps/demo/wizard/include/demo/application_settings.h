// demo/application_settings.h - the Options sheet: a camera page and an
// algorithm page editing a working copy of the application's settings.
// Apply pushes changed values to the camera and the engine; closing the
// sheet, however it is closed, copies the values back into the
// application's record (edits kept after Cancel are sent by the next Apply).
#pragma once

#include <memory>

#include "demo/settings_record.h"
#include "mfc/controls.h"
#include "mfc/property_sheet.h"
#include "win32/event_lock.h"

namespace demo {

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
