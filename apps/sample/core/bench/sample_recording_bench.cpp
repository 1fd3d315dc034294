// Recording speed: a synthetic 640x480 camera at 30 fps recorded through the
// capturer for a while (default 10 s; first argument in seconds), once
// uncompressed and once as Motion JPEG at quality 75. Reports the frames the
// camera emitted, the frames written and the process CPU time per frame.
//   build/apps/sample/core/sample_recording_bench [seconds]
#include "v4l2/synthetic_cameras.h"
#include "vfw/vfw.h"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <wx/init.h>

#include "FrameCapturer.h"
#include "ImageLoader.h"
#include "Globals.h"
#include "ModelDatabase.h"
#include "Prompt.h"
#include "QVEngine.h"
#include "RecognizeTask.h"

namespace {

// Picks camera 0 at 640x480 and 30 frames per second, and fails when there is no camera 0.
class FirstCamera : public CameraConfigurationChooser {
public:
    bool ChooseCamera(wxWindow*, CsmCamera* camera, CsmCameraFormat* format) override
    {
        if (CsmGetCamera(0, camera) < 0)
            return false;
        *format = {640, 480, 30.0f};
        return true;
    }
};

// Answers every question with no or cancel so that nothing waits for a user, and answers any file
// choice with the one path given at construction.
class SavePrompt : public Prompt {
public:
    explicit SavePrompt(std::string path) : path(std::move(path)) {}
    void ShowMessage(const wxString& text, const wxString&) override { std::fprintf(stderr, "%s\n", text.utf8_str().data()); }
    bool AskYesNo(const wxString&, const wxString&) override { return false; }
    PromptAnswer AskYesNoCancel(const wxString&, const wxString&) override { return PromptAnswer::Cancel; }
    bool EnterText(wxWindow*, const wxString&, const wxString&, const wxString&, wxString*) override { return false; }
    bool ChooseFiles(wxWindow*, const FileChoice&, wxArrayString* paths) override
    {
        paths->Add(path);
        return true;
    }
    bool ChooseDirectory(wxWindow*, const DirectoryChoice&, wxString*) override { return false; }
    std::string path;
};

// The handler that Choose picks; main sets it before each run.
uint32_t g_handler = ICHANDLER_DIB;

// Called in place of a compressor dialog: it picks g_handler and sets lQ to 7500 each time.
BOOL Choose(void*, HWND, uint32_t, const void*, COMPVARS* pc, const wchar_t*)
{
    pc->fccHandler = g_handler;
    pc->lQ = 7500;
    return 1;
}

// User plus system CPU time of the whole process, in seconds: 1 s and 500000 us of user time plus
// 250000 us of system time give 1.75.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class Receiver : public wxEvtHandler {
public:
    void QueueEvent(wxEvent* event) override
    {
        // Counted once it is in the queue, so that a count ahead of the
        // handled ones always means an event is there to process.
        wxEvtHandler::QueueEvent(event);
        ++queued;
    }
    // queued is incremented on whichever thread posts the event, hence atomic; handled changes
    // only inside the handlers that ProcessPendingEvents runs on the main thread.
    std::atomic<long> queued{0};
    long handled = 0;
};

// Live recognition of box.png's box in box_in_scene.png (scaled to 640x480):
// frames recognised per second, and the frames the camera emitted that never
// reached the recognition (dropped from its queue or left at the stop).
void LiveRecognition(double seconds, const std::string& folder)
{
    const std::string data = TX_TEST_DATA_DIR;
    // The data folder is redirected and wiped so that each run starts without data stored by an
    // earlier one.
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    std::filesystem::remove_all(folder + "/data");
    // Replaces the camera setting with a single camera named Live showing box_in_scene.png; it is
    // set before the engine and capturer start.
    setenv("TX_SYNTHETIC_CAMERAS", ("Live|rgb24:640x480@30|scene=image:" + data + "/box_in_scene.png").c_str(), 1);
    if (QVEngineCreate(&g_hEngine) < 0)
        return;
    {
        wxArrayString files;
        files.Add(data + "/box.png");
        ImageFileLoader boxLoader(files);
        TxImage* box = boxLoader.LoadFrame(0);
        HModel model = nullptr;
        int refId = 0;
        unsigned size = 0;
        // A one-image model of box.png is serialised into a buffer sized by QVModelGetSize and
        // added to the database as Box. The model and image are freed right away.
        QVModelCreate(g_hEngine, &model);
        QVLrnAddImage(g_hEngine, model, box, &refId);
        QVModelGetSize(model, &size);
        std::vector<uint8_t> blob(size);
        QVModelSaveToMemory(model, blob.data(), size);
        QVModelFree(model);
        TxImageFree(box);
        ModelDatabase database;
        database.Add("Box", static_cast<int32_t>(size), blob.data());
        Receiver receiver;
        long frames = 0;
        FrameCapturer capturer(&receiver, nullptr, new RecognizeTask(1, &database));
        receiver.Bind(EVT_FRAME_CAPTURER, [&](CaptureEvent& e) {
            ++receiver.handled;
            // Events arriving after a stop has been requested are counted as handled but are not
            // recognised.
            if (e.GetId() == ID_CAPTURE_FRAME && capturer.GetStopValue() == kCaptureRun) {
                capturer.OnFrame(e.GetImage());
                ++frames;
            }
        });
        if (!capturer.StartCapturing())
            return;
        auto& control = v4l2::synthetic::ControlFor(L"Live");
        // Emitted frames are counted from here, so frames emitted before the timed run are left
        // out.
        const uint64_t emittedBefore = control.FramesEmitted();
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            // Queued events are processed until the handled count catches up; the loop then sleeps
            // 1 ms rather than spinning.
            while (receiver.queued > receiver.handled)
                receiver.ProcessPendingEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const uint64_t emitted = control.FramesEmitted() - emittedBefore;
        // Not recognised is emitted minus recognised; for example, 300 emitted and 240 recognised
        // give 60.
        std::printf("live recognition %.0f s: camera emitted %llu, recognised %ld (%.1f per second), not recognised %lld\n",
                    seconds, static_cast<unsigned long long>(emitted), frames, frames / elapsed,
                    static_cast<long long>(emitted) - frames);
    }
    QVEngineFree(g_hEngine);
    g_hEngine = nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    // atof gives 0 for a non-number, which makes each run request its stop on the first pass of
    // the loop.
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    wxInitializer wx;
    // Set before any capture starts: one synthetic camera named Bench, 640x480 RGB at 30 fps.
    setenv("TX_SYNTHETIC_CAMERAS", "Bench|rgb24:640x480@30", 1);
    FirstCamera camera;
    SetCameraConfigurationChooser(&camera);
    ICSetCompressorChooser(&Choose, nullptr);
    const std::string folder = std::filesystem::temp_directory_path() / "qvsample_sample_recording_bench";
    std::filesystem::create_directories(folder);
    // The same capture runs once per handler, and g_handler tells Choose which one to pick.
    for (const uint32_t handler : {ICHANDLER_DIB, ICHANDLER_MJPG}) {
        g_handler = handler;
        const char* name = handler == ICHANDLER_DIB ? "uncompressed" : "Motion JPEG q75";
        SavePrompt prompt(folder + (handler == ICHANDLER_DIB ? "/full.avi" : "/mjpeg.avi"));
        // The prompt lives only for this iteration, so it is reset to null at the iteration's end.
        SetPrompt(&prompt);
        Receiver receiver;
        long frames = 0;
        FrameCapturer capturer(&receiver, nullptr, nullptr);
        receiver.Bind(EVT_FRAME_CAPTURER, [&](CaptureEvent& e) {
            ++receiver.handled;
            if (e.GetId() == ID_CAPTURE_FRAME) {
                capturer.OnFrame(e.GetImage());
                ++frames;
            }
        });
        if (!capturer.StartCapturing())
            return 1;
        auto& control = v4l2::synthetic::ControlFor(L"Bench");
        const uint64_t emittedBefore = control.FramesEmitted();
        const double cpuBefore = CpuSeconds();
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        bool finishing = false;
        bool finished = false;
        while (!finished) {
            // Once the time is up, a finishing stop is requested exactly once, and the loop keeps
            // draining events until finished.
            if (!finishing && std::chrono::steady_clock::now() > end) {
                capturer.RequestStop(kCaptureFinish);
                finishing = true;
            }
            while (receiver.queued > receiver.handled)
                receiver.ProcessPendingEvents();
            // Finished requires that the capturer reports the finishing stop, that the queue is
            // drained, and that at least one frame was handed over.
            finished = finishing && capturer.GetStopValue() == kCaptureFinish && receiver.handled > 0 &&
                       receiver.queued == receiver.handled && frames > 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Three seconds past the end, the loop gives up even if those conditions never hold.
            if (finishing && std::chrono::steady_clock::now() > end + std::chrono::seconds(3))
                break;
        }
        // CPU time is read before FinishWriting, so closing the file is left out of the per-frame
        // figure.
        const double cpu = CpuSeconds() - cpuBefore;
        const uint64_t emitted = control.FramesEmitted() - emittedBefore;
        capturer.FinishWriting();
        auto loader = capturer.CreateVideoLoader();
        // A stored count of -1 in the report means no loader could be created.
        const int stored = loader ? loader->GetCount() : -1;
        // CPU per frame: 2.4 s over 300 frames prints 8.00 ms.
        std::printf("%-16s %.0f s: camera emitted %llu, frames handed over %ld, stored %d, CPU %.2f ms/frame\n", name,
                    seconds, static_cast<unsigned long long>(emitted), frames, stored,
                    frames > 0 ? cpu * 1000.0 / frames : 0.0);
        SetPrompt(nullptr);
    }
    ICSetCompressorChooser(nullptr, nullptr);
    LiveRecognition(seconds, folder);
    SetCameraConfigurationChooser(nullptr);
    return 0;
}
