// The demo's player thread over a synthetic 320x240 camera at 30 frames per
// second: the delay from CsmCameraGetFrame's return to the page's
// OnNewFrame (median and 99th percentile), and the player thread's share of
// one core with an idle page and while the frame player is paused.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "CsmCameraManager.h"
#include "demo/camera_player.h"
#include "win32/sync.h"
#include "win32/thread_times.h"

namespace {

int64_t nowNs()
{
    int64_t t = 0;
    win32::QueryPerformanceCounter(&t);
    return t;
}

// When the latest fetch returned; set by the wrapper below on the player thread.
std::atomic<int64_t> g_fetchReturned{0};

}  // namespace

// The player's fetches pass through here (linked with --wrap).
extern "C" TxResultCode __real_CsmCameraGetFrame(CsmCamera hCamera, TxImage** pHImage);
extern "C" TxResultCode __wrap_CsmCameraGetFrame(CsmCamera hCamera, TxImage** pHImage)
{
    const TxResultCode result = __real_CsmCameraGetFrame(hCamera, pHImage);
    g_fetchReturned = nowNs();
    return result;
}

namespace {

// Does nothing with a frame but note when it came and the thread's time.
class IdlePage : public demo::IFramePage {
public:
    void OnNewFrame(TxImage*) override
    {
        const int64_t arrived = nowNs();
        std::lock_guard<std::mutex> lock(mutex);
        delays.push_back(double(arrived - g_fetchReturned.load()) / 1000.0);
        lastArrival = arrived;
        lastThreadCpu = win32::GetCurrentThreadCpuTime();
        ++frames;
    }
    void OnError(int) override { ++errors; }

    std::mutex mutex;
    std::vector<double> delays;  // microseconds
    int64_t lastArrival = 0;
    int64_t lastThreadCpu = 0;
    int frames = 0;
    std::atomic<int> errors{0};
};

// The player thread's processor time over the wall time between two frames.
struct Span {
    int64_t wall, cpu;
};

Span snapshot(IdlePage& page)
{
    std::lock_guard<std::mutex> lock(page.mutex);
    return {page.lastArrival, page.lastThreadCpu};
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[size_t(p * double(v.size() - 1))];
}

void PlayerThread(benchmark::State& state)
{
    setenv("TX_SYNTHETIC_CAMERAS", "Bench cam|rgb24:320x240@30", 1);
    CsmInitialize();
    CsmCamera camera = nullptr;
    CsmGetCamera(0, &camera);
    double idleCpu = 0, pausedCpu = 0;
    IdlePage page;
    for (auto _ : state) {
        demo::CCustomPlayer player;
        player.OpenCamera(camera);
        player.RequestInput(&page);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // capture settles
        {
            std::lock_guard<std::mutex> lock(page.mutex);
            page.delays.clear();
        }
        const Span idleStart = snapshot(page);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const Span idleEnd = snapshot(page);
        idleCpu = 100.0 * double(idleEnd.cpu - idleStart.cpu) / double(idleEnd.wall - idleStart.wall);

        // Paused: the thread's time from the last frame before the pause to
        // the first after it.
        {
            win32::EventLockGuard control(player.controlLock);
            TxPlayerPause(player.hPlayer);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const Span pauseStart = snapshot(page);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        {
            win32::EventLockGuard control(player.controlLock);
            TxPlayerRun(player.hPlayer);
        }
        Span pauseEnd = snapshot(page);
        while (pauseEnd.wall == pauseStart.wall) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            pauseEnd = snapshot(page);
        }
        pausedCpu = 100.0 * double(pauseEnd.cpu - pauseStart.cpu) / double(pauseEnd.wall - pauseStart.wall);
        player.Free();
    }
    std::vector<double> delays;
    {
        std::lock_guard<std::mutex> lock(page.mutex);
        delays = page.delays;
    }
    state.counters["frames"] = double(delays.size());
    state.counters["fetch_to_page_median_us"] = percentile(delays, 0.5);
    state.counters["fetch_to_page_p99_us"] = percentile(delays, 0.99);
    state.counters["player_cpu_idle_page_pct"] = idleCpu;
    state.counters["player_cpu_paused_pct"] = pausedCpu;
    state.counters["errors"] = double(page.errors.load());
    CsmUninitialize();
    unsetenv("TX_SYNTHETIC_CAMERAS");
}

}  // namespace

BENCHMARK(PlayerThread)->Iterations(1)->Unit(benchmark::kMillisecond);
