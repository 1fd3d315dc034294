// Writing images in the layouts of the BMP save types: headers, palette and
// rows, for files, DIB sections and raw DIB data alike.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "bmp/bmp_save_types.h"
#include "bmp/codec_io.h"

namespace tx::bmp {

// An image converted to a save type's pixel format, with the palette the
// file will carry as blue, green, red and a fourth byte.
struct PreparedImage {
    const SaveType* type = nullptr;
    tx::ImagePtr converted;      // null when the source already has the format
    const TxImage* pixels = nullptr;  // the image whose rows are written
    uint32_t width = 0;
    uint32_t height = 0;
    float horzResolution = 0;
    float vertResolution = 0;
    std::vector<uint8_t> paletteQuads;  // fourth byte: 0, or the alpha of types 4-6
    uint32_t paletteLength = 0;

    uint64_t rowBytes() const { return codec::rowBytes(width, uint64_t(type->bits)); }
    uint64_t paddedRowBytes() const { return (uint64_t(width) * uint64_t(type->bits) + 31) / 32 * 4; }
};

// Converts the image for the type. invertAlpha stores palette alpha as
// 255 - alpha, as files and sections keep it.
TxResultCode prepareImage(const TxImage* image, int32_t type, bool invertAlpha, PreparedImage* prepared);

// What a file and a DIB section are made from: the image, refused (-10) when
// it cannot be saved with options, prepared for options.Type with palette
// alpha inverted.
TxResultCode prepareForSaving(const TxImage* image, const TxBmpSaveOptions& options, PreparedImage* prepared);

// Bytes of the information header, the masks that follow a 40-byte header,
// and the palette.
uint32_t bitmapInfoBytes(const PreparedImage& prepared);

// Writes the information header (40 or 108 bytes), masks and palette.
TxResultCode writeBitmapInfo(HTxStreamWriter writer, const PreparedImage& prepared, bool bottomUp);

// Hands the rows to sink in stored order (bottom row first for bottomUp),
// each rowBytes() long. invertAlpha stores alpha bit fields as 255 - alpha.
using RowSink = std::function<TxResultCode(uint32_t storedIndex, const uint8_t* row)>;
TxResultCode packRows(const PreparedImage& prepared, bool bottomUp, bool invertAlpha, const RowSink& sink);

// A whole file: file header, bitmap information and rows padded to 4 bytes.
TxResultCode writeBmpFile(const TxImage* image, const TxBmpSaveOptions& options, HTxStream stream);

}  // namespace tx::bmp
