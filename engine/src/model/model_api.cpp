// The flat interface of models. A model added to an engine is locked: every
// change is refused and QVModelFree ignores it until it is removed again.
#include "TxCheck.hpp"
#include "TxGuardOpenCv.hpp"
#include "../engine/engine_record.h"
#include "model.h"
#include "model_blob.h"

// Refuses any change to a locked model with TX_ERROR_INVALID_OPERATION.
#define QV_CHECK_MODEL_EDITABLE(model) \
    TX_CHECK(!(model)->locked(), TX_ERROR_INVALID_OPERATION, L"Model is locked")

extern "C" TxResultCode QVModelCreate(HEngine hEngine, HModel* pHModel)
{
    QV_ENTER();
    TX_CHECK_NULL(hEngine);
    TX_CHECK_NULL(pHModel);
    *pHModel = nullptr;
    return tx::guardOpenCv([&] {
        qv::Model* model = nullptr;
        TX_TRY(qv::createModel(&model));
        *pHModel = model;
        return TX_OK;
    });
}

extern "C" void QVModelFree(HModel hModel)
{
    // QVModelFree cannot report a result, so it resets the error status. A null or locked model is
    // left untouched.
    tarvex::Lumidor::cvSetErrStatus(0);
    if (hModel == nullptr || hModel->locked())
        return;
    delete hModel;
}

extern "C" TxResultCode QVModelIsEmpty(HModel hModel, int* isEmpty)
{
    TX_ENTER();
    TX_CHECK_NULL(hModel);
    TX_CHECK_NULL(isEmpty);
    *isEmpty = hModel->items.empty() ? 1 : 0;
    return TX_OK;
}

extern "C" TxResultCode QVModelIsLocked(HModel hModel, int* isLocked)
{
    TX_ENTER();
    TX_CHECK_NULL(hModel);
    TX_CHECK_NULL(isLocked);
    *isLocked = hModel->locked() ? 1 : 0;
    return TX_OK;
}

extern "C" TxResultCode QVModelClear(HModel hModel)
{
    QV_ENTER();
    TX_CHECK_NULL(hModel);
    QV_CHECK_MODEL_EDITABLE(hModel);
    return tx::guardOpenCv([&] { return qv::clearModel(*hModel); });
}

extern "C" TxResultCode QVModelRemoveRef(HEngine hEngine, HModel hModel, int refId)
{
    QV_ENTER();
    TX_CHECK_NULL(hEngine);
    TX_CHECK_NULL(hModel);
    QV_CHECK_MODEL_EDITABLE(hModel);
    return tx::guardOpenCv([&] { return qv::removeItem(*hModel, refId); });
}

extern "C" TxResultCode QVModelGetSize(HModel hModel, unsigned* pBufferSize)
{
    TX_ENTER();
    TX_CHECK_NULL(hModel);
    TX_CHECK_NULL(pBufferSize);
    uint64_t size = 0;
    TX_TRY(qv::getModelBlobSize(*hModel, &size));
    // The size is summed in 64 bits and passed out as unsigned, so a larger model is refused
    // rather than cut short.
    TX_CHECK(size <= UINT32_MAX, TX_ERROR_OVERFLOW, L"The model is too large for a blob");
    *pBufferSize = static_cast<unsigned>(size);
    return TX_OK;
}

extern "C" TxResultCode QVModelSaveToMemory(HModel hModel, void* pBuffer, unsigned bufferSize)
{
    QV_ENTER();
    TX_CHECK_NULL(hModel);
    TX_CHECK_NULL(pBuffer);
    // There is no editability check here, so a locked model can still be saved.
    return tx::guardOpenCv([&] { return qv::saveModelBlob(*hModel, pBuffer, bufferSize); });
}

extern "C" TxResultCode QVModelLoadFromMemory(HModel hModel, const void* pBuffer, unsigned bufferSize)
{
    QV_ENTER();
    TX_CHECK_NULL(hModel);
    TX_CHECK_NULL(pBuffer);
    QV_CHECK_MODEL_EDITABLE(hModel);
    const TxResultCode result = tx::guardOpenCv([&] { return qv::loadModelBlob(*hModel, pBuffer, bufferSize); });
    // Clearing inside the guard leaves the model empty even after an exception from the loader.
    // The clear's own result is dropped, so the caller gets the load's error.
    if (result < 0)
        tx::guardOpenCv([&] { return qv::clearModel(*hModel); });  // also after an exception
    return result;
}
