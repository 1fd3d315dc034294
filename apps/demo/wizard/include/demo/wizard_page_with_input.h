// demo/wizard_page_with_input.h - the base of the pages that work on live
// camera frames. Frames arrive on the player thread (OnNewFrame); activation,
// commands and WM_PAGE_UPDATE run on the GUI thread.
//
// The player thread never waits for the GUI thread: a page that finishes its
// step there marks itself finished (later frames are dropped) and posts its
// Next press, and failures are posted to the GUI thread as one message box
// at a time.
#pragma once

#include <atomic>
#include <cstdint>

#include "demo/callbacks.h"
#include "demo/camera_player.h"
#include "demo/engine_hold.h"
#include "demo/label.h"
#include "demo/wizard_page.h"
#include "win32/event_lock.h"

namespace demo {

// Posted by a page to its own window from the player thread; wParam as the
// page says.
constexpr mfc::UINT WM_PAGE_UPDATE = mfc::WM_APP + 0x65;
// A failure to report on the GUI thread; wParam is the code.
constexpr mfc::UINT WM_PAGE_ERROR = mfc::WM_APP + 0x66;

class CWizardPageWithInput : public CWizardPage, public IFramePage {
public:
    // errorText: the page's "... error (code %d)." pattern.
    CWizardPageWithInput(mfc::UINT templateId, const char* errorText);
    ~CWizardPageWithInput() override;

    // Base behaviour, then the engine is prepared (PrepareInput) and only
    // then input is asked for.
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;

    // Player thread. Overrides call TakeFrame first.
    void OnNewFrame(TxImage* hImage) override;
    // A failed run or setting (player thread): posted with the page's text.
    void OnError(int code) override;
    virtual void OnFrameSizeChanged(uint32_t width, uint32_t height) = 0;

    CCallback* requestInput = nullptr;
    // Guards every use of the engine, from either thread.
    win32::EventLock* engineLock = nullptr;
    uint32_t lastWidth = 0;
    uint32_t lastHeight = 0;
    win32::EventLock pageLock;

    bool IsFinished() const { return finished.load(); }
    // The box text for a code.
    mfc::CString ErrorText(int code) const;

protected:
    BOOL OnInitDialog() override;
    // GUI thread, before input is asked for: reset or clear engine state.
    virtual void PrepareInput() {}
    // The base step: drops frames after the page finished; notices size
    // changes under pageLock. False when the frame is to be dropped.
    bool TakeFrame(TxImage* hImage);
    // Player thread: the step is done; later frames are dropped and the
    // sheet's Next press is queued for the GUI thread.
    void FinishOnPlayerThread();
    // Any thread: one box with the page's text at a time; further failures
    // while it is pending are dropped.
    void ReportError(int code);
    // The learning pages' countdown: WM_PAGE_UPDATE (wParam = what is left)
    // shows seconds or frames left in status, as *byTime says at that moment.
    void ShowRemainingOnUpdate(CLabel& status, const int32_t* byTime);

    const char* errorText;
    std::atomic<bool> finished{false};
    std::atomic<bool> errorPending{false};
};

}  // namespace demo
