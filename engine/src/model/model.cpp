/*
 * Creates, clears and trims models while keeping each model's associative memory in step with its
 * items. A new or cleared model gets a fresh memory of kMemoryPatchSide by kMemoryPatchSide, and
 * removing an item also removes the memory's patches under its reference id.
 */
#include "model.h"

#include "TxCheck.hpp"

namespace qv {
namespace {

TxResultCode freshMemory(Model& model)
{
    // A Create that returns null is reported as out of memory.
    tarvex::Lumidor::AssociativeMemoryPtr memory(tarvex::Lumidor::AssociativeMemory::Create(0));
    if (!memory)
        return tx::fail(TX_ERROR_OUT_OF_MEMORY);
    TX_TRY(memory->Init(kMemoryPatchSide, kMemoryPatchSide, 0));
    // Replaced only after Init succeeds, so a failing Init leaves the previous memory in place.
    model.memory = std::move(memory);
    return TX_OK;
}

}  // namespace

TxResultCode createModel(Model** ppModel)
{
    auto model = std::make_unique<Model>();
    TX_TRY(freshMemory(*model));
    *ppModel = model.release();
    return TX_OK;
}

TxResultCode clearModel(Model& model)
{
    model.items.clear();
    model.nextRefId = 0;
    return freshMemory(model);
}

TxResultCode removeItem(Model& model, int32_t refId)
{
    for (std::size_t i = 0; i < model.items.size(); ++i) {
        if (model.items[i]->refId == refId) {
            removeItemAt(model, i);
            return TX_OK;
        }
    }
    return tx::fail(TX_ERROR_INVALID_ARGUMENT, L"id is invalid");
}

void removeItemAt(Model& model, std::size_t index)
{
    // The id is copied before erase destroys the item.
    const int32_t refId = model.items[index]->refId;
    model.items.erase(model.items.begin() + static_cast<std::ptrdiff_t>(index));
    model.memory->RemoveWithId(&refId);
}

}  // namespace qv
