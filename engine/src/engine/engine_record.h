// The object behind HEngine: parameters, the feature extractors and matcher it
// shares between learning and recognition, the added models, the results of
// the last recognition, the tracker and the segmentation state.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Lumidor.h"
#include "TxCheck.hpp"
#include "QVEngine.h"

namespace qv {

class ObjectSegmenter;
class ObjectTracker;
class GroupingWorkspace;
class MatchingDetailList;

// The tunable values, laid out for the parameter table: the three integer
// parameters live at offsets 0, 4 and 8; the flags are served by procedures.
struct EngineSettings {
    int32_t lrnMode = qvlmLowProfile;
    int32_t recSpeed = qvrsHigh;
    int32_t transformType = qvttAuto;
    int32_t useTracking = 0;
    int32_t enhanceMask = 0;
    int32_t adaptingSep = 0;
    // Set after creation, after every change of the model set, of UseTracking
    // and of the tracking size; cleared when a recognition starts a track.
    int32_t trackerNeedsInit = 1;
};

// Owns engine parts whose classes live in other areas of the engine; each area
// provides the deleter of its class.
template <class T>
struct AreaDeleter {
    void operator()(T* p) const;
};
template <class T>
using AreaPtr = std::unique_ptr<T, AreaDeleter<T>>;

}  // namespace qv

struct QVEngine {
    qv::EngineSettings settings;  // first: the parameter table's record

    qv::AreaPtr<qv::ObjectSegmenter> segmenter;
    int32_t colorSegImageCount = 0;
    int32_t graySegImageCount = 0;
    qv::AreaPtr<qv::GroupingWorkspace> grouping;
    // Off only where recognition is measured: every match is then taken as
    // the vote made it (no verification, no match from distinctive pairs),
    // each best record reaching the threshold becomes a result and its
    // transform is the automatic choice, the plain rule the verification is
    // measured against.
    bool verifyMatches = true;

    // Result records are reused from one recognition to the next; only the
    // first resultCount describe the last one.
    std::vector<qv::AreaPtr<QVRecognitionDetails>> results;
    int32_t resultCount = 0;

    tarvex::Lumidor::SIFT::FtrExtracorSIFT siftExtractor;
    tarvex::Lumidor::SIFT::FtrMatcherSIFT matcher;
    tarvex::Lumidor::Texture::FtrExtractorTexture textureExtractor;

    // The added models, in order of addition, with their ids and match details.
    std::vector<QVModel*> models;
    std::vector<int32_t> modelIds;
    std::vector<qv::AreaPtr<qv::MatchingDetailList>> detailLists;
    std::map<int32_t, int32_t> modelIndexById;

    tarvex::Lumidor::SIFT::FtrTemplateSIFT learnTemplate;
    tarvex::Lumidor::SIFT::FtrTemplateSIFT probeTemplate;
    tarvex::Lumidor::Texture::FtrTemplateTexture learnTextureTemplate;

    // Segmentation images handed out by the QVSeg functions (owned).
    std::vector<TxImage*> colorSegImages;
    std::vector<TxImage*> graySegImages;

    qv::AreaPtr<qv::ObjectTracker> tracker;
    int32_t trackingWidth = 0;
    int32_t trackingHeight = 0;
    int32_t segmentationWidth = 0;
    int32_t segmentationHeight = 0;
    float trackingScoreLimit = 0.9f;
    int32_t segmentationSizeSet = 0;
    int32_t trackingSizeSet = 0;
    int32_t backgroundLearnt = 0;

    QVEngine();
    ~QVEngine();
    QVEngine(const QVEngine&) = delete;
    QVEngine& operator=(const QVEngine&) = delete;
};

// How every engine function begins: the call is announced to the error hooks
// and the OpenCV-style error status is cleared.
#define QV_ENTER()                              \
    do {                                        \
        TX_ENTER();                             \
        tarvex::Lumidor::cvSetErrStatus(0);     \
    } while (0)

namespace qv {

using Engine = QVEngine;

// Area hooks called by engine creation and destruction.
TxResultCode createObjectTracker(ObjectTracker** ppTracker);
TxResultCode createObjectSegmenter(ObjectSegmenter** ppSegmenter);
TxResultCode createGroupingWorkspace(GroupingWorkspace** ppWorkspace);
// Unlocks and forgets every added model (also used by engine destruction).
void removeAllModels(Engine& engine);
// Frees the segmentation images and marks the segmentation size as not set.
void freeSegmentationImages(Engine& engine);

}  // namespace qv
