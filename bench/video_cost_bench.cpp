// One measured job on one video file per process, for
// bench/compare_video_cost.sh, which runs it from several builds in turn. It
// uses the reader's public calls and the file decoder's Open, Seek and
// ReadFrameRgb, which older trees have too (copy this file into their bench/).
//
//   video_cost_bench JOB SOURCE FILE [FRAMES]
//
// JOB: open (the file's pages cached), cold (the file's pages dropped first
// with posix_fadvise), inorder (every frame, 0 to the last), backward (the
// last FRAMES frames, the last first), shuffled (FRAMES frames of the whole
// file in an order shuffled with a fixed seed). FRAMES: all when 0 or absent.
// SOURCE: reader (TxVideoReader), decoder (the reader's file decoder alone,
// each frame sought by its time as the graph's source seeks it: no graph, so
// no wait for a frame can run out) or capture (cv::VideoCapture; open, cold
// and inorder only).
//
// Prints one line: cost JOB SOURCE FILE frames=N wall_ms=T cpu_ms=T
// open_ms=T open_cpu_ms=T sum=S fails=F: frames read, elapsed and processor
// time (all threads of the process) from before opening to after closing and
// of opening alone, a sampled checksum of the frames' bytes (0 unless the
// environment sets COST_SUM=1: whether two builds read the same pictures),
// and frames that failed to read.
//
// H.264 files with B-frames, as x264 writes them by default (1080p, and 1 GB
// at a high bit rate, a clip repeated by stream copy):
//   ffmpeg -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v 300 -c:v libx264 -pix_fmt yuv420p 1080p.mp4
//   ffmpeg -f lavfi -i testsrc2=size=1920x1080:rate=25 -vf noise=alls=12:allf=t -frames:v 250
//       -c:v libx264 -b:v 60M -maxrate 80M -bufsize 80M -pix_fmt yuv420p clip.mp4   (one line)
//   ffmpeg -stream_loop 12 -i clip.mp4 -c copy 1g.mp4
//
// Not a Google Benchmark: its own main.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "TxImages.hpp"
#include "TxVideo.hpp"
#include "ffmpeg/video_file.h"
#include "tx_test/mat_images.h"

namespace {

struct Clocks {
    double wall = 0;  // ms
    double cpu = 0;
};

Clocks now()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    const double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return {wall, double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6};
}

Clocks since(const Clocks& start)
{
    const Clocks end = now();
    return {end.wall - start.wall, end.cpu - start.cpu};
}

bool dropPages(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    ::fdatasync(fd);
    const bool dropped = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ::close(fd);
    return dropped;
}

const bool kSum = std::getenv("COST_SUM") && std::string(std::getenv("COST_SUM")) == "1";

// Every 61st byte of the picture's rows, so the check costs little.
uint64_t sampled(const cv::Mat& picture)
{
    uint64_t sum = 0;
    const std::size_t width = std::size_t(picture.cols) * picture.elemSize();
    for (int y = 0; y < picture.rows; ++y)
        for (std::size_t x = std::size_t(y) % 61; x < width; x += 61)
            sum = sum * 1000003u + picture.ptr<uint8_t>(y)[x];
    return sum;
}

// The frames to read, in order.
std::vector<int> framesFor(const std::string& job, int count, int limit)
{
    const int n = limit > 0 ? std::min(limit, count) : count;
    std::vector<int> all(std::size_t(count > 0 ? count : 0));
    std::iota(all.begin(), all.end(), 0);
    if (job == "backward")
        return std::vector<int>(all.rbegin(), all.rbegin() + n);
    if (job == "shuffled") {
        std::shuffle(all.begin(), all.end(), std::mt19937(3));
        all.resize(std::size_t(n));
    }
    return all;
}

int fails = 0;

int withReader(const std::string& job, const std::string& path, int limit, Clocks* opening, uint64_t* sum)
{
    const std::wstring name(path.begin(), path.end());
    const Clocks start = now();
    TxVideoReader* raw = nullptr;
    if (TxVideoReaderCreate(name.c_str(), &raw) != TX_OK)
        return -1;
    tx::VideoReaderPtr reader(raw);
    int32_t count = 0;
    TxVideoReaderGetFrameCount(reader.get(), &count);
    *opening = since(start);
    if (job == "open" || job == "cold")
        return count;
    int read = 0;
    for (int n : framesFor(job, count, limit)) {
        TxImage* image = nullptr;
        if (TxVideoReaderGetFrame(reader.get(), n, &image) != TX_OK) {
            std::fprintf(stderr, "frame %d not read\n", n);
            ++fails;
            continue;
        }
        if (kSum)
            *sum = *sum * 31 + sampled(tx::test::matView(image));
        TxImageFree(image);
        ++read;
    }
    return read;
}

int withDecoder(const std::string& job, const std::string& path, int limit, Clocks* opening, uint64_t* sum)
{
    const Clocks start = now();
    std::unique_ptr<ffmpeg::VideoFileDecoder> decoder = ffmpeg::VideoFileDecoder::Open(path);
    if (!decoder)
        return -1;
    const ffmpeg::VideoFileInfo& info = decoder->Info();
    *opening = since(start);
    if (job == "open" || job == "cold")
        return int(info.frameCount);
    const std::size_t stride = 3 * std::size_t(info.width);
    std::vector<uint8_t> rows(stride * std::size_t(info.height));
    int read = 0;
    for (int n : framesFor(job, int(info.frameCount), limit)) {
        decoder->Seek(int64_t(double(n) / double(float(info.frameRate)) * 1e7));
        if (!decoder->ReadFrameRgb(rows.data(), uint32_t(stride), nullptr)) {
            std::fprintf(stderr, "frame %d not read\n", n);
            ++fails;
            continue;
        }
        if (kSum)
            *sum = *sum * 31 + sampled(cv::Mat(info.height, info.width, CV_8UC3, rows.data(), stride));
        ++read;
    }
    return read;
}

int withCapture(const std::string& job, const std::string& path, Clocks* opening, uint64_t* sum)
{
    const Clocks start = now();
    cv::VideoCapture capture(path, cv::CAP_FFMPEG);
    const int count = int(capture.get(cv::CAP_PROP_FRAME_COUNT));
    *opening = since(start);
    if (!capture.isOpened())
        return -1;
    if (job == "open" || job == "cold")
        return count;
    if (job != "inorder")
        return -1;
    cv::Mat frame;
    int read = 0;
    while (capture.read(frame)) {
        if (kSum)
            *sum = *sum * 31 + sampled(frame);
        ++read;
    }
    return read;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s open|cold|inorder|backward|shuffled reader|decoder|capture FILE [FRAMES]\n", argv[0]);
        return 2;
    }
    const std::string job = argv[1], source = argv[2], path = argv[3];
    const int limit = argc > 4 ? std::atoi(argv[4]) : 0;
    if (job == "cold" && !dropPages(path)) {
        std::fprintf(stderr, "the pages of %s could not be dropped\n", path.c_str());
        return 1;
    }
    Clocks opening;
    uint64_t sum = 0;
    const Clocks start = now();
    const int frames = source == "capture"   ? withCapture(job, path, &opening, &sum)
                       : source == "decoder" ? withDecoder(job, path, limit, &opening, &sum)
                                             : withReader(job, path, limit, &opening, &sum);
    const Clocks all = since(start);
    if (frames < 0) {
        std::fprintf(stderr, "%s %s %s failed\n", job.c_str(), source.c_str(), path.c_str());
        return 1;
    }
    const char* base = std::strrchr(path.c_str(), '/');
    std::printf("cost %s %s %s frames=%d wall_ms=%.3f cpu_ms=%.3f open_ms=%.3f open_cpu_ms=%.3f sum=%llu fails=%d\n",
                job.c_str(), source.c_str(), base ? base + 1 : path.c_str(), frames, all.wall, all.cpu, opening.wall,
                opening.cpu, (unsigned long long)sum, fails);
    return 0;
}
