/*
 * Runs one camera capture for the GUI thread. StartCapturing initialises the camera manager, lets
 * the installed chooser pick a camera and format, and, when there is no live task, asks for an AVI
 * path and compression and creates the writer before starting the worker thread with this
 * capturer's generation. OnFrame then either passes each frame to the task or appends it to the
 * writer, and tells the thread the frame was consumed. Enter or Escape asks the thread to finish.
 * The destructor joins the thread before it frees the writer, the compression and the camera
 * manager. After FinishWriting, CreateVideoLoader opens the recorded file.
 */
#include "FrameCapturer.h"

#include <atomic>
#include <cstdio>

#include "CheckResult.h"
#include "ImageLoader.h"
#include "Prompt.h"
#include "RecognizeTask.h"

namespace {

// Null until one is installed, so every start is declined without a chooser.
CameraConfigurationChooser* g_cameraChooser = nullptr;

// Generations start at 1 so that an event made without one is never current.
std::atomic<unsigned> g_nextGeneration{1};

constexpr const char* kStart = "FrameCapturer::StartCapturing";

// wxFileDialog's wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR.
constexpr long kSaveStyle = 0x2 | 0x4 | 0x80;

}  // namespace

CameraConfigurationChooser* SetCameraConfigurationChooser(CameraConfigurationChooser* chooser)
{
    CameraConfigurationChooser* previous = g_cameraChooser;
    g_cameraChooser = chooser;
    return previous;
}

// Each capturer takes the counter's value and advances it atomically, so capturers made on
// different threads still get distinct generations.
FrameCapturer::FrameCapturer(wxEvtHandler* receiver, wxWindow* parent, RecognizeTask* task)
    : receiver(receiver), parent(parent), task(task), generation(g_nextGeneration++)
{
}

FrameCapturer::~FrameCapturer()
{
    camera = nullptr;
    if (thread != nullptr) {
        // Joined before the writer and the camera manager go: the thread
        // still uses the camera until it ends.
        thread->SetStop(kCaptureQuit);
        thread->Wait();
        delete thread;
        thread = nullptr;
    }
    // FinishWriting does nothing when the writer is already closed, so a finished recording is not
    // freed twice.
    FinishWriting();
    if (compression != nullptr)
        TxAviCompressionFree(compression);
    compression = nullptr;
    // Only a start that got past its checks leaves the manager running; every failed start before
    // that released it itself.
    if (cameraManagerStarted)
        CsmUninitialize();
    delete task;
}

void FrameCapturer::ReleaseCameraManager()
{
    CsmUninitialize();
    cameraManagerStarted = false;
}

bool FrameCapturer::StartCapturing()
{
    // A second start while a thread exists is refused.
    if (thread != nullptr)
        return false;
    QV_CHECK_RESULT(kStart, CsmInitialize());
    cameraManagerStarted = true;
    int count = 0;
    QV_CHECK_RESULT(kStart, CsmGetCameraCount(&count));
    // Released here, so the flag is cleared and the destructor does not uninitialise the manager a
    // second time.
    if (count < 1) {
        ReleaseCameraManager();
        GetPrompt().ShowMessage("No cameras found.", "Message");
        return false;
    }
    CsmCameraFormat format{};
    // Declined when no chooser is installed, the user cancels, or a null camera comes back; camera
    // is reset so no unchosen handle is kept.
    if (g_cameraChooser == nullptr || !g_cameraChooser->ChooseCamera(parent, &camera, &format) ||
        camera == nullptr) {
        camera = nullptr;
        ReleaseCameraManager();
        return false;
    }
    if (task == nullptr) {
        FileChoice choice;
        choice.message = "Save captured video";
        choice.wildcard = "AVI Files|*.avi";
        choice.style = kSaveStyle;
        choice.name = "filedlg";
        wxArrayString paths;
        // Cancelling or choosing nothing ends the start with the manager released.
        if (!GetPrompt().ChooseFiles(parent, choice, &paths) || paths.empty()) {
            ReleaseCameraManager();
            return false;
        }
        path = paths[0];
        // The adjusted rate is also what CsmCameraSetFormat receives below.
        if (format.FrameRate < 0)
            format.FrameRate = 30;
        const TxResultCode chosen = TxAviCompressionChoose(parent, &compression);
        QV_CHECK_RESULT(kStart, chosen);
        if (chosen < 0) {
            ReleaseCameraManager();
            GetPrompt().ShowMessage("Failed to choose compression options.", "Message");
            return false;
        }
        // A successful choice that yields no compression means the dialog was cancelled.
        if (compression == nullptr) {
            // Cancelled: nothing starts and the camera manager is let go.
            ReleaseCameraManager();
            path.clear();
            return false;
        }
        // The writer refuses rates below 1; such a recording is stored at
        // 30 frames per second and so plays faster than it was taken.
        const double rate = format.FrameRate < 1 ? 30.0 : static_cast<double>(format.FrameRate);
        const TxResultCode created =
            TxAviWriterCreate(path.wc_str(), format.Width, format.Height, rate, compression, &aviWriter);
        QV_CHECK_RESULT(kStart, created);
        // A failing code and a missing writer both count as failure; aviWriter is cleared so
        // FinishWriting frees nothing.
        if (created < 0 || aviWriter == nullptr) {
            std::fprintf(stderr, "ret = %d\n", static_cast<int>(created));
            aviWriter = nullptr;
            ReleaseCameraManager();
            GetPrompt().ShowMessage("Failed to create output file.", "Message");
            return false;
        }
    }
    // The format is applied only after every dialog has succeeded. A thread that fails to create
    // or run is deleted, but cameraManagerStarted stays set, so the destructor still releases the
    // manager.
    QV_CHECK_RESULT(kStart, CsmCameraSetFormat(camera, &format));
    thread = new FrameCapturerThread(camera, receiver, generation);
    if (thread->Create() != wxTHREAD_NO_ERROR) {
        delete thread;
        thread = nullptr;
        return false;
    }
    if (thread->Run() != wxTHREAD_NO_ERROR) {
        delete thread;
        thread = nullptr;
        return false;
    }
    return true;
}

ImageSelections* FrameCapturer::OnFrame(TxImage* image)
{
    ImageSelections* selections = nullptr;
    if (task != nullptr) {
        // A live task sees one frame at a time, always as its first.
        selections = ShowFrameToTask(*task, 0, image).selections;
    } else if (aviWriter != nullptr) {
        const TxResultCode written = TxAviWriterAddFrame(aviWriter, image);
        QV_CHECK_RESULT("FrameCapturer::OnFrame", written);
        // A failed write asks the thread to finish the capture.
        if (written < 0)
            RequestStop(kCaptureFinish);
    }
    // Sent even when the frame was neither recognised nor written, so the thread is never left
    // waiting to post the next one.
    if (thread != nullptr)
        thread->SetConsumed();
    return selections;
}

std::unique_ptr<ImageLoader> FrameCapturer::CreateVideoLoader()
{
    // Refused while the AVI file is still open for writing, or when no path was chosen (a live
    // capture).
    if (aviWriter != nullptr || path.empty())
        return nullptr;
    auto loader = std::make_unique<VideoLoader>(path);
    // Open fails when the file yields no frame, and then null comes back.
    if (!loader->Open())
        return nullptr;
    return loader;
}

void FrameCapturer::FinishWriting()
{
    if (aviWriter != nullptr)
        TxAviWriterFree(aviWriter);
    aviWriter = nullptr;
}

void FrameCapturer::RequestStop(int value)
{
    if (thread != nullptr)
        thread->SetStop(value);
}

int FrameCapturer::GetStopValue()
{
    // -1 lies outside the stop values 0 to 2, so callers can tell there is no thread.
    return thread != nullptr ? thread->GetStop() : -1;
}

bool FrameCapturer::OnKeyDown(int keyCode)
{
    // Enter (13) and Escape (27) finish the capture; any other key is left to the caller.
    if (keyCode != 13 && keyCode != 27)
        return false;
    RequestStop(kCaptureFinish);
    return true;
}
