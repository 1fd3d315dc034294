/*
 * Base behaviour for wizard pages fed by the player. Activation clears the finished flag, prepares
 * input and hands the page to requestInput; deactivation hands 0 instead. Frames arrive on the
 * player's thread through OnNewFrame and are checked in TakeFrame under pageLock. Errors are
 * posted as WM_PAGE_ERROR, to be shown on the window's thread one at a time.
 */
#include "demo/wizard_page_with_input.h"

#include "TxImages.h"
#include "demo/resource_ids.h"

namespace demo {

CWizardPageWithInput::CWizardPageWithInput(mfc::UINT templateId, const char* errorText)
    : CWizardPage(templateId), errorText(errorText)
{
}

CWizardPageWithInput::~CWizardPageWithInput() = default;

BOOL CWizardPageWithInput::OnInitDialog()
{
    const BOOL result = CWizardPage::OnInitDialog();
    // Clearing errorPending after the box is closed lets the next error be posted.
    OnMessage(WM_PAGE_ERROR, [this](mfc::WPARAM wParam, mfc::LPARAM) -> mfc::LRESULT {
        MessageBox(ErrorText(static_cast<int>(wParam)).c_str());
        errorPending = false;
        return 0;
    });
    return result;
}

BOOL CWizardPageWithInput::OnSetActive()
{
    const BOOL result = CWizardPage::OnSetActive();
    // Pages come back (the learn-more loop): a finished step starts anew.
    finished = false;
    try {
        // An int thrown here is formatted with errorText and shown; the page still activates and
        // requests input.
        PrepareInput();
    } catch (int code) {
        MessageBox(ErrorText(code).c_str());
    }
    if (requestInput)
        requestInput->Invoke(reinterpret_cast<intptr_t>(static_cast<IFramePage*>(this)));
    return result;
}

BOOL CWizardPageWithInput::OnKillActive()
{
    const BOOL result = CWizardPage::OnKillActive();
    if (requestInput)
        requestInput->Invoke(0);
    return result;
}

bool CWizardPageWithInput::TakeFrame(TxImage* hImage)
{
    if (finished.load())
        return false;
    pageLock.Take();
    try {
        uint32_t width = 0, height = 0;
        Check(TxImageGetWidth(hImage, &width));
        Check(TxImageGetHeight(hImage, &height));
        if (width != lastWidth || height != lastHeight)
            OnFrameSizeChanged(width, height);
        lastWidth = width;
        lastHeight = height;
    } catch (...) {
        // The lock is released before rethrowing so that the next frame can take it.
        pageLock.Release();
        throw;
    }
    pageLock.Release();
    return true;
}

void CWizardPageWithInput::OnNewFrame(TxImage* hImage)
{
    try {
        TakeFrame(hImage);
    } catch (int code) {
        ReportError(code);
    }
}

void CWizardPageWithInput::OnError(int code)
{
    ReportError(code);
}

void CWizardPageWithInput::FinishOnPlayerThread()
{
    // Only the first call presses Next; later calls do nothing until OnSetActive clears the flag.
    if (finished.exchange(true))
        return;
    if (sheet)
        sheet->PressButton(mfc::PSBTN_NEXT);
}

void CWizardPageWithInput::ReportError(int code)
{
    // While an error is pending, others are dropped. The flag is cleared again when the window is
    // gone or the post fails.
    if (errorPending.exchange(true))
        return;
    if (!IsWindow() || !PostMessage(WM_PAGE_ERROR, static_cast<mfc::WPARAM>(code), 0))
        errorPending = false;
}

mfc::CString CWizardPageWithInput::ErrorText(int code) const
{
    mfc::CString text;
    text.Format(errorText, code);
    return text;
}

void CWizardPageWithInput::ShowRemainingOnUpdate(CLabel& status, const int32_t* byTime)
{
    // status and the value behind byTime must outlive this handler. byTime is read at each update,
    // and wParam carries the count left.
    OnMessage(WM_PAGE_UPDATE, [this, &status, byTime](mfc::WPARAM wParam, mfc::LPARAM) -> mfc::LRESULT {
        mfc::CString text;
        text.FormatId(*byTime ? IDS_SECONDS_LEFT : IDS_FRAMES_LEFT, static_cast<int>(wParam));
        SetDlgItemText(IDC_STATUS, text);
        status.Invalidate(TRUE);
        return 1;
    });
}

}  // namespace demo
