// Tracking: the tracking size, the point-set similarity, the tracker on its
// own, and the engine following an object through synthetic frames and
// through the frames of a real video.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "../src/engine/engine_record.h"
#include "../src/recognition/recognition_result.h"
#include "../src/tracking/object_tracker.h"
#include "../src/tracking/point_set_similarity.h"
#include "recognition_fixtures.h"

namespace {

using namespace tx::test;

constexpr double kPi = std::numbers::pi;

// ----------------------------------------------------------- tracking size

TEST(TrackingSize, ValuesAndErrors)
{
    const tx::EnginePtr engine = newEngine();
    int size[2] = {-1, -1};
    ASSERT_EQ(QVRecGetTrackingImageSize(engine.get(), size), TX_OK);
    EXPECT_EQ(size[0], 0);
    EXPECT_EQ(size[1], 0);

    struct Case {
        int width, height;
        TxResultCode code;
    };
    const Case cases[] = {{0, 480, TX_ERROR_INVALID_ARGUMENT},      {640, 0, TX_ERROR_INVALID_ARGUMENT},
                          {-5, 480, TX_ERROR_INVALID_ARGUMENT},     {640, -1, TX_ERROR_INVALID_ARGUMENT},
                          {16385, 16, TX_ERROR_INVALID_ARGUMENT},   {16, 16385, TX_ERROR_INVALID_ARGUMENT},
                          {1, 1, TX_OK},                            {320, 240, TX_OK}};
    for (const Case& c : cases) {
        const int value[2] = {c.width, c.height};
        EXPECT_EQ(QVRecSetTrackingImageSize(engine.get(), value), c.code) << c.width << " x " << c.height;
    }
    ASSERT_EQ(QVRecGetTrackingImageSize(engine.get(), size), TX_OK);
    EXPECT_EQ(size[0], 320);
    EXPECT_EQ(size[1], 240);
    EXPECT_EQ(QVRecSetTrackingImageSize(nullptr, size), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(QVRecSetTrackingImageSize(engine.get(), nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(QVRecGetTrackingImageSize(nullptr, size), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(QVRecGetTrackingImageSize(engine.get(), nullptr), TX_ERROR_NULL_ARGUMENT);
}

// With UseTracking on at high speed the image must have the tracking size;
// with UseTracking off nothing about sizes is asked.
TEST(TrackingSize, RecognitionChecksIt)
{
    const tx::EnginePtr engine = newEngine();
    tx::ImagePtr image = toTxImage(cv::Mat(240, 320, CV_8U, cv::Scalar(100)));
    int recognized = -1;
    EXPECT_EQ(QVRecRecognize(engine.get(), image.get(), 40000, &recognized), TX_OK);
    setParameter(engine.get(), QV_USE_TRACKING, 1);
    EXPECT_EQ(QVRecRecognize(engine.get(), image.get(), 40000, &recognized), TX_ERROR_INVALID_OPERATION);
    const int other[2] = {640, 480};
    ASSERT_EQ(QVRecSetTrackingImageSize(engine.get(), other), TX_OK);
    EXPECT_EQ(QVRecRecognize(engine.get(), image.get(), 40000, &recognized), TX_ERROR_INVALID_ARGUMENT);
    setParameter(engine.get(), QV_REC_SPEED, qvrsLow);
    EXPECT_EQ(QVRecRecognize(engine.get(), image.get(), 40000, &recognized), TX_OK);
}

// ------------------------------------------------------ point-set similarity

std::vector<cv::Point2f> cloud(int n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> u(0.0f, 200.0f);
    std::vector<cv::Point2f> points;
    for (int i = 0; i < n; ++i)
        points.emplace_back(u(random), u(random));
    return points;
}

TEST(PointSetSimilarity, RecoversAKnownSimilarity)
{
    const auto a = cloud(30, 1);
    const double angle = 0.3, scale = 1.2;
    std::vector<cv::Point2f> b;
    for (const cv::Point2f& p : a)
        b.emplace_back(static_cast<float>(scale * (std::cos(angle) * p.x - std::sin(angle) * p.y) + 7),
                       static_cast<float>(scale * (std::sin(angle) * p.x + std::cos(angle) * p.y) - 4));
    const qv::PointSetSimilarity s = qv::estimatePointSetSimilarity(a, b);
    ASSERT_FALSE(s.degenerate);
    EXPECT_NEAR(s.scale, scale, 1e-5);
    EXPECT_NEAR(s.rotation(1, 0), std::sin(angle), 1e-5);
    EXPECT_NEAR(s.translation[0], 7, 1e-3);
    EXPECT_NEAR(s.translation[1], -4, 1e-3);
}

// Points that came out mirrored (a bad flow field) must not mirror the
// outline: the fit stays a proper rotation.
TEST(PointSetSimilarity, NeverMirrors)
{
    const auto a = cloud(25, 2);
    std::vector<cv::Point2f> b;
    for (const cv::Point2f& p : a)
        b.emplace_back(400.0f - p.x, p.y);
    const qv::PointSetSimilarity s = qv::estimatePointSetSimilarity(a, b);
    ASSERT_FALSE(s.degenerate);
    EXPECT_GT(cv::determinant(s.rotation), 0.0);
    EXPECT_NEAR(cv::determinant(s.rotation), 1.0, 1e-9);
    EXPECT_GE(s.scale, 0.0);
}

TEST(PointSetSimilarity, DegenerateSetsMoveByTheMeanDisplacement)
{
    const std::vector<cv::Point2f> horizontal = {{10, 50}, {20, 50}, {35, 50}};
    const std::vector<cv::Point2f> moved = {{13, 52}, {23, 52}, {38, 52}};
    const std::vector<cv::Point2f> one = {{4, 4}}, oneMoved = {{6, 9}};
    for (const auto& [a, b, dx, dy] : {std::tuple{horizontal, moved, 3.0, 2.0}, std::tuple{one, oneMoved, 2.0, 5.0}}) {
        const qv::PointSetSimilarity s = qv::estimatePointSetSimilarity(a, b);
        EXPECT_TRUE(s.degenerate);
        EXPECT_NEAR(s.translation[0], dx, 1e-5);
        EXPECT_NEAR(s.translation[1], dy, 1e-5);
    }
    EXPECT_TRUE(qv::estimatePointSetSimilarity({}, {}).degenerate);
}

// ---------------------------------------------------------------- tracker

struct TrackerOwner {
    qv::ObjectTracker* t = nullptr;
    TrackerOwner() { EXPECT_EQ(qv::ObjectTracker::Create(&t), TX_OK); }
    ~TrackerOwner() { qv::ObjectTracker::Free(t); }
};

cv::Mat texturedFrame()
{
    cv::Mat frame(240, 320, CV_8U, cv::Scalar(128));
    if (haveSample("box.png"))
        cv::resize(ReadGray("box.png"), frame, frame.size());
    return frame;
}

TEST(ObjectTracker, ShiftMovesTheOutline)
{
    TX_REQUIRE_SAMPLE("box.png");
    TrackerOwner tracker;
    ASSERT_EQ(qv::ObjectTracker::SetSize(tracker.t, 320, 240, 45), TX_OK);
    const cv::Mat frame = texturedFrame();
    qv::Shape outline;
    outline.points = {{80, 60}, {240, 60}, {240, 180}, {80, 180}};
    outline.RecomputeCenter();
    ASSERT_EQ(tracker.t->InitGray(outline, frame), TX_OK);
    ASSERT_GT(tracker.t->InitialPointCount(), 10);

    cv::Mat shifted;
    cv::warpAffine(frame, shifted, cv::Matx23d(1, 0, 5, 0, 1, 0), frame.size(), cv::INTER_LINEAR,
                   cv::BORDER_REPLICATE);
    float share = -1;
    qv::Shape* moved = nullptr;
    ASSERT_EQ(tracker.t->TrackGray(shifted, &share, &moved), TX_OK);
    EXPECT_FLOAT_EQ(share, 1.0f);
    ASSERT_NE(moved, nullptr);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(moved->points[i].x, outline.points[i].x + 5, 0.1);
        EXPECT_NEAR(moved->points[i].y, outline.points[i].y, 0.1);
    }
    EXPECT_NEAR(moved->center.x, 165, 0.1);
}

TEST(ObjectTracker, TexturelessOutlineFollowsNothing)
{
    TrackerOwner tracker;
    ASSERT_EQ(qv::ObjectTracker::SetSize(tracker.t, 64, 48, 45), TX_OK);
    const cv::Mat flat(48, 64, CV_8U, cv::Scalar(77));
    qv::Shape outline;
    outline.points = {{5, 5}, {50, 5}, {50, 40}};
    ASSERT_EQ(tracker.t->InitGray(outline, flat), TX_OK);
    EXPECT_EQ(tracker.t->InitialPointCount(), 0);
    float share = -1;
    qv::Shape* moved = nullptr;
    ASSERT_EQ(tracker.t->TrackGray(flat, &share, &moved), TX_OK);
    EXPECT_EQ(share, 0.0f);
    EXPECT_EQ(moved, nullptr);
}

TEST(ObjectTracker, ArgumentAndStateErrors)
{
    TrackerOwner tracker;
    tx::ImagePtr frame = toTxImage(cv::Mat(48, 64, CV_8U, cv::Scalar(9)));
    tx::ImagePtr other = toTxImage(cv::Mat(48, 65, CV_8U, cv::Scalar(9)));
    qv::Shape outline;
    float share = 0;
    qv::Shape* shape = nullptr;
    EXPECT_EQ(qv::ObjectTracker::Init(tracker.t, &outline, frame.get()), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(qv::ObjectTracker::SetSize(nullptr, 64, 48, 45), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(qv::ObjectTracker::SetSize(tracker.t, 0, 48, 45), TX_ERROR_INVALID_ARGUMENT);
    ASSERT_EQ(qv::ObjectTracker::SetSize(tracker.t, 64, 48, 45), TX_OK);
    EXPECT_EQ(qv::ObjectTracker::Init(nullptr, &outline, frame.get()), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(qv::ObjectTracker::Init(tracker.t, &outline, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(qv::ObjectTracker::Init(tracker.t, &outline, other.get()), TX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(qv::ObjectTracker::Track(tracker.t, frame.get(), nullptr, &shape), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(qv::ObjectTracker::Track(tracker.t, frame.get(), &share, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(qv::ObjectTracker::Track(tracker.t, other.get(), &share, &shape), TX_ERROR_INVALID_ARGUMENT);
    // The smallest frame is accepted.
    ASSERT_EQ(qv::ObjectTracker::SetSize(tracker.t, 1, 1, 45), TX_OK);
    tx::ImagePtr dot = toTxImage(cv::Mat(1, 1, CV_8U, cv::Scalar(9)));
    outline.points = {{0, 0}, {1, 0}, {1, 1}};
    EXPECT_EQ(qv::ObjectTracker::Init(tracker.t, &outline, dot.get()), TX_OK);
    EXPECT_EQ(qv::ObjectTracker::Track(tracker.t, dot.get(), &share, &shape), TX_OK);
}

// ------------------------------------------------- engine, synthetic frames

// The box pasted into the fruits picture by a similarity about its centre.
struct Scene {
    cv::Mat box, background;

    Scene()
    {
        box = ReadGray("box.png");
        cv::resize(ReadGray("fruits.jpg"), background, cv::Size(640, 480));
    }
    cv::Matx33d placement(double angle, double scale, double x, double y) const
    {
        const cv::Matx33d centre(1, 0, -box.cols / 2.0, 0, 1, -box.rows / 2.0, 0, 0, 1);
        const cv::Matx33d rs(scale * std::cos(angle), -scale * std::sin(angle), x, scale * std::sin(angle),
                             scale * std::cos(angle), y, 0, 0, 1);
        return rs * centre;
    }
    cv::Mat frame(const cv::Matx33d& h) const
    {
        cv::Mat out = background.clone(), warped, mask;
        cv::warpPerspective(box, warped, cv::Mat(h), out.size());
        cv::warpPerspective(cv::Mat(box.size(), CV_8U, cv::Scalar(255)), mask, cv::Mat(h), out.size(),
                            cv::INTER_NEAREST);
        cv::erode(mask, mask, cv::Mat());
        warped.copyTo(out, mask);
        return out;
    }
};

// Learns picture whole as the engine's one model and turns tracking on for
// frames of size.
void trackModel(HEngine engine, HModel model, const cv::Mat& picture, const int size[2])
{
    LearnWhole(engine, model, picture);
    ASSERT_EQ(QVRecAddModel(engine, model, 1), TX_OK);
    setParameter(engine, QV_USE_TRACKING, 1);
    ASSERT_EQ(QVRecSetTrackingImageSize(engine, size), TX_OK);
}

struct FrameOutcome {
    int recognized = 0, tracked = 0;
    CornerError error;
};

FrameOutcome recognizeFrame(HEngine engine, const cv::Mat& frame, const std::vector<cv::Point2d>& truth)
{
    FrameOutcome outcome;
    tx::ImagePtr image = toTxImage(frame);
    EXPECT_EQ(QVRecRecognize(engine, image.get(), 40000, &outcome.recognized), TX_OK);
    const auto results = AllResults(engine);
    if (results.size() == 1) {
        EXPECT_EQ(QVRecDetailsIsTracked(results[0], &outcome.tracked), TX_OK);
        outcome.error = CornerDistances(ShapePoints(results[0]), truth);
    } else {
        outcome.error.mean = outcome.error.max = INFINITY;
    }
    return outcome;
}

TEST(EngineTracking, SyntheticMotionThenJump)
{
    TX_REQUIRE_SAMPLE("box.png");
    TX_REQUIRE_SAMPLE("fruits.jpg");
    const Scene scene;
    const tx::EnginePtr engine = newEngine();
    ModelOwner model(engine.get());
    const int size[2] = {640, 480};
    ASSERT_NO_FATAL_FAILURE(trackModel(engine.get(), model.h, scene.box, size));
    const std::vector<cv::Point2d> corners = ImageCorners(scene.box);

    // 60 frames of slow motion: turning 0.4 degrees, growing 0.3 % and moving
    // (1.5, 0.8) pixels per frame.
    double worst = 0.0;
    int trackedFrames = 0;
    cv::Matx33d h;
    for (int i = 0; i < 60; ++i) {
        h = scene.placement(i * 0.4 * kPi / 180, std::pow(1.003, i), 260 + 1.5 * i, 220 + 0.8 * i);
        const FrameOutcome o = recognizeFrame(engine.get(), scene.frame(h), Mapped(h, corners));
        ASSERT_EQ(o.recognized, 1) << "frame " << i;
        EXPECT_EQ(o.tracked, i == 0 ? 0 : 1) << "frame " << i;
        worst = std::max(worst, o.error.max);
        trackedFrames += o.tracked;
    }
    EXPECT_LT(worst, 3.0);
    EXPECT_EQ(trackedFrames, 59);
    RecordProperty("worst_tracked_corner_error_px", std::to_string(worst));

    // An 80 pixel jump loses the points: the object is recognised afresh in
    // its new place.
    const cv::Matx33d jumped = cv::Matx33d(1, 0, 80, 0, 1, 0, 0, 0, 1) * h;
    const FrameOutcome o = recognizeFrame(engine.get(), scene.frame(jumped), Mapped(jumped, corners));
    EXPECT_EQ(o.recognized, 1);
    EXPECT_EQ(o.tracked, 0);
    EXPECT_LT(o.error.max, 3.0);
}

// The same size again leaves a running track alone; a new size, a change of
// the model set or of UseTracking starts a fresh recognition.
TEST(EngineTracking, WhatRestartsATrack)
{
    TX_REQUIRE_SAMPLE("box.png");
    TX_REQUIRE_SAMPLE("fruits.jpg");
    const Scene scene;
    const tx::EnginePtr engine = newEngine();
    ModelOwner model(engine.get());
    const int size[2] = {640, 480}, otherSize[2] = {641, 480};
    ASSERT_NO_FATAL_FAILURE(trackModel(engine.get(), model.h, scene.box, size));
    const cv::Matx33d h = scene.placement(0.2, 0.9, 300, 240);
    const cv::Mat frame = scene.frame(h);
    const auto truth = Mapped(h, ImageCorners(scene.box));

    EXPECT_EQ(recognizeFrame(engine.get(), frame, truth).tracked, 0);
    EXPECT_EQ(recognizeFrame(engine.get(), frame, truth).tracked, 1);
    ASSERT_EQ(QVRecSetTrackingImageSize(engine.get(), size), TX_OK);
    EXPECT_EQ(recognizeFrame(engine.get(), frame, truth).tracked, 1);

    ASSERT_EQ(QVRecSetTrackingImageSize(engine.get(), otherSize), TX_OK);
    ASSERT_EQ(QVRecSetTrackingImageSize(engine.get(), size), TX_OK);
    EXPECT_EQ(recognizeFrame(engine.get(), frame, truth).tracked, 0);
    EXPECT_EQ(recognizeFrame(engine.get(), frame, truth).tracked, 1);

    setParameter(engine.get(), QV_USE_TRACKING, 1);
    EXPECT_EQ(recognizeFrame(engine.get(), frame, truth).tracked, 0);

    // A speed change in between: the low-speed results replace the tracked
    // one, so back at high speed the object is recognised, not tracked from
    // stale points.
    EXPECT_EQ(recognizeFrame(engine.get(), frame, truth).tracked, 1);
    setParameter(engine.get(), QV_REC_SPEED, qvrsLow);
    EXPECT_EQ(recognizeFrame(engine.get(), frame, truth).tracked, 0);
    setParameter(engine.get(), QV_REC_SPEED, qvrsHigh);
    EXPECT_EQ(recognizeFrame(engine.get(), frame, truth).tracked, 0);

    ASSERT_EQ(QVRecRemoveModel(engine.get(), 1), TX_OK);
    ASSERT_EQ(QVRecAddModel(engine.get(), model.h, 1), TX_OK);
    EXPECT_EQ(recognizeFrame(engine.get(), frame, truth).tracked, 0);
}

// A tracked object over a textureless region has no points: the next call
// recognises again instead of reporting a stale outline.
TEST(EngineTracking, NoPointsMeansRecognitionAgain)
{
    TX_REQUIRE_SAMPLE("box.png");
    const cv::Mat box = ReadGray("box.png");
    const tx::EnginePtr engine = newEngine();
    ModelOwner model(engine.get());
    const int size[2] = {box.cols, box.rows};
    ASSERT_NO_FATAL_FAILURE(trackModel(engine.get(), model.h, box, size));
    const auto truth = ImageCorners(box);
    EXPECT_EQ(recognizeFrame(engine.get(), box, truth).tracked, 0);
    const cv::Mat flat(box.size(), CV_8U, cv::Scalar(128));
    const FrameOutcome o = recognizeFrame(engine.get(), flat, truth);
    EXPECT_EQ(o.recognized, 0);
    EXPECT_EQ(o.tracked, 0);
}

// --------------------------------------------------------- engine, a video

// A region of the first frame of tree.avi is learnt; one engine follows it
// with the tracker, another recognises every tenth frame afresh; the two
// outlines agree within 5 pixels. The frames brighten and a hand passes in
// front of the tree, so the track is lost and taken up again on the way.
// The regions are about as wide as high, so that their keypoints spread
// evenly enough for the perspective fit and both outlines are precise.
class VideoTracking : public testing::TestWithParam<int> {};

TEST_P(VideoTracking, AgreesWithFreshRecognition)
{
    TX_REQUIRE_SAMPLE("tree.avi");
    cv::VideoCapture video(samplePath("tree.avi"));
    ASSERT_TRUE(video.isOpened());
    std::vector<cv::Mat> frames;
    for (cv::Mat frame; video.read(frame);)
        frames.push_back(frame.clone());
    ASSERT_GT(frames.size(), 50u);

    const tx::EnginePtr tracking = newEngine(), fresh = newEngine();
    ModelOwner trackedModel(tracking.get()), freshModel(fresh.get());
    const double left = GetParam();
    const auto region = RectCorners(left, 100, left + 150, 235);
    LearnPolygon(tracking.get(), trackedModel.h, frames[0], region);
    LearnPolygon(fresh.get(), freshModel.h, frames[0], region);
    ASSERT_EQ(QVRecAddModel(tracking.get(), trackedModel.h, 1), TX_OK);
    ASSERT_EQ(QVRecAddModel(fresh.get(), freshModel.h, 1), TX_OK);
    setParameter(tracking.get(), QV_USE_TRACKING, 1);
    const int size[2] = {frames[0].cols, frames[0].rows};
    ASSERT_EQ(QVRecSetTrackingImageSize(tracking.get(), size), TX_OK);

    int compared = 0, trackedFrames = 0, heldFor = 0;
    double worst = 0.0;
    for (size_t i = 0; i < frames.size(); ++i) {
        tx::ImagePtr image = toTxImage(frames[i]);
        int recognized = 0;
        ASSERT_EQ(QVRecRecognize(tracking.get(), image.get(), 30000, &recognized), TX_OK);
        const auto tracked = AllResults(tracking.get());
        int isTracked = 0;
        if (tracked.size() == 1) {
            ASSERT_EQ(QVRecDetailsIsTracked(tracked[0], &isTracked), TX_OK);
            trackedFrames += isTracked;
        }
        heldFor = isTracked ? heldFor + 1 : 0;
        if (i % 10 != 0)
            continue;
        ASSERT_EQ(QVRecRecognize(fresh.get(), image.get(), 30000, &recognized), TX_OK);
        const auto found = AllResults(fresh.get());
        // Where the hand hides too much of the region neither finds it.
        EXPECT_EQ(found.size(), tracked.size()) << "frame " << i;
        if (found.size() != 1 || tracked.size() != 1)
            continue;
        const CornerError e = CornerDistances(ShapePoints(tracked[0]), ShapePoints(found[0]));
        // While the hand hides part of the region, recognition itself moves
        // the outline by several pixels from one frame to the next; a track
        // taken up again a frame or two before (which of the frames loses
        // and regains it depends on the last grey level of a few pixels) is
        // then up to 10 pixels from this frame's recognition.
        const bool justRetaken = heldFor > 0 && heldFor < 5 && i > 0;
        EXPECT_LT(e.max, justRetaken ? 10.0 : 5.0) << "frame " << i << ", held for " << heldFor;
        worst = std::max(worst, e.max);
        ++compared;
    }
    EXPECT_GE(compared, 6);
    EXPECT_GT(trackedFrames, static_cast<int>(frames.size()) / 2);
    RecordProperty("worst_corner_difference_px", std::to_string(worst));
}

INSTANTIATE_TEST_SUITE_P(Regions, VideoTracking, testing::Values(40, 60, 80, 100));

}  // namespace
