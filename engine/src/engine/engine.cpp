// Creation and destruction of engines, their parameters and module information.
#include <cstring>
#include <memory>

#include "TxCheck.hpp"
#include "TxGuardOpenCv.hpp"
#include "TxModuleInfo.hpp"
#include "engine_parameters.h"
#include "engine_record.h"

namespace {

constexpr int kSiftWindowSize = 8;
constexpr int kSiftPerPixelNormalisation = 1;
constexpr int kSiftPeakThreshold = 10;

}  // namespace

QVEngine::QVEngine()
{
    siftExtractor.windowSize = kSiftWindowSize;
    siftExtractor.normalizePerPixel = kSiftPerPixelNormalisation;
    siftExtractor.peakThreshold = kSiftPeakThreshold;
}

// Added models are unlocked first, so their owners can still free them with QVModelFree.
QVEngine::~QVEngine()
{
    qv::removeAllModels(*this);
    qv::freeSegmentationImages(*this);
    tracker.reset();
    segmenter.reset();
}

extern "C" TxResultCode QVEngineCreate(HEngine* pHEngine)
{
    QV_ENTER();
    TX_CHECK_NULL(pHEngine);
    // The check runs before any allocation, so a refusal leaves *pHEngine unwritten.
    if (!TxCpuHasSse2())
        return tx::fail(TX_ERROR_NOT_SUPPORTED);
    // The engine stays in the unique_ptr until all three parts exist, so an early return deletes
    // it along with any parts already attached. Only the release hands it to the caller.
    return tx::guardOpenCv([&] {
        auto engine = std::make_unique<QVEngine>();
        qv::ObjectTracker* tracker = nullptr;
        TX_TRY(qv::createObjectTracker(&tracker));
        engine->tracker.reset(tracker);
        qv::ObjectSegmenter* segmenter = nullptr;
        TX_TRY(qv::createObjectSegmenter(&segmenter));
        engine->segmenter.reset(segmenter);
        qv::GroupingWorkspace* grouping = nullptr;
        TX_TRY(qv::createGroupingWorkspace(&grouping));
        engine->grouping.reset(grouping);
        *pHEngine = engine.release();
        return TX_OK;
    });
}

extern "C" void QVEngineFree(HEngine hEngine)
{
    // A null handle is accepted because deleting null does nothing.
    tarvex::Lumidor::cvSetErrStatus(0);
    delete hEngine;
}

extern "C" TxResultCode QVEngineGetParameter(HEngine hEngine, int parameterId, void* pValue)
{
    QV_ENTER();
    TX_CHECK_NULL(hEngine);
    // The signed id is reinterpreted as the table's unsigned key, so a negative id arrives as a
    // large key.
    return TxParameterGet(static_cast<uint32_t>(parameterId), pValue, &qv::kEngineParameters, &hEngine->settings);
}

extern "C" TxResultCode QVEngineSetParameter(HEngine hEngine, int parameterId, const void* pValue)
{
    QV_ENTER();
    TX_CHECK_NULL(hEngine);
    return TxParameterSet(static_cast<uint32_t>(parameterId), pValue, &qv::kEngineParameters, &hEngine->settings);
}

namespace {

// One description serves both the wide and the narrow record.
constexpr tx::ModuleDescription kEngine = {L"Tarvenic Quorvane 2.0", L"Tarvenic Quorvane", L"Tarvenic",
                                           L"Object recognition engine of the Tarvex libraries", 2, 0, 0, 0};

}  // namespace

extern "C" TxResultCode QVEngineGetInfoW(TxModuleInfoW* info)
{
    return tx::fillModuleInfo(kEngine, info, L"info is NULL");
}

extern "C" TxResultCode QVEngineGetInfoA(TxModuleInfoA* info)
{
    return tx::fillModuleInfo(kEngine, info, L"info is NULL");
}
