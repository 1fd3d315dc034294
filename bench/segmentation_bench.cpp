// One frame of object segmentation at the camera size the demo wizard uses
// (320 x 240), on one thread: separating an object held in a hand (the full
// pipeline with AdaptingSep), a frame without an object, and one frame of
// background learning. Target: a separation step under 10 ms.
#include <benchmark/benchmark.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "Lumidor.h"
#include "QVEngine.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Allocates an RGB TxImage of kWidth x kHeight and copies rgb into it through a cv::Mat view of
// the image's own pixels. rgb must already be kHeight x kWidth CV_8UC3; otherwise copyTo would
// allocate a new view and the image would not receive the pixels. The caller frees the image with
// TxImageFree.
TxImage* rgbImage(const cv::Mat& rgb)
{
    TxImage* image = nullptr;
    TxImageCreate(txpfRgb, kWidth, kHeight, 0, 0, 0, &image);
    cv::Mat view;
    tarvex::Lumidor::ImageToMat(image, &view);
    rgb.copyTo(view);
    return image;
}

// A wall with a poster, optionally a skin-coloured hand and a blue box in it.
cv::Mat scene(bool hand, bool box, int seed)
{
    cv::Mat rgb(kHeight, kWidth, CV_8UC3, cv::Scalar(175, 160, 150));
    cv::rectangle(rgb, {20, 30, 60, 80}, cv::Scalar(90, 110, 70), cv::FILLED);
    if (hand) {
        cv::ellipse(rgb, {165, 140}, {75, 55}, 0, 0, 360, cv::Scalar(215, 160, 120), cv::FILLED);
        cv::rectangle(rgb, {60, 200, 120, 40}, cv::Scalar(205, 150, 112), cv::FILLED);
    }
    if (box)
        cv::rectangle(rgb, {130, 95, 70, 50}, cv::Scalar(40, 90, 200), cv::FILLED);
    // Gaussian noise with standard deviation 2, in signed bytes so it can darken as well as
    // brighten. Reseeding OpenCV's global generator with the frame's seed makes each frame the
    // same on every run.
    cv::Mat noise(rgb.size(), CV_8SC3);
    cv::theRNG().state = static_cast<uint64_t>(seed);
    cv::randn(noise, 0, 2);
    // Adding with result type CV_8UC3 saturates, so a pixel at 254 plus noise 3 becomes 255 rather
    // than wrapping.
    cv::add(rgb, noise, rgb, cv::noArray(), CV_8UC3);
    return rgb;
}

// Fixture shared by the benchmarks. It is built outside the timed loops, so engine setup,
// background learning and hand training are never timed.
class Segmentation {
public:
    Segmentation()
    {
        // With zero threads OpenCV runs its parallel regions sequentially, which gives the
        // one-thread measurement.
        cv::setNumThreads(0);
        QVEngineCreate(&engine_);
        const int adapt = 1;
        QVEngineSetParameter(engine_, QV_ADAPTING_SEP, &adapt);
        const int size[2] = {kWidth, kHeight};
        QVSegSetImageSize(engine_, size);
        empty_ = rgbImage(scene(false, false, 1));
        hand_ = rgbImage(scene(true, false, 2));
        held_ = rgbImage(scene(true, true, 3));
        learnBackground();
        // Learn the hand's colours as the wizard does.
        for (int i = 0; i < 10; ++i)
            separate(hand_);
        // The histogram size is queried first so the buffer can be sized exactly. The foreground
        // histogram built by the ten separations is then saved and loaded back as the hand
        // histogram.
        unsigned blobSize = 0;
        QVSegGetHistogramSize(engine_, &blobSize);
        std::vector<uint8_t> blob(blobSize);
        QVSegSaveForegroundHistogram(engine_, blob.data(), blobSize);
        QVSegLoadHandHistogram(engine_, blob.data(), blobSize);
        // The background is reset and learnt again after the training separations, so every
        // benchmark starts from a freshly learnt background.
        learnBackground();
    }
    ~Segmentation()
    {
        TxImageFree(empty_);
        TxImageFree(hand_);
        TxImageFree(held_);
        QVEngineFree(engine_);
    }

    // Only the found flag is used; the mask, background and object images are passed only to
    // receive the outputs.
    int separate(TxImage* frame)
    {
        TxImage* mask = nullptr;
        TxImage* background = nullptr;
        TxImage* object = nullptr;
        int found = 0;
        QVSegSeparateObject(engine_, frame, &mask, &background, &object, &found);
        return found;
    }
    // A nonzero return means the engine is still learning, and learnBackground keeps feeding
    // frames while it is.
    int learn(TxImage* frame)
    {
        TxImage* background = nullptr;
        int learning = 0;
        QVSegLearnBackground(engine_, frame, &background, &learning);
        return learning;
    }
    void learnBackground()
    {
        QVSegResetBackground(engine_);
        // learn is also called in the condition. Trace: i = 0 learns once; at i = 1 and i = 2 the
        // condition learns, and only if it returns nonzero does the body learn again. At most five
        // frames are learnt, and at least two.
        for (int i = 0; i < 3 && (i == 0 || learn(empty_) != 0); ++i)
            learn(empty_);
    }

    HEngine engine_ = nullptr;
    TxImage* empty_ = nullptr;
    TxImage* hand_ = nullptr;
    TxImage* held_ = nullptr;
};

// found adds 1 for each separation that finds the object. kAvgIterations divides it by the
// iteration count, so the counter reads 1.0 when every frame finds it and 0.5 when half do.
void BM_SeparateObjectInHand(benchmark::State& state)
{
    Segmentation s;
    int found = 0;
    for (auto _ : state)
        found += s.separate(s.held_);
    state.counters["found"] = benchmark::Counter(found, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SeparateObjectInHand)->Unit(benchmark::kMillisecond);

void BM_SeparateEmptyFrame(benchmark::State& state)
{
    Segmentation s;
    for (auto _ : state)
        benchmark::DoNotOptimize(s.separate(s.empty_));
}
BENCHMARK(BM_SeparateEmptyFrame)->Unit(benchmark::kMillisecond);

// Each iteration learns one more empty frame on top of the background the fixture has already
// learnt.
void BM_LearnBackground(benchmark::State& state)
{
    Segmentation s;
    for (auto _ : state)
        benchmark::DoNotOptimize(s.learn(s.empty_));
}
BENCHMARK(BM_LearnBackground)->Unit(benchmark::kMillisecond);

}  // namespace
