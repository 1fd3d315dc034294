// The BMP save types: what each one writes, which one an image gets by
// default, and which images a type can take.
#pragma once

#include <cstdint>

#include "TxCheck.hpp"
#include "tximages/bitmap.h"

namespace tx::bmp {

struct SaveType {
    int32_t type;
    int32_t pixelFormat;  // the format the image is converted to first
    int bits;             // bits per stored pixel
    bool bitFields;       // compression 3 with masks
    uint32_t masks[4];    // red, green, blue, alpha (0: none) of 16- and 32-bit types
    bool v4Header;        // 108-byte header, for the alpha mask
    bool paletteAlpha;    // the palette's fourth byte carries alpha
    bool dibDataOnly;     // not for files, memory or DIB sections
};

// Where the rows are going: files and sections refuse the types whose
// layout only raw DIB data can carry.
enum class SaveTarget { File, DibData };

// The description of a type; TX_ERROR_NOT_IMPLEMENTED outside 1 to 15.
TxResultCode findSaveType(int32_t type, const SaveType** ppType);

// The type an image gets by default; TX_ERROR_NOT_SUPPORTED for colour model 0.
TxResultCode defaultSaveType(const TxImage* image, int32_t* pType);

// The type that also keeps an alpha palette or premultiplied alpha.
TxResultCode bestSaveType(const TxImage* image, int32_t* pType);

// *pResult = 1 when the image can be saved with the options to the target.
// TX_ERROR_NOT_SUPPORTED for colour model 0, TX_ERROR_INVALID_ARGUMENT for a
// type outside 1 to 15 or a BottomUp other than 0 or 1.
TxResultCode canSave(const TxImage* image, const TxBmpSaveOptions& options, SaveTarget target, int32_t* pResult);

}  // namespace tx::bmp
