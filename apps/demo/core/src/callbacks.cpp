/*
 * Each callback turns its integer argument into one target's call: a page to the player's input
 * request, a histogram blob to the engine, a model to the store. A missing argument or a refusal
 * is thrown as an int code.
 */
#include "demo/callbacks.h"

#include "demo/engine_hold.h"
#include "qvengine/segmentation.h"

namespace demo {

void CPlayerRequestInputCallback::Invoke(intptr_t argument)
{
    if (target)
        target->RequestInput(reinterpret_cast<IFramePage*>(argument));
}

void CPlayerFreeCallback::Invoke(intptr_t)
{
    if (target)
        target->Free();
}

void CHandLearntCallback::Invoke(intptr_t argument)
{
    const auto* buffer = reinterpret_cast<const HistogramBuffer*>(argument);
    if (buffer == nullptr)
        throw int(TX_ERROR_NULL_ARGUMENT);
    const TxResultCode result = QVSegLoadHandHistogram(target, buffer->data, buffer->size);
    // A refused model would leave object learning without a hand to separate.
    Check(result);
}

void CObjectLearntCallback::Invoke(intptr_t argument)
{
    // A missing store and a refused model (null or already held) both throw the null-argument
    // code.
    if (!store || !store->Add(reinterpret_cast<HModel>(argument)))
        throw int(TX_ERROR_NULL_ARGUMENT);
}

}  // namespace demo
