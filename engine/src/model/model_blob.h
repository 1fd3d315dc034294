#pragma once

#include <cstdint>

#include "model.h"

namespace qv {

// The model blob: u32 total size, u32 item count, i32 next reference id, the
// items, then the associative memory as u32 size and blob; little-endian.
TxResultCode getModelBlobSize(const Model& model, uint64_t* pSize);
TxResultCode saveModelBlob(const Model& model, void* pBuffer, uint32_t bufferSize);
// Replaces the model's contents; on any failure the model is left cleared.
TxResultCode loadModelBlob(Model& model, const void* pBuffer, uint32_t bufferSize);

}  // namespace qv
