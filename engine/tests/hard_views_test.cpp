// Recognition of hard views: an outline is either where the object is or not
// reported at all, and nothing is reported where no learnt object is.
//
// The views come from the seeded hard set (tx_test/hard_scenes.h): crops of
// the sample pictures warped onto other pictures with rotation, scale, tilt,
// blur, gamma, a covered third and JPEG compression. The cases below are the
// ones that went wrong before (and one at risk): a similarity outline tens of pixels off an
// object seen at a slant, an object the pose vote missed although its pairs
// were there, and pairs of another picture reported as the object.
#include <gtest/gtest.h>

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "QVEngine.hpp"
#include "../src/engine/engine_record.h"
#include "recognition_fixtures.h"
#include "tx_test/files.h"
#include "tx_test/engines.h"
#include "tx_test/hard_scenes.h"
#include "tx_test/mat_images.h"

namespace {

using namespace tx::test;

constexpr double kProgramThresholds[] = {40000.0, 30000.0};

std::vector<HRecognitionDetails> recognizeAt(HEngine engine, const cv::Mat& image, double threshold)
{
    tx::ImagePtr tx = toTxImage(image);
    int recognized = -1;
    EXPECT_EQ(QVRecRecognize(engine, tx.get(), threshold, &recognized), TX_OK);
    return AllResults(engine);
}

std::vector<cv::Point2d> outlineOf(HRecognitionDetails result)
{
    HShape shape = nullptr;
    EXPECT_EQ(QVRecDetailsGetShape(result, &shape), TX_OK);
    return ShapePoints(shape);
}

int transformTypeOf(HRecognitionDetails result)
{
    int type = -1;
    EXPECT_EQ(QVRecDetailsGetTransformType(result, &type), TX_OK);
    return type;
}

cv::Matx33d grafTruth()
{
    cv::FileStorage storage(samplePath("H1to3p.xml"), cv::FileStorage::READ);
    cv::Mat truth;
    storage["H13"] >> truth;
    return cv::Matx33d(truth);
}

const std::vector<HardScene>& hardScenes()
{
    static const std::vector<HardScene> scenes = makeHardScenes(96, 24);
    return scenes;
}

// The whole of graf1 seen in graf3: its score lies below the one at which the
// automatic choice tries a homography, and the similarity of the match is
// over a hundred pixels off; the pairs themselves say where the picture is.
TEST(HardViews, WholeGrafFollowsTheTrueHomography)
{
    TX_REQUIRE_SAMPLE("graf1.png");
    TX_REQUIRE_SAMPLE("graf3.png");
    TX_REQUIRE_SAMPLE("H1to3p.xml");
    const cv::Mat graf1 = ReadColor("graf1.png"), graf3 = ReadColor("graf3.png");
    const auto truth = Mapped(grafTruth(), ImageCorners(graf1));
    for (int setting : {qvttAuto, qvttPerspective}) {
        SCOPED_TRACE(setting);
        const tx::EnginePtr engine = newEngine();
        ModelOwner model(engine.get());
        LearnWhole(engine.get(), model.h, graf1);
        ASSERT_EQ(QVRecAddModel(engine.get(), model.h, 1), TX_OK);
        setParameter(engine.get(), QV_REC_TRANSFORM_TYPE, setting);
        const auto results = recognizeAt(engine.get(), graf3, kProgramThresholds[0]);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(transformTypeOf(results[0]), qvttPerspective);
        const CornerError outline = CornerDistances(outlineOf(results[0]), truth);
        RecordProperty("mean_px", std::to_string(outline.mean));
        EXPECT_LE(outline.mean, 5.0);
        // The getters answer with the transform the outline was drawn with.
        EXPECT_LE(CornerDistances(Mapped(ModelToImage(results[0]), ImageCorners(graf1)), truth).mean, 5.0);
    }
}

HShape shapeOfType(HRecognitionDetails result, int type)
{
    HShape shape = nullptr;
    EXPECT_EQ(QVRecDetailsGetShapeEx(result, type, &shape), TX_OK);
    return shape;
}

// Under the affine and similarity settings every found object is one
// similarity result, also one seen at a slant whose vote similarity its pairs
// contradict (graf3, the box in its scene): it then takes the similarity of
// the pairs that a homography explains, and the outline, the matrices and
// the mapped shape all show that one similarity. The slanted rows are held to
// the similarity nearest the true corners (for the box, the peer's): the
// vote's similarity misses it by 4 to 6 px on the box and by 16 to 30 px on
// graf3, the one fitted through the homography by well under a pixel on the box.
TEST(HardViews, SimilaritySettingsReportEveryFoundObjectAsASimilarity)
{
    TX_REQUIRE_SAMPLE("graf1.png");
    TX_REQUIRE_SAMPLE("graf3.png");
    TX_REQUIRE_SAMPLE("H1to3p.xml");
    TX_REQUIRE_SAMPLE("box.png");
    TX_REQUIRE_SAMPLE("box_in_scene.png");
    const cv::Mat graf1 = ReadColor("graf1.png"), box = ReadGray("box.png");
    const auto region = RectCorners(200, 160, 600, 480);
    const cv::Matx23d turn = cv::getRotationMatrix2D(cv::Point2f(400, 320), 30.0, 0.8);
    cv::Mat turned;
    cv::warpAffine(graf1, turned, turn, graf1.size());
    const cv::Matx33d turnTruth(turn(0, 0), turn(0, 1), turn(0, 2), turn(1, 0), turn(1, 1), turn(1, 2), 0, 0, 1);
    const cv::Matx33d grafSimilarity = leastSquaresSimilarity(region, Mapped(grafTruth(), region));
    const auto boxCorners = RectCorners(0, 0, box.cols - 1, box.rows - 1);
    const auto boxPeer = Mapped(PeerHomography(box, ReadGray("box_in_scene.png")), boxCorners);
    const cv::Matx33d boxSimilarity = leastSquaresSimilarity(boxCorners, boxPeer);

    struct Case {
        const char* what;
        cv::Mat learnt;
        std::vector<cv::Point2d> outline;  // learnt region, model pixels
        bool whole;                        // learnt as the whole picture
        cv::Mat scene;
        double threshold;
        std::vector<cv::Point2d> expected;  // where the outline's corners belong
        double limit;                       // mean corner distance allowed
        double score;                       // the match's score, 0 for any
    };
    const Case cases[] = {
        {"graf1's region in graf3 (a slant)", graf1, region, false, ReadColor("graf3.png"),
         kProgramThresholds[1], Mapped(grafSimilarity, region), 5.0, 0.0},
        {"the box in its scene (a slight slant)", box, boxCorners, true, ReadGray("box_in_scene.png"),
         kProgramThresholds[0], Mapped(boxSimilarity, boxCorners), 2.0, 253240.0},
        {"graf1's region turned and scaled", graf1, region, false, turned, kProgramThresholds[0], Mapped(turnTruth, region),
         3.0, 0.0},
    };
    for (const Case& c : cases)
        for (int setting : {qvttAffine, qvttSimilarity}) {
            SCOPED_TRACE(testing::Message() << c.what << ", setting " << setting);
            const tx::EnginePtr engine = newEngine();
            ModelOwner model(engine.get());
            if (c.whole)
                LearnWhole(engine.get(), model.h, c.learnt);
            else
                LearnPolygon(engine.get(), model.h, c.learnt, c.outline);
            ASSERT_EQ(QVRecAddModel(engine.get(), model.h, 1), TX_OK);
            setParameter(engine.get(), QV_REC_TRANSFORM_TYPE, setting);
            const auto results = recognizeAt(engine.get(), c.scene, c.threshold);
            ASSERT_EQ(results.size(), 1u);
            EXPECT_EQ(transformTypeOf(results[0]), qvttSimilarity);
            const auto outline = outlineOf(results[0]);
            EXPECT_LE(CornerDistances(outline, c.expected).mean, c.limit);
            if (c.score > 0.0) {
                double score = 0.0;
                EXPECT_EQ(QVRecDetailsGetScore(results[0], &score), TX_OK);
                EXPECT_EQ(score, c.score);
            }
            // One similarity behind everything the result reports.
            const cv::Matx33d toImage = ModelToImage(results[0]);
            EXPECT_LT(CornerDistances(Mapped(toImage, c.outline), outline).max, 0.05);
            double m[9] = {};
            ASSERT_EQ(QVRecDetailsGetTransMat(results[0], m), TX_OK);
            EXPECT_LT(cv::norm(cv::Matx33d(m) * toImage - cv::Matx33d::eye()), 1e-4);
            HShape own = shapeOfType(results[0], qvttSimilarity);
            EXPECT_EQ(ShapePoints(own), outline);
            QVShapeFree(own);
        }
}

// Scenes of the hard set that failed before: the right outline now, or none.
TEST(HardViews, FormerFailuresGiveTheRightOutlineOrNone)
{
    const auto& scenes = hardScenes();
    if (scenes.empty())
        GTEST_SKIP() << "sample pictures are not installed";
    struct Case {
        int scene;
        bool found;  // whether the object must be found (else: nothing may be reported)
        const char* before;
    };
    const Case cases[] = {
        {3, false, "a similarity 406 px off at 32,320 (pairs of the background)"},
        {22, true, "missed: tilted 43 degrees, the pose vote found no pose"},
        {27, true, "a similarity 24 px off"},
        {41, true, "missed: tilted 31 degrees"},
        {47, true, "missed: tilted 44 degrees"},
        {57, false, "at risk: pairs clustered on a coin let a homography through them 49 px off"},
    };
    for (const Case& c : cases) {
        const HardScene& s = scenes[static_cast<size_t>(c.scene)];
        SCOPED_TRACE(testing::Message() << "scene " << c.scene << ", before: " << c.before);
        const tx::EnginePtr engine = newEngine();
        ModelOwner model(engine.get());
        LearnWhole(engine.get(), model.h, s.object);
        ASSERT_EQ(QVRecAddModel(engine.get(), model.h, 1), TX_OK);
        const auto results = recognizeAt(engine.get(), s.scene, kProgramThresholds[1]);
        if (c.found) {
            ASSERT_EQ(results.size(), 1u);
        }
        for (HRecognitionDetails result : results)
            EXPECT_LE(meanCornerError(s.object.size(), ModelToImage(result), s.truth), 10.0);
    }
}

// Scenes the plain rule (every best match a result) places right, which
// verification must not lose: small objects whose few pairs crowd in one part
// of them, too few for a homography and over too little of the object to fix
// a similarity by their spread alone, an object the similarity outlines
// within two pixels, and a tilted object whose right pairs a homography
// explains while random samples of four settle on a set with a wrong pair in
// it (the plain rule places it only at speed high).
TEST(HardViews, ObjectsThePlainRulePlacesAreFound)
{
    const auto& scenes = hardScenes();
    if (scenes.empty())
        GTEST_SKIP() << "sample pictures are not installed";
    struct Case {
        int scene;
        double limit;  // mean corner error allowed, pixels
        std::vector<int> speeds;
        const char* before;
    };
    const Case cases[] = {
        {62, 10.0, {qvrsHigh, qvrsLow}, "missed: scale 0.48, 7 right pairs over 9 % of the object"},
        {71, 10.0, {qvrsHigh, qvrsLow}, "missed: scale 0.49, 8 right pairs over 5 % of the object"},
        {77, 10.0, {qvrsHigh, qvrsLow}, "missed: scale 0.44, 8 right pairs over 7 % of the object"},
        {83, 2.5, {qvrsHigh, qvrsLow}, "a similarity 1.9 px off, the plain rule's 2.3 px"},
        {57, 10.0, {qvrsHigh}, "missed: tilted 39 degrees, 12 right pairs of 22, the robust fit's set unstable"},
    };
    for (const Case& c : cases)
        for (int speed : c.speeds) {
            const HardScene& s = scenes[static_cast<size_t>(c.scene)];
            SCOPED_TRACE(testing::Message() << "scene " << c.scene << ", speed " << speed << ", before: " << c.before);
            const tx::EnginePtr engine = newEngine();
            ModelOwner model(engine.get());
            LearnWhole(engine.get(), model.h, s.object);
            ASSERT_EQ(QVRecAddModel(engine.get(), model.h, 1), TX_OK);
            setParameter(engine.get(), QV_REC_SPEED, speed);
            const auto results = recognizeAt(engine.get(), s.scene, kProgramThresholds[1]);
            EXPECT_EQ(results.size(), 1u);
            if (!results.empty())
                EXPECT_LE(meanCornerError(s.object.size(), ModelToImage(results[0]), s.truth), c.limit);
        }
}

// Scenes without the learnt object (a crop of another picture in its place):
// nothing at the programs' thresholds. The negatives are split over a few
// tests so that slow builds (the sanitizers) run them side by side.
constexpr int kNegativeShards = 4;

class NothingWhereNoLearntObjectIs : public testing::TestWithParam<int> {};

TEST_P(NothingWhereNoLearntObjectIs, AtBothSpeeds)
{
    const auto& scenes = hardScenes();
    if (scenes.empty())
        GTEST_SKIP() << "sample pictures are not installed";
    int negative = 0;
    for (const HardScene& s : scenes) {
        if (s.positive || negative++ % kNegativeShards != GetParam())
            continue;
        SCOPED_TRACE(testing::Message() << "scene " << s.index);
        const tx::EnginePtr engine = newEngine();
        ModelOwner model(engine.get());
        LearnWhole(engine.get(), model.h, s.object);
        ASSERT_EQ(QVRecAddModel(engine.get(), model.h, 1), TX_OK);
        for (int speed : {qvrsHigh, qvrsLow}) {
            setParameter(engine.get(), QV_REC_SPEED, speed);
            EXPECT_TRUE(recognizeAt(engine.get(), s.scene, kProgramThresholds[1]).empty()) << "speed " << speed;
        }
    }
    EXPECT_GE(negative, kNegativeShards);
}

INSTANTIATE_TEST_SUITE_P(HardViews, NothingWhereNoLearntObjectIs, testing::Range(0, kNegativeShards));

// A model saved before matches were verified (the committed blob, box.png
// learnt whole) loads and finds the box as a model learnt now does; learning
// still writes the same bytes.
TEST(HardViews, StoredModelsStayCompatible)
{
    TX_REQUIRE_SAMPLE("box.png");
    TX_REQUIRE_SAMPLE("box_in_scene.png");
    const std::vector<uint8_t> stored = readBytes(fixturePath("box_model.bin"));
    ASSERT_FALSE(stored.empty());
    const cv::Mat box = ReadGray("box.png"), scene = ReadGray("box_in_scene.png");

    const tx::EnginePtr engine = newEngine();
    ModelOwner learnt(engine.get()), loaded(engine.get());
    LearnWhole(engine.get(), learnt.h, box);
    unsigned size = 0;
    ASSERT_EQ(QVModelGetSize(learnt.h, &size), TX_OK);
    std::vector<uint8_t> saved(size);
    ASSERT_EQ(QVModelSaveToMemory(learnt.h, saved.data(), size), TX_OK);
    EXPECT_EQ(saved, stored);

    ASSERT_EQ(QVModelLoadFromMemory(loaded.h, stored.data(), static_cast<unsigned>(stored.size())), TX_OK);
    ASSERT_EQ(QVRecAddModel(engine.get(), loaded.h, 1), TX_OK);
    const auto results = recognizeAt(engine.get(), scene, kProgramThresholds[0]);
    ASSERT_EQ(results.size(), 1u);
    const auto peer = Mapped(PeerHomography(box, scene), ImageCorners(box));
    EXPECT_LT(CornerDistances(outlineOf(results[0]), peer).max, 6.0);
}

// What recognition reports does not depend on the threads the extraction uses.
TEST(HardViews, ResultsDoNotDependOnThreadCount)
{
    const auto& scenes = hardScenes();
    if (scenes.empty())
        GTEST_SKIP() << "sample pictures are not installed";
    for (int index : {22, 41, 47, 3}) {
        const HardScene& s = scenes[static_cast<size_t>(index)];
        SCOPED_TRACE(testing::Message() << "scene " << index);
        std::vector<std::vector<cv::Point2d>> outlines;
        std::vector<double> scores;
        for (int threads : {1, 8}) {
            const tx::EnginePtr engine = newEngine();
            engine->siftExtractor.SetThreadCount(threads);
            ModelOwner model(engine.get());
            LearnWhole(engine.get(), model.h, s.object);
            ASSERT_EQ(QVRecAddModel(engine.get(), model.h, 1), TX_OK);
            for (HRecognitionDetails result : recognizeAt(engine.get(), s.scene, kProgramThresholds[1])) {
                outlines.push_back(outlineOf(result));
                double score = 0.0;
                EXPECT_EQ(QVRecDetailsGetScore(result, &score), TX_OK);
                scores.push_back(score);
            }
        }
        ASSERT_EQ(outlines.size() % 2, 0u);
        const size_t half = outlines.size() / 2;
        for (size_t i = 0; i < half; ++i) {
            EXPECT_EQ(outlines[i], outlines[half + i]);
            EXPECT_EQ(scores[i], scores[half + i]);
        }
    }
}

}  // namespace
