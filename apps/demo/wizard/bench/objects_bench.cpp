// Per-frame costs of the object page and the recognition page at 320x240,
// fed from the player's side without windows: separation and learning of
// one region a frame; recognition with two learnt models, tracking off and
// on. Run by hand: objects_bench
#include "../tests/scene_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "QVEngine.hpp"
#include "TxImages.hpp"
#include "frame_costs.h"
#include "demo/object_pages.h"
#include "demo/recognition_page.h"
#include "qvengine/segmentation.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 320, kHeight = 240;

// Frames of one named scene at the benchmark's size; k picks the frame within the scene.
tx::ImagePtr Frame(const std::string& scene, uint64_t k)
{
    return scene_frames::Frame(scene, k, kWidth, kHeight);
}

double Report(const char* what, std::vector<double> ms)
{
    return ReportFrameCosts(what, std::move(ms), 46);
}

// All frames are made before timing starts, so only OnNewFrame is measured; k is advanced by
// reference, so each call continues the numbering where the last one stopped.
template <class Page>
std::vector<double> Feed(Page& page, const std::string& scene, int count, uint64_t& k)
{
    std::vector<tx::ImagePtr> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(Frame(scene, k++));
    std::vector<double> ms;
    for (const auto& frame : frames) {
        const auto start = Clock::now();
        page.OnNewFrame(frame.get());
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return ms;
}

TEST(Bench, ObjectAndRecognitionPagesAt320x240)
{
    const std::string data = TX_TEST_DATA_DIR;
    HEngine engine = nullptr;
    ASSERT_EQ(QVEngineCreate(&engine), 0);
    demo::SettingsRecord settings = demo::DefaultSettings();
    settings.learnByTime = 0;
    win32::EventLock engineLock;
    int size[2] = {kWidth, kHeight};
    QVSegSetImageSize(engine, size);
    int learning = 1;
    // Background learning runs until the engine clears learning, or for 200 frames at most.
    for (uint64_t k = 0; k < 200 && learning; ++k) {
        TxImage* learnt = nullptr;
        QVSegLearnBackground(engine, Frame("room", k).get(), &learnt, &learning);
    }
    // The hand, as the hand page learns it.
    QVSegClearForegroundHistogram(engine);
    // The hand frames are numbered from 300, past the at most 200 room frames used above.
    for (int i = 0; i < 30; ++i) {
        TxImage *mask = nullptr, *background = nullptr, *object = nullptr;
        int found = 0;
        QVSegSeparateObject(engine, Frame("hand", 300 + i).get(), &mask, &background, &object, &found);
    }
    unsigned histogramSize = 0;
    QVSegGetHistogramSize(engine, &histogramSize);
    std::vector<uint8_t> histogram(histogramSize);
    // The foreground histogram built from the hand frames is saved and then loaded back as the
    // hand histogram.
    QVSegSaveForegroundHistogram(engine, histogram.data(), histogramSize);
    ASSERT_EQ(QVSegLoadHandHistogram(engine, histogram.data(), histogramSize), 0);
    const int32_t on = 1;
    QVEngineSetParameter(engine, 50000, &on);
    // The store, settings, callback and lock all outlive the pages, which are given raw pointers
    // to them.
    auto store = std::make_unique<demo::LearntModelStore>();
    demo::CObjectLearntCallback callback;
    callback.store = store.get();
    uint64_t k = 0;
    std::vector<double> learningMs;
    {
        demo::CLearnObject page;
        page.SetEngine(engine);
        page.settings = &settings;
        page.objectLearnt = &callback;
        page.engineLock = &engineLock;
        // Each picture gets its own activation, with objectFrames reset to 40 and 60 frames fed;
        // the two learnt models are then checked to be in the store.
        for (const char* picture : {"box.png", "graf1.png"}) {
            settings.objectFrames = 40;
            page.OnSetActive();
            const auto ms = Feed(page, "held:" + data + "/" + picture, 60, k);
            learningMs.insert(learningMs.end(), ms.begin(), ms.end());
            page.OnKillActive();
        }
    }
    ASSERT_EQ(store->Count(), 2);
    Report("object page (separation, learning, views)", learningMs);

    double means[2] = {0, 0};
    for (int tracking = 0; tracking <= 1; ++tracking) {
        // The tracking loop index is passed straight to the engine as the parameter value.
        QVEngineSetParameter(engine, 50200, &tracking);
        demo::CRecognizeObjects page;
        page.SetEngine(engine);
        page.settings = &settings;
        page.store = store.get();
        page.engineLock = &engineLock;
        page.OnSetActive();
        int models = 0;
        QVRecGetModelCount(engine, &models);
        EXPECT_EQ(models, 2);
        const auto ms = Feed(page, "pose:" + data + "/box.png", 150, k);
        page.OnKillActive();
        // Results are counted by the text that the tracked and matched result strings contain.
        const std::string text = page.results.Compose("");
        size_t tracked = 0, matched = 0;
        for (size_t at = 0; (at = text.find(" - Tracked", at)) != std::string::npos; ++at)
            ++tracked;
        for (size_t at = 0; (at = text.find(" - Similarity", at)) != std::string::npos; ++at)
            ++matched;
        std::printf("tracking %d: %zu tracked and %zu matched results\n", tracking, tracked, matched);
        means[tracking] = Report(tracking ? "recognition page, 2 models, tracking on" : "recognition page, 2 models, tracking off", ms);
    }
    // The rate shown is 1000 / mean, capped at the camera's 30: a 50 ms mean keeps 20 frames/s,
    // while a 20 ms mean is held at 30.
    for (int tracking = 0; tracking <= 1; ++tracking)
        std::printf("rate kept on a 30 fps camera, tracking %s: %.1f frames/s\n", tracking ? "on" : "off",
                    std::min(30.0, 1000.0 / means[tracking]));
    // The engine is freed before the store is reset, and the settings lock handle is closed last.
    QVEngineFree(engine);
    store.reset();
    win32::CloseHandle(settings.settingsLock);
}

}  // namespace
