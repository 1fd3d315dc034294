// ObjectSegmenter: the per-frame pipeline that separates a hand-held object
// from a static background and from the hand, over the engine's segmentation
// images.
//
// Colour images: 0 the smoothed frame, 1 the object on a grey field, 2 the
// background. Gray images: 0 difference to the background, 1 background-update
// mask, 2 object mask, 3 hand mask, 4 picture of the hand histogram, 5 unused.
#pragma once

#include <cstdint>
#include <span>

#include <opencv2/core/mat.hpp>

#include "QVEngine.h"
#include "blob_table.h"
#include "color_hist.h"
#include "hsv_planes.h"
#include "static_background.h"

namespace qv {

class ObjectSegmenter {
public:
    enum Mode : int32_t { kLearnBackground = 0, kSeparateObject = 1 };
    static constexpr int kColorImageCount = 3;
    static constexpr int kGrayImageCount = 6;

    // Makes the work images for the size (kept when the size is unchanged) and
    // reports how many colour and gray images the engine must provide; -4 when
    // memory runs out.
    TxResultCode SetImageSize(int width, int height, int32_t* pColorCount, int32_t* pGrayCount);
    void ReleaseImages();

    // The first background frame (RGB, the segmentation size): smoothed, it
    // becomes the background; colour image 2 shows it. The foreground,
    // background and probability histograms are cleared.
    TxResultCode StartBackground(const cv::Mat& frameRgb, std::span<TxImage* const> colorImages);

    // One frame (RGB, the segmentation size) through the pipeline of the
    // current mode. *pFound = 1 when an object was found; *pLearning = 0 when
    // background learning saw a frame without change.
    //   -10 when the engine's images are missing or unusable;
    //   -4 / -90 when OpenCV fails inside (reported on the error status as
    //   "Inner function failed." of ObjectSegmenter::ProcessFrame).
    TxResultCode ProcessFrame(const cv::Mat& frameRgb, std::span<TxImage* const> colorImages,
                              std::span<TxImage* const> grayImages, bool adapt, int* pFound, int* pLearning);

    int32_t mode = kLearnBackground;
    ColorHist foregroundHist;
    ColorHist frameHist;
    ColorHist backgroundHist;
    ColorHist probabilityHist;
    ColorHist handHist;

private:
    TxResultCode wrapImages(std::span<TxImage* const> colorImages, std::span<TxImage* const> grayImages);
    void runPipeline(const cv::Mat& frameRgb, bool adapt, int* pFound, int* pLearning);
    void learnBackground(bool found, int* pLearning);
    void separateObject(bool adapt);
    void separateFoundObject(bool adapt, int threshold, int* pFound);
    void shiftTowardsFrame();

    // Headers over the engine's images, set for every frame.
    cv::Mat color_[kColorImageCount];
    cv::Mat gray_[kGrayImageCount];
    bool objectViewWritten_ = false;

    cv::Mat frameBgr_;
    cv::Mat firstFrame_;
    cv::Mat frameProbability_;
    cv::Mat backgroundProbability_;
    cv::Mat median_;
    HsvPlanes framePlanes_;
    HsvPlanes backgroundPlanes_;
    StaticBackGround model_;
    BlobTable blobs_;
};

}  // namespace qv
