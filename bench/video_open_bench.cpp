// Time to open a 1 GB video through the video reader, in AVI, MP4 and
// Matroska form, beside cv::VideoCapture's open of the same file. AVI and MP4
// index every frame, so both count frames from the index; Matroska indexes
// key frames at most, so the reader counts its packets, and its open is set
// beside `ffprobe -count_packets`, which reads the file through the same way.
// Median of 5 interleaved rounds, the files already in the page cache. The
// reader remembers the last file it counted; each of its opens renews the
// file's modification time first, so every open counts afresh.
//
// Not a Google Benchmark: one table. Run: build-tests/bench/video_open_bench
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/videoio.hpp>

#include "TxVideo.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr double kTargetBytes = 1e9;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Opens the file through the video reader; its time in ms, or -1.
double readerOpen(const std::string& path, int* count)
{
    ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);  // now: no remembered count applies
    const std::wstring name(path.begin(), path.end());
    TxVideoReader* reader = nullptr;
    const auto start = Clock::now();
    const bool opened = TxVideoReaderCreate(name.c_str(), &reader) == TX_OK;
    const double ms = msSince(start);
    if (opened)
        TxVideoReaderGetFrameCount(reader, count);
    TxVideoReaderFree(reader);
    return opened ? ms : -1;
}

double captureOpen(const std::string& path, int* count)
{
    const auto start = Clock::now();
    cv::VideoCapture capture(path, cv::CAP_FFMPEG);
    const double ms = msSince(start);
    *count = int(capture.get(cv::CAP_PROP_FRAME_COUNT));
    return capture.isOpened() ? ms : -1;
}

double probeCount(const std::string& path)
{
    const auto start = Clock::now();
    const bool ok = run("ffprobe -v error -count_packets -show_entries stream=nb_read_packets '" + path +
                        "' > /dev/null");
    return ok ? msSince(start) : -1;
}

}  // namespace

int main()
{
    const std::string folder = "/tmp/tx_video_open_bench_" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    // Four seconds of 1280 x 720 Motion JPEG, repeated by stream copy to 1 GB.
    const std::string clip = folder + "/clip.avi";
    if (!run("ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25 -t 4 -c:v mjpeg -q:v 2 '" + clip + "'")) {
        std::printf("ffmpeg could not make the clip\n");
        return 1;
    }
    const int loops = int(kTargetBytes / double(std::filesystem::file_size(clip)));
    const char* forms[] = {"avi", "mp4", "mkv"};
    std::vector<std::string> paths;
    for (const char* form : forms) {
        const std::string path = folder + "/video." + form;
        if (!run("ffmpeg -v error -y -stream_loop " + std::to_string(loops) + " -i '" + clip + "' -c copy '" + path +
                 "'")) {
            std::printf("ffmpeg could not make the %s file\n", form);
            return 1;
        }
        paths.push_back(path);
    }
    for (const std::string& path : paths)
        run("cat '" + path + "' > /dev/null");  // into the page cache

    std::vector<std::vector<double>> ours(paths.size()), theirs(paths.size()), probe(paths.size());
    std::vector<int> ourCount(paths.size()), theirCount(paths.size());
    for (int round = 0; round < kRounds; ++round)
        for (std::size_t i = 0; i < paths.size(); ++i) {
            ours[i].push_back(readerOpen(paths[i], &ourCount[i]));
            theirs[i].push_back(captureOpen(paths[i], &theirCount[i]));
            if (std::string(forms[i]) == "mkv")
                probe[i].push_back(probeCount(paths[i]));
        }

    std::printf("%-5s %8s %8s %8s %12s %12s %7s %14s %7s\n", "form", "MB", "frames", "cv count", "reader ms",
                "cv open ms", "ratio", "ffprobe ms", "ratio");
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const double reader = median(ours[i]);
        const double capture = median(theirs[i]);
        std::printf("%-5s %8.0f %8d %8d %12.1f %12.1f %7.2f", forms[i],
                    double(std::filesystem::file_size(paths[i])) / 1e6, ourCount[i], theirCount[i], reader, capture,
                    capture > 0 ? reader / capture : 0.0);
        if (!probe[i].empty()) {
            const double counted = median(probe[i]);
            std::printf(" %14.1f %7.2f", counted, counted > 0 ? reader / counted : 0.0);
        }
        std::printf("\n");
    }
    std::filesystem::remove_all(folder);
    return 0;
}
