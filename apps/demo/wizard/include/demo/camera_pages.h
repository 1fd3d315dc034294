// demo/camera_pages.h - the pages that find a camera and make it the
// player's source: connection (searching with a countdown), not found, and
// selection (with its capture test).
#pragma once

#include <cstdint>

#include "demo/callbacks.h"
#include "demo/camera_search.h"
#include "demo/label.h"
#include "demo/wizard_page.h"
#include "mfc/controls.h"

namespace demo {

// Declares the three camera pages. The connection page keeps a countdown and an attempts counter,
// each with its own start value (2 by default), and drives its search from a timer. It points at
// the not-found page, which points back at it, so this forward declaration is needed. The
// selection page keeps a list, a Next button, the chosen index and a started flag, and holds a
// cameraChosen callback. The connection and selection pages each hold their own CameraManagerHold.
class CCameraNotFound;

class CCameraConnectionPage : public CWizardPage {
public:
    CCameraConnectionPage();

    BOOL OnSetActive() override;
    BOOL OnKillActive() override;

    int32_t countdown = 0;
    int32_t attemptsLeft = 0;
    int32_t countdownStart = 2;
    int32_t attemptsStart = 2;
    // Null until the pages are wired to each other.
    CCameraNotFound* notFoundPage = nullptr;
    CameraManagerHold manager;

protected:
    void DoDataExchange(mfc::CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

private:
    void Search();
    void OnTimer();

    mfc::CAnimateCtrl animation;
    CEnhMetaFileCtrl camera;
    CEnhMetaFileCtrl computer;
    CLabel heading{160};
    CLabel status{130};
    mfc::UINT timerId = 0;
};

class CCameraNotFound : public CWizardPage {
public:
    CCameraNotFound();
    CCameraConnectionPage* connectionPage = nullptr;

protected:
    void DoDataExchange(mfc::CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

private:
    CLabel heading{160};
    CLabel cross{"Arial", 1200, mfc::RGB(255, 0, 0)};
    CEnhMetaFileCtrl camera;
};

class CCameraSelectPage : public CWizardPage {
public:
    CCameraSelectPage();

    BOOL OnKillActive() override;

    CCallback* cameraChosen = nullptr;
    // Starts at -1, before any row of the list is chosen.
    int32_t selectedIndex = -1;
    int32_t cameraStarted = 0;
    CameraManagerHold manager;

protected:
    void DoDataExchange(mfc::CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

private:
    void RefreshList();
    void OnSelChange();
    void OnNext();

    CLabel heading{160};
    mfc::CListBox list;
    mfc::CButton next;
    CEnhMetaFileCtrl camera;
};

}  // namespace demo
