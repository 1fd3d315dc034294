// Filling the TxTiffInfo record of a directory.
#pragma once

#include "tiff/tiff_layout.h"
#include "tximages/bitmap.h"

namespace tx::tiff {

// Fills *pInfo with the directory's values; its blocks come from TxAlloc.
// On failure nothing stays allocated and the record is cleared.
TxResultCode fillInfo(const Directory& directory, const Layout& layout, TxTiffInfo* pInfo);

}  // namespace tx::tiff
