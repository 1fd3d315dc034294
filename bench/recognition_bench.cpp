// Whole recognition against OpenCV's own pipeline on the same pictures.
//
// Ours: QVRecRecognize with 1, 5, 20 or 50 models (model 0 is the object of
// the picture, the others are regions of unrelated pictures), one thread, then
// with the extractor's threads. Anchor: OpenCV's SIFT detectAndCompute of the
// picture, per model a FLANN matcher trained on the model's descriptors
// beforehand (k = 2, ratio 0.75) and a RANSAC homography (3 pixels) when at
// least four pairs pass, one thread. Also: a tracked 320 x 240 frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "QVEngine.h"
#include "engine/engine_record.h"
#include "TxImages.hpp"
#include "tx_test/mat_images.h"

namespace {

using tx::test::samplePath;
using tx::test::toTxImage;

// A picture to search and the region of the object it shows.
struct Scene {
    // The picture that is searched. Each benchmark iteration recognizes this image.
    cv::Mat picture;
    cv::Mat object;  // the learnt picture region
};

// These values are also the first benchmark argument, which reaches sceneOf through
// state.range(0).
enum SceneId { kBoxInScene = 0, kGraf = 1, kVideo = 2 };

const Scene& sceneOf(int id)
{
    // Scenes are loaded lazily, one per id, and kept. A std::map keeps earlier references valid
    // when later entries are inserted.
    static std::map<int, Scene> scenes;
    if (!scenes.contains(id)) {
        Scene s;
        if (id == kBoxInScene) {
            s.picture = cv::imread(samplePath("box_in_scene.png"), cv::IMREAD_GRAYSCALE);
            s.object = cv::imread(samplePath("box.png"), cv::IMREAD_GRAYSCALE);
        } else if (id == kGraf) {
            // graf1 and graf3 are read in colour, unlike the greyscale box pair. The object is a
            // 400 x 320 region of graf1 starting at (200, 160).
            s.picture = cv::imread(samplePath("graf3.png"));
            s.object = cv::imread(samplePath("graf1.png"))(cv::Rect(200, 160, 400, 320)).clone();
        } else {
            cv::VideoCapture video(samplePath("tree.avi"));
            cv::Mat first;
            video.read(first);
            // After the first frame and ten further reads, the picture is frame 10 of the video,
            // while the object is cut from frame 0.
            for (int i = 0; i < 10; ++i)
                video.read(s.picture);
            s.object = first(cv::Rect(40, 100, 150, 135)).clone();
        }
        scenes[id] = s;
    }
    return scenes[id];
}

// Regions of unrelated pictures, 200 x 160 each.
const std::vector<cv::Mat>& distractors()
{
    static std::vector<cv::Mat> regions;
    // The regions are built only on the first call. Pictures that fail to load are skipped, so the
    // number of regions depends on which samples are installed.
    if (regions.empty()) {
        for (const char* name : {"fruits.jpg", "baboon.jpg", "home.jpg", "building.jpg", "starry_night.jpg",
                                 "messi5.jpg", "board.jpg", "aero1.jpg", "stuff.jpg", "orange.jpg", "sudoku.png",
                                 "smarties.png"}) {
            const cv::Mat picture = cv::imread(samplePath(name));
            if (picture.empty())
                continue;
            // A step of 170 rows and 210 columns leaves a 10-pixel gap between the 200 x 160
            // regions. Start positions stop before row 480 and column 600: y is 0, 170 or 340 and
            // x is 0, 210 or 420, so each picture gives at most 9 regions.
            for (int y = 0; y + 160 <= picture.rows && y < 480; y += 170)
                for (int x = 0; x + 200 <= picture.cols && x < 600; x += 210)
                    regions.push_back(picture(cv::Rect(x, y, 200, 160)).clone());
        }
    }
    return regions;
}

std::vector<cv::Mat> modelPictures(int sceneId, int count)
{
    // The scene's object always comes first, so it becomes model 1. Distractors then fill the list
    // up to count, or stop when none are left. For example, count 50 gives the object plus the
    // first 49 regions.
    std::vector<cv::Mat> pictures = {sceneOf(sceneId).object};
    for (size_t i = 0; pictures.size() < static_cast<size_t>(count) && i < distractors().size(); ++i)
        pictures.push_back(distractors()[i]);
    return pictures;
}

bool haveData()
{
    // Only these two samples are checked. The graf pictures and the distractor pictures are
    // assumed to be installed alongside them.
    return std::filesystem::exists(samplePath("box_in_scene.png")) && std::filesystem::exists(samplePath("tree.avi"));
}

// ------------------------------------------------------------------- ours

struct OurEngine {
    HEngine engine = nullptr;
    std::vector<HModel> models;

    OurEngine(const std::vector<cv::Mat>& pictures, int threads)
    {
        QVEngineCreate(&engine);
        // The extractor's thread count comes from the benchmark argument. BM_TrackedFrame passes 0
        // here and sets the count again later.
        engine->siftExtractor.SetThreadCount(threads);
        for (const cv::Mat& picture : pictures) {
            HModel model = nullptr;
            QVModelCreate(engine, &model);
            tx::ImagePtr image = toTxImage(picture);
            int refId = 0;
            QVLrnAddImage(engine, model, image.get(), &refId);
            // Models are added with ids 1, 2, 3, … in the order of pictures, so the scene's object
            // has id 1.
            QVRecAddModel(engine, model, static_cast<int>(models.size()) + 1);
            models.push_back(model);
        }
    }
    ~OurEngine()
    {
        // The engine is freed first, and then the models it held.
        QVEngineFree(engine);
        for (HModel model : models)
            QVModelFree(model);
    }
};

void BM_Ours(benchmark::State& state)
{
    if (!haveData()) {
        state.SkipWithError("sample pictures missing");
        return;
    }
    const int sceneId = static_cast<int>(state.range(0)), modelCount = static_cast<int>(state.range(1));
    const int threads = static_cast<int>(state.range(2));
    // OpenCV's own threads follow the same choice: one thread when threads is 1, and OpenCV's
    // default otherwise.
    cv::setNumThreads(threads == 1 ? 1 : -1);
    // Learning all the models happens before the timed loop, so only QVRecRecognize is measured.
    OurEngine ours(modelPictures(sceneId, modelCount), threads);
    tx::ImagePtr image = toTxImage(sceneOf(sceneId).picture);
    int recognized = 0, found = 0;
    for (auto _ : state) {
        QVRecRecognize(ours.engine, image.get(), 40000, &recognized);
        found = recognized;
    }
    // found reports the result of the last iteration only.
    state.counters["found"] = found;
    // A negative value restores OpenCV's default thread count, so the next benchmark starts from
    // the default.
    cv::setNumThreads(-1);
}

// ----------------------------------------------------------------- anchor

void BM_Anchor(benchmark::State& state)
{
    if (!haveData()) {
        state.SkipWithError("sample pictures missing");
        return;
    }
    const int sceneId = static_cast<int>(state.range(0)), modelCount = static_cast<int>(state.range(1));
    cv::setNumThreads(1);
    // One SIFT instance detects features both in the model pictures and in the scene.
    cv::Ptr<cv::SIFT> sift = cv::SIFT::create();
    struct AnchorModel {
        std::vector<cv::KeyPoint> keypoints;
        cv::Ptr<cv::FlannBasedMatcher> matcher;
    };
    std::vector<AnchorModel> models;
    for (const cv::Mat& picture : modelPictures(sceneId, modelCount)) {
        AnchorModel m;
        cv::Mat descriptors;
        sift->detectAndCompute(picture, cv::noArray(), m.keypoints, descriptors);
        m.matcher = cv::FlannBasedMatcher::create();
        m.matcher->add(std::vector<cv::Mat>{descriptors});
        // Each model gets its own matcher, trained on that model's descriptors before the timed
        // loop, so only matching against the picture is timed.
        m.matcher->train();
        models.push_back(std::move(m));
    }
    const cv::Mat& picture = sceneOf(sceneId).picture;
    int found = 0;
    for (auto _ : state) {
        std::vector<cv::KeyPoint> keypoints;
        cv::Mat descriptors;
        // The picture's features are extracted again in every iteration, so detection is part of
        // the measured time, as it is in QVRecRecognize.
        sift->detectAndCompute(picture, cv::noArray(), keypoints, descriptors);
        found = 0;
        for (const AnchorModel& m : models) {
            std::vector<std::vector<cv::DMatch>> knn;
            // With one train set, trainIdx indexes the model's keypoints and queryIdx indexes the
            // picture's keypoints.
            m.matcher->knnMatch(descriptors, knn, 2);
            std::vector<cv::Point2f> from, to;
            for (const auto& pair : knn)
                if (pair.size() == 2 && pair[0].distance < 0.75f * pair[1].distance) {
                    from.push_back(m.keypoints[static_cast<size_t>(pair[0].trainIdx)].pt);
                    to.push_back(keypoints[static_cast<size_t>(pair[0].queryIdx)].pt);
                }
            // A homography needs at least four pairs. findHomography returns an empty matrix when
            // it fails, and such a model is not counted.
            if (from.size() >= 4 && !cv::findHomography(from, to, cv::RANSAC, 3.0).empty())
                ++found;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = found;
    cv::setNumThreads(-1);
}

// --------------------------------------------------------------- tracking

// Frames of tree.avi with the learnt region followed by the tracker; the
// frames where the track is lost and recognition runs are counted apart.
void BM_TrackedFrame(benchmark::State& state)
{
    if (!haveData()) {
        state.SkipWithError("sample pictures missing");
        return;
    }
    // The condition reads a frame before checking the size, so the loop keeps at most 30 frames.
    cv::VideoCapture video(samplePath("tree.avi"));
    std::vector<tx::ImagePtr> frames;
    for (cv::Mat frame; video.read(frame) && frames.size() < 30;)
        frames.push_back(toTxImage(frame));
    // The single model is the region of frame 0 of tree.avi.
    OurEngine ours({sceneOf(kVideo).object}, 0);
    ours.engine->siftExtractor.SetThreadCount(static_cast<int>(state.range(0)));
    const int useTracking = 1, size[2] = {320, 240};
    QVEngineSetParameter(ours.engine, QV_USE_TRACKING, &useTracking);
    QVRecSetTrackingImageSize(ours.engine, size);
    int recognized = 0;
    // The first call, outside the timed loop, finds the object on frame 0, so that the timed calls
    // can follow it from there.
    QVRecRecognize(ours.engine, frames[0].get(), 30000, &recognized);
    size_t i = 1;
    int64_t tracked = 0, calls = 0;
    for (auto _ : state) {
        QVRecRecognize(ours.engine, frames[i].get(), 30000, &recognized);
        HRecognitionDetails details = nullptr;
        int isTracked = 0;
        // If the details cannot be read, isTracked stays 0 and the call counts as not tracked.
        if (QVRecGetDetails(ours.engine, 0, &details) == TX_OK)
            QVRecDetailsIsTracked(details, &isTracked);
        tracked += isTracked;
        ++calls;
        // Back and forth through the frames, so that the motion stays smooth.
        i = (i + 1) % frames.size();
        // At the wrap the frames are reversed, so the last frame processed becomes frames[0].
        // Restarting at 1 moves on to its neighbour instead of showing the same frame twice.
        if (i == 0) {
            std::reverse(frames.begin(), frames.end());
            i = 1;
        }
    }
    // This is the share of timed calls that were tracked. For example, 27 tracked calls out of 30
    // give 0.9.
    state.counters["tracked_share"] = calls ? static_cast<double>(tracked) / static_cast<double>(calls) : 0.0;
}

void sceneArguments(benchmark::internal::Benchmark* b, bool withThreads)
{
    // Each scene is run with 1, 5, 20 and 50 models, with threads set to 1. When withThreads is
    // set, a second run with threads set to 0 is added, giving 12 argument sets for BM_Anchor and
    // 24 for BM_Ours.
    for (int scene : {kBoxInScene, kGraf, kVideo})
        for (int models : {1, 5, 20, 50}) {
            b->Args({scene, models, 1});
            if (withThreads)
                b->Args({scene, models, 0});
        }
}

}  // namespace

BENCHMARK(BM_Anchor)->Apply([](benchmark::internal::Benchmark* b) { sceneArguments(b, false); })
    ->ArgNames({"scene", "models", "threads"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours)->Apply([](benchmark::internal::Benchmark* b) { sceneArguments(b, true); })
    ->ArgNames({"scene", "models", "threads"})
    ->Unit(benchmark::kMillisecond);
// Tracking is measured with the extractor set to 1 thread and with it set to 0.
BENCHMARK(BM_TrackedFrame)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond);
