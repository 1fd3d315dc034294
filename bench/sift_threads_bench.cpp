// SIFT extraction at 1, 2, 4 and 8 threads, on an idle machine and while a CPU
// hog keeps every processor busy, side by side in one table.
//
// The hog is a child process forked before this process starts any thread; it
// runs one busy thread per processor and is stopped (SIGSTOP) while the idle
// figures are taken and continued (SIGCONT) for the loaded ones, then killed.
// Each figure is the median of several extractions after a warm-up, the
// thread counts taking turns; the templates of every thread count and load are
// compared with the idle 1-thread one.
//
// Options: --reps N (extractions per figure, default 21), --no-hog.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Lumidor.h"
#include "TxImages.hpp"
#include "tx_test/mat_images.h"
#include "tx_test/samples.h"

namespace {

using namespace tarvex::Lumidor;

constexpr int kThreadCounts[] = {1, 2, 4, 8};
constexpr int kWarmUps = 3;

struct Picture {
    std::string name;
    cv::Mat gray;
};

std::vector<Picture> pictures()
{
    std::vector<Picture> list;
    const cv::Mat graf = tx::test::loadGray("graf1.png");
    const cv::Mat box = tx::test::loadGray("box_in_scene.png");
    const cv::Mat small = tx::test::loadGray("box.png");
    if (!graf.empty())
        list.push_back({"graf1 800x640", graf});
    if (!box.empty())
        list.push_back({"box_in_scene 512x384", box});
    if (!small.empty())
        list.push_back({"box 324x223", small});
    if (!graf.empty()) {
        cv::Mat large;
        cv::resize(graf, large, cv::Size(1280, 960), 0, 0, cv::INTER_LINEAR);
        list.push_back({"graf1 1280x960", large});
    }
    return list;
}

// A child process that keeps every processor busy until it is killed; it starts
// stopped.
pid_t startHog()
{
    const pid_t child = fork();
    if (child != 0)
        return child;
    // The hog must not outlive a benchmark that crashes.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1)
        _exit(0);
    raise(SIGSTOP);
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    static std::atomic<unsigned long> sink{0};
    for (unsigned i = 0; i < n; ++i)
        threads.emplace_back([] {
            unsigned long x = 0;
            for (;;)
                sink.store(++x, std::memory_order_relaxed);
        });
    for (auto& t : threads)
        t.join();
    _exit(0);
}

void waitUntilStopped(pid_t hog)
{
    int status = 0;
    waitpid(hog, &status, WUNTRACED);
}

std::vector<uint8_t> blobOf(SIFT::FtrTemplateSIFT& t)
{
    int size = 0;
    t.GetSize(&size);
    std::vector<uint8_t> blob(static_cast<size_t>(std::max(size, 0)));
    int written = 0;
    if (size > 0)
        t.Save(blob.data(), size, &written);
    return blob;
}

struct Figure {
    double medianMs = 0;
    bool identical = true;
};

// One figure per thread count. The extractions of the thread counts take turns,
// so that a change in the machine's load touches every figure alike.
std::vector<Figure> measure(const cv::Mat& gray, int reps, std::vector<uint8_t>& reference)
{
    const tx::ImagePtr image = tx::test::toTxImage(gray);
    ImageMedia media(image.get());
    constexpr size_t kCounts = std::size(kThreadCounts);
    std::vector<std::unique_ptr<SIFT::FtrExtracorSIFT>> extractors;
    std::vector<SIFT::FtrTemplateSIFT> results(kCounts);
    for (int threads : kThreadCounts) {
        extractors.push_back(std::make_unique<SIFT::FtrExtracorSIFT>());
        extractors.back()->SetThreadCount(threads);
    }
    std::vector<std::vector<double>> times(kCounts);
    for (int i = 0; i < kWarmUps + reps; ++i) {
        for (size_t t = 0; t < kCounts; ++t) {
            int extracted = 0;
            const auto start = std::chrono::steady_clock::now();
            extractors[t]->Extract(&media, &results[t], &extracted);
            const auto stop = std::chrono::steady_clock::now();
            if (i >= kWarmUps)
                times[t].push_back(std::chrono::duration<double, std::milli>(stop - start).count());
        }
    }
    if (reference.empty())
        reference = blobOf(results[0]);
    std::vector<Figure> figures(kCounts);
    for (size_t t = 0; t < kCounts; ++t) {
        std::sort(times[t].begin(), times[t].end());
        figures[t].medianMs = times[t][times[t].size() / 2];
        figures[t].identical = blobOf(results[t]) == reference;
    }
    return figures;
}

double loadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    int reps = 21;
    bool hog = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc)
            reps = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--no-hog") == 0)
            hog = false;
    }
    // Forked before any thread of ours exists.
    const pid_t hogPid = hog ? startHog() : -1;
    if (hogPid > 0)
        waitUntilStopped(hogPid);

    const std::vector<Picture> list = pictures();
    if (list.empty()) {
        std::fprintf(stderr, "sample pictures missing\n");
        return 1;
    }
    std::printf("SIFT extraction, median of %d runs (ms); speed-up against 1 thread; %u processors\n", reps,
                std::thread::hardware_concurrency());
    std::printf("load average at start: %.2f\n\n", loadAverage());
    std::printf("%-22s %7s | %9s %8s | %9s %8s\n", "picture", "threads", "idle ms", "speed-up", "hog ms", "speed-up");
    bool allIdentical = true;
    for (const Picture& picture : list) {
        std::vector<uint8_t> reference;
        const std::vector<Figure> idle = measure(picture.gray, reps, reference);
        std::vector<Figure> loaded(std::size(kThreadCounts));
        if (hogPid > 0) {
            kill(hogPid, SIGCONT);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            loaded = measure(picture.gray, reps, reference);
            kill(hogPid, SIGSTOP);
            waitUntilStopped(hogPid);
        }
        for (size_t t = 0; t < std::size(kThreadCounts); ++t) {
            allIdentical = allIdentical && idle[t].identical && loaded[t].identical;
            std::printf("%-22s %7d | %9.2f %7.2fx |", picture.name.c_str(), kThreadCounts[t], idle[t].medianMs,
                        idle[0].medianMs / idle[t].medianMs);
            if (hogPid > 0)
                std::printf(" %9.2f %7.2fx", loaded[t].medianMs, loaded[0].medianMs / loaded[t].medianMs);
            std::printf("%s\n", idle[t].identical && loaded[t].identical ? "" : "  TEMPLATE DIFFERS");
        }
    }
    std::printf("\nload average at end: %.2f\n", loadAverage());
    if (hogPid > 0) {
        kill(hogPid, SIGKILL);
        waitpid(hogPid, nullptr, 0);
    }
    return allIdentical ? 0 : 2;
}
