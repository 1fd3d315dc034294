// Numbers of the TIFF 6.0 format that the reader uses, named once.
#pragma once

#include <cstdint>

namespace tx::tiff {

constexpr uint16_t kMagic = 42;
constexpr uint32_t kEntryBytes = 12;

// Field types and the bytes of one value.
enum FieldType : uint16_t {
    kByte = 1,
    kAscii = 2,
    kShort = 3,
    kLong = 4,
    kRational = 5,
    kSByte = 6,
    kUndefined = 7,
    kSShort = 8,
    kSLong = 9,
    kSRational = 10,
    kFloat = 11,
    kDouble = 12,
    kIfd = 13,
};

// 0 for a type this reader does not know.
constexpr uint32_t fieldTypeBytes(uint32_t type)
{
    switch (type) {
    case kByte:
    case kAscii:
    case kSByte:
    case kUndefined:
        return 1;
    case kShort:
    case kSShort:
        return 2;
    case kLong:
    case kSLong:
    case kFloat:
    case kIfd:
        return 4;
    case kRational:
    case kSRational:
    case kDouble:
        return 8;
    default:
        return 0;
    }
}

// The bytes of one number inside a value (a rational is two of them), which
// is what a byte-order swap turns around.
constexpr uint32_t fieldUnitBytes(uint32_t type)
{
    return type == kRational || type == kSRational ? 4 : fieldTypeBytes(type);
}

// Tags.
enum Tag : uint16_t {
    kNewSubfileType = 254,
    kSubfileType = 255,
    kImageWidth = 256,
    kImageLength = 257,
    kBitsPerSample = 258,
    kCompression = 259,
    kPhotometric = 262,
    kThreshholding = 263,
    kCellWidth = 264,
    kCellLength = 265,
    kFillOrder = 266,
    kDocumentName = 269,
    kImageDescription = 270,
    kMake = 271,
    kModel = 272,
    kStripOffsets = 273,
    kOrientation = 274,
    kSamplesPerPixel = 277,
    kRowsPerStrip = 278,
    kStripByteCounts = 279,
    kXResolution = 282,
    kYResolution = 283,
    kPlanarConfiguration = 284,
    kPageName = 285,
    kXPosition = 286,
    kYPosition = 287,
    kResolutionUnit = 296,
    kPageNumber = 297,
    kSoftware = 305,
    kDateTime = 306,
    kArtist = 315,
    kHostComputer = 316,
    kPredictor = 317,
    kColorMap = 320,
    kTileWidth = 322,
    kTileLength = 323,
    kTileOffsets = 324,
    kTileByteCounts = 325,
    kExtraSamples = 338,
    kSampleFormat = 339,
    kSMinSampleValue = 340,
    kSMaxSampleValue = 341,
    kCopyright = 33432,
};

// Values.
constexpr uint32_t kCompressionNone = 1;
constexpr uint32_t kCompressionLzw = 5;
constexpr uint32_t kCompressionPackBits = 32773;

constexpr uint32_t kPhotometricWhiteIsZero = 0;
constexpr uint32_t kPhotometricBlackIsZero = 1;
constexpr uint32_t kPhotometricRgb = 2;
constexpr uint32_t kPhotometricPalette = 3;

constexpr uint32_t kFillOrderMsbFirst = 1;
constexpr uint32_t kFillOrderLsbFirst = 2;
constexpr uint32_t kPlanarChunky = 1;
constexpr uint32_t kPlanarSeparate = 2;

constexpr uint32_t kPredictorNone = 1;
constexpr uint32_t kPredictorHorizontal = 2;
constexpr uint32_t kPredictorFloatingPoint = 3;

constexpr uint32_t kSampleUnsigned = 1;
constexpr uint32_t kSampleSigned = 2;
constexpr uint32_t kSampleFloat = 3;

constexpr uint32_t kExtraUnspecified = 0;
constexpr uint32_t kExtraAssociatedAlpha = 1;
constexpr uint32_t kExtraUnassociatedAlpha = 2;

constexpr uint32_t kResolutionUnitNone = 1;
constexpr uint32_t kResolutionUnitInch = 2;
constexpr uint32_t kResolutionUnitCentimetre = 3;

constexpr uint32_t kTileMultiple = 16;
constexpr uint32_t kDateTimeBytes = 20;  // "YYYY:MM:DD HH:MM:SS" and its zero
constexpr uint32_t kMaxSamples = 15;     // channels an image can hold
constexpr uint32_t kMaxPaletteBits = 8;

// The single-precision 2.54 carried as a double, as resolutions always used.
constexpr double kCentimetresPerInch = double(2.54f);

}  // namespace tx::tiff
