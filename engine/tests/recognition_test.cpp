// Recognition on real pictures: the model registry, the accuracy of found
// outlines against ground truth and against OpenCV's own pipeline, false
// positives, thresholds, speeds, the texture blend and recognition from a
// template.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>

#include "../src/engine/engine_record.h"
#include "../src/recognition/recognition_result.h"
#include "recognition_fixtures.h"

namespace {

using namespace tx::test;

constexpr double kPi = std::numbers::pi;
constexpr double kThreshold = 40000.0;

// Recognises image and returns the results.
std::vector<HRecognitionDetails> recognize(HEngine engine, const cv::Mat& image, double threshold = kThreshold)
{
    tx::ImagePtr tx = toTxImage(image);
    int recognized = -1;
    EXPECT_EQ(QVRecRecognize(engine, tx.get(), threshold, &recognized), TX_OK);
    auto results = AllResults(engine);
    EXPECT_EQ(recognized, results.empty() ? 0 : 1);
    return results;
}

// The model outline mapped by a result's perspective transform.
std::vector<cv::Point2d> perspectiveOutline(HRecognitionDetails result)
{
    HShape shape = nullptr;
    EXPECT_EQ(QVRecDetailsGetShapeEx(result, qvttPerspective, &shape), TX_OK);
    auto points = ShapePoints(shape);
    QVShapeFree(shape);
    return points;
}

// An engine holding one model learnt from one picture (or a polygon of it).
struct LearntEngine {
    const tx::EnginePtr engine = newEngine();
    ModelOwner model{engine.get()};

    explicit LearntEngine(const cv::Mat& picture, const std::vector<cv::Point2d>& polygon = {}, int id = 7)
    {
        if (polygon.empty())
            LearnWhole(engine.get(), model.h, picture);
        else
            LearnPolygon(engine.get(), model.h, picture, polygon);
        EXPECT_EQ(QVRecAddModel(engine.get(), model.h, id), TX_OK);
    }
};

// ------------------------------------------------------------ the registry

TEST(ModelRegistry, AddErrors)
{
    TX_REQUIRE_SAMPLE("box.png");
    const tx::EnginePtr engine = newEngine();
    ModelOwner a(engine.get()), b(engine.get()), empty(engine.get());
    LearnWhole(engine.get(), a.h, ReadGray("box.png"));
    LearnWhole(engine.get(), b.h, ReadGray("box.png"));
    ASSERT_EQ(QVRecAddModel(engine.get(), a.h, 1), TX_OK);

    struct Case {
        const char* name;
        HEngine engine;
        HModel model;
        int id;
        TxResultCode code;
    };
    const Case cases[] = {
        {"null engine", nullptr, b.h, 2, TX_ERROR_NULL_ARGUMENT},
        {"null model", engine.get(), nullptr, 2, TX_ERROR_NULL_ARGUMENT},
        {"id 0", engine.get(), b.h, 0, TX_ERROR_NULL_ARGUMENT},
        {"id in use", engine.get(), b.h, 1, TX_ERROR_INVALID_OPERATION},
        {"empty model", engine.get(), empty.h, 3, TX_ERROR_INVALID_ARGUMENT},
        {"model already added", engine.get(), a.h, 4, TX_ERROR_INVALID_OPERATION},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QVRecAddModel(c.engine, c.model, c.id), c.code) << c.name;
    int count = -1;
    ASSERT_EQ(QVRecGetModelCount(engine.get(), &count), TX_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(QVRecGetModelCount(engine.get(), nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(QVRecRemoveModel(engine.get(), 9), TX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(QVRecRemoveModel(nullptr, 1), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(QVRecRemoveAllModels(nullptr), TX_ERROR_NULL_ARGUMENT);
}

// Added models are locked; removal unlocks them; the models after a removed
// one keep their ids and are found as before.
TEST(ModelRegistry, LockRemoveAndKeepIds)
{
    TX_REQUIRE_SAMPLE("box.png");
    TX_REQUIRE_SAMPLE("graf1.png");
    const cv::Mat box = ReadGray("box.png"), graf = ReadColor("graf1.png");
    const tx::EnginePtr engine = newEngine();
    ModelOwner first(engine.get()), second(engine.get()), third(engine.get());
    LearnWhole(engine.get(), first.h, graf);
    LearnWhole(engine.get(), second.h, box);
    LearnPolygon(engine.get(), third.h, graf, RectCorners(200, 160, 600, 480));
    ASSERT_EQ(QVRecAddModel(engine.get(), first.h, 10), TX_OK);
    ASSERT_EQ(QVRecAddModel(engine.get(), second.h, -20), TX_OK);
    ASSERT_EQ(QVRecAddModel(engine.get(), third.h, 30), TX_OK);
    int locked = 0;
    ASSERT_EQ(QVModelIsLocked(second.h, &locked), TX_OK);
    EXPECT_EQ(locked, 1);
    EXPECT_EQ(QVModelClear(second.h), TX_ERROR_INVALID_OPERATION);

    ASSERT_EQ(QVRecRemoveModel(engine.get(), 10), TX_OK);
    ASSERT_EQ(QVModelIsLocked(first.h, &locked), TX_OK);
    EXPECT_EQ(locked, 0);
    int id = 0;
    auto results = recognize(engine.get(), box);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(QVRecDetailsGetModelId(results[0], &id), TX_OK);
    EXPECT_EQ(id, -20);
    results = recognize(engine.get(), ReadColor("graf3.png"));
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(QVRecDetailsGetModelId(results[0], &id), TX_OK);
    EXPECT_EQ(id, 30);

    ASSERT_EQ(QVRecRemoveAllModels(engine.get()), TX_OK);
    for (HModel m : {second.h, third.h}) {
        ASSERT_EQ(QVModelIsLocked(m, &locked), TX_OK);
        EXPECT_EQ(locked, 0);
    }
    int count = -1;
    ASSERT_EQ(QVRecGetModelCount(engine.get(), &count), TX_OK);
    EXPECT_EQ(count, 0);
}

// Freeing an engine unlocks the models it still holds, so that they can be
// freed afterwards (the sanitizer build checks that nothing leaks).
TEST(ModelRegistry, EngineFreeUnlocks)
{
    TX_REQUIRE_SAMPLE("box.png");
    HEngine engine = nullptr;
    ASSERT_EQ(QVEngineCreate(&engine), TX_OK);
    HModel model = nullptr;
    ASSERT_EQ(QVModelCreate(engine, &model), TX_OK);
    LearnWhole(engine, model, ReadGray("box.png"));
    ASSERT_EQ(QVRecAddModel(engine, model, 1), TX_OK);
    QVEngineFree(engine);
    int locked = 1;
    ASSERT_EQ(QVModelIsLocked(model, &locked), TX_OK);
    EXPECT_EQ(locked, 0);
    QVModelFree(model);
}

// ------------------------------------------------------------ the pipeline

TEST(Recognize, ArgumentsAndEmptyCases)
{
    const tx::EnginePtr engine = newEngine();
    tx::ImagePtr image = toTxImage(cv::Mat(64, 64, CV_8U, cv::Scalar(50)));
    int recognized = -1;
    EXPECT_EQ(QVRecRecognize(nullptr, image.get(), 0, &recognized), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(QVRecRecognize(engine.get(), nullptr, 0, &recognized), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(QVRecRecognize(engine.get(), image.get(), 0, nullptr), TX_ERROR_NULL_ARGUMENT);
    ASSERT_EQ(QVRecRecognize(engine.get(), image.get(), 0, &recognized), TX_OK);  // no model
    EXPECT_EQ(recognized, 0);
}

// A picture without keypoints recognises nothing and leaves the previous
// results readable.
TEST(Recognize, NoKeypointsKeepsPreviousResults)
{
    TX_REQUIRE_SAMPLE("box.png");
    const cv::Mat box = ReadGray("box.png");
    LearntEngine e(box);
    ASSERT_EQ(recognize(e.engine.get(), box).size(), 1u);
    tx::ImagePtr flat = toTxImage(cv::Mat(box.size(), CV_8U, cv::Scalar(128)));
    int recognized = -1;
    ASSERT_EQ(QVRecRecognize(e.engine.get(), flat.get(), kThreshold, &recognized), TX_OK);
    EXPECT_EQ(recognized, 0);
    EXPECT_EQ(AllResults(e.engine.get()).size(), 1u);
}

// The model found in its own picture: the identity to within half a degree,
// 1 % of scale and a pixel.
TEST(Recognize, BoxInItself)
{
    TX_REQUIRE_SAMPLE("box.png");
    const cv::Mat box = ReadGray("box.png");
    LearntEngine e(box);
    const auto results = recognize(e.engine.get(), box);
    ASSERT_EQ(results.size(), 1u);
    const qv::SimilarityParams& s = results[0]->match.similarity;
    EXPECT_LT(std::abs(s.angle) * 180 / kPi, 0.5);
    EXPECT_LT(std::abs(s.scale - 1.0), 0.01);
    const cv::Matx33d m = ModelToImage(results[0]);
    for (const cv::Point2d& p : ImageCorners(box)) {
        const cv::Vec3d q = m * cv::Vec3d(p.x, p.y, 1);
        EXPECT_LT(std::hypot(q[0] / q[2] - p.x, q[1] / q[2] - p.y), 1.0);
    }
    EXPECT_LT(CornerDistances(ShapePoints(results[0]), ImageCorners(box)).max, 1.0);
}

// The box pasted into a picture of fruits (scaled up to hold it) turned,
// scaled and tilted by a known homography.
struct Placement {
    double angle, scale, tilt;
};

void PrintTo(const Placement& p, std::ostream* os)
{
    *os << p.angle << " deg, scale " << p.scale << ", tilt " << p.tilt << " deg";
}

class BoxInFruits : public testing::TestWithParam<Placement> {};

cv::Matx33d placementOf(cv::Size model, cv::Size canvas, const Placement& p)
{
    const double a = p.angle * kPi / 180, t = p.tilt * kPi / 180, focal = 800.0;
    const cv::Matx33d toCentre(1, 0, -model.width / 2.0, 0, 1, -model.height / 2.0, 0, 0, 1);
    // The plane turned about its horizontal axis, seen with the given focal length.
    const cv::Matx33d tilt(1, 0, 0, 0, std::cos(t), 0, 0, std::sin(t) / focal, 1);
    const cv::Matx33d turn(p.scale * std::cos(a), -p.scale * std::sin(a), 0, p.scale * std::sin(a),
                           p.scale * std::cos(a), 0, 0, 0, 1);
    const cv::Matx33d toCanvas(1, 0, canvas.width / 2.0, 0, 1, canvas.height / 2.0, 0, 0, 1);
    return toCanvas * turn * tilt * toCentre;
}

TEST_P(BoxInFruits, FoundWithCornersWithin3Px)
{
    TX_REQUIRE_SAMPLE("box.png");
    TX_REQUIRE_SAMPLE("fruits.jpg");
    const cv::Mat box = ReadGray("box.png");
    cv::Mat scene;
    cv::resize(ReadGray("fruits.jpg"), scene, cv::Size(), 2.0, 2.0);
    const cv::Matx33d h = placementOf(box.size(), scene.size(), GetParam());
    cv::Mat warped, mask;
    cv::warpPerspective(box, warped, cv::Mat(h), scene.size());
    cv::warpPerspective(cv::Mat(box.size(), CV_8U, cv::Scalar(255)), mask, cv::Mat(h), scene.size(),
                        cv::INTER_NEAREST);
    warped.copyTo(scene, mask);

    LearntEngine e(box);
    const auto results = recognize(e.engine.get(), scene);
    ASSERT_EQ(results.size(), 1u);
    const auto truth = Mapped(h, ImageCorners(box));
    const CornerError outline = CornerDistances(ShapePoints(results[0]), truth);
    const CornerError perspective = CornerDistances(perspectiveOutline(results[0]), truth);
    int type = 0;
    ASSERT_EQ(QVRecDetailsGetTransformType(results[0], &type), TX_OK);
    RecordProperty("outline_max_px", std::to_string(outline.max));
    RecordProperty("perspective_max_px", std::to_string(perspective.max));
    RecordProperty("transform_type", type);
    EXPECT_LT(outline.max, 3.0);
    EXPECT_LT(perspective.max, 3.0);
    // Seen at a slant the box needs the perspective; its keypoints spread
    // about 1.6 : 1, beyond the ellipse test, so the similarity's misfit of
    // the pairs decides (measured: 21 and 29 pixels off with a similarity).
    if (GetParam().tilt != 0.0) {
        EXPECT_EQ(type, qvttPerspective);
    }
}

INSTANTIATE_TEST_SUITE_P(Placements, BoxInFruits,
                         testing::Values(Placement{0, 0.6, 0}, Placement{0, 1, 0}, Placement{0, 1.6, 0},
                                         Placement{45, 0.6, 0}, Placement{45, 1, 0}, Placement{45, 1.6, 0},
                                         Placement{90, 0.6, 0}, Placement{90, 1, 0}, Placement{90, 1.6, 0},
                                         Placement{180, 0.6, 0}, Placement{180, 1, 0}, Placement{180, 1.6, 0},
                                         Placement{0, 1, 25}, Placement{30, 0.8, 25}, Placement{120, 1.2, 25}));

// Pictures in formats the extractor does not read directly (16-bit gray,
// palette indices) are converted first, not refused or misread.
TEST(Recognize, OtherPixelFormats)
{
    TX_REQUIRE_SAMPLE("box.png");
    const cv::Mat box = ReadGray("box.png");
    LearntEngine e(box);
    tx::ImagePtr gray = toTxImage(box);
    constexpr TxPixelFormat kGray16 = 0x401001;
    for (TxPixelFormat format : {kGray16, static_cast<TxPixelFormat>(txpfRgbIndexed8)}) {
        TxImage* converted = nullptr;
        ASSERT_EQ(TxImageCreateFromImage(format, 0, gray.get(), &converted), TX_OK) << format;
        tx::ImagePtr owner(converted);
        int recognized = -1;
        ASSERT_EQ(QVRecRecognize(e.engine.get(), converted, kThreshold, &recognized), TX_OK) << format;
        ASSERT_EQ(recognized, 1) << format;
        EXPECT_LT(CornerDistances(ShapePoints(AllResults(e.engine.get())[0]), ImageCorners(box)).max, 1.0);
    }
}

// The box in box_in_scene.png against OpenCV's pipeline: SIFT, the ratio test
// at 0.75 and a RANSAC homography with 3 pixels.
TEST(Recognize, BoxInSceneAgreesWithOpenCv)
{
    TX_REQUIRE_SAMPLE("box.png");
    TX_REQUIRE_SAMPLE("box_in_scene.png");
    const cv::Mat box = ReadGray("box.png"), scene = ReadGray("box_in_scene.png");

    const cv::Matx33d peer = PeerHomography(box, scene);
    const auto peerCorners = Mapped(peer, ImageCorners(box));

    LearntEngine e(box);
    const auto results = recognize(e.engine.get(), scene);
    ASSERT_EQ(results.size(), 1u);
    const CornerError outline = CornerDistances(ShapePoints(results[0]), peerCorners);
    RecordProperty("outline_vs_peer_max_px", std::to_string(outline.max));
    EXPECT_LT(outline.max, 6.0);
    EXPECT_LT(CornerDistances(perspectiveOutline(results[0]), peerCorners).max, 6.0);
}

// The graffiti region seen from another viewpoint, against the dataset's
// homography: a similarity is tens of pixels off here, the perspective path
// is not.
TEST(Recognize, GrafRegionFollowsTheTrueHomography)
{
    TX_REQUIRE_SAMPLE("graf1.png");
    TX_REQUIRE_SAMPLE("graf3.png");
    TX_REQUIRE_SAMPLE("H1to3p.xml");
    cv::FileStorage storage(samplePath("H1to3p.xml"), cv::FileStorage::READ);
    cv::Mat truthMat;
    storage["H13"] >> truthMat;
    const cv::Matx33d truth(truthMat);
    const auto region = RectCorners(200, 160, 600, 480);
    LearntEngine e(ReadColor("graf1.png"), region);
    const auto results = recognize(e.engine.get(), ReadColor("graf3.png"));
    ASSERT_EQ(results.size(), 1u);
    int type = 0;
    ASSERT_EQ(QVRecDetailsGetTransformType(results[0], &type), TX_OK);
    EXPECT_EQ(type, qvttPerspective);
    const CornerError outline = CornerDistances(ShapePoints(results[0]), Mapped(truth, region));
    RecordProperty("mean_px", std::to_string(outline.mean));
    RecordProperty("max_px", std::to_string(outline.max));
    EXPECT_LE(outline.mean, 5.0);
    EXPECT_LE(outline.max, 10.0);
    // Measured: 1.2 px mean, 2.3 px max.
    EXPECT_LE(outline.mean, 2.0);

    HShape similar = nullptr;
    ASSERT_EQ(QVRecDetailsGetShapeEx(results[0], qvttSimilarity, &similar), TX_OK);
    EXPECT_GT(CornerDistances(ShapePoints(similar), Mapped(truth, region)).mean, 15.0);
    QVShapeFree(similar);
}

TEST(Recognize, NothingInUnrelatedPictures)
{
    TX_REQUIRE_SAMPLE("box.png");
    TX_REQUIRE_SAMPLE("graf1.png");
    const tx::EnginePtr engine = newEngine();
    ModelOwner box(engine.get()), graf(engine.get());
    LearnWhole(engine.get(), box.h, ReadGray("box.png"));
    LearnPolygon(engine.get(), graf.h, ReadColor("graf1.png"), RectCorners(200, 160, 600, 480));
    ASSERT_EQ(QVRecAddModel(engine.get(), box.h, 1), TX_OK);
    ASSERT_EQ(QVRecAddModel(engine.get(), graf.h, 2), TX_OK);
    for (const char* name : {"fruits.jpg", "baboon.jpg", "home.jpg", "building.jpg", "starry_night.jpg",
                             "messi5.jpg", "board.jpg", "aero1.jpg"}) {
        if (!haveSample(name))
            continue;
        EXPECT_EQ(recognize(engine.get(), ReadColor(name)).size(), 0u) << name;
    }
}

// An object whose score equals the threshold is reported; just above its
// score it is not.
TEST(Recognize, ThresholdIsInclusive)
{
    TX_REQUIRE_SAMPLE("box.png");
    TX_REQUIRE_SAMPLE("box_in_scene.png");
    const cv::Mat scene = ReadGray("box_in_scene.png");
    LearntEngine e(ReadGray("box.png"));
    const auto first = recognize(e.engine.get(), scene);
    ASSERT_EQ(first.size(), 1u);
    double score = 0;
    ASSERT_EQ(QVRecDetailsGetScore(first[0], &score), TX_OK);
    EXPECT_EQ(recognize(e.engine.get(), scene, score).size(), 1u);
    EXPECT_EQ(recognize(e.engine.get(), scene, std::nextafter(score, INFINITY)).size(), 0u);
}

TEST(Recognize, AffineAndSimilaritySettingsGiveSimilarities)
{
    TX_REQUIRE_SAMPLE("graf1.png");
    const auto region = RectCorners(200, 160, 600, 480);
    LearntEngine e(ReadColor("graf1.png"), region);
    for (int setting : {qvttAffine, qvttSimilarity}) {
        setParameter(e.engine.get(), QV_REC_TRANSFORM_TYPE, setting);
        const auto results = recognize(e.engine.get(), ReadColor("graf3.png"));
        ASSERT_EQ(results.size(), 1u);
        int type = 0;
        ASSERT_EQ(QVRecDetailsGetTransformType(results[0], &type), TX_OK);
        EXPECT_EQ(type, qvttSimilarity);
    }
}

// --------------------------------------------------------------- low speed

// Two copies of the box, one turned a quarter and dimmed to half its
// contrast: at low speed both are found, at high speed only the best.
struct TwoBoxes {
    cv::Mat box, scene, bright, dim;

    TwoBoxes()
    {
        box = ReadGray("box.png");
        cv::resize(ReadGray("fruits.jpg"), scene, cv::Size(1100, 700));
        bright = scene.clone();
        dim = scene.clone();
        cv::Mat dimBox;
        box.convertTo(dimBox, CV_8U, 0.5, 64);
        cv::rotate(dimBox, dimBox, cv::ROTATE_90_CLOCKWISE);
        for (cv::Mat* target : {&scene, &bright})
            box.copyTo((*target)(cv::Rect(60, 60, box.cols, box.rows)));
        for (cv::Mat* target : {&scene, &dim})
            dimBox.copyTo((*target)(cv::Rect(700, 200, dimBox.cols, dimBox.rows)));
    }
};

TEST(LowSpeed, SeveralObjectsOfOneModel)
{
    TX_REQUIRE_SAMPLE("box.png");
    TX_REQUIRE_SAMPLE("fruits.jpg");
    const TwoBoxes boxes;
    LearntEngine e(boxes.box);
    EXPECT_EQ(recognize(e.engine.get(), boxes.scene).size(), 1u);
    setParameter(e.engine.get(), QV_REC_SPEED, qvrsLow);
    const auto results = recognize(e.engine.get(), boxes.scene);
    ASSERT_EQ(results.size(), 2u);
    double x[2];
    for (size_t i = 0; i < 2; ++i) {
        double centre[2];
        ASSERT_EQ(QVShapeGetCenter(results[i], centre), TX_OK);
        x[i] = centre[0];
    }
    EXPECT_NEAR(std::min(x[0], x[1]), 60 + boxes.box.cols / 2.0, 3.0);
    EXPECT_NEAR(std::max(x[0], x[1]), 700 + boxes.box.rows / 2.0, 3.0);
}

// Nothing matching at low speed is simply no object, not a failure.
TEST(LowSpeed, NothingMatchedIsNoObject)
{
    TX_REQUIRE_SAMPLE("box.png");
    TX_REQUIRE_SAMPLE("baboon.jpg");
    LearntEngine e(ReadGray("box.png"));
    setParameter(e.engine.get(), QV_REC_SPEED, qvrsLow);
    EXPECT_EQ(recognize(e.engine.get(), ReadColor("baboon.jpg"), 0.0).size(), 0u);
    tx::ImagePtr noise = toTxImage(cv::Mat(40, 40, CV_8U, cv::Scalar(3)));
    int recognized = -1;
    EXPECT_EQ(QVRecRecognize(e.engine.get(), noise.get(), 0.0, &recognized), TX_OK);
}

// With texture learnt, each object's score is blended with its own texture
// score: the dim copy scores the same beside the bright one as alone, and
// less than the bright one.
TEST(LowSpeed, TextureBlendIsPerObject)
{
    TX_REQUIRE_SAMPLE("box.png");
    TX_REQUIRE_SAMPLE("fruits.jpg");
    const TwoBoxes boxes;
    const tx::EnginePtr engine = newEngine();
    setParameter(engine.get(), QV_LRN_MODE, qvlmHighProfileEx);
    setParameter(engine.get(), QV_REC_SPEED, qvrsLow);
    ModelOwner model(engine.get());
    LearnPolygon(engine.get(), model.h, boxes.box, ImageCorners(boxes.box));
    ASSERT_EQ(QVRecAddModel(engine.get(), model.h, 1), TX_OK);

    auto scoreNear = [&](const cv::Mat& picture, double x) {
        for (HRecognitionDetails r : recognize(engine.get(), picture, 0.0)) {
            double centre[2], score = 0;
            EXPECT_EQ(QVShapeGetCenter(r, centre), TX_OK);
            EXPECT_EQ(QVRecDetailsGetScore(r, &score), TX_OK);
            if (std::abs(centre[0] - x) < 20)
                return score;
        }
        return -1.0;
    };
    const double dimX = 700 + boxes.box.rows / 2.0, brightX = 60 + boxes.box.cols / 2.0;
    const double dimAlone = scoreNear(boxes.dim, dimX), dimBeside = scoreNear(boxes.scene, dimX);
    const double brightBeside = scoreNear(boxes.scene, brightX);
    ASSERT_GT(dimAlone, 0.0);
    ASSERT_GT(brightBeside, 0.0);
    // Measured: 1,035,526 alone and 1,035,514 beside; carried over from the
    // bright copy it would be 1,059,829.
    EXPECT_NEAR(dimBeside, dimAlone, 0.002 * dimAlone);
    EXPECT_LT(dimBeside, brightBeside);
}

// ------------------------------------------------- recognition from a template

TEST(RecognizeTemplate, ChecksAndKeepsWhatItUsed)
{
    TX_REQUIRE_SAMPLE("box.png");
    TX_REQUIRE_SAMPLE("box_in_scene.png");
    const cv::Mat box = ReadGray("box.png"), scene = ReadGray("box_in_scene.png");
    LearntEngine e(box);
    tx::ImagePtr image = toTxImage(scene);
    int recognized = -1;

    tarvex::Lumidor::Texture::FtrTemplateTexture wrongKind;
    EXPECT_EQ(QVRecRecognizeTemplate(e.engine.get(), &wrongKind, image.get(), kThreshold, &recognized),
              TX_ERROR_INVALID_ARGUMENT);
    auto probe = std::make_unique<tarvex::Lumidor::SIFT::FtrTemplateSIFT>();
    EXPECT_EQ(QVRecRecognizeTemplate(nullptr, probe.get(), image.get(), 0, &recognized), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(QVRecRecognizeTemplate(e.engine.get(), nullptr, image.get(), 0, &recognized), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(QVRecRecognizeTemplate(e.engine.get(), probe.get(), nullptr, 0, &recognized), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(QVRecRecognizeTemplate(e.engine.get(), probe.get(), image.get(), 0, nullptr), TX_ERROR_NULL_ARGUMENT);

    tarvex::Lumidor::ImageMedia media(image.get());
    int extracted = 0;
    ASSERT_EQ(e.engine.get()->siftExtractor.Extract(&media, probe.get(), &extracted), TX_OK);
    ASSERT_EQ(extracted, 1);
    ASSERT_EQ(QVRecRecognizeTemplate(e.engine.get(), probe.get(), image.get(), kThreshold, &recognized), TX_OK);
    ASSERT_EQ(recognized, 1);
    const auto results = AllResults(e.engine.get());
    ASSERT_EQ(results.size(), 1u);
    double before[9], after[9];
    ASSERT_EQ(QVRecDetailsGetInverseTransMatEx(results[0], qvttPerspective, before), TX_OK);
    const auto outline = ShapePoints(results[0]);
    // The caller's template goes away; the result still answers from what
    // the recognition used, not from the engine's own probe.
    probe.reset();
    ASSERT_EQ(QVRecDetailsGetInverseTransMatEx(results[0], qvttPerspective, after), TX_OK);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(before[i], after[i]);
    // Recognising the picture itself gives the same outline.
    const auto again = recognize(e.engine.get(), scene);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_LT(CornerDistances(ShapePoints(again[0]), outline).max, 1e-9);
}

// Results replaced by a recognition from a template are not followed with a
// tracker started on earlier results: the next call recognises afresh.
TEST(RecognizeTemplate, RestartsTracking)
{
    TX_REQUIRE_SAMPLE("box.png");
    TX_REQUIRE_SAMPLE("box_in_scene.png");
    const cv::Mat box = ReadGray("box.png");
    cv::Mat scene;
    cv::resize(ReadGray("box_in_scene.png"), scene, box.size());
    LearntEngine e(box);
    setParameter(e.engine.get(), QV_USE_TRACKING, 1);
    const int size[2] = {box.cols, box.rows};
    ASSERT_EQ(QVRecSetTrackingImageSize(e.engine.get(), size), TX_OK);
    ASSERT_EQ(recognize(e.engine.get(), box).size(), 1u);
    EXPECT_EQ(e.engine.get()->settings.trackerNeedsInit, 0);

    // A template of a picture in which nothing is found empties the results.
    tx::ImagePtr fruit = toTxImage(cv::Mat(box.size(), CV_8U, cv::Scalar(30)));
    tarvex::Lumidor::SIFT::FtrTemplateSIFT probe;
    tx::ImagePtr sceneImage = toTxImage(scene);
    tarvex::Lumidor::ImageMedia media(sceneImage.get());
    int extracted = 0, recognized = -1;
    ASSERT_EQ(e.engine.get()->siftExtractor.Extract(&media, &probe, &extracted), TX_OK);
    ASSERT_EQ(QVRecRecognizeTemplate(e.engine.get(), &probe, fruit.get(), 1e12, &recognized), TX_OK);
    EXPECT_EQ(recognized, 0);
    EXPECT_EQ(e.engine.get()->settings.trackerNeedsInit, 1);
    // The next frame is recognised, not skipped as if a track were running.
    const auto results = recognize(e.engine.get(), box);
    ASSERT_EQ(results.size(), 1u);
    int tracked = -1;
    ASSERT_EQ(QVRecDetailsIsTracked(results[0], &tracked), TX_OK);
    EXPECT_EQ(tracked, 0);
}

}  // namespace
