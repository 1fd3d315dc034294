// Learning of image regions into a model.
//
// Each region is given by a mask, a polygon, both, or neither (the whole
// image). A first pass checks every region and writes its status; a second pass
// extracts the SIFT template (and, in HighProfileEx mode, the texture template)
// of each accepted region over its mask and adds it to the model as an item
// with a new reference id and the region's outline.
#include <memory>
#include <optional>

#include "../engine/engine_record.h"
#include "TxCheck.hpp"
#include "TxGuardOpenCv.hpp"
#include "masks.h"
#include "model.h"
#include "TxImages.hpp"

namespace qv {
namespace {

using tarvex::Lumidor::ImageMedia;
using tarvex::Lumidor::ImageMediaWithMask;
using tarvex::Lumidor::IMedia;

TxResultCode checkRegionMask(TxImage* hImage, TxImage* hMask, int* status)
{
    TxPixelFormat format = 0;
    TX_TRY(TxImageGetPixelFormat(hMask, &format));
    if (format != txpfGrayscale)
        return tx::fail(TX_ERROR_INVALID_FORMAT, L"Pixel format of hMask is not txpfGrayscale");
    uint32_t imageWidth = 0, imageHeight = 0, maskWidth = 0, maskHeight = 0;
    TX_TRY(TxImageGetWidth(hImage, &imageWidth));
    TX_TRY(TxImageGetHeight(hImage, &imageHeight));
    TX_TRY(TxImageGetWidth(hMask, &maskWidth));
    TX_TRY(TxImageGetHeight(hMask, &maskHeight));
    // The extractors read the mask at image coordinates.
    if (maskWidth != imageWidth || maskHeight != imageHeight)
        return tx::fail(TX_ERROR_INVALID_ARGUMENT, L"Size of hMask differs from size of hImage");
    int empty = 0;
    TX_TRY(IsMaskEmpty(hMask, &empty));
    if (empty)
        *status = QV_REGION_EMPTY_MASK;
    return TX_OK;
}

// Learns one accepted region; adds nothing when no outline can be taken from
// its mask (status 1).
TxResultCode learnRegion(Engine& engine, Model& model, TxImage* hImage, TxImage* hMask, const Shape* shape,
                         int* refId, int* status)
{
    tx::ImagePtr madeMask;
    TxImage* mediumMask = hMask;
    if (hMask != nullptr && engine.settings.enhanceMask) {
        TxImage* filled = nullptr;
        TX_TRY(MakeFilledMask(hMask, &filled));
        madeMask.reset(filled);
        mediumMask = filled;
    } else if (hMask == nullptr && shape != nullptr) {
        TxImage* filled = nullptr;
        TX_TRY(ShapeToMask(hImage, shape, &filled));
        madeMask.reset(filled);
        mediumMask = filled;
    }
    std::optional<ImageMediaWithMask> masked;
    std::optional<ImageMedia> whole;
    IMedia* medium = nullptr;
    if (mediumMask != nullptr)
        medium = &masked.emplace(hImage, mediumMask);
    else
        medium = &whole.emplace(hImage);

    auto item = std::make_unique<ModelItem>();
    if (shape != nullptr) {
        TX_TRY(Shape::CopyFrom(shape, &item->outline));
    } else if (hMask != nullptr) {
        int isSet = 0;
        TX_TRY(MaskToShape(mediumMask, &item->outline, &isSet));
        if (!isSet) {
            *status = QV_REGION_EMPTY_MASK;
            return TX_OK;
        }
    } else {
        TX_TRY(ImageRectShape(hImage, &item->outline));
    }

    int extracted = 0;
    TX_TRY(engine.siftExtractor.Extract(medium, &engine.learnTemplate, &extracted));
    if (extracted) {
        item->sift = std::make_unique<tarvex::Lumidor::SIFT::FtrTemplateSIFT>();
        TX_TRY(item->sift->CopyFrom(engine.learnTemplate));
    }
    if (engine.settings.lrnMode == qvlmHighProfileEx) {
        extracted = 0;
        TX_TRY(engine.textureExtractor.Extract(medium, &engine.learnTextureTemplate, &extracted));
        if (extracted) {
            item->texture = std::make_unique<tarvex::Lumidor::Texture::FtrTemplateTexture>();
            TX_TRY(item->texture->CopyFrom(&engine.learnTextureTemplate));
        }
    }
    item->refId = model.nextRefId;
    model.items.push_back(std::move(item));
    ++model.nextRefId;
    *refId = model.items.back()->refId;
    return TX_OK;
}

TxResultCode addImageRegions(Engine& engine, Model& model, TxImage* hImage, int count, TxImage** arHMasks,
                             HShape* arHShapes, int* arRefIds, int* arUpdateStatuses)
{
    auto maskOf = [&](int i) { return arHMasks != nullptr ? arHMasks[i] : nullptr; };
    auto shapeOf = [&](int i) { return arHShapes != nullptr ? arHShapes[i] : nullptr; };

    for (int i = 0; i < count; ++i) {
        arUpdateStatuses[i] = QV_REGION_LEARNT;
        if (TxImage* mask = maskOf(i))
            TX_TRY(checkRegionMask(hImage, mask, &arUpdateStatuses[i]));
        if (HShape shape = shapeOf(i)) {
            if (!polygonIsValid(shape->points))
                arUpdateStatuses[i] = QV_REGION_INVALID_SHAPE;
        }
        arRefIds[i] = 0;
    }
    if (count <= 0)
        return TX_OK;

    TX_TRY(engine.learnTemplate.Allocate(tarvex::Lumidor::SIFT::FtrExtracorSIFT::kPlannedMaxKeypoints,
                                         engine.siftExtractor.GetDescriptorLength()));
    for (int i = 0; i < count; ++i) {
        if (arUpdateStatuses[i] != QV_REGION_LEARNT)
            continue;
        // arRefIds and arUpdateStatuses may be one array (QVLrnAddImage): the
        // status is read before the id is written.
        int refId = 0;
        int status = QV_REGION_LEARNT;
        TX_TRY(learnRegion(engine, model, hImage, maskOf(i), shapeOf(i), &refId, &status));
        arUpdateStatuses[i] = status;
        if (status == QV_REGION_LEARNT)
            arRefIds[i] = refId;
    }
    return TX_OK;
}

}  // namespace
}  // namespace qv

extern "C" TxResultCode QVLrnAddImageRegions(HEngine hEngine, HModel hModel, TxImage* hImage, int count,
                                             TxImage** arHMasks, HShape* arHShapes, int* arRefIds,
                                             int* arUpdateStatuses)
{
    QV_ENTER();
    TX_CHECK_NULL(hEngine);
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(hModel);
    TX_CHECK_NULL(arRefIds);
    TX_CHECK_NULL(arUpdateStatuses);
    TX_CHECK(!hModel->locked(), TX_ERROR_INVALID_OPERATION, L"Model is locked");
    return tx::guardOpenCv([&] {
        return qv::addImageRegions(*hEngine, *hModel, hImage, count, arHMasks, arHShapes, arRefIds,
                                   arUpdateStatuses);
    });
}

extern "C" TxResultCode QVLrnAddImage(HEngine hEngine, HModel hModel, TxImage* hImage, int* pRefId)
{
    return QVLrnAddImageRegions(hEngine, hModel, hImage, 1, nullptr, nullptr, pRefId, pRefId);
}
