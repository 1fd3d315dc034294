// The tracking size of an engine and the hooks by which the engine owns its
// tracker. A new size replaces the tracker by one made for it.
#include "TxCheck.hpp"
#include "../engine/engine_record.h"
#include "object_tracker.h"

namespace qv {

namespace {

// The tracker configuration value the engine always uses.
constexpr int kTrackerParameter = 45;

}  // namespace

TxResultCode createObjectTracker(ObjectTracker** ppTracker)
{
    return ObjectTracker::Create(ppTracker);
}

template <>
void AreaDeleter<ObjectTracker>::operator()(ObjectTracker* p) const
{
    ObjectTracker::Free(p);
}

}  // namespace qv

extern "C" TxResultCode QVRecSetTrackingImageSize(HEngine hEngine, const int* pValue)
{
    QV_ENTER();
    TX_CHECK_NULL(hEngine);
    TX_CHECK_NULL(pValue);
    const int width = pValue[0], height = pValue[1];
    TX_CHECK(width >= 1 && width <= qv::kMaxFrameSide && height >= 1 && height <= qv::kMaxFrameSide,
             TX_ERROR_INVALID_ARGUMENT, L"pValue is invalid");
    if (hEngine->trackingSizeSet) {
        if (hEngine->trackingWidth == width && hEngine->trackingHeight == height)
            return TX_OK;
        hEngine->trackingWidth = 0;
        hEngine->trackingHeight = 0;
        hEngine->trackingSizeSet = 0;
    }
    // The old tracker goes first, so that a failure leaves no stale tracker
    // behind; recognition then runs without tracking until a size is set.
    hEngine->tracker.reset();
    hEngine->settings.trackerNeedsInit = 1;
    qv::ObjectTracker* raw = nullptr;
    TX_TRY(qv::ObjectTracker::Create(&raw));
    qv::AreaPtr<qv::ObjectTracker> tracker(raw);
    TX_TRY(qv::ObjectTracker::SetSize(tracker.get(), width, height, qv::kTrackerParameter));
    hEngine->tracker = std::move(tracker);
    hEngine->trackingWidth = width;
    hEngine->trackingHeight = height;
    hEngine->trackingSizeSet = 1;
    return TX_OK;
}

extern "C" TxResultCode QVRecGetTrackingImageSize(HEngine hEngine, int* pValue)
{
    QV_ENTER();
    TX_CHECK_NULL(hEngine);
    TX_CHECK_NULL(pValue);
    pValue[0] = hEngine->trackingWidth;
    pValue[1] = hEngine->trackingHeight;
    return TX_OK;
}
