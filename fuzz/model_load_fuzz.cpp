// Loads arbitrary bytes as a model blob.
#include <cstddef>
#include <cstdint>

#include "QVEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The engine is created once, on the first input, and shared by every run. Only each run's
    // model is freed.
    static HEngine engine = [] {
        HEngine e = nullptr;
        QVEngineCreate(&e);
        return e;
    }();
    HModel model = nullptr;
    if (QVModelCreate(engine, &model) != TX_OK)
        return 0;
    if (QVModelLoadFromMemory(model, data, static_cast<unsigned>(size)) == TX_OK) {
        unsigned blobSize = 0;
        // Asking each loaded model for its size runs code past the loader on every accepted input.
        QVModelGetSize(model, &blobSize);
    }
    QVModelFree(model);
    return 0;
}
