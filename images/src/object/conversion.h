// conversion.h - the record of a prepared row conversion between two formats.
#pragma once

#include <vector>

#include "sample_rows.h"

namespace tx::images {

// One side of a conversion: its format, range, palette, rows and stride.
struct ConversionSide {
    TxPixelFormat code = 0;
    FormatInfo format{};
    BlockPtr<> minValue;
    BlockPtr<> maxValue;
    bool defaultMin = true;
    bool defaultMax = true;
    const uint8_t* palette = nullptr;  // borrowed
    int32_t paletteLength = 0;
    // The palette unpacked, when colours are looked up or matched.
    std::vector<double> paletteGray, paletteRed, paletteGreen, paletteBlue, paletteAlpha;
    uint8_t* rows[TX_IMAGE_MAX_PLANES]{};
    int64_t stride = 0;
    uint64_t rowBytes = 0;
    SampleLayout layout;  // of the samples (or palette entries) of this side
};

}  // namespace tx::images

namespace tx::images {

// Unsigned 8- and 16-bit samples of equal layout and default ranges scale by
// exact integer arithmetic: the same results as the general path, without it.
enum class Rescale { none, widen8To16, narrow16To8 };

}  // namespace tx::images

struct TxPixelConversion {
    tx::images::ConversionSide dst;
    tx::images::ConversionSide src;
    std::vector<int32_t> indexRow;
    std::vector<double> grayRow, redRow, greenRow, blueRow, alphaRow;
    uint32_t pixelCount = 0;
    bool isDirectCopy = false;
    TxRowConvertProc fastRowProc = nullptr;
    tx::images::Rescale rescale = tx::images::Rescale::none;
    bool lookUpSrcPalette = false;
    bool matchDstPalette = false;
    // Which intermediate rows the destination needs.
    bool needGray = false;
    bool needColors = false;
};
