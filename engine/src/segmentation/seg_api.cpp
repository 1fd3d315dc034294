// The flat interface of background and object segmentation, and the engine's
// segmentation images. Null arguments are refused first, in argument order, then
// the state (-7), the frame's size (-10) and its pixel format (-13).
#include <cstring>
#include <span>

#include "TxCheck.hpp"
#include "TxGuardOpenCv.hpp"
#include "engine/engine_record.h"
#include "lumidor/error_status.h"
#include "object_segmenter.h"

namespace {

using qv::ObjectSegmenter;

// The segmentation functions refuse null arguments without naming them.
#define QV_SEG_CHECK_NULL(arg)                              \
    do {                                                    \
        if ((arg) == nullptr)                               \
            return ::tx::fail(TX_ERROR_NULL_ARGUMENT);      \
    } while (0)

void enter()
{
    QV_ENTER();
}

// Each side must lie in 1..QV_SEG_MAX_IMAGE_SIZE, so 0 and negative values are refused.
bool isImageSide(int value) { return value >= 1 && value <= QV_SEG_MAX_IMAGE_SIZE; }

// The span is cut to the smaller of the list's length and count, and a negative count gives an
// empty span; for example, a count of 6 over a list of 3 gives 3 images. ProcessFrame then sees a
// short span rather than reading past the list.
std::span<TxImage* const> images(const std::vector<TxImage*>& list, int32_t count)
{
    return {list.data(), std::min(list.size(), static_cast<size_t>(count < 0 ? 0 : count))};
}

// Creates count images of format, all pixels 0, appended to list.
TxResultCode createImages(TxPixelFormat format, int count, uint32_t width, uint32_t height,
                          std::vector<TxImage*>& list)
{
    // Room first: an image once made is always in the list that frees it.
    list.reserve(list.size() + static_cast<size_t>(count < 0 ? 0 : count));
    // A count of 0 or less makes no image. Each image is pushed before its pixels are read, so a
    // failing TxImageGetPixels or TxImageGetPlaneSize still leaves it where freeSegmentationImages
    // finds it. The memset covers the whole plane size, padding included.
    for (int i = 0; i < count; ++i) {
        TxImage* image = nullptr;
        TX_TRY(TxImageCreate(format, width, height, 0, 0.0f, 0.0f, &image));
        list.push_back(image);
        void* pixels = nullptr;
        uint32_t size = 0;
        TX_TRY(TxImageGetPixels(image, &pixels));
        TX_TRY(TxImageGetPlaneSize(image, &size));
        std::memset(pixels, 0, size);
    }
    return TX_OK;
}

// The frame as an OpenCV view of its pixels, after the checks every frame
// passes: a segmentation size is set, the frame has that size, it is txpfRgb.
TxResultCode viewFrame(const QVEngine& engine, TxImage* hImage, cv::Mat* pFrame)
{
    if (!engine.segmentationSizeSet)
        return tx::fail(TX_ERROR_INVALID_OPERATION);
    uint32_t width = 0;
    uint32_t height = 0;
    TX_TRY(TxImageGetWidth(hImage, &width));
    TX_TRY(TxImageGetHeight(hImage, &height));
    if (width != static_cast<uint32_t>(engine.segmentationWidth) ||
        height != static_cast<uint32_t>(engine.segmentationHeight))
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    TxPixelFormat format = 0;
    TX_TRY(TxImageGetPixelFormat(hImage, &format));
    if (format != txpfRgb)
        return tx::fail(TX_ERROR_INVALID_FORMAT);
    uint32_t stride = 0;
    void* pixels = nullptr;
    TX_TRY(TxImageGetStride(hImage, &stride));
    TX_TRY(TxImageGetPixels(hImage, &pixels));
    *pFrame = cv::Mat(static_cast<int>(height), static_cast<int>(width), CV_8UC3, pixels, stride);
    return TX_OK;
}

// Any size check is left to Save; a false return becomes a general error.
TxResultCode saveHistogram(const qv::ColorHist& histogram, void* pBuffer, unsigned bufferSize)
{
    if (!histogram.Save(pBuffer, bufferSize))
        return tx::fail(TX_ERROR_GENERAL);
    return TX_OK;
}

TxResultCode loadHistogram(const QVEngine& engine, qv::ColorHist& histogram, const void* pBuffer,
                           unsigned bufferSize)
{
    // Both histograms are measured against the foreground histogram's size, the same value
    // QVSegGetHistogramSize reports. A shorter buffer is refused before Load reads it.
    if (bufferSize < engine.segmenter->foregroundHist.GetSize())
        return tx::fail(TX_ERROR_INVALID_PARAMETER_ID);
    switch (histogram.Load(pBuffer, bufferSize)) {
    case qv::ColorHistogramBlobStatus::kOk:
        return TX_OK;
    case qv::ColorHistogramBlobStatus::kNoMagic:
        // A blob without its marker and one that is malformed give different codes: general for
        // kNoMagic, invalid format for kInvalid or any other status.
        return tx::fail(TX_ERROR_GENERAL);
    case qv::ColorHistogramBlobStatus::kInvalid:
        break;
    }
    return tx::fail(TX_ERROR_INVALID_FORMAT);
}

}  // namespace

namespace qv {

// Besides freeing both lists, it zeroes the counts and the size and clears segmentationSizeSet, so
// viewFrame refuses every frame until a size is set again. The segmenter's own work images are not
// touched, and callers release them first.
void freeSegmentationImages(Engine& engine)
{
    for (TxImage* image : engine.colorSegImages)
        TxImageFree(image);
    for (TxImage* image : engine.graySegImages)
        TxImageFree(image);
    engine.colorSegImages.clear();
    engine.graySegImages.clear();
    engine.colorSegImageCount = 0;
    engine.graySegImageCount = 0;
    engine.segmentationWidth = 0;
    engine.segmentationHeight = 0;
    engine.segmentationSizeSet = 0;
}

TxResultCode createObjectSegmenter(ObjectSegmenter** ppSegmenter)
{
    // The construction runs inside the same OpenCV guard as the other entry points.
    return tx::guardOpenCv([&] {
        *ppSegmenter = new ObjectSegmenter();
        return TX_OK;
    });
}

template <>
void AreaDeleter<ObjectSegmenter>::operator()(ObjectSegmenter* p) const
{
    // This pairs with the plain new in createObjectSegmenter.
    delete p;
}

}  // namespace qv

extern "C" TxResultCode QVSegSetImageSize(HEngine hEngine, const int* pValue)
{
    enter();
    TX_CHECK_NULL(hEngine);
    TX_CHECK_NULL(pValue);
    // pValue holds two ints, width first, for example {640, 480}.
    const int width = pValue[0];
    const int height = pValue[1];
    TX_CHECK(isImageSide(width) && isImageSide(height), TX_ERROR_INVALID_ARGUMENT, L"pValue is invalid");
    return tx::guardOpenCv([&] {
        QVEngine& engine = *hEngine;
        // Setting the size already in use returns at once and keeps the images and the learnt
        // background. A new size drops the old segmenter images and engine images before anything
        // is made.
        if (engine.segmentationSizeSet) {
            if (engine.segmentationWidth == width && engine.segmentationHeight == height)
                return TX_OK;
            engine.segmenter->ReleaseImages();
            qv::freeSegmentationImages(engine);
        }
        int32_t colorCount = 0;
        int32_t grayCount = 0;
        // The segmenter reports how many colour and gray images it needs (3 and 6), or -4 when
        // memory runs out.
        TX_TRY(engine.segmenter->SetImageSize(width, height, &colorCount, &grayCount));
        // The lambda stops at the first failing creation, so the single cleanup below runs
        // whichever list failed. The engine is then left with no size set.
        const TxResultCode made = [&] {
            TX_TRY(createImages(txpfRgb, colorCount, width, height, engine.colorSegImages));
            TX_TRY(createImages(txpfGrayscale, grayCount, width, height, engine.graySegImages));
            return TX_OK;
        }();
        if (made != TX_OK) {
            engine.segmenter->ReleaseImages();
            qv::freeSegmentationImages(engine);
            return made;
        }
        engine.colorSegImageCount = colorCount;
        engine.graySegImageCount = grayCount;
        engine.segmentationWidth = width;
        engine.segmentationHeight = height;
        engine.segmentationSizeSet = 1;
        // The model was made anew: the next frame starts the background.
        engine.backgroundLearnt = 0;
        return TX_OK;
    });
}

extern "C" TxResultCode QVSegGetImageSize(HEngine hEngine, int* pValue)
{
    enter();
    TX_CHECK_NULL(hEngine);
    TX_CHECK_NULL(pValue);
    // After freeSegmentationImages, or after a failed size change, this reports 0 x 0.
    pValue[0] = hEngine->segmentationWidth;
    pValue[1] = hEngine->segmentationHeight;
    return TX_OK;
}

extern "C" TxResultCode QVSegResetBackground(HEngine hEngine)
{
    enter();
    QV_SEG_CHECK_NULL(hEngine);
    // Only the background histogram and the flag are reset. The next QVSegLearnBackground call
    // then restarts the model from its frame through StartBackground.
    hEngine->segmenter->backgroundHist.Clear();
    hEngine->backgroundLearnt = 0;
    return TX_OK;
}

extern "C" TxResultCode QVSegLearnBackground(HEngine hEngine, TxImage* hImage, TxImage** phBackground,
                                             int* pbLearning)
{
    enter();
    QV_SEG_CHECK_NULL(hEngine);
    QV_SEG_CHECK_NULL(hImage);
    QV_SEG_CHECK_NULL(phBackground);
    QV_SEG_CHECK_NULL(pbLearning);
    return tx::guardOpenCv([&] {
        QVEngine& engine = *hEngine;
        ObjectSegmenter& segmenter = *engine.segmenter;
        cv::Mat frame;
        TX_TRY(viewFrame(engine, hImage, &frame));
        const auto colorImages = images(engine.colorSegImages, engine.colorSegImageCount);
        // The first frame after a reset or a new size only seeds the background and reports
        // learning 1, without running the pipeline.
        if (!engine.backgroundLearnt) {
            TX_TRY(segmenter.StartBackground(frame, colorImages));
            engine.backgroundLearnt = 1;
            *phBackground = engine.colorSegImages[2];
            *pbLearning = 1;
            return TX_OK;
        }
        // The background histogram is cleared only on the switch into learning mode, so
        // consecutive learning frames keep adding to it.
        if (segmenter.mode != ObjectSegmenter::kLearnBackground) {
            segmenter.mode = ObjectSegmenter::kLearnBackground;
            segmenter.backgroundHist.Clear();
        }
        int found = 0;
        // learning starts at 1 and stays 1 unless ProcessFrame reports a frame without change.
        int learning = 1;
        TX_TRY(segmenter.ProcessFrame(frame, colorImages, images(engine.graySegImages, engine.graySegImageCount),
                                      engine.settings.adaptingSep != 0, &found, &learning));
        *phBackground = engine.colorSegImages[2];
        *pbLearning = learning;
        return TX_OK;
    });
}

extern "C" TxResultCode QVSegSeparateObject(HEngine hEngine, TxImage* hImage, TxImage** phMask,
                                            TxImage** phBackground, TxImage** phObject, int* pbFound)
{
    enter();
    QV_SEG_CHECK_NULL(hEngine);
    QV_SEG_CHECK_NULL(hImage);
    QV_SEG_CHECK_NULL(phMask);
    QV_SEG_CHECK_NULL(phBackground);
    QV_SEG_CHECK_NULL(phObject);
    QV_SEG_CHECK_NULL(pbFound);
    return tx::guardOpenCv([&] {
        QVEngine& engine = *hEngine;
        ObjectSegmenter& segmenter = *engine.segmenter;
        cv::Mat frame;
        TX_TRY(viewFrame(engine, hImage, &frame));
        // Entering separation mode clears the foreground histogram once. Later separation frames
        // keep building it until the mode changes or QVSegClearForegroundHistogram is called.
        if (segmenter.mode != ObjectSegmenter::kSeparateObject) {
            segmenter.mode = ObjectSegmenter::kSeparateObject;
            segmenter.foregroundHist.Clear();
        }
        int found = 0;
        int learning = 1;
        TX_TRY(segmenter.ProcessFrame(frame, images(engine.colorSegImages, engine.colorSegImageCount),
                                      images(engine.graySegImages, engine.graySegImageCount),
                                      engine.settings.adaptingSep != 0, &found, &learning));
        *phMask = engine.graySegImages[2];
        *phBackground = engine.colorSegImages[2];
        *phObject = engine.colorSegImages[1];
        *pbFound = found;
        return TX_OK;
    });
}

extern "C" TxResultCode QVSegClearForegroundHistogram(HEngine hEngine)
{
    enter();
    QV_SEG_CHECK_NULL(hEngine);
    // Only the histogram is cleared; the mode stays, so separation continues from an empty
    // foreground histogram.
    hEngine->segmenter->foregroundHist.Clear();
    return TX_OK;
}

extern "C" TxResultCode QVSegClearHandHistogram(HEngine hEngine)
{
    enter();
    QV_SEG_CHECK_NULL(hEngine);
    // The hand histogram is cleared without changing the mode or the other histograms.
    hEngine->segmenter->handHist.Clear();
    return TX_OK;
}

extern "C" TxResultCode QVSegGetHistogramSize(HEngine hEngine, unsigned* pSize)
{
    enter();
    QV_SEG_CHECK_NULL(hEngine);
    QV_SEG_CHECK_NULL(pSize);
    *pSize = hEngine->segmenter->foregroundHist.GetSize();
    return TX_OK;
}

extern "C" TxResultCode QVSegSaveForegroundHistogram(HEngine hEngine, void* pBuffer, unsigned bufferSize)
{
    enter();
    QV_SEG_CHECK_NULL(hEngine);
    QV_SEG_CHECK_NULL(pBuffer);
    // bufferSize goes unchecked to Save, which decides whether it suffices.
    return tx::guardOpenCv([&] { return saveHistogram(hEngine->segmenter->foregroundHist, pBuffer, bufferSize); });
}

extern "C" TxResultCode QVSegSaveHandHistogram(HEngine hEngine, void* pBuffer, unsigned bufferSize)
{
    enter();
    QV_SEG_CHECK_NULL(hEngine);
    QV_SEG_CHECK_NULL(pBuffer);
    return tx::guardOpenCv([&] { return saveHistogram(hEngine->segmenter->handHist, pBuffer, bufferSize); });
}

extern "C" TxResultCode QVSegLoadForegroundHistogram(HEngine hEngine, const void* pBuffer, unsigned bufferSize)
{
    enter();
    QV_SEG_CHECK_NULL(hEngine);
    QV_SEG_CHECK_NULL(pBuffer);
    // Loading replaces the histogram the current mode builds on, so it takes effect from the next
    // separation frame.
    return tx::guardOpenCv([&] { return loadHistogram(*hEngine, hEngine->segmenter->foregroundHist, pBuffer, bufferSize); });
}

extern "C" TxResultCode QVSegLoadHandHistogram(HEngine hEngine, const void* pBuffer, unsigned bufferSize)
{
    enter();
    QV_SEG_CHECK_NULL(hEngine);
    QV_SEG_CHECK_NULL(pBuffer);
    return tx::guardOpenCv([&] { return loadHistogram(*hEngine, hEngine->segmenter->handHist, pBuffer, bufferSize); });
}
