/*
 * Implements the Options sheet's two pages and the sheet. The sheet's constructor copies the
 * application's settings into workingCopy and points both pages at it, so every control edit lands
 * in the copy. Checkboxes and the slider write at once, while the frame and seconds edits are
 * parsed only when the algorithm page is left. Each page's Apply hands the copy and the engine
 * lock to ApplySettings. OnDestroy, or else the destructor, copies the working values back once,
 * guarded by copiedBack.
 */
#include "demo/application_settings.h"

#include "demo/camera_player.h"
#include "demo/resource_ids.h"
#include "demo/settings_lock.h"
#include "demo/wizard_page_with_input.h"

namespace demo {

namespace {

// Ids of the controls on the two page templates. The frame and seconds edits are read by id rather
// than bound to members.
constexpr int IDC_AUTO_SETTINGS = 1033;
constexpr int IDC_USE_TRACKING = 1035;
constexpr int IDC_ENHANCE_MASK = 1036;
constexpr int IDC_ADAPTING_SEP = 1037;
constexpr int IDC_HAND_SECONDS = 1042;
constexpr int IDC_OBJECT_SECONDS = 1043;
constexpr int IDC_HAND_FRAMES = 1040;
constexpr int IDC_OBJECT_FRAMES = 1041;
constexpr int IDC_THRESHOLD = 1051;
constexpr int IDC_THRESHOLD_TEXT = 1052;
constexpr int IDC_BY_COUNT = 1053;
constexpr int IDC_BY_TIME = 1054;

// Top of the threshold slider's range. The slider's position is stored unchanged as
// similarityThreshold.
constexpr int kThresholdMaximum = 500000;

std::string FormatInt(int value)
{
    mfc::CString text;
    text.Format("%d", value);
    return text;
}

// Runs an apply step; a failure is shown in a box instead of ending the
// program.
void ApplyReporting(mfc::CWnd& page, SettingsRecord* settings, win32::EventLock* engineLock)
{
    // A sheet built from a null record gives its pages null settings, so there is nothing to
    // apply.
    if (!settings)
        return;
    try {
        ApplySettings(settings, engineLock);
    } catch (int code) {
        page.MessageBox(ApplyErrorText(code).c_str());
    }
}

}  // namespace

// ----------------------------------------------------------- camera page

CCameraSettings::CCameraSettings() : CPropertyPage(IDD_CAMERA_SETTINGS) {}

void CCameraSettings::DoDataExchange(mfc::CDataExchange* pDX)
{
    mfc::DDX_Control(pDX, IDC_AUTO_SETTINGS, autoSettings);
}

BOOL CCameraSettings::OnInitDialog()
{
    const BOOL result = CPropertyPage::OnInitDialog();
    // Any nonzero value shows as checked; for example, 2 shows as 1.
    if (settings)
        autoSettings.SetCheck(settings->cameraAutoSettings != 0 ? 1 : 0);
    // SetModified comes first, so the page is marked modified even without settings. Only a check
    // state of exactly 0 or 1 is stored; an indeterminate 2 is not. cameraChanged marks the camera
    // part for the next Apply.
    OnClicked(IDC_AUTO_SETTINGS, [this] {
        SetModified(TRUE);
        if (!settings)
            return;
        const int check = autoSettings.GetCheck();
        if (check == 0 || check == 1) {
            settings->cameraAutoSettings = check;
            settings->cameraChanged = 1;
        }
    });
    return result;
}

BOOL CCameraSettings::OnApply()
{
    // The base result is ignored and TRUE is always returned, so a failed apply shows only through
    // its box.
    CPropertyPage::OnApply();
    ApplyReporting(*this, settings, engineLock);
    return TRUE;
}

// -------------------------------------------------------- algorithm page

CQVSettings::CQVSettings() : CPropertyPage(IDD_QV_SETTINGS) {}

void CQVSettings::DoDataExchange(mfc::CDataExchange* pDX)
{
    mfc::DDX_Control(pDX, IDC_USE_TRACKING, useTracking);
    mfc::DDX_Control(pDX, IDC_ENHANCE_MASK, enhanceMask);
    mfc::DDX_Control(pDX, IDC_ADAPTING_SEP, adaptingSep);
    mfc::DDX_Control(pDX, IDC_BY_COUNT, byCount);
    mfc::DDX_Control(pDX, IDC_BY_TIME, byTime);
    mfc::DDX_Control(pDX, IDC_THRESHOLD, threshold);
}

BOOL CQVSettings::OnInitDialog()
{
    const BOOL result = CPropertyPage::OnInitDialog();
    if (settings) {
        useTracking.SetCheck(settings->useTracking != 0);
        adaptingSep.SetCheck(settings->adaptingSep != 0);
        enhanceMask.SetCheck(settings->enhanceMask != 0);
        // The two radio buttons mirror one field: exactly one is checked, and byTime is checked
        // for any nonzero learnByTime.
        byTime.SetCheck(settings->learnByTime != 0);
        byCount.SetCheck(settings->learnByTime == 0);
        threshold.SetRange(0, kThresholdMaximum, FALSE);
        int32_t position = 0;
        {
            SettingsLockHold hold(settings->settingsLock);
            position = settings->similarityThreshold;
        }
        threshold.SetPos(position);
        SetDlgItemText(IDC_THRESHOLD_TEXT, FormatInt(position));
        SetDlgItemText(IDC_HAND_FRAMES, FormatInt(settings->handFrames));
        SetDlgItemText(IDC_OBJECT_FRAMES, FormatInt(settings->objectFrames));
        SetDlgItemText(IDC_OBJECT_SECONDS, FormatInt(settings->objectSeconds));
        SetDlgItemText(IDC_HAND_SECONDS, FormatInt(settings->handSeconds));
    }
    OnClicked(IDC_USE_TRACKING, [this] { onCheck(useTracking, &SettingsRecord::useTracking); });
    OnClicked(IDC_ENHANCE_MASK, [this] { onCheck(enhanceMask, &SettingsRecord::enhanceMask); });
    OnClicked(IDC_ADAPTING_SEP, [this] { onCheck(adaptingSep, &SettingsRecord::adaptingSep); });
    // Frame edits only mark the page modified, and their values are parsed in OnKillActive. The
    // seconds edits have no change handler here.
    OnControl(IDC_HAND_FRAMES, mfc::EN_CHANGE, [this] { SetModified(TRUE); });
    OnControl(IDC_OBJECT_FRAMES, mfc::EN_CHANGE, [this] { SetModified(TRUE); });
    // Custom-draw notifications also arrive on repaints, so onTrackbar can run with an unchanged
    // position and still set algorithmChanged.
    OnControl(IDC_THRESHOLD, mfc::NM_CUSTOMDRAW, [this] { onTrackbar(); });
    return result;
}

// Shared by the three checkboxes; the member pointer picks which record field the box writes. For
// example, &SettingsRecord::enhanceMask receives the enhance box's 0 or 1.
void CQVSettings::onCheck(mfc::CButton& box, int32_t SettingsRecord::*field)
{
    SetModified(TRUE);
    if (!settings)
        return;
    const int check = box.GetCheck();
    if (check == 0 || check == 1) {
        settings->*field = check;
        settings->algorithmChanged = 1;
    }
}

void CQVSettings::onTrackbar()
{
    // The label follows the slider even when there are no settings. The stored value is read from
    // the control again, under the lock.
    const int position = threshold.GetPos();
    SetDlgItemText(IDC_THRESHOLD_TEXT, FormatInt(position));
    if (!settings)
        return;
    SettingsLockHold hold(settings->settingsLock);
    settings->similarityThreshold = threshold.GetPos();
    settings->algorithmChanged = 1;
}

BOOL CQVSettings::OnKillActive()
{
    const BOOL result = CPropertyPage::OnKillActive();
    // IsWindow keeps controls from being read once the page window is gone.
    if (settings && IsWindow()) {
        // Only a byTime check of exactly 1 means learning by time. algorithmChanged is set on
        // every leave, whatever changed.
        settings->learnByTime = byTime.GetCheck() == 1 ? 1 : 0;
        settings->algorithmChanged = 1;
        const struct {
            int id;
            int32_t SettingsRecord::*field;
        } edits[] = {
            {IDC_HAND_FRAMES, &SettingsRecord::handFrames},
            {IDC_OBJECT_FRAMES, &SettingsRecord::objectFrames},
            {IDC_HAND_SECONDS, &SettingsRecord::handSeconds},
            {IDC_OBJECT_SECONDS, &SettingsRecord::objectSeconds},
        };
        for (const auto& edit : edits) {
            // Each text is cut to its first 31 characters. ParseCount gets the field by reference,
            // and a true result marks the algorithm part changed.
            const std::string text = GetDlgItemText(edit.id).substr(0, 31);
            if (ParseCount(text, settings->*edit.field))
                settings->algorithmChanged = 1;
        }
    }
    return result;
}

BOOL CQVSettings::OnApply()
{
    CPropertyPage::OnApply();
    ApplyReporting(*this, settings, engineLock);
    return TRUE;
}

// ----------------------------------------------------------------- sheet

namespace {
// Set by the open sheet's OnInitDialog and cleared by that same sheet's OnDestroy.
CApplicationSettings* running = nullptr;
}  // namespace

CApplicationSettings* CApplicationSettings::Running()
{
    return running;
}

CApplicationSettings::CApplicationSettings(SettingsRecord* appSettings, win32::EventLock* engineLock)
    : CPropertySheet(nullptr), appSettings(appSettings)
{
    // With a null appSettings, workingCopy stays empty, so both pages get null settings and their
    // handlers only mark the page modified.
    if (appSettings) {
        workingCopy = std::make_unique<SettingsRecord>(*appSettings);
        workingCopy->isCopy = 1;
        // Read under the lock: the threshold is shared with the player thread.
        SettingsLockHold hold(appSettings->settingsLock);
        workingCopy->similarityThreshold = appSettings->similarityThreshold;
    }
    // Both pages edit the same copy, so a change on one page is part of either page's Apply.
    for (auto* page : {&cameraPage.settings, &algorithmPage.settings})
        *page = workingCopy.get();
    cameraPage.engineLock = engineLock;
    algorithmPage.engineLock = engineLock;
    AddPage(&cameraPage);
    AddPage(&algorithmPage);
}

// Covers a sheet whose window was never opened or destroyed. copiedBack, set by OnDestroy, stops a
// second copy back.
CApplicationSettings::~CApplicationSettings()
{
    // The copy shares the application's lock; it never closes it.
    if (!copiedBack && workingCopy && appSettings)
        CopySettingsBack(*workingCopy, *appSettings);
}

BOOL CApplicationSettings::OnInitDialog()
{
    const BOOL result = CPropertySheet::OnInitDialog();
    SetWindowText("Options");
    // Registered only after the base init, once the window exists.
    running = this;
    return result;
}

void CApplicationSettings::OnDestroy()
{
    CPropertySheet::OnDestroy();
    // Cleared only when it still points at this sheet, so another open sheet stays registered.
    if (running == this)
        running = nullptr;
    // This runs however the sheet closes, so edits kept after Cancel reach the application's
    // record too.
    if (workingCopy && appSettings && !copiedBack) {
        CopySettingsBack(*workingCopy, *appSettings);
        copiedBack = true;
    }
}

}  // namespace demo
