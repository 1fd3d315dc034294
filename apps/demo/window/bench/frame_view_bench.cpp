// Frame view costs under a virtual display: handing a 640 x 480 frame to a
// 321 x 236 dialog-unit view, painting it, and a 30 fps live view's share of
// one core. Run under xvfb-run (GDK_BACKEND=x11).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "TxImages.hpp"
#include "demo/custom_draw.h"
#include "demo/resource_ids.h"
#include "mfc/dialog.h"

namespace {

// The learning pages' template: 1021 is the 321 x 236 view.
class LearningDialog : public mfc::CDialog {
public:
    LearningDialog() : mfc::CDialog(demo::IDD_LEARN_OBJECT) {}
    demo::CCustomDraw view;

protected:
    void DoDataExchange(mfc::CDataExchange* pDX) override { mfc::DDX_Control(pDX, demo::IDC_LARGE_VIEW, view); }
};

struct Shown {
    Shown()
    {
        frame = new wxFrame(nullptr, wxID_ANY, "bench");
        auto* panel = new wxPanel(frame);
        dialog.CreateOn(panel);
        frame->SetClientSize(mfc::DialogUnitsToPixels(0, 0, 470, 370).GetSize());
        frame->Show();
        pump(200);
    }
    ~Shown() { delete frame; }
    static void pump(int ms)
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            while (loop.Pending())
                loop.Dispatch();
            wxTheApp->ProcessPendingEvents();
            loop.DispatchTimeout(2);
        }
    }
    wxFrame* frame;
    LearningDialog dialog;
};

tx::ImagePtr cameraFrame()
{
    TxImage* image = nullptr;
    TxImageCreate(txpfRgb, 640, 480, 0, 0, 0, &image);
    void* pixels = nullptr;
    TxImageGetPixels(image, &pixels);
    auto* p = static_cast<uint8_t*>(pixels);
    for (size_t i = 0; i < 640u * 480u * 3u; ++i)
        p[i] = uint8_t(i * 31);
    return tx::ImagePtr(image);
}

void BM_SetFrame(benchmark::State& state)
{
    Shown shown;
    tx::ImagePtr frame = cameraFrame();
    for (auto _ : state)
        shown.dialog.view.SetFrame(frame.get());
    const mfc::CRect client = shown.dialog.view.GetClientRect();
    state.counters["view_w"] = client.Width();
    state.counters["view_h"] = client.Height();
}
BENCHMARK(BM_SetFrame)->Unit(benchmark::kMicrosecond);

// What a paint draws: the block stretched onto the client area of a memory
// bitmap (the double buffer), then the buffer shown on the window.
void BM_Paint(benchmark::State& state)
{
    Shown shown;
    tx::ImagePtr frame = cameraFrame();
    shown.dialog.view.SetFrame(frame.get());
    wxWindow* window = shown.dialog.view.GetWxWindow();
    for (auto _ : state) {
        window->Refresh(false);
        window->Update();  // paints now, through the buffered paint context
    }
}
BENCHMARK(BM_Paint)->Unit(benchmark::kMicrosecond);

void BM_DrawIntoBuffer(benchmark::State& state)
{
    Shown shown;
    tx::ImagePtr frame = cameraFrame();
    shown.dialog.view.SetFrame(frame.get());
    const mfc::CRect client = shown.dialog.view.GetClientRect();
    wxBitmap buffer(client.Width(), client.Height(), 24);
    wxMemoryDC dc(buffer);
    for (auto _ : state)
        shown.dialog.view.Draw(dc);
}
BENCHMARK(BM_DrawIntoBuffer)->Unit(benchmark::kMicrosecond);

double processSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// A player thread hands 30 frames a second; the GUI thread paints what is
// posted. The counter is the process's CPU time over wall time, in percent
// of one core.
void BM_LiveView30Fps(benchmark::State& state)
{
    Shown shown;
    tx::ImagePtr frame = cameraFrame();
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        const double cpu0 = processSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        std::thread player([&] {
            auto next = std::chrono::steady_clock::now();
            while (!stop) {
                shown.dialog.view.SetFrame(frame.get());
                next += std::chrono::microseconds(33333);
                std::this_thread::sleep_until(next);
            }
        });
        // A real event loop, idle between paints, for three seconds.
        wxGUIEventLoop loop;
        wxTimer end;
        end.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
        end.StartOnce(3000);
        loop.Run();
        stop = true;
        player.join();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        state.counters["cpu_percent_of_one_core"] = 100.0 * (processSeconds() - cpu0) / wall;
    }
}
BENCHMARK(BM_LiveView30Fps)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 1;
    mfc::SetResources(demo::DemoResources());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
