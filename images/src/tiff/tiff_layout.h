// What a TIFF directory says about its picture: the checked tag values, the
// storage of the pixels in strips or tiles, and the image that will hold them.
#pragma once

#include <cstdint>
#include <vector>

#include "tiff/tiff_directory.h"

namespace tx::tiff {

struct Rational {
    uint32_t numerator = 0;
    uint32_t denominator = 0;
};

struct Layout {
    // Tag values (defaults applied).
    uint32_t subfileKind = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t samples = 1;
    std::vector<uint32_t> bitsPerSample;
    std::vector<uint32_t> sampleFormats;
    std::vector<int32_t> extraKinds;  // per channel; -1 for colour channels
    uint32_t extraCount = 0;
    uint32_t compression = 1;
    uint32_t photometric = 0;
    uint32_t threshholding = 1;
    uint32_t cellWidth = 0;
    uint32_t cellLength = 0;
    uint32_t fillOrder = 1;
    uint32_t orientation = 1;
    uint32_t rowsPerStrip = 0;
    uint32_t planarConfiguration = 1;
    uint32_t resolutionUnit = 2;
    uint32_t predictor = 1;
    uint32_t pageNumber[2] = {0, 0};
    Rational xResolution, yResolution, xPosition, yPosition;

    // Storage.
    bool tiles = false;
    uint32_t tileWidth = 0;
    uint32_t tileLength = 0;
    uint64_t tilesAcross = 0;
    uint64_t tilesDown = 0;
    uint64_t chunksPerPlane = 0;
    uint32_t planes = 1;  // planes of chunks (samples when separate, else 1)
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> byteCounts;  // empty when the file gives none (uncompressed)

    // What all samples share.
    uint32_t bits = 0;
    uint32_t sampleFormat = 1;

    // The image.
    int32_t pixelFormat = 0;
    std::vector<uint8_t> minValue;  // empty: the format's default
    std::vector<uint8_t> maxValue;
    std::vector<uint8_t> palette;
    int32_t paletteLength = 0;
    float horzResolution = 0;
    float vertResolution = 0;

    // Bits of one pixel in one chunk row (all samples when chunky).
    uint32_t chunkPixelBits() const { return planarConfiguration == 2 ? bits : bits * samples; }
};

// Checks the directory's tags, its storage and whether the picture is one the
// reader decodes, and describes the image. flags as for TxTiffLoadImageEx.
TxResultCode describeDirectory(const Directory& directory, int32_t flags, Layout* layout);

}  // namespace tx::tiff
