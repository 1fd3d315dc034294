// demo/demo_app.h - the application object: the one camera player, the
// settings, the engine, and the wizard of thirteen pages built, run and torn
// down in InitInstance.
#pragma once

#include <functional>

#include "demo/callbacks.h"
#include "demo/camera_player.h"
#include "demo/settings_record.h"
#include "mfc/app.h"
#include "win32/event_lock.h"

namespace demo {

class CWizardSheet;

class CQuorvaneDemoLiteApp : public mfc::CWinApp, public CCallback {
public:
    CQuorvaneDemoLiteApp();
    ~CQuorvaneDemoLiteApp() override;

    // Builds and runs the wizard; always FALSE (the program then ends).
    BOOL InitInstance() override;
    // The camera was chosen: it becomes the player's source and the
    // settings' camera (a failure is thrown as its int code).
    void Invoke(intptr_t camera) override;

    CCustomPlayer player;
    SettingsRecord settings;
    // Every use of the engine, by either thread, holds this.
    win32::EventLock engineLock;

    // For tests: called once the sheet's pages are wired, before it runs;
    // the sheet while it runs.
    std::function<void(CWizardSheet&)> onSheetBuilt;
    CWizardSheet* runningSheet = nullptr;
    // For tests: the engine is released before this is called.
    std::function<void()> onEngineFreed;
    // What the hand page counts time with.
    std::function<int64_t()> clock;
};

}  // namespace demo
