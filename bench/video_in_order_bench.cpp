// Reading a whole video in order: the video reader against cv::VideoCapture
// on vtest.avi and Megamind.avi, in interleaved pairs (each pair reads the
// file once each way, which one first alternating), so a busy machine slows
// both alike. Prints per file the median time of each, the median of the
// pairs' ratios (reader / VideoCapture) in elapsed time and in processor time
// (all threads of the process: VideoCapture decodes on several), and the
// median times to the first frame (open and first read).
//
// InOrderOnce/reader and InOrderOnce/capture read each file in order once
// with one of them, twice over (the first pass in a fresh process, then
// again), and print a line per file and pass: elapsed and processor time and
// the time to the first frame (open and first read). bench/compare_in_order.sh
// runs these in two builds of this program, alternating, to set one tree's
// reader beside another's.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "TxImages.hpp"
#include "TxVideo.hpp"

namespace {

constexpr int kPairs = 9;

struct Times {
    double wall = 0;  // seconds
    double cpu = 0;
};

double processorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

template <class Read>
Times timed(Read read)
{
    const auto wall = std::chrono::steady_clock::now();
    const double cpu = processorSeconds();
    read();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(),
            processorSeconds() - cpu};
}

// Every frame once, in order, through an open capture; the frames read.
// firstFrame, when given, is set to the seconds from the call to the first
// frame read.
int readWithCapture(const std::string& path, double* firstFrame = nullptr)
{
    const auto start = std::chrono::steady_clock::now();
    cv::VideoCapture capture(path, cv::CAP_FFMPEG);
    cv::Mat frame;
    int frames = 0;
    while (capture.read(frame)) {
        if (frames == 0 && firstFrame)
            *firstFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(frame.data);
        ++frames;
    }
    return frames;
}

int readWithReader(const std::string& path, double* firstFrame = nullptr)
{
    const auto start = std::chrono::steady_clock::now();
    TxVideoReader* raw = nullptr;
    const std::wstring name(path.begin(), path.end());
    if (TxVideoReaderCreate(name.c_str(), &raw) != TX_OK)
        return 0;
    tx::VideoReaderPtr reader(raw);
    int32_t count = 0;
    TxVideoReaderGetFrameCount(reader.get(), &count);
    int frames = 0;
    for (int32_t n = 0; n < count; ++n) {
        TxImage* image = nullptr;
        if (TxVideoReaderGetFrame(reader.get(), n, &image) != TX_OK)
            break;
        if (n == 0 && firstFrame)
            *firstFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(image);
        TxImageFree(image);
        ++frames;
    }
    return frames;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void InOrderPairs(benchmark::State& state, const std::string& file)
{
    const std::string path = std::string(TX_TEST_DATA_DIR) + "/" + file;
    for (auto _ : state) {
        std::vector<double> ours, theirs, wallRatio, cpuRatio, firstOurs, firstTheirs;
        int framesOurs = 0, framesTheirs = 0;
        for (int pair = 0; pair < kPairs; ++pair) {
            Times reader, capture;
            double firstReader = 0, firstCapture = 0;
            if (pair % 2 == 0) {
                reader = timed([&] { framesOurs = readWithReader(path, &firstReader); });
                capture = timed([&] { framesTheirs = readWithCapture(path, &firstCapture); });
            } else {
                capture = timed([&] { framesTheirs = readWithCapture(path, &firstCapture); });
                reader = timed([&] { framesOurs = readWithReader(path, &firstReader); });
            }
            ours.push_back(reader.wall);
            theirs.push_back(capture.wall);
            firstOurs.push_back(firstReader);
            firstTheirs.push_back(firstCapture);
            wallRatio.push_back(reader.wall / capture.wall);
            cpuRatio.push_back(reader.cpu / capture.cpu);
        }
        if (framesOurs == 0 || framesOurs != framesTheirs) {
            state.SkipWithError("the file is missing or the frame counts differ");
            return;
        }
        state.counters["frames"] = framesOurs;
        state.counters["reader_ms"] = 1000 * median(ours);
        state.counters["capture_ms"] = 1000 * median(theirs);
        state.counters["time_ratio"] = median(wallRatio);
        state.counters["cpu_ratio"] = median(cpuRatio);
        state.counters["reader_first_ms"] = 1000 * median(firstOurs);
        state.counters["capture_first_ms"] = 1000 * median(firstTheirs);
        std::printf("%s: %d frames; reader %.1f ms, cv::VideoCapture %.1f ms (medians of %d interleaved pairs); "
                    "ratio %.3f elapsed, %.3f processor time; first frame %.1f ms, %.1f ms\n",
                    file.c_str(), framesOurs, 1000 * median(ours), 1000 * median(theirs), kPairs,
                    median(wallRatio), median(cpuRatio), 1000 * median(firstOurs), 1000 * median(firstTheirs));
    }
}

enum class Source { reader, capture };

// One process's reads for bench/compare_in_order.sh: each file once in order,
// and then each once more, a line per read:
//   in-order <source> <file> pass=<1|2> frames=<n> wall_ms=<t> cpu_ms=<t> first_ms=<t>
void InOrderOnce(benchmark::State& state, Source source)
{
    const char* name = source == Source::reader ? "reader" : "capture";
    for (auto _ : state) {
        for (int pass = 1; pass <= 2; ++pass) {
            for (const char* file : {"vtest.avi", "Megamind.avi"}) {
                const std::string path = std::string(TX_TEST_DATA_DIR) + "/" + file;
                double first = 0;
                int frames = 0;
                const Times t = timed([&] {
                    frames = source == Source::reader ? readWithReader(path, &first) : readWithCapture(path, &first);
                });
                if (frames == 0) {
                    state.SkipWithError("a file is missing or gave no frame");
                    return;
                }
                std::printf("in-order %s %s pass=%d frames=%d wall_ms=%.3f cpu_ms=%.3f first_ms=%.3f\n", name, file,
                            pass, frames, 1000 * t.wall, 1000 * t.cpu, 1000 * first);
            }
        }
        std::fflush(stdout);
    }
}

}  // namespace

BENCHMARK_CAPTURE(InOrderPairs, vtest, std::string("vtest.avi"))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InOrderPairs, Megamind, std::string("Megamind.avi"))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InOrderOnce, reader, Source::reader)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InOrderOnce, capture, Source::capture)->Iterations(1)->Unit(benchmark::kMillisecond);
