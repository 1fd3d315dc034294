// Recognition of the added models in an image.
//
// QVRecRecognize first tries to follow a single tracked object; when that
// holds, the call is done. Otherwise the image's SIFT features become the
// probe, every item of every model is matched against it, the matches are
// grouped into objects per model, and the objects that reach the threshold
// become results. A single result of the only model at high speed with
// UseTracking on is then handed to the tracker.
//
// The tracker is marked for re-initialisation whenever the results are
// rebuilt and cleared only when it starts on the new result 0, so that it never
// follows an object from an earlier recognition (also when
// QVRecRecognizeTemplate replaced the results, or when the speed changed in
// between).
#include <memory>

#include "TxCheck.hpp"
#include "TxGuardOpenCv.hpp"
#include "../tracking/object_tracker.h"
#include "grouping.h"
#include "matching_detail_list.h"
#include "recognition_pipeline.h"
#include "recognition_result.h"
#include "TxImages.hpp"

namespace qv {

namespace {

using tarvex::Lumidor::ImageMedia;
using tarvex::Lumidor::SIFT::FtrTemplateSIFT;
using tarvex::Lumidor::SIFT::MatchingDetailsSIFT;

bool trackingWanted(const Engine& engine)
{
    return engine.settings.useTracking != 0 && engine.settings.recSpeed == qvrsHigh;
}

TxResultCode imageSize(TxImage* hImage, int* width, int* height)
{
    uint32_t w = 0, h = 0;
    TX_TRY(TxImageGetWidth(hImage, &w));
    TX_TRY(TxImageGetHeight(hImage, &h));
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return TX_OK;
}

// The extractor reads 8-bit gray, RGB and RGBA pixels; other formats are
// converted first (gray kinds to gray, the rest to RGB).
TxResultCode probeImageOf(TxImage* hImage, tx::ImagePtr* converted, TxImage** pProbeImage)
{
    TxPixelFormat format = 0;
    TX_TRY(TxImageGetPixelFormat(hImage, &format));
    if (format == txpfGrayscale || format == txpfRgb || format == txpfRgbAlpha) {
        *pProbeImage = hImage;
        return TX_OK;
    }
    const TxPixelFormat target =
        TX_PIXEL_FORMAT_COLOR_MODEL(format) == TX_COLOR_MODEL_GRAYSCALE && !TX_PIXEL_FORMAT_IS_INDEXED(format)
            ? txpfGrayscale
            : txpfRgb;
    TxImage* raw = nullptr;
    TX_TRY(TxImageCreateFromImage(target, 0, hImage, &raw));
    converted->reset(raw);
    *pProbeImage = raw;
    return TX_OK;
}

TxResultCode matchAllItems(Engine& engine, FtrTemplateSIFT& probe)
{
    TX_TRY(engine.matcher.SetTemplate(&probe));
    const int useAllPeaks = engine.settings.recSpeed == qvrsLow ? 1 : 0;
    for (size_t i = 0; i < engine.models.size(); ++i) {
        const Model& model = *engine.models[i];
        MatchingDetailList& list = *engine.detailLists[i];
        for (int k = 0; k < list.ItemCount(); ++k) {
            engine.matcher.UseAllPeaks = useAllPeaks;
            tarvex::Lumidor::IMatchingDetails* details = nullptr;
            TX_TRY(engine.matcher.Match(model.items[static_cast<size_t>(k)]->sift.get(), &details));
            TX_TRY(list.Item(k).CopyFrom(*static_cast<MatchingDetailsSIFT*>(details)));
            if (!engine.verifyMatches) {
                list.Sound(k).clear();
                continue;
            }
            TX_TRY(tx::guardOpenCv([&] {
                return verifyItemMatches(engine, probe, *model.items[static_cast<size_t>(k)], &list.Item(k),
                                         &list.Sound(k));
            }));
        }
    }
    TX_TRY(engine.matcher.FinishMatching());
    return TX_OK;
}

TxResultCode groupAllModels(Engine& engine)
{
    GroupingWorkspace& grouping = *engine.grouping;
    TX_TRY(tx::guardOpenCv([&] {
        grouping.objectsByModel.resize(engine.models.size());
        return TX_OK;
    }));
    for (size_t i = 0; i < engine.models.size(); ++i) {
        std::vector<GroupedObject>* objects = &grouping.objectsByModel[i];
        if (engine.settings.recSpeed == qvrsLow)
            TX_TRY(grouping.GroupLowSpeed(*engine.models[i], *engine.detailLists[i], objects));
        else
            TX_TRY(GroupingWorkspace::GroupHighSpeed(*engine.models[i], *engine.detailLists[i], objects));
    }
    return TX_OK;
}

// Follows result 0 into the image. *done = 1 when the track holds.
TxResultCode tryTracking(Engine& engine, TxImage* hImage, int* done)
{
    *done = 0;
    if (engine.models.size() != 1 || engine.resultCount != 1 || !trackingWanted(engine) ||
        engine.settings.trackerNeedsInit != 0 || !engine.tracker)
        return TX_OK;
    float share = 0.0f;
    Shape* outline = nullptr;
    TX_TRY(ObjectTracker::Track(engine.tracker.get(), hImage, &share, &outline));
    RecognitionResult& result = *engine.results[0];
    if (share < engine.trackingScoreLimit || outline == nullptr) {
        engine.settings.trackerNeedsInit = 1;
        result.tracked = 0;
        return TX_OK;
    }
    Shape::CopyFrom(outline, &result);
    result.tracked = 1;
    *done = 1;
    return TX_OK;
}

}  // namespace

TxResultCode recognizeProbe(Engine& engine, FtrTemplateSIFT& probe, TxImage* hImage, double threshold,
                            int* recognized)
{
    *recognized = 0;
    engine.resultCount = 0;
    engine.settings.trackerNeedsInit = 1;
    if (engine.models.empty())
        return TX_OK;
    TX_TRY(matchAllItems(engine, probe));
    TX_TRY(groupAllModels(engine));
    const TxResultCode built = tx::guardOpenCv([&] { return buildResults(engine, probe, hImage, threshold); });
    if (built < 0) {
        engine.resultCount = 0;
        return tx::passUp(built);
    }
    *recognized = engine.resultCount > 0 ? 1 : 0;
    return TX_OK;
}

TxResultCode startTrackingIfSingle(Engine& engine, TxImage* hImage)
{
    if (engine.models.size() != 1 || engine.resultCount != 1 || !trackingWanted(engine) || !engine.tracker ||
        !engine.trackingSizeSet)
        return TX_OK;
    int width = 0, height = 0;
    TX_TRY(imageSize(hImage, &width, &height));
    if (width != engine.trackingWidth || height != engine.trackingHeight)
        return TX_OK;
    TX_TRY(ObjectTracker::Init(engine.tracker.get(), engine.results[0].get(), hImage));
    engine.settings.trackerNeedsInit = 0;
    return TX_OK;
}

}  // namespace qv

extern "C" TxResultCode QVRecRecognize(HEngine hEngine, TxImage* hImage, double threshold, int* bRecognized)
{
    QV_ENTER();
    TX_CHECK_NULL(hEngine);
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(bRecognized);
    *bRecognized = 0;
    qv::Engine& engine = *hEngine;
    return tx::guardOpenCv([&] {
        if (qv::trackingWanted(engine)) {
            TX_CHECK(engine.trackingSizeSet, TX_ERROR_INVALID_OPERATION,
                     L"QVRecSetTrackingImageSize have not been called");
            int width = 0, height = 0;
            TX_TRY(qv::imageSize(hImage, &width, &height));
            TX_CHECK(width == engine.trackingWidth && height == engine.trackingHeight, TX_ERROR_INVALID_ARGUMENT,
                     L"Input image size is different from size set by QVRecSetTrackingImageSize");
        }

        int tracked = 0;
        TX_TRY(qv::tryTracking(engine, hImage, &tracked));
        if (tracked) {
            *bRecognized = 1;
            return TX_OK;
        }

        tx::ImagePtr converted;
        TxImage* probeImage = nullptr;
        TX_TRY(qv::probeImageOf(hImage, &converted, &probeImage));
        qv::ImageMedia media(probeImage);
        int extracted = 0;
        TX_TRY(engine.siftExtractor.Extract(&media, &engine.probeTemplate, &extracted));
        if (!extracted || engine.probeTemplate.IsEmpty())
            return TX_OK;

        int recognized = 0;
        TX_TRY(qv::recognizeProbe(engine, engine.probeTemplate, hImage, threshold, &recognized));
        *bRecognized = recognized;
        if (recognized)
            TX_TRY(qv::startTrackingIfSingle(engine, hImage));
        return TX_OK;
    });
}

extern "C" TxResultCode QVRecRecognizeTemplate(HEngine hEngine, QVFeatureTemplate* pTestTemplate, TxImage* hImage,
                                               double threshold, int* pIsRecognized)
{
    QV_ENTER();
    TX_CHECK_NULL(hEngine);
    TX_CHECK_NULL(pTestTemplate);
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(pIsRecognized);
    auto* probe = dynamic_cast<tarvex::Lumidor::SIFT::FtrTemplateSIFT*>(pTestTemplate);
    TX_CHECK(probe != nullptr, TX_ERROR_INVALID_ARGUMENT, L"pTestTemplate is invalid");
    *pIsRecognized = 0;
    qv::Engine& engine = *hEngine;
    return tx::guardOpenCv([&] {
        int recognized = 0;
        TX_TRY(qv::recognizeProbe(engine, *probe, hImage, threshold, &recognized));
        *pIsRecognized = recognized;
        if (recognized)
            TX_TRY(qv::startTrackingIfSingle(engine, hImage));
        return TX_OK;
    });
}
