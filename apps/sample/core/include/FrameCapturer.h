// Camera capture: a worker thread takes frames from the camera manager and
// hands them one at a time to a receiver on the GUI thread; the capturer
// there either recognises each frame live or writes it into an AVI file that
// becomes a video source once the capture has finished.
#pragma once

#include <memory>

#include <wx/event.h>
#include <wx/string.h>
#include <wx/thread.h>

#include "CaptureEvent.h"
#include "CsmCameraManager.h"
#include "Task.h"
#include "TxVideo.h"

class ImageLoader;
class ImageSelections;
class RecognizeTask;

// The camera and format the user picks; the window layer shows its dialog,
// tests script the answer.
class CameraConfigurationChooser {
public:
    virtual ~CameraConfigurationChooser() = default;
    // true with a camera and a format on OK.
    virtual bool ChooseCamera(wxWindow* parent, CsmCamera* camera, CsmCameraFormat* format) = 0;
};

// Installs the chooser (null: none, every choice declined) and returns the
// previous one.
CameraConfigurationChooser* SetCameraConfigurationChooser(CameraConfigurationChooser* chooser);

// Stop values of the capture thread.
enum CaptureStop { kCaptureRun = 0, kCaptureFinish = 1, kCaptureQuit = 2 };

class FrameCapturerThread : public wxThread {
public:
    FrameCapturerThread(CsmCamera camera, wxEvtHandler* receiver, unsigned generation);

    void SetStop(int value);
    int GetStop();
    // The GUI thread has dealt with the frame last posted.
    void SetConsumed();

protected:
    ExitCode Entry() override;

private:
    void PostError(int result);
    void Post(CaptureEvent* event);

    CsmCamera camera;
    wxEvtHandler* receiver;
    unsigned generation;
    int stop = kCaptureRun;
    wxMutex mutex;
    wxCondition condition;
    bool consumed = false;
};

class FrameCapturer : public Task {
public:
    // receiver gets the capture events; parent carries the dialogs. With a
    // task every frame is recognised live (the capturer owns the task);
    // without one the frames are recorded.
    FrameCapturer(wxEvtHandler* receiver, wxWindow* parent, RecognizeTask* task);
    ~FrameCapturer() override;

    // true when the capture thread runs.
    bool StartCapturing();
    // A frame the receiver shows (GUI thread): recognised or written, then
    // handed back to the thread. The outlines to draw, or null.
    ImageSelections* OnFrame(TxImage* image);
    // After a recording: the file as an open video source, or null.
    std::unique_ptr<ImageLoader> CreateVideoLoader();
    // Closes the AVI file (the capture has finished).
    void FinishWriting();

    // Asks the thread, when any, to stop with this value.
    void RequestStop(int value);
    // The thread's stop value, or -1 without a thread.
    int GetStopValue();
    bool HasThread() const { return thread != nullptr; }
    // Events of this capture carry this generation; no two capturers share one.
    unsigned GetGeneration() const { return generation; }
    RecognizeTask* GetRecognizeTask() const { return task; }
    const wxString& GetPath() const { return path; }

    bool OnKeyDown(int keyCode) override;
    bool OnClose(wxWindow*, bool) override { return true; }
    void SetCurrentImage(int, TxImage*) override {}
    int GetCount() override { return 0; }
    ImageSelections* GetImageSelections() override { return nullptr; }

private:
    void ReleaseCameraManager();

    wxEvtHandler* receiver;
    wxWindow* parent;
    CsmCamera camera = nullptr;
    FrameCapturerThread* thread = nullptr;
    RecognizeTask* task;
    TxAviWriter* aviWriter = nullptr;
    wxString path;
    bool cameraManagerStarted = false;
    TxAviCompression* compression = nullptr;
    unsigned generation;
};
