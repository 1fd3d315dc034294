// Video files, one thread where we control it: AVI recording at 640 x 480
// (uncompressed and Motion JPEG, against cv::VideoWriter's MJPG) and reading
// vtest.avi and Megamind.avi in order and shuffled through the video reader
// (against cv::VideoCapture). The reading ceiling is
// `ffmpeg -benchmark -i vtest.avi -f null -`, measured outside.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "TxImages.hpp"
#include "TxVideo.hpp"
#include "ffmpeg/video_file.h"
#include "vfw/vfw.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr double kRate = 30.0;
constexpr int kFramesPerFile = 200;
const std::string kVideo = std::string(TX_TEST_DATA_DIR) + "/vtest.avi";
const std::string kMegamind = std::string(TX_TEST_DATA_DIR) + "/Megamind.avi";

// A natural 640 x 480 RGB picture (a sample photograph when installed).
const cv::Mat& picture()
{
    // Built once on the first call and shared by every writer benchmark. If the photograph is
    // missing, a flat colour frame is used instead. The result is cubic-resized to 640 x 480 and
    // swapped from imread's BGR order to the RGB order that the txpfRgb images take.
    static const cv::Mat rgb = [] {
        cv::Mat bgr = cv::imread(std::string(TX_TEST_DATA_DIR) + "/baboon.jpg");
        if (bgr.empty())
            bgr = cv::Mat(kHeight, kWidth, CV_8UC3, cv::Scalar(40, 120, 200));
        cv::Mat scaled, out;
        cv::resize(bgr, scaled, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_CUBIC);
        cv::cvtColor(scaled, out, cv::COLOR_BGR2RGB);
        return out;
    }();
    return rgb;
}

tx::ImagePtr pictureImage()
{
    const cv::Mat& rgb = picture();
    TxImage* image = nullptr;
    // The OpenCV row step is passed as the stride. picture() holds its pixels in a static for the
    // whole run, so the pointer handed over here stays valid, whatever the call does with it.
    TxImageCreateFromData(txpfRgb, kWidth, kHeight, 0, 0.0f, 0.0f, int32_t(rgb.step), rgb.data, &image);
    return tx::ImagePtr(image);
}

// Chooser callback that TxAviCompressionChoose calls in place of asking. It fills the COMPVARS
// with the MJPG handler and quality 7500 and returns nonzero to accept that choice.
BOOL chooseMjpeg(void*, HWND, uint32_t, const void*, COMPVARS* pc, const wchar_t*)
{
    pc->fccHandler = ICHANDLER_MJPG;
    pc->lQ = 7500;
    return 1;
}

void writeFrames(benchmark::State& state, bool mjpeg)
{
    // Stays empty for the uncompressed run, so TxAviWriterCreate gets a null compression.
    tx::AviCompressionPtr compression;
    if (mjpeg) {
        // The chooser is installed only around the one choose call and cleared right after, so
        // later choose calls go back to the default behaviour.
        ICSetCompressorChooser(chooseMjpeg, nullptr);
        TxAviCompression* chosen = nullptr;
        TxAviCompressionChoose(nullptr, &chosen);
        compression.reset(chosen);
        ICSetCompressorChooser(nullptr, nullptr);
    }
    tx::ImagePtr frame = pictureImage();
    const std::wstring path = mjpeg ? L"/tmp/tx_video_bench_mjpeg.avi" : L"/tmp/tx_video_bench_dib.avi";
    TxAviWriter* writer = nullptr;
    int written = 0;
    for (auto _ : state) {
        // A file holds at most kFramesPerFile frames. Iterations 0 to 199 write the first file,
        // and iteration 200 closes it and starts it over, so the file never grows without bound.
        // Close and create run with timing paused, so only frame writes are measured.
        if (writer == nullptr || written == kFramesPerFile) {
            state.PauseTiming();
            if (writer)
                TxAviWriterFree(writer);
            TxAviWriterCreate(path.c_str(), kWidth, kHeight, kRate, compression.get(), &writer);
            written = 0;
            state.ResumeTiming();
        }
        if (TxAviWriterAddFrame(writer, frame.get()) != TX_OK)
            state.SkipWithError("frame not written");
        ++written;
    }
    // After at least one iteration, the writer is the last file opened, and freeing it closes that
    // file.
    TxAviWriterFree(writer);
}

void BM_AviWriterDib640(benchmark::State& state) { writeFrames(state, false); }
void BM_AviWriterMjpeg640(benchmark::State& state) { writeFrames(state, true); }

void BM_CvVideoWriterMjpg640(benchmark::State& state)
{
    cv::Mat bgr;
    // cv::VideoWriter takes BGR frames, so the RGB picture is converted back once, outside the
    // loop.
    cv::cvtColor(picture(), bgr, cv::COLOR_RGB2BGR);
    cv::VideoWriter writer;
    int written = 0;
    for (auto _ : state) {
        if (!writer.isOpened() || written == kFramesPerFile) {
            state.PauseTiming();
            writer.release();
            // cv::CAP_OPENCV_MJPEG selects OpenCV's built-in Motion JPEG writer rather than its
            // FFmpeg backend.
            writer.open("/tmp/tx_video_bench_cv.avi", cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'),
                        kRate, cv::Size(kWidth, kHeight));
            written = 0;
            state.ResumeTiming();
        }
        writer.write(bgr);
        ++written;
    }
}

void BM_DecoderSequentialVtest(benchmark::State& state)
{
    auto decoder = ffmpeg::VideoFileDecoder::Open(kVideo);
    if (!decoder) {
        state.SkipWithError("vtest.avi missing");
        return;
    }
    ffmpeg::DecodedFrame frame;
    for (auto _ : state) {
        // At the end of the file the decoder is reopened with timing paused, and the first frame
        // of the new pass is read within the timed iteration.
        if (!decoder->ReadFrame(&frame)) {
            state.PauseTiming();
            decoder = ffmpeg::VideoFileDecoder::Open(kVideo);
            state.ResumeTiming();
            decoder->ReadFrame(&frame);
        }
        benchmark::DoNotOptimize(frame.bits);
    }
}

void CvCaptureSequential(benchmark::State& state, const std::string& video)
{
    cv::VideoCapture capture(video, cv::CAP_FFMPEG);
    cv::Mat frame;
    for (auto _ : state) {
        if (!capture.read(frame)) {
            state.PauseTiming();
            capture.open(video, cv::CAP_FFMPEG);
            state.ResumeTiming();
            capture.read(frame);
        }
        benchmark::DoNotOptimize(frame.data);
    }
}

// Lists 0 to count - 1, shuffled with the fixed seed 3, so every run and every benchmark visits
// frames in the same order for the same count. The default is used when no count is passed.
std::vector<int> shuffledFrames(int count = 795)
{
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    return order;
}

void BM_DecoderShuffledVtest(benchmark::State& state)
{
    auto decoder = ffmpeg::VideoFileDecoder::Open(kVideo);
    if (!decoder) {
        state.SkipWithError("vtest.avi missing");
        return;
    }
    const std::vector<int> order = shuffledFrames();
    const double rate = decoder->Info().frameRate;
    std::size_t i = 0;
    ffmpeg::DecodedFrame frame;
    for (auto _ : state) {
        // The frame index becomes a time in units of 1e-7 s. For example, frame 50 at 10 frames
        // per second is 5 s, sought as 50,000,000. The index wraps through the list, so runs
        // longer than the list repeat it.
        decoder->Seek(int64_t(order[i++ % order.size()] / rate * 1e7));
        decoder->ReadFrame(&frame);
        benchmark::DoNotOptimize(frame.bits);
    }
}

// The video reader: in order, each frame decoded on from the last; shuffled,
// each frame a seek that plays one frame into the capturer.
void readFrames(benchmark::State& state, const std::string& video, bool shuffled)
{
    TxVideoReader* raw = nullptr;
    const std::wstring path(video.begin(), video.end());
    if (TxVideoReaderCreate(path.c_str(), &raw) != TX_OK) {
        state.SkipWithError("video not readable");
        return;
    }
    tx::VideoReaderPtr reader(raw);
    int32_t count = 0;
    // The reader's frame count sizes the order list, so both modes walk only frames that exist.
    TxVideoReaderGetFrameCount(reader.get(), &count);
    const std::vector<int> order = shuffledFrames(count);
    std::size_t i = 0;
    for (auto _ : state) {
        // In order, n is i modulo the count, so with 795 frames iteration 795 starts again at
        // frame 0. Shuffled, the same position indexes the shuffled list.
        const int n = shuffled ? order[i % order.size()] : int(i % order.size());
        ++i;
        TxImage* image = nullptr;
        if (TxVideoReaderGetFrame(reader.get(), n, &image) != TX_OK)
            state.SkipWithError("frame not read");
        // Each frame is freed in the same iteration it is read in, so memory does not grow with
        // the iteration count.
        TxImageFree(image);
    }
}

void ReaderSequential(benchmark::State& state, const std::string& video) { readFrames(state, video, false); }
void ReaderShuffled(benchmark::State& state, const std::string& video) { readFrames(state, video, true); }

void CvCaptureShuffled(benchmark::State& state, const std::string& video)
{
    cv::VideoCapture capture(video, cv::CAP_FFMPEG);
    // VideoCapture's frame count sizes the list, and each iteration seeks with CAP_PROP_POS_FRAMES
    // before one read. The cost measured therefore includes the seek.
    const std::vector<int> order = shuffledFrames(int(capture.get(cv::CAP_PROP_FRAME_COUNT)));
    std::size_t i = 0;
    cv::Mat frame;
    for (auto _ : state) {
        capture.set(cv::CAP_PROP_POS_FRAMES, order[i++ % order.size()]);
        capture.read(frame);
        benchmark::DoNotOptimize(frame.data);
    }
}

}  // namespace

// Results are reported in milliseconds per iteration. Each iteration is one frame written or read.
BENCHMARK(BM_AviWriterDib640)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AviWriterMjpeg640)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvVideoWriterMjpg640)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecoderSequentialVtest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecoderShuffledVtest)->Unit(benchmark::kMillisecond);
// Side by side: our reader and VideoCapture, in order and shuffled, per file.
BENCHMARK_CAPTURE(CvCaptureSequential, vtest, kVideo)->Unit(benchmark::kMillisecond)->UseRealTime();
// UseRealTime reports elapsed time, so decoding done on threads other than the benchmark's own
// still counts toward the result.
BENCHMARK_CAPTURE(ReaderSequential, vtest, kVideo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(CvCaptureShuffled, vtest, kVideo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ReaderShuffled, vtest, kVideo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(CvCaptureSequential, Megamind, kMegamind)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ReaderSequential, Megamind, kMegamind)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(CvCaptureShuffled, Megamind, kMegamind)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ReaderShuffled, Megamind, kMegamind)->Unit(benchmark::kMillisecond)->UseRealTime();
