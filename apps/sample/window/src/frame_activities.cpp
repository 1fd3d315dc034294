// The main frame between the user's commands and the view: which activity
// runs over which frame source, how the controls follow it, and how one frame
// is shown.
#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

#include <wx/evtloop.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "FrameCapturer.h"
#include "Globals.h"
#include "ImageLoader.h"
#include "LearnTask.h"
#include "Prompt.h"
#include "QVSampleFrm.hpp"
#include "QVView.hpp"
#include "RecognizeTask.h"
#include "TxImages.hpp"
#include "frame_ids.hpp"
#include "wx_prompt.hpp"

namespace {

const wxString kTitle = "Quorvane 2.0 Algorithm Demo";
constexpr int kModeLive = 0;
constexpr int kModeLearn = 1;
constexpr int kModeRecognize = 2;

// Counts a running ShowFrame for as long as it lives.
class DepthScope {
public:
    explicit DepthScope(int& depth) : depth(depth) { ++depth; }
    ~DepthScope() { --depth; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;

private:
    int& depth;
};

}  // namespace

void QVSampleFrm::OnLearn(wxCommandEvent&)
{
    mode = kModeLearn;
    if (OpenDataSource())
        StartTask(mode);
    opening.reset();
}

void QVSampleFrm::OnRecognize(wxCommandEvent&)
{
    mode = kModeRecognize;
    if (OpenDataSource())
        StartTask(mode);
    opening.reset();
}

void QVSampleFrm::OnLiveRecognition(wxCommandEvent&)
{
    mode = kModeLive;
    if (!CloseTask(true))
        return;
    FillFrameList();
    capturer.reset();
    auto* recognize = new RecognizeTask(1, &database);
    database.SetCheckedListener(recognize);
    capturer = std::make_unique<FrameCapturer>(this, this, recognize);
    if (!capturer->StartCapturing()) {
        capturer.reset();
        database.SetCheckedListener(nullptr);
        return;
    }
    ShowCaptureControls();
    SetTitle(wxString::Format("%s - Live Recognition", kTitle));
    if (helpBookLoaded)
        helpController.Display("liverec.html");
}

void QVSampleFrm::ShowCaptureControls()
{
    menuBar->Enable(ID_OPTIONS, false);
    view->SetTask(capturer.get());
    auiManager.GetPane("finish_capture").Show();
    UpdateLayout();
    Layout();
}

void QVSampleFrm::HideCaptureControls()
{
    SetTitle(kTitle);
    menuBar->Enable(ID_OPTIONS, true);
    auiManager.GetPane("finish_capture").Hide();
    UpdateLayout();
    Layout();
}

bool QVSampleFrm::OpenDataSource()
{
    if (!CloseTask(true))
        return false;
    FillFrameList();
    const int kind = sourceCombo->GetSelection();
    wxString failure;
    switch (kind) {
    case kSourceImageFile:
        loader = std::make_unique<ImageFileLoader>();
        failure = "Failed to load selected image(s).";
        break;
    case kSourceDirectory:
        loader = std::make_unique<ImageDirectoryLoader>();
        failure = "Failed to load images from the selected directory.";
        break;
    case kSourceVideoFile:
        loader = std::make_unique<VideoLoader>();
        failure = "Failed to load video from the selected directory.";
        break;
    case kSourceCamera:
        // Learning or recognition starts once the recording has finished.
        capturer.reset();
        capturer = std::make_unique<FrameCapturer>(this, this, nullptr);
        if (capturer->StartCapturing())
            ShowCaptureControls();
        else
            capturer.reset();
        return false;
    default:
        return false;
    }
    if (!loader->Choose(this)) {
        loader.reset();
        FillFrameList();
        return false;
    }
    // Opening a large source and loading its first frame take seconds: the
    // pointer is busy from here until the frame shows, over a window drawn
    // again where the chooser was.
    opening.emplace();
    CatchUpAfterDialog();
    if (loader->Open())
        return true;
    opening.reset();
    GetPrompt().ShowMessage(failure, "Message");
    loader.reset();
    return false;
}

void QVSampleFrm::StartTask(int newMode)
{
    frameCombo->Enable(true);
    wxString title = kTitle;
    if (newMode == kModeLearn) {
        EnableNavigation(ID_PREVIOUS, ID_RELOAD, true);
        EnableTools(true);
        menuBar->Enable(ID_ADD_TO_DATABASE, true);
        task = std::make_unique<LearnTask>(loader->GetCount(), &database);
        SelectTool(ID_SHAPE_TOOL);
        FillFrameList();
        title = wxString::Format("%s - Learn", kTitle);
        ShowHelpPage("learn.html");
    } else if (newMode == kModeRecognize) {
        EnableNavigation(ID_PREVIOUS, ID_STOP, true);
        auto recognize = std::make_unique<RecognizeTask>(loader->GetCount(), &database);
        database.SetCheckedListener(recognize.get());
        task = std::move(recognize);
        FillFrameList();
        title = wxString::Format("%s - Recognize", kTitle);
        ShowHelpPage("recognize.html");
    }
    SetTitle(title);
    Refresh();
}

void QVSampleFrm::StartActivity(std::unique_ptr<ImageLoader> source, std::unique_ptr<Task> activity)
{
    if (!CloseTask(true))
        return;
    loader = std::move(source);
    task = std::move(activity);
    frameCombo->Enable(true);
    EnableNavigation(ID_PREVIOUS, ID_STOP, true);
    FillFrameList();
}

bool QVSampleFrm::CloseTask(bool ask)
{
    if (task) {
        if (!task->OnClose(this, ask))
            return false;
        view->SetImageSelections(nullptr);
        database.SetCheckedListener(nullptr);
        task.reset();
    }
    timer->Stop();
    SetTitle(kTitle);
    view->Reset();
    SetStatusText("", 0);
    SetStatusText("", 1);
    frameCombo->Clear();
    frameCombo->Enable(false);
    database.SetCheckedListener(nullptr);
    auiManager.GetPane("finish_capture").Hide();
    UpdateLayout();
    loader.reset();
    if (capturer) {
        if (view->GetTask() == capturer.get())
            view->SetTask(nullptr);
        view->SetImageSelections(nullptr);
        capturer.reset();
    }
    menuBar->Enable(ID_OPTIONS, true);
    EnableNavigation(ID_PREVIOUS, ID_RELOAD, false);
    EnableTools(false);
    menuBar->Enable(ID_ADD_TO_DATABASE, false);
    SelectTool(ID_PAN_TOOL);
    Layout();
    view->SetFocus();
    ShowHelpPage("index.html");
    return true;
}

void QVSampleFrm::FillFrameList()
{
    const int n = loader ? loader->GetCount() : 0;
    frameCombo->SetFrameNumbers(n);
    if (n > 0)
        frameCombo->SetSelection(0);
    FitFrameList();
    ShowFrame(0);
    view->ZoomToFit();
}

void QVSampleFrm::ShowFrame(int index)
{
    DepthScope running(showFrameDepth);
    const int n = (task && loader) ? loader->GetCount() : 0;
    if (n <= 0) {
        view->SetImage(nullptr);
        view->SetImageSelections(nullptr);
        // A running capture keeps the view's keys: Enter and Escape finish it
        // after any command that shows the frame again.
        view->SetTask(capturer ? capturer.get() : nullptr);
        SetStatusText("No images loaded", 1);
        view->Refresh(false);
        return;
    }
    index = std::clamp(index, 0, n - 1);
    // The activity may free the outlines on show when it takes the new frame
    // (recognition makes a new set every time): the view lets them go first.
    view->SetImageSelections(nullptr);
    // Loading, learning and recognising a large frame take seconds: the
    // pointer shows that the program works meanwhile.
    std::optional<wxBusyCursor> busy(std::in_place);
    const auto done = [&] {
        busy.reset();
        opening.reset();
    };
    tx::ImagePtr image(loader->LoadFrame(index));
    view->SetImage(image.get());
    if (image) {
        const FrameOutlines outlines = ShowFrameToTask(*task, index, image.get());
        image.reset();
        done();
        view->SetImageSelections(outlines.selections);
        view->SetTask(task.get());
        SetStatusText(outlines.status, 0);
    } else {
        done();
        SetStatusText("Error while loading frame.", 0);
        GetPrompt().ShowMessage("Failed to load frame. Most likely the file was not found or format is invalid.",
                                "Message");
        view->SetImageSelections(nullptr);
        view->SetTask(nullptr);
    }
    currentFrame = index;
    SetStatusText(wxString::Format("(%d / %d) %s", index + 1, n, loader->GetName(index)), 1);
    frameCombo->SetValue(wxString::Format("%d", index + 1));
    view->Refresh(false);
}

void QVSampleFrm::CatchUpAfterDialog()
{
    // The server takes the dialog away and reports what it uncovered (and
    // that the pointer is over the window again); those reports are handled
    // here, input is left for later, and what they invalidated is drawn.
    Update();
    // Outside a running loop a temporary one does it, as wxApp::Yield does.
    std::unique_ptr<wxEventLoopBase> temporary;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop == nullptr) {
        temporary = std::make_unique<wxGUIEventLoop>();
        loop = temporary.get();
    }
    loop->YieldFor(wxEVT_CATEGORY_UI);
    Update();
}

void QVSampleFrm::OnPrevious(wxCommandEvent&)
{
    if (loader && currentFrame > 0)
        ShowFrame(currentFrame - 1);
}

void QVSampleFrm::OnNext(wxCommandEvent&)
{
    if (loader && currentFrame < loader->GetCount() - 1)
        ShowFrame(currentFrame + 1);
}

void QVSampleFrm::OnGoToFrame(wxCommandEvent&)
{
    long n = 0;
    if (!frameCombo->GetValue().ToLong(&n))
        return;
    // A number beyond any frame count is the last frame, like any above N.
    n = std::min<long>(n, std::numeric_limits<int>::max());
    if (n - 1 >= 0 && n - 1 != currentFrame)
        ShowFrame(static_cast<int>(n - 1));
}

void QVSampleFrm::OnPlay(wxCommandEvent&)
{
    timer->Start(kPlaybackMilliseconds, wxTIMER_CONTINUOUS);
}

void QVSampleFrm::OnStop(wxCommandEvent&)
{
    timer->Stop();
}

void QVSampleFrm::OnTimer(wxTimerEvent&)
{
    // A box shown while a frame is shown (a load failure, a failed library
    // call during a commit) runs a nested event loop in which this timer
    // keeps firing: those ticks are skipped, playback goes on afterwards.
    if (inTimer || showFrameDepth > 0 || ModalBoxScope::OpenCount() > 0)
        return;
    if (!loader || !timer->IsRunning())
        return;
    inTimer = true;
    const int n = loader->GetCount();
    ShowFrame(currentFrame + 1 == n ? 0 : currentFrame + 1);
    inTimer = false;
}

void QVSampleFrm::OnMarkInvalid(wxCommandEvent&)
{
    if (!task)
        return;
    task->MarkInvalid();
    // The outlines the shape tool may hold are gone.
    RehandSelections();
    view->Refresh(false);
}

void QVSampleFrm::OnReload(wxCommandEvent&)
{
    if (!task)
        return;
    task->Reload();
    RehandSelections();
    view->Refresh(false);
}

void QVSampleFrm::OnFinishCapture(wxCommandEvent& event)
{
    ++finishRequests;
    if (!capturer) {
        // Without a running capture the command is left to others.
        event.Skip();
        return;
    }
    capturer->RequestStop(kCaptureFinish);
}

void QVSampleFrm::OnNextOrFinish(wxCommandEvent& event)
{
    if (capturer)
        capturer->RequestStop(kCaptureFinish);
    else
        OnNext(event);
}

void QVSampleFrm::OnCaptureEvent(CaptureEvent& event)
{
    // A frame event's image belongs to the event and goes with it, whether
    // it is shown or not. Events of an earlier capture are dropped.
    if (!capturer || event.GetGeneration() != capturer->GetGeneration())
        return;
    switch (event.GetId()) {
    case ID_CAPTURE_ERROR:
        if (view->GetTask() == capturer.get())
            view->SetTask(nullptr);
        view->SetImageSelections(nullptr);
        if (capturer->GetRecognizeTask() != nullptr)
            database.SetCheckedListener(nullptr);
        capturer.reset();
        // Nothing is left to finish: the window offers what it offers after
        // a finished capture. The last picture stays on show.
        HideCaptureControls();
        GetPrompt().ShowMessage(event.GetString(), "Message");
        break;
    case ID_CAPTURE_FRAME:
        if (capturer->GetStopValue() == kCaptureRun && event.GetImage() != nullptr) {
            view->SetImage(event.GetImage());
            view->Refresh(false);
            // Recognition replaces the outline set the view holds, and a box
            // it raises meanwhile repaints the view: the view lets them go first.
            view->SetImageSelections(nullptr);
            view->SetImageSelections(capturer->OnFrame(event.GetImage()));
            ++capturedFrames;
        }
        break;
    case ID_CAPTURE_FINISHED: {
        capturer->FinishWriting();
        std::unique_ptr<ImageLoader> recorded = capturer->CreateVideoLoader();
        CloseTask(false);
        loader = std::move(recorded);
        if (loader)
            StartTask(mode);
        break;
    }
    default:
        break;
    }
}
