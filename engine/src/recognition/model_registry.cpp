// The models an engine searches for: three lists kept in step (models, ids,
// match details) and a map from id to position. Added models are locked; every
// change of the set restarts tracking.
#include <iterator>

#include "TxCheck.hpp"
#include "TxGuardOpenCv.hpp"
#include "../engine/engine_record.h"
#include "../model/model.h"
#include "matching_detail_list.h"

namespace qv {

// Each model is unlocked before the lists drop their pointers, so it can be edited or added again.
// All four containers are cleared together so that positions stay in step.
void removeAllModels(Engine& engine)
{
    for (Model* model : engine.models)
        model->editable = 1;
    engine.models.clear();
    engine.modelIds.clear();
    engine.detailLists.clear();
    engine.modelIndexById.clear();
    engine.settings.trackerNeedsInit = 1;
}

}  // namespace qv

extern "C" TxResultCode QVRecAddModel(HEngine hEngine, HModel hModel, int modelID)
{
    QV_ENTER();
    TX_CHECK_NULL(hEngine);
    TX_CHECK_NULL(hModel);
    // Zero is refused as an id, so it never becomes a key of modelIndexById.
    TX_CHECK(modelID != 0, TX_ERROR_NULL_ARGUMENT, L"modelID is NULL");
    TX_CHECK(!hEngine->modelIndexById.contains(modelID), TX_ERROR_INVALID_OPERATION,
             L"Specified modelID is already used");
    TX_CHECK(!hModel->items.empty(), TX_ERROR_INVALID_ARGUMENT, L"Model is empty");
    TX_CHECK(!hModel->locked(), TX_ERROR_INVALID_OPERATION, L"The model is already added");
    return tx::guardOpenCv([&] {
        qv::MatchingDetailList* raw = nullptr;
        // The details are created before any list changes, so a failure here leaves the engine
        // exactly as it was.
        TX_TRY(qv::MatchingDetailList::Create(static_cast<int>(hModel->items.size()), &raw));
        // The AreaPtr owns the details until they are moved into detailLists; if a later step
        // leaves the guard early, AreaDeleter deletes them.
        qv::AreaPtr<qv::MatchingDetailList> details(raw);
        // Make room first so that the lists cannot fall out of step.
        hEngine->models.reserve(hEngine->models.size() + 1);
        hEngine->modelIds.reserve(hEngine->modelIds.size() + 1);
        hEngine->detailLists.reserve(hEngine->detailLists.size() + 1);
        // The position the model will take after push_back: with two models already added, index
        // is 2.
        const auto index = static_cast<int32_t>(hEngine->models.size());
        hEngine->modelIndexById.emplace(modelID, index);
        hEngine->models.push_back(hModel);
        hEngine->modelIds.push_back(modelID);
        hEngine->detailLists.push_back(std::move(details));
        hModel->editable = 0;
        hEngine->settings.trackerNeedsInit = 1;
        return TX_OK;
    });
}

extern "C" TxResultCode QVRecRemoveModel(HEngine hEngine, int modelID)
{
    QV_ENTER();
    TX_CHECK_NULL(hEngine);
    const auto found = hEngine->modelIndexById.find(modelID);
    TX_CHECK(found != hEngine->modelIndexById.end(), TX_ERROR_INVALID_ARGUMENT, L"modelID is invalid");
    const int32_t index = found->second;
    // The model is unlocked while its pointer is still reachable through the list.
    hEngine->models[static_cast<size_t>(index)]->editable = 1;
    hEngine->models.erase(hEngine->models.begin() + index);
    hEngine->modelIds.erase(hEngine->modelIds.begin() + index);
    hEngine->detailLists.erase(hEngine->detailLists.begin() + index);
    // The entry is erased while the iterator found is still valid, before the loop renumbers the
    // others.
    hEngine->modelIndexById.erase(found);
    // Erasing shifts every later model down by one. With models at positions 0, 1 and 2, removing
    // position 1 turns the map's 2 into 1, so the map keeps matching the vectors.
    for (auto& [id, position] : hEngine->modelIndexById)
        if (position > index)
            --position;
    hEngine->settings.trackerNeedsInit = 1;
    return TX_OK;
}

extern "C" TxResultCode QVRecRemoveAllModels(HEngine hEngine)
{
    QV_ENTER();
    TX_CHECK_NULL(hEngine);
    qv::removeAllModels(*hEngine);
    return TX_OK;
}

extern "C" TxResultCode QVRecGetModelCount(HEngine hEngine, int* pCount)
{
    QV_ENTER();
    TX_CHECK_NULL(hEngine);
    TX_CHECK_NULL(pCount);
    *pCount = static_cast<int>(hEngine->models.size());
    return TX_OK;
}
