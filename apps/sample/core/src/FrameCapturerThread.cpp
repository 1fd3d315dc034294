#include <vector>

#include "FrameCapturer.h"

FrameCapturerThread::FrameCapturerThread(CsmCamera camera, wxEvtHandler* receiver, unsigned generation)
    : wxThread(wxTHREAD_JOINABLE), camera(camera), receiver(receiver), generation(generation), condition(mutex)
{
}

void FrameCapturerThread::SetStop(int value)
{
    // No signal: the thread looks at the value at least every 100 ms.
    wxMutexLocker lock(mutex);
    stop = value;
}

int FrameCapturerThread::GetStop()
{
    wxMutexLocker lock(mutex);
    return stop;
}

void FrameCapturerThread::SetConsumed()
{
    wxMutexLocker lock(mutex);
    consumed = true;
    condition.Signal();
}

void FrameCapturerThread::Post(CaptureEvent* event)
{
    // wxQueueEvent hands the event over whole; its text is never shared
    // between the threads.
    wxQueueEvent(receiver, event);
}

void FrameCapturerThread::PostError(int result)
{
    wxString text;
    const int length = TxErrorGetDefaultMessageW(result, nullptr);
    if (length >= 0) {
        std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
        if (TxErrorGetDefaultMessageW(result, buffer.data()) >= 0)
            text = buffer.data();
    }
    auto* event = new CaptureEvent(ID_CAPTURE_ERROR, generation);
    event->SetInt(result);
    event->SetString(text);
    Post(event);
}

wxThread::ExitCode FrameCapturerThread::Entry()
{
    TxResultCode result = CsmCameraStartCapturing(camera);
    if (result < 0) {
        PostError(result);
        return nullptr;
    }
    for (;;) {
        {
            wxMutexLocker lock(mutex);
            if (stop != kCaptureRun)
                break;
        }
        TxImage* image = nullptr;
        result = CsmCameraGetFrame(camera, &image);
        if (result < 0) {
            TxImageFree(image);
            PostError(result);
            break;
        }
        {
            wxMutexLocker lock(mutex);
            consumed = false;
        }
        // Posted without the hand-over lock: queueing takes the receiver's
        // own lock, and the receiver takes ours when it hands the frame back.
        auto* event = new CaptureEvent(ID_CAPTURE_FRAME, generation);
        event->SetImage(image);
        Post(event);
        wxMutexLocker lock(mutex);
        while (!consumed && stop == kCaptureRun)
            condition.WaitTimeout(100);
    }
    result = CsmCameraStopCapturing(camera);
    if (result < 0) {
        PostError(result);
        return nullptr;
    }
    if (GetStop() != kCaptureQuit)
        Post(new CaptureEvent(ID_CAPTURE_FINISHED, generation));
    return nullptr;
}
