// The object segmentation pipeline, one frame at a time.
//
// The frame is smoothed (3 x 3 Gaussian) and compared with the static
// background; otsuThreshold's threshold of the difference gives a first object mask.
// While learning the background, a frame with an object keeps learning going
// and a frame without one ends it. While separating, frames without an object
// teach the background's colours; in a frame with one, pixels coloured like the
// learnt hand move to the hand mask, the rest teaches the foreground colours,
// and the foreground/background colour probability is averaged into the
// difference before the masks are made again. With AdaptingSep, small or
// background-coloured blobs are dropped and the background is shifted by the
// mean change of the pixels it may learn (a global light change).
//
// Histograms keep 20 frames of history and ignore pixels darker than 30.
#include "object_segmenter.h"

#include <algorithm>
#include <cfloat>

#include <opencv2/imgproc.hpp>

#include "TxCheck.hpp"
#include "TxGuardOpenCv.hpp"
#include "histogram_picture.h"
#include "lumidor/error_status.h"
#include "lumidor/media.h"
#include "prob_density.h"

namespace qv {

namespace {

constexpr const char* kProcessFrame = "ObjectSegmenter::ProcessFrame";
constexpr const char* kStartBackground = "ObjectSegmenter::StartBackground";

const cv::Size kSmoothingSize(3, 3);
constexpr int kMedianSize = 3;
constexpr float kMinHistValue = 30.0f;
constexpr double kHistoryWeight = 20.0;
constexpr double kProbabilityScale = 255.0;
constexpr double kMinForeground = FLT_EPSILON;  // 2^-23
// A frame colour whose hand-histogram bin holds more than one pixel is hand.
constexpr float kHandLimit = 1.0f;
constexpr double kObjectViewGrey = 128.0;
// Marked blobs (100) fall below this and are cleared from the object mask.
constexpr uint8_t kKeptMaskValue = 254;
constexpr uint8_t kMaskOn = 255;

enum ColorRole { kSmoothedFrame = 0, kObjectView = 1, kBackgroundImage = 2 };
enum GrayRole { kDifference = 0, kUpdateMask = 1, kObjectMask = 2, kHandMask = 3, kHandPicture = 4 };

// OpenCV images are BGR; the engine's images are RGB.
void swapRedBlue(cv::Mat& image)
{
    for (int y = 0; y < image.rows; ++y) {
        uint8_t* p = image.ptr<uint8_t>(y);
        for (int x = 0; x < image.cols; ++x, p += 3)
            std::swap(p[0], p[2]);
    }
}

void smooth(const cv::Mat& frameRgb, cv::Mat& frameBgr, cv::Mat& smoothed)
{
    cv::cvtColor(frameRgb, frameBgr, cv::COLOR_RGB2BGR);
    cv::GaussianBlur(frameBgr, smoothed, kSmoothingSize, 0, 0, cv::BORDER_REPLICATE);
}

// A failure already on the error status becomes "Inner function failed." of
// functionName and a result code.
TxResultCode reportInnerFailure(const char* functionName, const char* fileName, int line)
{
    const int status = tarvex::Lumidor::cvGetErrStatus();
    tarvex::Lumidor::CheckInnerStatus(functionName, fileName, line);
    return tx::fail(status == cv::Error::StsNoMem ? TX_ERROR_OUT_OF_MEMORY : TX_ERROR_EXTERNAL);
}

}  // namespace

TxResultCode ObjectSegmenter::SetImageSize(int width, int height, int32_t* pColorCount, int32_t* pGrayCount)
{
    const TxResultCode result = tx::guardOpenCv([&] {
        const cv::Size size(width, height);
        frameBgr_.create(size, CV_8UC3);
        firstFrame_.create(size, CV_8UC3);
        frameProbability_.create(size, CV_32FC1);
        backgroundProbability_.create(size, CV_32FC1);
        frameProbability_.setTo(0);
        backgroundProbability_.setTo(0);
        framePlanes_.Make(size);
        backgroundPlanes_.Make(size);
        model_.Init(width, height, 3);
        blobs_.SetImageSize(width, height);
        return TX_OK;
    });
    if (result < 0) {
        ReleaseImages();
        return result;
    }
    *pColorCount = kColorImageCount;
    *pGrayCount = kGrayImageCount;
    return TX_OK;
}

void ObjectSegmenter::ReleaseImages()
{
    for (cv::Mat& m : color_)
        m.release();
    for (cv::Mat& m : gray_)
        m.release();
    frameBgr_.release();
    firstFrame_.release();
    frameProbability_.release();
    backgroundProbability_.release();
    median_.release();
    framePlanes_.Release();
    backgroundPlanes_.Release();
    blobs_.Release();
}

TxResultCode ObjectSegmenter::wrapImages(std::span<TxImage* const> colorImages, std::span<TxImage* const> grayImages)
{
    if (colorImages.size() < kColorImageCount || grayImages.size() < kGrayImageCount)
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    const cv::Size size = frameBgr_.size();
    for (int i = 0; i < kColorImageCount; ++i) {
        if (tarvex::Lumidor::ImageToMat(colorImages[i], &color_[i]) != TX_OK || color_[i].type() != CV_8UC3 ||
            color_[i].size() != size)
            return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    }
    for (int i = 0; i < kGrayImageCount; ++i) {
        if (tarvex::Lumidor::ImageToMat(grayImages[i], &gray_[i]) != TX_OK || gray_[i].type() != CV_8UC1 ||
            gray_[i].size() != size)
            return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    }
    return TX_OK;
}

TxResultCode ObjectSegmenter::StartBackground(const cv::Mat& frameRgb, std::span<TxImage* const> colorImages)
{
    if (colorImages.size() < kColorImageCount || frameRgb.size() != frameBgr_.size())
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    cv::Mat background;
    if (tarvex::Lumidor::ImageToMat(colorImages[kBackgroundImage], &background) != TX_OK ||
        background.type() != CV_8UC3 || background.size() != frameBgr_.size())
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    const bool ran = tarvex::Lumidor::CallOpenCv(kStartBackground, __FILE__, __LINE__, [&] {
        smooth(frameRgb, frameBgr_, firstFrame_);
        model_.Start(&firstFrame_);
        // Hand out the background just started, not what the image held before.
        model_.CopyTo8Bit(background);
        swapRedBlue(background);
        foregroundHist.Clear();
        backgroundHist.Clear();
        probabilityHist.Clear();
    });
    if (!ran)
        return reportInnerFailure(kStartBackground, __FILE__, __LINE__);
    return TX_OK;
}

TxResultCode ObjectSegmenter::ProcessFrame(const cv::Mat& frameRgb, std::span<TxImage* const> colorImages,
                                           std::span<TxImage* const> grayImages, bool adapt, int* pFound,
                                           int* pLearning)
{
    TX_TRY(wrapImages(colorImages, grayImages));
    if (frameRgb.type() != CV_8UC3 || frameRgb.size() != frameBgr_.size())
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    int found = 0;
    int learning = 1;
    const bool ran = tarvex::Lumidor::CallOpenCv(kProcessFrame, __FILE__, __LINE__,
                                                  [&] { runPipeline(frameRgb, adapt, &found, &learning); });
    if (!ran || tarvex::Lumidor::cvGetErrStatus() < 0)
        return reportInnerFailure(kProcessFrame, __FILE__, __LINE__);
    *pFound = found;
    *pLearning = learning;
    return TX_OK;
}

void ObjectSegmenter::runPipeline(const cv::Mat& frameRgb, bool adapt, int* pFound, int* pLearning)
{
    cv::Mat& smoothed = color_[kSmoothedFrame];
    objectViewWritten_ = false;
    smooth(frameRgb, frameBgr_, smoothed);
    framePlanes_.Fill(smoothed);

    int threshold = 0;
    int found = 0;
    model_.Difference(smoothed, gray_[kDifference], &threshold);
    model_.Masks(gray_[kDifference], gray_[kUpdateMask], gray_[kObjectMask], true, threshold, &found);

    if (mode == kLearnBackground)
        learnBackground(found != 0, pLearning);
    else if (found)
        separateFoundObject(adapt, threshold, &found);
    else
        separateObject(adapt);
    if (tarvex::Lumidor::cvGetErrStatus() < 0)
        return;

    swapRedBlue(color_[kSmoothedFrame]);
    swapRedBlue(color_[kBackgroundImage]);
    // An object view this frame did not write still holds the last one, in RGB.
    if (objectViewWritten_)
        swapRedBlue(color_[kObjectView]);
    *pFound = found;
}

void ObjectSegmenter::learnBackground(bool found, int* pLearning)
{
    const cv::Mat& smoothed = color_[kSmoothedFrame];
    cv::Mat& updateMask = gray_[kUpdateMask];
    cv::Mat& objectMask = gray_[kObjectMask];
    model_.CopyTo8Bit(color_[kBackgroundImage]);
    if (found) {
        // Something still moves: learn the whole frame, keep learning.
        objectMask.setTo(kMaskOn);
        updateMask.setTo(kMaskOn);
        model_.Update(smoothed, updateMask);
        updateMask.setTo(0);
        return;
    }
    objectMask.setTo(0);
    updateMask.setTo(kMaskOn);
    model_.Update(smoothed, updateMask);
    model_.CopyTo8Bit(color_[kBackgroundImage]);
    frameProbability_.setTo(0);
    backgroundProbability_.setTo(0);
    color_[kObjectView].setTo(0);
    objectViewWritten_ = true;
    *pLearning = 0;
}

void ObjectSegmenter::separateObject(bool adapt)
{
    const cv::Mat& smoothed = color_[kSmoothedFrame];
    cv::Mat& updateMask = gray_[kUpdateMask];
    model_.CopyTo8Bit(color_[kBackgroundImage]);
    if (adapt)
        updateMask.setTo(kMaskOn);
    backgroundHist.Accumulate(framePlanes_, updateMask, kMinHistValue, kHistoryWeight);
    model_.Update(smoothed, updateMask);
    model_.CopyTo8Bit(color_[kBackgroundImage]);
    frameProbability_.setTo(0);
    backgroundProbability_.setTo(0);
    color_[kObjectView].setTo(0);
    objectViewWritten_ = true;
}

void ObjectSegmenter::separateFoundObject(bool adapt, int threshold, int* pFound)
{
    const cv::Mat& smoothed = color_[kSmoothedFrame];
    cv::Mat& background = color_[kBackgroundImage];
    cv::Mat& difference = gray_[kDifference];
    cv::Mat& updateMask = gray_[kUpdateMask];
    cv::Mat& objectMask = gray_[kObjectMask];
    cv::Mat& handMask = gray_[kHandMask];

    model_.CopyTo8Bit(background);
    backgroundPlanes_.Fill(background);
    frameHist.Clear();
    frameHist.Accumulate(framePlanes_, objectMask, kMinHistValue, kHistoryWeight);
    DrawHistogram(gray_[kHandPicture], handHist);

    // Object pixels coloured like the hand move to the hand mask.
    handHist.BackProject(framePlanes_, frameProbability_);
    for (int y = 0; y < objectMask.rows; ++y) {
        const float* hand = frameProbability_.ptr<float>(y);
        uint8_t* object = objectMask.ptr<uint8_t>(y);
        uint8_t* handPixel = handMask.ptr<uint8_t>(y);
        for (int x = 0; x < objectMask.cols; ++x) {
            const bool isHand = object[x] != 0 && hand[x] > kHandLimit;
            handPixel[x] = isHand ? kMaskOn : 0;
            if (isHand)
                object[x] = 0;
        }
    }

    foregroundHist.Accumulate(framePlanes_, objectMask, kMinHistValue, kHistoryWeight);
    ColorHistHSF::CalcProbDensityMinHistVal(&backgroundHist, &foregroundHist, &probabilityHist, kProbabilityScale,
                                           kMinForeground);
    if (tarvex::Lumidor::cvGetErrStatus() < 0)
        return;

    // The colour evidence, P = max(P(frame) - P(background), 0), is averaged
    // into the difference.
    probabilityHist.BackProject(framePlanes_, frameProbability_);
    probabilityHist.BackProject(backgroundPlanes_, backgroundProbability_);
    for (int y = 0; y < difference.rows; ++y) {
        float* p = frameProbability_.ptr<float>(y);
        const float* q = backgroundProbability_.ptr<float>(y);
        uint8_t* d = difference.ptr<uint8_t>(y);
        for (int x = 0; x < difference.cols; ++x) {
            p[x] = std::max(p[x] - q[x], 0.0f);
            const int sum = static_cast<int>(p[x]) + d[x];
            d[x] = static_cast<uint8_t>(std::min(sum >> 1, 255));
        }
    }
    model_.Masks(difference, updateMask, objectMask, true, threshold, pFound);

    updateMask.setTo(0, handMask);
    objectMask.setTo(0, handMask);
    cv::medianBlur(objectMask, median_, kMedianSize);
    median_.copyTo(objectMask);

    if (adapt) {
        blobs_.Process(smoothed, framePlanes_, objectMask, updateMask, background, BlobTable::kMinBlobSize);
        shiftTowardsFrame();
    }
    model_.Update(smoothed, updateMask);
    model_.CopyTo8Bit(background);
    model_.Compose(objectMask, smoothed, color_[kObjectView], kObjectViewGrey, kObjectViewGrey, kObjectViewGrey);
    objectViewWritten_ = true;
    if (adapt)
        cv::threshold(objectMask, objectMask, kKeptMaskValue - 1, 0, cv::THRESH_TOZERO);
}

// Adds the mean difference between frame and background over the pixels the
// background may learn, channel by channel, so a change of light moves the
// whole background at once.
void ObjectSegmenter::shiftTowardsFrame()
{
    const cv::Mat& smoothed = color_[kSmoothedFrame];
    const cv::Mat& background = color_[kBackgroundImage];
    const cv::Mat& updateMask = gray_[kUpdateMask];
    int64_t sums[3] = {};
    int64_t count = 0;
    for (int y = 0; y < smoothed.rows; ++y) {
        const uint8_t* f = smoothed.ptr<uint8_t>(y);
        const uint8_t* b = background.ptr<uint8_t>(y);
        const uint8_t* m = updateMask.ptr<uint8_t>(y);
        for (int x = 0; x < smoothed.cols; ++x, f += 3, b += 3) {
            if (m[x] != kMaskOn)
                continue;
            ++count;
            for (int c = 0; c < 3; ++c)
                sums[c] += f[c] - b[c];
        }
    }
    if (count == 0)
        return;
    const double n = static_cast<double>(count);
    model_.Shift(sums[0] / n, sums[1] / n, sums[2] / n);
}

}  // namespace qv
