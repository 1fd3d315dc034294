// Loads arbitrary bytes as a shape blob and checks the polygon.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../engine/src/shape/shape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QVShape shape;
    uint32_t used = 0;
    if (shape.Load(data, static_cast<uint32_t>(size), &used) == TX_OK) {
        int valid = 0;
        QVShapeIsValid(&shape, &valid);
        std::vector<uint8_t> again(static_cast<size_t>(shape.GetSize()));
        shape.Save(again.data(), static_cast<uint32_t>(again.size()), &used);
    }
    return 0;
}
