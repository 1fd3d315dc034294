// Numbers of the BMP file format, named once.
#pragma once

#include <cstdint>

namespace tx::bmp {

// File header: "BM", file size, two reserved words, pixel data offset.
constexpr uint16_t kFileType = 0x4D42;  // "BM" read little-endian
constexpr uint32_t kFileHeaderSize = 14;
// The old Windows 1.x bitmap: type 0, then 16-bit width, height, row bytes,
// an 8-bit plane count and an 8-bit bit count.
constexpr uint32_t kOldHeaderSize = 10;

// Information header sizes.
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kInfoAlphaHeaderSize = 56;  // the 40 bytes plus four masks
constexpr uint32_t kV4HeaderSize = 108;
constexpr uint32_t kV5HeaderSize = 124;
constexpr uint32_t kOs2MinHeaderSize = 16;
constexpr uint32_t kOs2FullHeaderSize = 64;
constexpr uint32_t kOs2MaxHeaderSize = 123;

// Compression values.
constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionRle8 = 1;
constexpr uint32_t kCompressionRle4 = 2;
constexpr uint32_t kCompressionBitFields = 3;  // OS/2 2.x: Huffman 1D
constexpr uint32_t kCompressionJpeg = 4;       // OS/2 2.x: RLE24
constexpr uint32_t kCompressionPng = 5;

// Colour space types of V4 and V5 headers, as stored.
constexpr uint32_t kColorSpaceCalibrated = 0;
constexpr uint32_t kColorSpaceSrgb = 0x73524742;     // 'sRGB'
constexpr uint32_t kColorSpaceWindows = 0x57696E20;  // 'Win '
constexpr uint32_t kColorSpaceLinked = 0x4C494E4B;   // 'LINK'
constexpr uint32_t kColorSpaceEmbedded = 0x4D424544; // 'MBED'

// Pixels per metre and pixels per inch: the factor is the single-precision
// 2.54 carried as a double, so that stored values convert as they always did.
constexpr double kCentimetresPerInch = double(2.54f);

// Default masks of uncompressed 16- and 32-bit data.
constexpr uint32_t kMask555[3] = {0x7C00, 0x3E0, 0x1F};
constexpr uint32_t kMask888[3] = {0xFF0000, 0xFF00, 0xFF};

// The largest colour table read at 16 bits and more (where it is unused).
constexpr uint32_t kMaxUnusedColors = 256;

// Escape codes of run-length data.
constexpr uint8_t kRleEscape = 0;
constexpr uint8_t kRleEndOfLine = 0;
constexpr uint8_t kRleEndOfBitmap = 1;
constexpr uint8_t kRleDelta = 2;

}  // namespace tx::bmp
