// The object behind HModel: learnt regions (items), each with its SIFT
// template, an optional texture template and its outline, plus the model's
// associative memory. Reference ids count up and are never reused.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Lumidor.h"
#include "QVEngine.h"
#include "../shape/shape.h"

namespace qv {

struct ModelItem {
    int32_t refId = 0;
    std::unique_ptr<tarvex::Lumidor::SIFT::FtrTemplateSIFT> sift;        // none when no keypoint was found
    std::unique_ptr<tarvex::Lumidor::Texture::FtrTemplateTexture> texture;  // HighProfileEx only
    uint8_t patchFlag = 0;
    Shape outline;  // in the coordinates of the learning image
    // Describes an associative-memory patch; zero for learnt regions, kept as
    // read from a blob so that a load followed by a save gives the same bytes.
    std::array<double, 5> patchValues{};
};

// Size of the 80 x 80 patch memory every model keeps, with automatic levels.
constexpr int kMemoryPatchSide = 80;

}  // namespace qv

struct QVModel {
    int32_t editable = 1;
    std::vector<std::unique_ptr<qv::ModelItem>> items;
    tarvex::Lumidor::AssociativeMemoryPtr memory;
    int32_t nextRefId = 0;

    bool locked() const { return editable == 0; }
};

namespace qv {

using Model = QVModel;

// Makes a model with a fresh memory.
TxResultCode createModel(Model** ppModel);
// Removes every item; fresh memory, reference ids from 0 again.
TxResultCode clearModel(Model& model);
// Removes the first item with refId and the memory's patches under it.
TxResultCode removeItem(Model& model, int32_t refId);
// Removes item index and the memory's patches under its reference id.
void removeItemAt(Model& model, std::size_t index);

}  // namespace qv
