/*
 * Wizard pages for finding and choosing a camera. The connection page searches as soon as it is
 * activated, then again each time its one-second countdown runs out. It advances with PressNext
 * when the camera manager reports any camera, and switches to notFoundPage after its attempts are
 * used up; the not-found page's button returns to the connection page. The selection page lists
 * camera names, enables Next only while an item is selected, and on Next starts and stops capture
 * once to test the chosen camera. It refuses to be left while cameraStarted is 0, and int error
 * codes are shown in message boxes.
 */
#include "demo/camera_pages.h"

#include <vector>

#include "TxNarrowText.h"
#include "demo/resource_ids.h"
#include "demo/wizard_page_with_input.h"

namespace demo {

namespace {

constexpr int IDC_CAMERA_PICTURE = 1049;
constexpr int IDC_COMPUTER_PICTURE = 1048;
constexpr int IDC_CHECKING = 1020;
constexpr int IDC_REFRESH_CONNECTION = 1017;
constexpr int IDC_CROSS = 1019;
constexpr int IDC_REFRESH_LIST = 1006;
constexpr int IDC_SELECT_PICTURE = 1046;
// Timer id shared by every SetTimer and KillTimer call for the search countdown.
constexpr mfc::UINT kSearchTimer = 1;

const char* const kConnectionError = "Camera connection page error (code %d).";
const char* const kSelectionError = "Camera selection page error (code %d).";

}  // namespace

// ------------------------------------------------------------ connection

CCameraConnectionPage::CCameraConnectionPage() : CWizardPage(IDD_CAMERA_CONNECTION) {}

void CCameraConnectionPage::DoDataExchange(mfc::CDataExchange* pDX)
{
    mfc::DDX_Control(pDX, IDC_CAMERA_PICTURE, camera);
    mfc::DDX_Control(pDX, IDC_COMPUTER_PICTURE, computer);
    mfc::DDX_Control(pDX, IDC_HEADING, heading);
    mfc::DDX_Control(pDX, IDC_CHECKING, status);
}

BOOL CCameraConnectionPage::OnInitDialog()
{
    // The base result is ignored, and TRUE is returned in every case.
    CWizardPage::OnInitDialog();
    // The animation plays only if both the control and the clip load. The page works without it.
    if (animation.SubclassDlgItem(IDC_ANIMATION, this) && animation.Open(IDR_SEARCH_CLIP))
        animation.Play(0, -1, -1);
    camera.LoadEmf(IDR_EMF_CAMERA);
    computer.LoadEmf(IDR_EMF_COMPUTER);
    // Every WM_TIMER reaches OnTimer, whatever timer id it carries.
    OnMessage(mfc::WM_TIMER, [this](mfc::WPARAM, mfc::LPARAM) -> mfc::LRESULT {
        OnTimer();
        return 0;
    });
    return TRUE;
}

BOOL CCameraConnectionPage::OnSetActive()
{
    const BOOL result = CWizardPage::OnSetActive();
    // Reset on each activation, so a return from the not-found page starts a fresh countdown and a
    // full set of attempts.
    SetDlgItemText(IDC_CHECKING, "");
    countdown = countdownStart;
    attemptsLeft = attemptsStart;
    timerId = SetTimer(kSearchTimer, 1000);
    Search();
    return result;
}

BOOL CCameraConnectionPage::OnKillActive()
{
    const BOOL result = CWizardPage::OnKillActive();
    // Stops the countdown, so no search runs while another page is shown.
    KillTimer(kSearchTimer);
    return result;
}

void CCameraConnectionPage::Search()
{
    try {
        manager.Reinitialize();
        int count = 0;
        Check(CsmGetCameraCount(&count));
        if (count > 0) {
            PressNext();
            return;
        }
        // Example with attemptsStart 3: the search on activation leaves 2, the next timed search
        // leaves 1, and the third reaches 0 and shows the not-found page.
        attemptsLeft -= 1;
        if (attemptsLeft <= 0) {
            KillTimer(kSearchTimer);
            if (sheet && notFoundPage)
                sheet->SetActivePage(notFoundPage);
        } else {
            // Re-arms the timer, which OnTimer killed before calling Search.
            timerId = SetTimer(kSearchTimer, 1000);
        }
    } catch (int code) {
        mfc::CString text;
        text.Format(kConnectionError, code);
        MessageBox(text.c_str());
    }
}

void CCameraConnectionPage::OnTimer()
{
    mfc::CString text;
    // The value shown is the countdown before the decrement. With countdownStart 5 the ticks show
    // 5, 4, 3, 2, 1, and the search runs on the tick that shows 1.
    text.FormatId(IDS_CHECKING_IN, countdown, attemptsLeft);
    SetDlgItemText(IDC_CHECKING, text);
    countdown -= 1;
    // Repaints the status control so the new text appears at once.
    status.Invalidate(TRUE);
    if (countdown <= 0) {
        KillTimer(kSearchTimer);
        Search();
        // Reset after the search, so the next round counts down from the start again.
        countdown = countdownStart;
    }
}

// ------------------------------------------------------------- not found

CCameraNotFound::CCameraNotFound() : CWizardPage(IDD_CAMERA_NOT_FOUND) {}

void CCameraNotFound::DoDataExchange(mfc::CDataExchange* pDX)
{
    mfc::DDX_Control(pDX, IDC_HEADING, heading);
    mfc::DDX_Control(pDX, IDC_CROSS, cross);
    mfc::DDX_Control(pDX, IDC_CAMERA_PICTURE, camera);
}

BOOL CCameraNotFound::OnInitDialog()
{
    const BOOL result = CWizardPage::OnInitDialog();
    camera.LoadEmf(IDR_EMF_CAMERA);
    // Activating the connection page restarts its countdown and attempts through OnSetActive.
    OnClicked(IDC_REFRESH_CONNECTION, [this] {
        if (sheet && connectionPage)
            sheet->SetActivePage(connectionPage);
    });
    return result;
}

// ------------------------------------------------------------- selection

CCameraSelectPage::CCameraSelectPage() : CWizardPage(IDD_CAMERA_SELECT) {}

void CCameraSelectPage::DoDataExchange(mfc::CDataExchange* pDX)
{
    mfc::DDX_Control(pDX, IDC_HEADING, heading);
    mfc::DDX_Control(pDX, IDC_LIST, list);
    mfc::DDX_Control(pDX, IDC_NEXT, next);
    mfc::DDX_Control(pDX, IDC_SELECT_PICTURE, camera);
}

BOOL CCameraSelectPage::OnInitDialog()
{
    const BOOL result = CWizardPage::OnInitDialog();
    OnClicked(IDC_REFRESH_LIST, [this] { RefreshList(); });
    OnControl(IDC_LIST, mfc::LBN_SELCHANGE, [this] { OnSelChange(); });
    OnClicked(IDC_NEXT, [this] { OnNext(); });
    // Filled at init. Refresh and a refused page change fill it again.
    RefreshList();
    camera.LoadEmf(IDR_EMF_CAMERA);
    return result;
}

BOOL CCameraSelectPage::OnKillActive()
{
    // Leaving is refused until Next has started a camera successfully. The list is reloaded so
    // another camera can be picked.
    if (cameraStarted == 0) {
        RefreshList();
        return FALSE;
    }
    return TRUE;
}

void CCameraSelectPage::RefreshList()
{
    // Clearing the list and calling OnSelChange disables Next before cameras are read. A failure
    // part way through keeps the names added so far.
    list.ResetContent();
    OnSelChange();
    try {
        manager.Reinitialize();
        int count = 0;
        Check(CsmGetCameraCount(&count));
        for (int i = 0; i < count; ++i) {
            CsmCamera camera = nullptr;
            Check(CsmGetCamera(i, &camera));
            // A first call with a null buffer gives the name length, negative on failure. For
            // example, length 12 gives a 13-char buffer for the name and its terminator.
            const TxResultCode length = CsmCameraGetName(camera, static_cast<char*>(nullptr));
            Check(length);
            std::vector<char> name(static_cast<size_t>(length) + 1);
            Check(CsmCameraGetName(camera, name.data()));
            list.AddString(CutCameraName(name.data()));
        }
    } catch (int code) {
        mfc::CString text;
        text.Format(kSelectionError, code);
        MessageBox(text.c_str());
    }
}

void CCameraSelectPage::OnSelChange()
{
    int found = -1;
    // Takes the first item for which GetSel is positive. With nothing selected, selectedIndex
    // keeps its earlier value and Next is disabled.
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetSel(i) > 0) {
            found = i;
            break;
        }
    if (found >= 0)
        selectedIndex = found;
    next.EnableWindow(found >= 0);
}

void CCameraSelectPage::OnNext()
{
    // Does nothing until some item has been selected at least once.
    if (selectedIndex < 0)
        return;
    try {
        CsmCamera camera = nullptr;
        Check(CsmGetCamera(selectedIndex, &camera));
        // The format is chosen before the callback, which opens the camera on the player.
        ChooseFormat(camera);
        if (cameraChosen)
            cameraChosen->Invoke(reinterpret_cast<intptr_t>(camera));
        // Set before trying capture. A failed start resets it to 0, and the PressNext below then
        // makes OnKillActive refuse the page change and reload the list.
        cameraStarted = 1;
        if (CsmCameraStartCapturing(camera) < 0) {
            cameraStarted = 0;
            MessageBox("Camera is used by another program!", "Error!", mfc::MB_ICONHAND);
        }
        Check(CsmCameraStopCapturing(camera));
        PressNext();
    } catch (int code) {
        mfc::CString text;
        text.Format(kSelectionError, code);
        MessageBox(text.c_str());
    }
}

}  // namespace demo
