// The capture thread and its capturer without a window: a plain event
// handler receives the events, synthetic cameras stand in for devices.

// The platform layers first: they declare TRUE and FALSE, which wx would define.
#include "v4l2/synthetic_cameras.h"
#include "vfw/vfw.h"

#include "sample_fixtures.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include <wx/init.h>

#include "CaptureEvent.h"
#include "FrameCapturer.h"
#include "ImageLoader.h"
#include "TxImages.hpp"

namespace {

using namespace sampletest;
using Clock = std::chrono::steady_clock;

class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(wxInitialize()); }
    void TearDown() override { wxUninitialize(); }
};
const auto* const kWx = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

struct SyntheticCameras {
    explicit SyntheticCameras(const char* value) { setenv("TX_SYNTHETIC_CAMERAS", value, 1); }
    ~SyntheticCameras() { unsetenv("TX_SYNTHETIC_CAMERAS"); }
};

// The first camera in its first listed format.
class FirstCamera : public CameraConfigurationChooser {
public:
    FirstCamera() { previous = SetCameraConfigurationChooser(this); }
    ~FirstCamera() override { SetCameraConfigurationChooser(previous); }
    bool ChooseCamera(wxWindow*, CsmCamera* camera, CsmCameraFormat* format) override
    {
        ++asked;
        if (!accept || CsmGetCamera(0, camera) < 0)
            return false;
        int count = 0;
        CsmCameraFormat* formats = nullptr;
        if (CsmCameraGetFormats(*camera, &count, &formats) < 0 || count < 1)
            return false;
        *format = formats[0];
        TxFree(formats);
        return true;
    }
    bool accept = true;
    int asked = 0;

private:
    CameraConfigurationChooser* previous = nullptr;
};

// The compressor the user picks: a handler code, or a cancel (0).
class CompressorScope {
public:
    explicit CompressorScope(uint32_t handler, int quality = 7500) : handler(handler), quality(quality)
    {
        ICSetCompressorChooser(&Choose, this);
    }
    ~CompressorScope() { ICSetCompressorChooser(nullptr, nullptr); }

private:
    static BOOL Choose(void* context, HWND, uint32_t, const void*, COMPVARS* pc, const wchar_t*)
    {
        auto* self = static_cast<CompressorScope*>(context);
        if (self->handler == 0)
            return 0;
        pc->fccHandler = self->handler;
        pc->lQ = self->quality;
        return 1;
    }
    uint32_t handler;
    int quality;
};

// Collects the capture events as the GUI thread would receive them.
class Receiver : public wxEvtHandler {
public:
    Receiver() { Bind(EVT_FRAME_CAPTURER, &Receiver::OnEvent, this); }
    void QueueEvent(wxEvent* event) override
    {
        // Counted once it is in the queue, so that a count ahead of the
        // handled ones always means an event is there to process.
        wxEvtHandler::QueueEvent(event);
        ++queued;
    }
    void OnEvent(CaptureEvent& event)
    {
        events.push_back({event.GetId(), event.GetInt(), event.GetString(), event.GetGeneration()});
        if (event.GetId() == ID_CAPTURE_FRAME && onFrame)
            onFrame(event);
    }
    // Handles queued events until done() or the timeout.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (Clock::now() > end)
                return false;
            if (queued > events.size())
                ProcessPendingEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    void PumpFor(int ms)
    {
        PumpUntil([] { return false; }, ms);
    }
    int Count(int id) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.id == id;
        return n;
    }
    struct Seen {
        int id;
        int value;
        wxString text;
        unsigned generation;
    };
    std::vector<Seen> events;
    std::function<void(CaptureEvent&)> onFrame;
    std::atomic<size_t> queued{0};
};

bool CameraManagerReleased()
{
    int count = 0;
    return CsmGetCameraCount(&count) < 0;
}

// Captures without a recognition task record: each test records into its
// own file, uncompressed, unless it says otherwise.
class FrameCapturerTest : public SampleTest {
protected:
    void SetUp() override
    {
        SampleTest::SetUp();
        prompt.files.Add((home / "capture.avi").string());
    }
    CompressorScope compressor{ICHANDLER_DIB};
};

TEST_F(FrameCapturerTest, NoCameraTellsAndReleasesTheCameraManager)
{
    SyntheticCameras cameras("");
    FirstCamera chooser;
    Receiver receiver;
    FrameCapturer capturer(&receiver, nullptr, nullptr);
    EXPECT_FALSE(capturer.StartCapturing());
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0], "Message: No cameras found.");
    EXPECT_EQ(chooser.asked, 0);
    EXPECT_TRUE(CameraManagerReleased());
}

TEST_F(FrameCapturerTest, DeclinedCameraChoiceStartsNothing)
{
    SyntheticCameras cameras("Cam|rgb24:160x120@60");
    FirstCamera chooser;
    chooser.accept = false;
    Receiver receiver;
    FrameCapturer capturer(&receiver, nullptr, nullptr);
    EXPECT_FALSE(capturer.StartCapturing());
    EXPECT_FALSE(capturer.HasThread());
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_TRUE(CameraManagerReleased());
}

// A frame the receiver has not dealt with holds the thread: no second frame
// arrives, and once it is handed back the next one comes; a finish request
// then ends the capture with FINISHED.
TEST_F(FrameCapturerTest, OneFrameOutstandingAndFinishGivesFinished)
{
    SyntheticCameras cameras("Cam|rgb24:160x120@60");
    FirstCamera chooser;
    Receiver receiver;
    // The test keeps its own copy of the frame it holds back.
    tx::ImagePtr kept;
    TxImage* held = nullptr;
    receiver.onFrame = [&](CaptureEvent& e) {
        TxImage* copy = nullptr;
        TxImageClone(e.GetImage(), &copy);
        kept.reset(copy);
        held = copy;
    };
    {
        FrameCapturer capturer(&receiver, nullptr, nullptr);
        ASSERT_TRUE(capturer.StartCapturing());
        ASSERT_TRUE(receiver.PumpUntil([&] { return receiver.Count(ID_CAPTURE_FRAME) == 1; }));
        receiver.PumpFor(400);  // 24 frame periods
        EXPECT_EQ(receiver.Count(ID_CAPTURE_FRAME), 1);
        for (int n = 2; n <= 4; ++n) {
            capturer.OnFrame(held);
            ASSERT_TRUE(receiver.PumpUntil([&] { return receiver.Count(ID_CAPTURE_FRAME) == n; }));
            receiver.PumpFor(100);
            EXPECT_EQ(receiver.Count(ID_CAPTURE_FRAME), n);
        }
        capturer.RequestStop(kCaptureFinish);
        EXPECT_TRUE(receiver.PumpUntil([&] { return receiver.Count(ID_CAPTURE_FINISHED) == 1; }));
    }
    EXPECT_EQ(receiver.Count(ID_CAPTURE_ERROR), 0);
    for (const auto& e : receiver.events)
        EXPECT_NE(e.generation, 0u);
    EXPECT_TRUE(CameraManagerReleased());
}

// Deleting the capturer (closing) stops silently and promptly, even while
// the receiver sits on a frame; the frames still queued free themselves.
TEST_F(FrameCapturerTest, DeletingStopsSilentlyAndPromptlyDuringASlowConsumer)
{
    SyntheticCameras cameras("Cam|rgb24:160x120@60");
    FirstCamera chooser;
    Receiver receiver;
    auto capturer = std::make_unique<FrameCapturer>(&receiver, nullptr, nullptr);
    ASSERT_TRUE(capturer->StartCapturing());
    ASSERT_TRUE(receiver.PumpUntil([&] { return receiver.Count(ID_CAPTURE_FRAME) == 1; }));
    const auto start = Clock::now();
    capturer.reset();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
    receiver.PumpFor(300);
    EXPECT_EQ(receiver.Count(ID_CAPTURE_FINISHED), 0);
    EXPECT_EQ(receiver.Count(ID_CAPTURE_ERROR), 0);
    EXPECT_TRUE(CameraManagerReleased());
}

// A frame event nobody handled (the receiver went away first) frees its image:
// the leak checker of the sanitizer build watches this.
TEST_F(FrameCapturerTest, UnhandledFrameEventsFreeTheirImages)
{
    SyntheticCameras cameras("Cam|rgb24:160x120@60");
    FirstCamera chooser;
    auto receiver = std::make_unique<Receiver>();
    {
        FrameCapturer capturer(receiver.get(), nullptr, nullptr);
        ASSERT_TRUE(capturer.StartCapturing());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(receiver->events.empty());
    receiver.reset();  // one frame event still queued
}

TEST_F(FrameCapturerTest, VanishingCameraGivesErrorWithDefaultTextThenFinished)
{
    SyntheticCameras cameras("Cam|rgb24:160x120@60|fail-after=5");
    FirstCamera chooser;
    Receiver receiver;
    FrameCapturer capturer(&receiver, nullptr, nullptr);
    receiver.onFrame = [&](CaptureEvent& e) { capturer.OnFrame(e.GetImage()); };
    const uint64_t emittedBefore = v4l2::synthetic::ControlFor(L"Cam").FramesEmitted();
    ASSERT_TRUE(capturer.StartCapturing());
    ASSERT_TRUE(receiver.PumpUntil([&] { return receiver.Count(ID_CAPTURE_FINISHED) == 1; }));
    ASSERT_EQ(receiver.Count(ID_CAPTURE_ERROR), 1);
    const auto error = receiver.events[receiver.events.size() - 2];
    ASSERT_EQ(error.id, ID_CAPTURE_ERROR);
    EXPECT_LT(error.value, 0);
    wchar_t text[256] = {};
    ASSERT_LT(TxErrorGetDefaultMessageW(error.value, nullptr), 255);
    TxErrorGetDefaultMessageW(error.value, text);
    EXPECT_EQ(error.text, wxString(text));
    EXPECT_FALSE(error.text.empty());
    // The camera sent its 5 frames (its own record); the capture layer keeps
    // only the newest, so a busy machine may see fewer of them, never more.
    EXPECT_EQ(v4l2::synthetic::ControlFor(L"Cam").FramesEmitted() - emittedBefore, 5u);
    EXPECT_LE(receiver.Count(ID_CAPTURE_FRAME), 5);
}

// A stalled camera holds the grab for at most about a second: finishing and
// closing both come back within three times that, room for a busy machine.
TEST_F(FrameCapturerTest, StalledCameraFinishesAndClosesWithinSeconds)
{
    SyntheticCameras cameras("Stalled|rgb24:160x120@60");
    FirstCamera chooser;
    for (const bool finish : {true, false}) {
        SCOPED_TRACE(finish ? "finish" : "close");
        Receiver receiver;
        auto capturer = std::make_unique<FrameCapturer>(&receiver, nullptr, nullptr);
        receiver.onFrame = [&](CaptureEvent& e) { capturer->OnFrame(e.GetImage()); };
        ASSERT_TRUE(capturer->StartCapturing());
        ASSERT_TRUE(receiver.PumpUntil([&] { return receiver.Count(ID_CAPTURE_FRAME) >= 2; }));
        v4l2::synthetic::ControlFor(L"Stalled").SetStalled(true);
        receiver.PumpFor(100);
        const auto start = Clock::now();
        if (finish) {
            capturer->RequestStop(kCaptureFinish);
            EXPECT_TRUE(receiver.PumpUntil([&] { return receiver.Count(ID_CAPTURE_FINISHED) == 1; }, 3500));
        }
        capturer.reset();
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3500));
        v4l2::synthetic::ControlFor(L"Stalled").SetStalled(false);
        EXPECT_TRUE(CameraManagerReleased());
    }
}

TEST_F(FrameCapturerTest, EachCaptureHasItsOwnGeneration)
{
    Receiver receiver;
    FrameCapturer first(&receiver, nullptr, nullptr);
    FrameCapturer second(&receiver, nullptr, nullptr);
    EXPECT_NE(first.GetGeneration(), 0u);
    EXPECT_NE(first.GetGeneration(), second.GetGeneration());
}

TEST_F(FrameCapturerTest, CancelledSaveOrCompressorStartsNothing)
{
    SyntheticCameras cameras("Cam|rgb24:160x120@60");
    FirstCamera chooser;
    Receiver receiver;
    prompt.files.clear();
    {
        FrameCapturer capturer(&receiver, nullptr, nullptr);
        EXPECT_FALSE(capturer.StartCapturing());  // no file chosen
        EXPECT_EQ(prompt.lastFileChoice.message, "Save captured video");
        EXPECT_EQ(prompt.lastFileChoice.wildcard, "AVI Files|*.avi");
        EXPECT_EQ(prompt.lastFileChoice.style, 134);
        EXPECT_EQ(prompt.lastFileChoice.name, "filedlg");
        EXPECT_TRUE(CameraManagerReleased());
    }
    const fs::path file = home / "cancelled.avi";
    prompt.files.Add(file.string());
    {
        CompressorScope cancel(0);
        FrameCapturer capturer(&receiver, nullptr, nullptr);
        EXPECT_FALSE(capturer.StartCapturing());
        EXPECT_FALSE(capturer.HasThread());
        EXPECT_TRUE(CameraManagerReleased());
    }
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_TRUE(receiver.events.empty());
}

// Recording: every handed-back frame lands in the file, which then opens as
// the video source with as many frames.
TEST_F(FrameCapturerTest, RecordingBecomesAVideoSourceWithEveryFrame)
{
    SyntheticCameras cameras("Cam|rgb24:160x120@60");
    FirstCamera chooser;
    for (const uint32_t handler : {ICHANDLER_DIB, ICHANDLER_MJPG}) {
        SCOPED_TRACE(handler == ICHANDLER_DIB ? "DIB" : "MJPG");
        const fs::path file = home / (handler == ICHANDLER_DIB ? "full.avi" : "mjpeg.avi");
        prompt.files.clear();
        prompt.files.Add(file.string());
        CompressorScope compressor(handler);
        Receiver receiver;
        FrameCapturer capturer(&receiver, nullptr, nullptr);
        receiver.onFrame = [&](CaptureEvent& e) { capturer.OnFrame(e.GetImage()); };
        ASSERT_TRUE(capturer.StartCapturing());
        EXPECT_EQ(capturer.CreateVideoLoader(), nullptr);  // still writing
        ASSERT_TRUE(receiver.PumpUntil([&] { return receiver.Count(ID_CAPTURE_FRAME) >= 12; }));
        capturer.RequestStop(kCaptureFinish);
        ASSERT_TRUE(receiver.PumpUntil([&] { return receiver.Count(ID_CAPTURE_FINISHED) == 1; }));
        capturer.FinishWriting();
        std::unique_ptr<ImageLoader> loader = capturer.CreateVideoLoader();
        ASSERT_NE(loader, nullptr);
        EXPECT_EQ(loader->GetCount(), receiver.Count(ID_CAPTURE_FRAME));
        EXPECT_TRUE(reporter.texts.empty());
    }
}

}  // namespace
