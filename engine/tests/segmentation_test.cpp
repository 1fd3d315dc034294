// The QVSeg functions: argument and state checks, the histogram blobs, and the
// whole pipeline on a synthetic scene and on frames of a real video.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "../src/engine/engine_record.h"
#include "../src/segmentation/object_segmenter.h"
#include "QVEngine.h"
#include "tx_test/engines.h"
#include "tx_test/mat_images.h"
#include "TxImages.hpp"

namespace {

// The synthetic scene is drawn at exactly this size, and setSize defaults to it, so every Scene
// frame matches the engine's configured size.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
// The histogram blob length the tests expect QVSegGetHistogramSize to report. The null-argument
// checks also use it as a buffer length, so only the null pointer is wrong there.
constexpr unsigned kBlobSize = 1054;

// Passes the size as {width, height}. An ASSERT failure here returns only from this helper, so the
// calling test goes on running after a refused size.
void setSize(HEngine engine, int width = kWidth, int height = kHeight)
{
    const int size[2] = {width, height};
    ASSERT_EQ(QVSegSetImageSize(engine, size), TX_OK);
}

// ---------------------------------------------------------------- a scene

// A fixed camera looking at a wall and a table, with a little sensor noise in
// every frame; a skin-coloured hand can be held in front of it, and a blue and
// yellow box in the hand.
class Scene {
public:
    // Standard deviation, in 8-bit levels, of the Gaussian noise added to each channel of each
    // frame.
    static constexpr int kNoiseSigma = 2;
    // The box's rectangle. frame() paints it and objectMask() marks it, so the test's IoU compares
    // the mask with exactly the painted pixels.
    const cv::Rect object{130, 95, 70, 50};

    // Builds the background once, in BGR, row by row; frame() clones it, so every frame shares the
    // same static scene.
    Scene() : random_(7)
    {
        background_.create(kHeight, kWidth, CV_8UC3);
        for (int y = 0; y < kHeight; ++y) {
            // A pale wall above a brown table top, with a soft gradient.
            const cv::Vec3b wall(150 + y / 8, 160 + y / 8, 175 + y / 10);
            // Integer division steps the gradient: at row 170 the table is (110, 80, 60) in BGR,
            // and at row 239 it is (110 - 17, 80 - 11, 60) = (93, 69, 60).
            const cv::Vec3b table(110 - (y - 170) / 4, 80 - (y - 170) / 6, 60);
            background_.row(y).setTo(y < 170 ? cv::Scalar(wall) : cv::Scalar(table));
        }
        // Drawn after the rows so they overwrite the gradient; the colours are BGR like the rest
        // of the background.
        cv::rectangle(background_, {20, 30, 60, 80}, cv::Scalar(70, 110, 90), cv::FILLED);   // a green poster
        cv::rectangle(background_, {250, 20, 50, 50}, cv::Scalar(200, 200, 200), cv::FILLED); // a white sign
    }

    // The hand: a palm with fingers, centre offset by (dx, dy); shading
    // varies over it as on a real hand.
    cv::Mat handMask(int dx, int dy) const
    {
        // The mask is the union of a 150 x 110 ellipse, four 18-pixel-wide fingers 30 pixels
        // apart, and the arm. OpenCV clips whatever falls outside the frame, such as the arm's
        // rows 240 to 259 when dy is 0.
        cv::Mat mask = cv::Mat::zeros(kHeight, kWidth, CV_8UC1);
        cv::ellipse(mask, {165 + dx, 140 + dy}, {75, 55}, 0, 0, 360, cv::Scalar(255), cv::FILLED);
        for (int f = 0; f < 4; ++f)
            cv::rectangle(mask, {105 + dx + 30 * f, 60 + dy, 18, 50}, cv::Scalar(255), cv::FILLED);
        cv::rectangle(mask, {60 + dx, 200 + dy, 120, 60}, cv::Scalar(255), cv::FILLED);  // the arm
        return mask;
    }

    cv::Mat objectMask() const
    {
        // Ground truth for the box: 255 inside the object rectangle, 0 elsewhere.
        cv::Mat mask = cv::Mat::zeros(kHeight, kWidth, CV_8UC1);
        mask(object).setTo(255);
        return mask;
    }

    // A frame in RGB: the background, optionally the hand and the object.
    cv::Mat frame(bool hand, bool box, int dx = 0, int dy = 0)
    {
        // Works on a copy, so the stored background never changes; the drawing stays in BGR until
        // the conversion at the end.
        cv::Mat bgr = background_.clone();
        if (hand) {
            const cv::Mat mask = handMask(dx, dy);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    if (mask.at<uint8_t>(y, x)) {
                        // Since sin * cos stays in [-1, 1], shade runs from 0.70 to 1.00. The BGR
                        // skin colour (120, 160, 215) therefore goes no darker than about (84,
                        // 112, 150) and never exceeds 255.
                        const double shade = 0.85 + 0.15 * std::sin(x * 0.07) * std::cos(y * 0.05);
                        bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uint8_t>(120 * shade),
                                                            cv::saturate_cast<uint8_t>(160 * shade),
                                                            cv::saturate_cast<uint8_t>(215 * shade));
                    }
        }
        if (box) {
            // Painted after the hand, so the box covers it. The label, 50 x 20 at (140, 110), lies
            // wholly inside the 70 x 50 box.
            bgr(object).setTo(cv::Scalar(200, 90, 40));                       // blue
            bgr(cv::Rect(object.x + 10, object.y + 15, 50, 20)).setTo(cv::Scalar(40, 200, 230));  // a yellow label
        }
        // Noise is added in signed 16 bits, so values below 0 or above 255 do not wrap; the
        // conversion back to 8 bits saturates them. cv::randn draws from OpenCV's own generator,
        // so each call gives a fresh noise pattern.
        cv::Mat noise(bgr.size(), CV_16SC3);
        cv::randn(noise, 0, kNoiseSigma);
        cv::Mat noisy;
        bgr.convertTo(noisy, CV_16SC3);
        noisy += noise;
        noisy.convertTo(bgr, CV_8UC3);
        cv::Mat rgb;
        // Callers hand this RGB frame to the engine, while the drawing above used OpenCV's BGR
        // order.
        cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
        return rgb;
    }

private:
    std::mt19937 random_;
    cv::Mat background_;
};

// Background learning as the wizard does it; returns the frames it took.
int learnBackground(HEngine engine, Scene& scene, int limit = 20)
{
    // Resets first, so every call learns from scratch and the counts are comparable. It returns
    // the 1-based frame on which the learning flag dropped to 0, or limit + 1 if it never did; a
    // result of 2 means the second frame ended learning.
    EXPECT_EQ(QVSegResetBackground(engine), TX_OK);
    for (int frame = 1; frame <= limit; ++frame) {
        // Background only, with no hand and no box. Frames still differ by their sensor noise, so
        // ending within a few frames shows that noise of sigma 2 is not taken for change.
        const tx::ImagePtr image = tx::test::toTxImage(scene.frame(false, false), true);
        TxImage* background = nullptr;
        int learning = -1;
        EXPECT_EQ(QVSegLearnBackground(engine, image.get(), &background, &learning), TX_OK);
        if (learning == 0)
            return frame;
    }
    return limit + 1;
}

// found stays -1 unless QVSegSeparateObject writes it, so a missing write shows up in the test.
struct Separation {
    cv::Mat mask;
    int found = -1;
};

Separation separate(HEngine engine, const cv::Mat& rgb)
{
    const tx::ImagePtr image = tx::test::toTxImage(rgb, true);
    TxImage* mask = nullptr;
    TxImage* background = nullptr;
    TxImage* object = nullptr;
    Separation s;
    EXPECT_EQ(QVSegSeparateObject(engine, image.get(), &mask, &background, &object, &s.found), TX_OK);
    // The mask image belongs to the engine; cloning keeps this frame's mask after later calls. The
    // background and object views are fetched only because the call requires them.
    if (mask)
        s.mask = tx::test::matView(mask).clone();
    return s;
}

// Intersection over union of the nonzero pixels of two masks, or 0 when both are empty so nothing
// is divided by zero. Example: two 100-pixel masks overlapping in 50 pixels give 50 / 150 = 0.33.
double iou(const cv::Mat& a, const cv::Mat& b)
{
    const double both = cv::countNonZero(a & b);
    const double either = cv::countNonZero(a | b);
    return either == 0 ? 0.0 : both / either;
}

// One run of the scene test: the QV_ADAPTING_SEP value to set, and the least IoU the object mask
// must reach.
struct SceneCase {
    int adaptingSep;
    double minIou;
};

class SegScene : public ::testing::TestWithParam<SceneCase> {};

TEST_P(SegScene, SeparatesTheObjectFromBackgroundAndHand)
{
    const tx::EnginePtr engine = tx::test::newEngine();
    const int adapt = GetParam().adaptingSep;
    // Set before the image size and before any learning, so the whole run uses it.
    ASSERT_EQ(QVEngineSetParameter(engine.get(), QV_ADAPTING_SEP, &adapt), TX_OK);
    setSize(engine.get());
    Scene scene;

    // The background: learning ends within a few frames of no change.
    EXPECT_LE(learnBackground(engine.get(), scene), 3);

    // The hand: its colours are gathered as the foreground, then kept as the
    // hand histogram.
    ASSERT_EQ(QVSegClearForegroundHistogram(engine.get()), TX_OK);
    ASSERT_EQ(QVSegClearHandHistogram(engine.get()), TX_OK);
    // The hand jiggles by dx in -2..2 and dy in -1..1 (i = 0 gives (-2, -1), i = 4 gives (2, 0)),
    // so its colours are gathered over slightly shifted positions. Every frame must report an
    // object.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(separate(engine.get(), scene.frame(true, false, (i % 5) - 2, (i % 3) - 1)).found, 1);
    // The foreground histogram is copied out at the engine's own blob size and loaded back as the
    // hand histogram; this is how the gathered foreground becomes the hand.
    unsigned size = 0;
    ASSERT_EQ(QVSegGetHistogramSize(engine.get(), &size), TX_OK);
    std::vector<uint8_t> handBlob(size);
    ASSERT_EQ(QVSegSaveForegroundHistogram(engine.get(), handBlob.data(), size), TX_OK);
    ASSERT_EQ(QVSegLoadHandHistogram(engine.get(), handBlob.data(), size), TX_OK);

    // The object in the hand, against a freshly learnt background.
    EXPECT_LE(learnBackground(engine.get(), scene), 3);
    // Cleared again, so this phase's foreground histogram starts without the hand colours gathered
    // above.
    ASSERT_EQ(QVSegClearForegroundHistogram(engine.get()), TX_OK);
    Separation last;
    // Only the last of 12 frames is judged, after the earlier frames have built up the histograms;
    // the frames differ only by noise.
    for (int i = 0; i < 12; ++i)
        last = separate(engine.get(), scene.frame(true, true));
    ASSERT_EQ(last.found, 1);

    const cv::Mat object = scene.objectMask();
    // The box covers part of the hand, so those pixels count as object, not hand.
    const cv::Mat handOnly = scene.handMask(0, 0) & ~object;
    // Only pixels exactly 255 count as found; any other mask value is treated as background.
    const cv::Mat found = last.mask == 255;
    // Fraction of the hand-only pixels still in the mask; at most 5% may remain.
    const double handLeft = cv::countNonZero(found & handOnly) / static_cast<double>(cv::countNonZero(handOnly));
    EXPECT_GE(iou(found, object), GetParam().minIou);
    EXPECT_LE(handLeft, 0.05);
    // Recorded in the test's XML output, so the achieved values can be followed from run to run.
    RecordProperty("iou", std::to_string(iou(found, object)));
    RecordProperty("handLeft", std::to_string(handLeft));
}

// The wizard separates with AdaptingSep; without it specks of sensor noise on
// grey surfaces (whose hue flips from bin to bin) stay in the mask.
INSTANTIATE_TEST_SUITE_P(AdaptingSep, SegScene, ::testing::Values(SceneCase{1, 0.85}, SceneCase{0, 0.75}));

// ---------------------------------------------------------------- checks

TEST(SegArguments, NullArgumentsGiveMinus11)
{
    // Every case passes valid values except the one argument named, so a failure points at that
    // argument.
    const tx::EnginePtr engine = tx::test::newEngine();
    // The size matches the 16 x 8 frame, so no size or state check can answer before the null
    // check.
    setSize(engine.get(), 16, 8);
    const tx::ImagePtr frame = tx::test::toTxImage(cv::Mat(8, 16, CV_8UC3, cv::Scalar::all(50)), true);
    const HEngine e = engine.get();
    TxImage* const f = frame.get();
    TxImage* out = nullptr;
    int flag = 0;
    unsigned size = 0;
    int pair[2] = {16, 8};
    std::vector<uint8_t> buffer(kBlobSize);
    uint8_t* b = buffer.data();
    const std::pair<const char*, std::function<TxResultCode()>> calls[] = {
        {"SetImageSize hEngine", [&] { return QVSegSetImageSize(nullptr, pair); }},
        {"SetImageSize pValue", [&] { return QVSegSetImageSize(e, nullptr); }},
        {"GetImageSize hEngine", [&] { return QVSegGetImageSize(nullptr, pair); }},
        {"GetImageSize pValue", [&] { return QVSegGetImageSize(e, nullptr); }},
        {"ResetBackground", [&] { return QVSegResetBackground(nullptr); }},
        {"LearnBackground hEngine", [&] { return QVSegLearnBackground(nullptr, f, &out, &flag); }},
        {"LearnBackground hImage", [&] { return QVSegLearnBackground(e, nullptr, &out, &flag); }},
        {"LearnBackground phBackground", [&] { return QVSegLearnBackground(e, f, nullptr, &flag); }},
        {"LearnBackground pbLearning", [&] { return QVSegLearnBackground(e, f, &out, nullptr); }},
        {"SeparateObject hEngine", [&] { return QVSegSeparateObject(nullptr, f, &out, &out, &out, &flag); }},
        {"SeparateObject hImage", [&] { return QVSegSeparateObject(e, nullptr, &out, &out, &out, &flag); }},
        {"SeparateObject phMask", [&] { return QVSegSeparateObject(e, f, nullptr, &out, &out, &flag); }},
        {"SeparateObject phBackground", [&] { return QVSegSeparateObject(e, f, &out, nullptr, &out, &flag); }},
        {"SeparateObject phObject", [&] { return QVSegSeparateObject(e, f, &out, &out, nullptr, &flag); }},
        {"SeparateObject pbFound", [&] { return QVSegSeparateObject(e, f, &out, &out, &out, nullptr); }},
        {"ClearForegroundHistogram", [&] { return QVSegClearForegroundHistogram(nullptr); }},
        {"ClearHandHistogram", [&] { return QVSegClearHandHistogram(nullptr); }},
        {"GetHistogramSize hEngine", [&] { return QVSegGetHistogramSize(nullptr, &size); }},
        {"GetHistogramSize pSize", [&] { return QVSegGetHistogramSize(e, nullptr); }},
        {"SaveForegroundHistogram hEngine", [&] { return QVSegSaveForegroundHistogram(nullptr, b, kBlobSize); }},
        {"SaveForegroundHistogram pBuffer", [&] { return QVSegSaveForegroundHistogram(e, nullptr, kBlobSize); }},
        {"SaveHandHistogram pBuffer", [&] { return QVSegSaveHandHistogram(e, nullptr, kBlobSize); }},
        {"LoadForegroundHistogram hEngine", [&] { return QVSegLoadForegroundHistogram(nullptr, b, kBlobSize); }},
        {"LoadForegroundHistogram pBuffer", [&] { return QVSegLoadForegroundHistogram(e, nullptr, kBlobSize); }},
        {"LoadHandHistogram hEngine", [&] { return QVSegLoadHandHistogram(nullptr, b, kBlobSize); }},
        {"LoadHandHistogram pBuffer", [&] { return QVSegLoadHandHistogram(e, nullptr, kBlobSize); }},
    };
    // Each call must refuse with TX_ERROR_NULL_ARGUMENT; the name tells which one did not.
    for (const auto& [name, call] : calls)
        EXPECT_EQ(call(), TX_ERROR_NULL_ARGUMENT) << name;
    // None of the rejected calls wrote an output image pointer.
    EXPECT_EQ(out, nullptr);
}

TEST(SegImageSize, RefusesSizesOutside1To16384)
{
    const tx::EnginePtr engine = tx::test::newEngine();
    setSize(engine.get(), 16, 8);
    // Zero, negative, one past 16384, and the int extremes, on either axis.
    const int refused[][2] = {{0, 5},      {5, 0},      {-1, 10},       {10, -16},
                              {16385, 10}, {10, 16385}, {INT_MIN, 10},  {INT_MAX, INT_MAX}};
    // After each refused size the engine still reports the 16 x 8 set earlier, so a refusal
    // changes nothing.
    for (const auto& size : refused) {
        EXPECT_EQ(QVSegSetImageSize(engine.get(), size), TX_ERROR_INVALID_ARGUMENT) << size[0] << " x " << size[1];
        int current[2] = {};
        ASSERT_EQ(QVSegGetImageSize(engine.get(), current), TX_OK);
        EXPECT_EQ(current[0], 16);
        EXPECT_EQ(current[1], 8);
    }
    // Both bounds are inclusive on either axis, and width and height are stored independently, as
    // 3 x 5 shows.
    const int accepted[][2] = {{1, 1}, {16384, 1}, {1, 16384}, {3, 5}};
    for (const auto& size : accepted) {
        EXPECT_EQ(QVSegSetImageSize(engine.get(), size), TX_OK) << size[0] << " x " << size[1];
        int current[2] = {};
        ASSERT_EQ(QVSegGetImageSize(engine.get(), current), TX_OK);
        EXPECT_EQ(current[0], size[0]);
        EXPECT_EQ(current[1], size[1]);
    }
}

TEST(SegImageSize, SameSizeKeepsTheImagesAnotherSizeStartsAfresh)
{
    const tx::EnginePtr engine = tx::test::newEngine();
    // Filled with -1 so the test sees that a fresh engine writes 0 x 0 rather than leaving the
    // values as they were.
    int none[2] = {-1, -1};
    ASSERT_EQ(QVSegGetImageSize(engine.get(), none), TX_OK);
    EXPECT_EQ(none[0], 0);
    EXPECT_EQ(none[1], 0);

    setSize(engine.get(), 32, 24);
    const cv::Mat small(24, 32, CV_8UC3, cv::Scalar(10, 200, 30));
    const tx::ImagePtr frame = tx::test::toTxImage(small, true);
    TxImage* first = nullptr;
    int learning = -1;
    ASSERT_EQ(QVSegLearnBackground(engine.get(), frame.get(), &first, &learning), TX_OK);
    // Setting the same size again keeps the learnt state. The second identical frame gets the same
    // background image pointer and ends learning.
    setSize(engine.get(), 32, 24);
    TxImage* again = nullptr;
    ASSERT_EQ(QVSegLearnBackground(engine.get(), frame.get(), &again, &learning), TX_OK);
    EXPECT_EQ(again, first);
    EXPECT_EQ(learning, 0);

    setSize(engine.get(), 48, 20);
    // After the change to 48 x 20, the old 32 x 24 frame no longer fits and is refused.
    EXPECT_EQ(QVSegLearnBackground(engine.get(), frame.get(), &again, &learning), TX_ERROR_INVALID_ARGUMENT);
    const cv::Mat wide(20, 48, CV_8UC3, cv::Scalar(90, 20, 160));
    const tx::ImagePtr wideFrame = tx::test::toTxImage(wide, true);
    ASSERT_EQ(QVSegLearnBackground(engine.get(), wideFrame.get(), &again, &learning), TX_OK);
    // The old background means nothing at the new size: the frame starts a new one.
    EXPECT_EQ(learning, 1);
    EXPECT_EQ(tx::test::matView(again).cols, 48);
    // A uniform frame stays uniform after the starting blur, so the new background holds the
    // frame's colour exactly.
    EXPECT_EQ(tx::test::matView(again).at<cv::Vec3b>(10, 10), cv::Vec3b(90, 20, 160));
}

TEST(SegBackground, FirstFrameHandsOutTheStartingBackground)
{
    const tx::EnginePtr engine = tx::test::newEngine();
    setSize(engine.get(), 64, 48);
    cv::Mat rgb(48, 64, CV_8UC3);
    // Random pixels make the blur show at every pixel. An exact match therefore shows that the
    // first background is a 3 x 3 Gaussian blur with replicated borders.
    cv::randu(rgb, 0, 256);
    cv::Mat expected;
    cv::GaussianBlur(rgb, expected, cv::Size(3, 3), 0, 0, cv::BORDER_REPLICATE);
    const tx::ImagePtr frame = tx::test::toTxImage(rgb, true);

    TxImage* background = nullptr;
    int learning = -1;
    ASSERT_EQ(QVSegLearnBackground(engine.get(), frame.get(), &background, &learning), TX_OK);
    EXPECT_EQ(learning, 1);
    EXPECT_EQ(cv::norm(tx::test::matView(background), expected, cv::NORM_INF), 0.0);

    // The same frame again shows no change: learning ends.
    ASSERT_EQ(QVSegLearnBackground(engine.get(), frame.get(), &background, &learning), TX_OK);
    EXPECT_EQ(learning, 0);
    EXPECT_EQ(cv::norm(tx::test::matView(background), expected, cv::NORM_INF), 0.0);

    // Nothing differs from the background: no object, an empty mask.
    TxImage* mask = nullptr;
    TxImage* object = nullptr;
    int found = -1;
    ASSERT_EQ(QVSegSeparateObject(engine.get(), frame.get(), &mask, &background, &object, &found), TX_OK);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(cv::countNonZero(tx::test::matView(mask)), 0);
    // countNonZero needs one channel, and reshape(1) views the 3-channel object image as
    // single-channel, so every channel value is counted.
    EXPECT_EQ(cv::countNonZero(tx::test::matView(object).reshape(1)), 0);

    // After a reset the next frame starts the background again.
    cv::Mat other(48, 64, CV_8UC3, cv::Scalar(5, 6, 7));
    const tx::ImagePtr otherFrame = tx::test::toTxImage(other, true);
    ASSERT_EQ(QVSegResetBackground(engine.get()), TX_OK);
    ASSERT_EQ(QVSegLearnBackground(engine.get(), otherFrame.get(), &background, &learning), TX_OK);
    EXPECT_EQ(learning, 1);
    EXPECT_EQ(tx::test::matView(background).at<cv::Vec3b>(20, 20), cv::Vec3b(5, 6, 7));
}

TEST(SegFrames, StateSizeAndFormatChecks)
{
    const tx::EnginePtr engine = tx::test::newEngine();
    TxImage* out = nullptr;
    int flag = -1;
    const tx::ImagePtr frame = tx::test::toTxImage(cv::Mat(24, 32, CV_8UC3, cv::Scalar::all(9)), true);
    // Before any image size is set, frame calls are refused as an invalid operation.
    EXPECT_EQ(QVSegLearnBackground(engine.get(), frame.get(), &out, &flag), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(QVSegSeparateObject(engine.get(), frame.get(), &out, &out, &out, &flag), TX_ERROR_INVALID_OPERATION);

    setSize(engine.get(), 32, 24);
    TxImage* raw = nullptr;
    // An RGBA image of the right size, so only its format is wrong.
    ASSERT_EQ(TxImageCreate(txpfRgbAlpha, 32, 24, 0, 0, 0, &raw), TX_OK);
    const tx::ImagePtr rgba(raw);
    struct Case {
        const char* name;
        TxImage* image;
        TxResultCode code;
    };
    // One column or one row more than the 32 x 24 set gives a size error; gray and RGBA frames of
    // the right size give a format error.
    const tx::ImagePtr wider = tx::test::toTxImage(cv::Mat(24, 33, CV_8UC3, cv::Scalar::all(9)), true);
    const tx::ImagePtr taller = tx::test::toTxImage(cv::Mat(25, 32, CV_8UC3, cv::Scalar::all(9)), true);
    const tx::ImagePtr gray = tx::test::toTxImage(cv::Mat(24, 32, CV_8UC1, cv::Scalar::all(9)), true);
    const Case cases[] = {
        {"wider", wider.get(), TX_ERROR_INVALID_ARGUMENT},
        {"taller", taller.get(), TX_ERROR_INVALID_ARGUMENT},
        {"grayscale", gray.get(), TX_ERROR_INVALID_FORMAT},
        {"with alpha", rgba.get(), TX_ERROR_INVALID_FORMAT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QVSegLearnBackground(engine.get(), c.image, &out, &flag), c.code) << c.name;
        EXPECT_EQ(QVSegSeparateObject(engine.get(), c.image, &out, &out, &out, &flag), c.code) << c.name;
    }
    // No refused call wrote an output or the flag.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(flag, -1);

    // Rows padded beyond 4 bytes are read at their own stride.
    std::vector<uint8_t> pixels(100 * 24, 77);
    // A 32-pixel RGB row needs 96 bytes, but the wrapper's stride is 100, so the engine has to
    // step from row to row by the stride.
    ASSERT_EQ(TxImageCreateWrapper(txpfRgb, 32, 24, 100, 0, 0, pixels.data(), 0, &raw), TX_OK);
    const tx::ImagePtr padded(raw);
    ASSERT_EQ(QVSegLearnBackground(engine.get(), padded.get(), &out, &flag), TX_OK);
    // The last column of a uniform 77 frame keeps its value after the starting blur.
    EXPECT_EQ(tx::test::matView(out).at<cv::Vec3b>(5, 31), cv::Vec3b(77, 77, 77));
}

// Learns a plain background, then shows a large bright square.
// The three views of QVSegSeparateObject (the engine's own) and its found flag.
struct SeparatedViews {
    // Keeps the three output images and the flag across calls, so a test can check whether a
    // failing call touched them.
    TxResultCode separate(HEngine engine, TxImage* frame)
    {
        return QVSegSeparateObject(engine, frame, &mask, &background, &object, &found);
    }
    TxImage* mask = nullptr;
    TxImage* background = nullptr;
    TxImage* object = nullptr;
    int found = -1;
};

// Learns a uniform background from two identical frames, the second of which ends learning. It
// then builds a frame with a 30 x 20 block of another colour at (16, 12). ASSERT failures return
// only from this helper.
void prepareObjectFrame(HEngine engine, tx::ImagePtr* objectFrame)
{
    setSize(engine, 64, 48);
    const tx::ImagePtr plain = tx::test::toTxImage(cv::Mat(48, 64, CV_8UC3, cv::Scalar(60, 80, 100)), true);
    TxImage* background = nullptr;
    int learning = -1;
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(QVSegLearnBackground(engine, plain.get(), &background, &learning), TX_OK);
    cv::Mat withObject(48, 64, CV_8UC3, cv::Scalar(60, 80, 100));
    withObject(cv::Rect(16, 12, 30, 20)).setTo(cv::Scalar(220, 40, 40));
    *objectFrame = tx::test::toTxImage(withObject, true);
}

TEST(SegFrames, OpenCvFailuresInsideAFrameAreReported)
{
    // Each case corrupts one segmenter histogram so that an OpenCV call inside ProcessFrame fails.
    const std::pair<const char*, std::function<void(qv::ObjectSegmenter&)>> cases[] = {
        {"probability histogram of another shape",
         [](qv::ObjectSegmenter& s) { s.probabilityHist.Init(8, 16, 0, 180, 0, 255); }},
        {"hand histogram without bins", [](qv::ObjectSegmenter& s) { s.handHist.Bins() = cv::Mat(); }},
    };
    for (const auto& [name, spoil] : cases) {
        // A fresh engine per case, so one case's damage does not carry into the next.
        const tx::EnginePtr engine = tx::test::newEngine();
        tx::ImagePtr frame;
        prepareObjectFrame(engine.get(), &frame);
        // The untouched engine finds the object.
        SeparatedViews views;
        ASSERT_EQ(views.separate(engine.get(), frame.get()), TX_OK);
        ASSERT_EQ(views.found, 1);

        // The segmenter is reached directly through the engine record, since no API call can put
        // it in these states.
        spoil(*engine.get()->segmenter);
        // Reset so the test can see that the failing call leaves the outputs unwritten.
        views.mask = nullptr;
        views.found = -1;
        // The OpenCV failure surfaces as TX_ERROR_EXTERNAL, with the status naming ProcessFrame as
        // the failing function.
        EXPECT_EQ(views.separate(engine.get(), frame.get()), TX_ERROR_EXTERNAL) << name;
        const auto& status = tarvex::Lumidor::GetErrStatusInfo();
        EXPECT_EQ(status.status, cv::Error::StsBackTrace) << name;
        EXPECT_EQ(status.message, "Inner function failed.") << name;
        EXPECT_EQ(status.functionName, "ObjectSegmenter::ProcessFrame") << name;
        EXPECT_EQ(views.mask, nullptr) << name;
        EXPECT_EQ(views.found, -1) << name;
        // The next call starts with a clear status.
        unsigned size = 0;
        EXPECT_EQ(QVSegGetHistogramSize(engine.get(), &size), TX_OK);
        EXPECT_EQ(tarvex::Lumidor::cvGetErrStatus(), 0);
    }
}

TEST(SegFrames, ObjectViewIsRgbAndKeptWhileLearningTheBackground)
{
    const tx::EnginePtr engine = tx::test::newEngine();
    tx::ImagePtr frame;
    prepareObjectFrame(engine.get(), &frame);
    SeparatedViews views;
    ASSERT_EQ(views.separate(engine.get(), frame.get()), TX_OK);
    ASSERT_EQ(views.found, 1);
    // Pixel (row 22, column 30) lies inside the block, so the object view holds the frame's pixel
    // unchanged. Pixel (2, 2) lies outside it and shows grey 128 in the object view and the learnt
    // colour in the background view.
    EXPECT_EQ(tx::test::matView(views.object).at<cv::Vec3b>(22, 30), cv::Vec3b(220, 40, 40));
    EXPECT_EQ(tx::test::matView(views.object).at<cv::Vec3b>(2, 2), cv::Vec3b(128, 128, 128));
    EXPECT_EQ(tx::test::matView(views.background).at<cv::Vec3b>(2, 2), cv::Vec3b(60, 80, 100));
    // Copied, because the view belongs to the engine and the loop below compares it with its later
    // content.
    const cv::Mat shown = tx::test::matView(views.object).clone();

    // Background learning with the object still there leaves the view alone.
    int learning = -1;
    // The frame differs from the learnt plain background, so learning stays on for all three
    // frames.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(QVSegLearnBackground(engine.get(), frame.get(), &views.background, &learning), TX_OK);
        EXPECT_EQ(learning, 1);
        EXPECT_EQ(cv::norm(tx::test::matView(views.object), shown, cv::NORM_INF), 0.0) << "frame " << i;
    }
}

TEST(SegFrames, MissingSegmentationImagesGiveMinus10)
{
    const tx::EnginePtr engine = tx::test::newEngine();
    setSize(engine.get(), 16, 8);
    const cv::Mat frame(8, 16, CV_8UC3, cv::Scalar::all(1));
    // Only the first two colour images, so the list is too short.
    const std::vector<TxImage*> twoColour(engine.get()->colorSegImages.begin(), engine.get()->colorSegImages.begin() + 2);
    int found = -1;
    int learning = -1;
    // ProcessFrame is called directly, past the API checks, with the engine's gray images as
    // given.
    EXPECT_EQ(engine.get()->segmenter->ProcessFrame(frame, twoColour, engine.get()->graySegImages, false, &found, &learning),
              TX_ERROR_INVALID_ARGUMENT);
    // The right length, but with a gray image in the first colour slot. Both lists are refused and
    // found stays -1.
    const std::vector<TxImage*> swapped = {engine.get()->graySegImages[0], engine.get()->colorSegImages[1],
                                           engine.get()->colorSegImages[2]};
    EXPECT_EQ(engine.get()->segmenter->ProcessFrame(frame, swapped, engine.get()->graySegImages, false, &found, &learning),
              TX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(found, -1);
}

// ---------------------------------------------------------------- blobs

std::vector<uint8_t> saveHand(HEngine engine)
{
    // Saves the hand histogram into a blob of the expected size, for byte-wise comparison.
    std::vector<uint8_t> blob(kBlobSize);
    EXPECT_EQ(QVSegSaveHandHistogram(engine, blob.data(), kBlobSize), TX_OK);
    return blob;
}

TEST(SegHistogramBlobs, SaveAndLoadThroughTheEngine)
{
    const tx::EnginePtr engine = tx::test::newEngine();
    tx::ImagePtr frame;
    prepareObjectFrame(engine.get(), &frame);
    TxImage* out = nullptr;
    int found = -1;
    // Three separations of the frame with the block fill the foreground histogram with its
    // colours.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(QVSegSeparateObject(engine.get(), frame.get(), &out, &out, &out, &found), TX_OK);

    unsigned size = 0;
    ASSERT_EQ(QVSegGetHistogramSize(engine.get(), &size), TX_OK);
    EXPECT_EQ(size, kBlobSize);
    // One extra byte past the blob, filled with 0xCD, catches any write beyond the length given.
    std::vector<uint8_t> blob(kBlobSize + 1, 0xCD);
    // A buffer one byte short of the blob size is refused.
    EXPECT_EQ(QVSegSaveForegroundHistogram(engine.get(), blob.data(), kBlobSize - 1), TX_ERROR_GENERAL);
    ASSERT_EQ(QVSegSaveForegroundHistogram(engine.get(), blob.data(), kBlobSize), TX_OK);
    // The blob starts with the six bytes "v1r1ch".
    EXPECT_EQ(std::string(blob.begin(), blob.begin() + 6), "v1r1ch");
    EXPECT_EQ(blob[kBlobSize], 0xCD);  // nothing written past the blob
    blob.resize(kBlobSize);

    // The learnt foreground becomes the hand, byte for byte.
    ASSERT_EQ(QVSegLoadHandHistogram(engine.get(), blob.data(), kBlobSize), TX_OK);
    EXPECT_EQ(saveHand(engine.get()), blob);

    // Copies the good blob with one byte changed at the given offset.
    const auto spoilt = [&](size_t offset, uint8_t value) {
        std::vector<uint8_t> b = blob;
        b[offset] = value;
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> blob;
        unsigned length;
        TxResultCode code;
    };
    // Short or empty lengths are refused with TX_ERROR_INVALID_PARAMETER_ID. A changed first byte
    // gives TX_ERROR_GENERAL. The last three change the bytes their names describe and give
    // TX_ERROR_INVALID_FORMAT.
    const Case cases[] = {
        {"one byte short", blob, kBlobSize - 1, TX_ERROR_INVALID_PARAMETER_ID},
        {"empty", blob, 0, TX_ERROR_INVALID_PARAMETER_ID},
        {"wrong magic", spoilt(0, 'V'), kBlobSize, TX_ERROR_GENERAL},
        {"8 hue bins", spoilt(6, 8), kBlobSize, TX_ERROR_INVALID_FORMAT},
        {"saturation bins 16 + 2^24", spoilt(13, 1), kBlobSize, TX_ERROR_INVALID_FORMAT},
        {"hue range NaN", spoilt(21, 0xFF), kBlobSize, TX_ERROR_INVALID_FORMAT},
    };
    // Clearing first gives a known hand histogram, saved as the baseline that every refused load
    // must leave in place.
    ASSERT_EQ(QVSegClearHandHistogram(engine.get()), TX_OK);
    const std::vector<uint8_t> cleared = saveHand(engine.get());
    // Both loaders get every bad blob: each must return the same code, and the hand histogram must
    // stay cleared.
    for (const Case& c : cases) {
        EXPECT_EQ(QVSegLoadHandHistogram(engine.get(), c.blob.data(), c.length), c.code) << c.name;
        EXPECT_EQ(saveHand(engine.get()), cleared) << c.name;
        EXPECT_EQ(QVSegLoadForegroundHistogram(engine.get(), c.blob.data(), c.length), c.code) << c.name;
    }
    // A final good load into the foreground histogram, saved again, returns the same bytes.
    ASSERT_EQ(QVSegLoadForegroundHistogram(engine.get(), blob.data(), kBlobSize), TX_OK);
    std::vector<uint8_t> again(kBlobSize);
    ASSERT_EQ(QVSegSaveForegroundHistogram(engine.get(), again.data(), kBlobSize), TX_OK);
    EXPECT_EQ(again, blob);
}

// ---------------------------------------------------------------- video

TEST(SegVideo, BackgroundLearningGoesOnWhilePeopleWalk)
{
    const std::string path = std::string(TX_TEST_DATA_DIR) + "/vtest.avi";
    // The video is optional test data; without it, or without a decoder, the test is skipped
    // rather than failed.
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no " << path;
    cv::VideoCapture video(path);
    if (!video.isOpened())
        GTEST_SKIP() << "OpenCV cannot read " << path;
    const tx::EnginePtr engine = tx::test::newEngine();
    ASSERT_EQ(QVSegResetBackground(engine.get()), TX_OK);
    constexpr int kFrames = 40;
    int read = 0;
    for (cv::Mat bgr; read < kFrames && video.read(bgr); ++read) {
        // The engine size is taken from the first decoded frame.
        if (read == 0)
            setSize(engine.get(), bgr.cols, bgr.rows);
        cv::Mat rgb;
        cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
        const tx::ImagePtr frame = tx::test::toTxImage(rgb, true);
        TxImage* background = nullptr;
        int learning = -1;
        ASSERT_EQ(QVSegLearnBackground(engine.get(), frame.get(), &background, &learning), TX_OK);
        // People keep moving through the scene, so no frame is steady enough to end learning
        // within these 40 frames.
        EXPECT_EQ(learning, 1) << "frame " << read;
    }
    // The video must supply all 40 frames.
    EXPECT_EQ(read, kFrames);
}

}  // namespace
