// Interpreting a TIFF directory: tag rules, storage checks, the set of
// pictures the reader decodes, and the image format they map to.
#include "tiff/tiff_layout.h"

#include <algorithm>
#include <cstring>

#include "tiff/tiff_constants.h"
#include "tximages/bitmap.h"
#include "tximages/image.h"

namespace tx::tiff {

namespace {

// invalid marks a file that breaks the rules; unsupported, below, marks a well-formed picture that
// this reader does not decode.
TxResultCode invalid() { return fail(TX_ERROR_INVALID_FORMAT); }
TxResultCode unsupported() { return fail(TX_ERROR_NOT_SUPPORTED); }

// Single-valued tags: BYTE, SHORT or LONG with a count of 1.
TxResultCode single(const TagValue& value, uint32_t* pResult)
{
    // Any integer field type is accepted, and its value is cast to 32 bits.
    if (!value.isInteger() || value.count != 1)
        return invalid();
    *pResult = uint32_t(value.integer(0));
    return TX_OK;
}

// Needs a RATIONAL with count 1: the first four bytes become the numerator and the next four the
// denominator.
TxResultCode rational(const TagValue& value, Rational* pResult)
{
    if (value.type != kRational || value.count != 1)
        return invalid();
    std::memcpy(&pResult->numerator, value.data.data(), 4);
    std::memcpy(&pResult->denominator, value.data.data() + 4, 4);
    return TX_OK;
}

TxResultCode array(const TagValue& value, std::vector<uint32_t>* pResult)
{
    // Any count, including none, is accepted; callers check the count where it matters.
    if (!value.isInteger())
        return invalid();
    pResult->resize(value.count);
    for (uint32_t i = 0; i < value.count; ++i)
        (*pResult)[i] = uint32_t(value.integer(i));
    return TX_OK;
}

bool noneZero(const std::vector<uint32_t>& values)
{
    // Also true for an empty list.
    return std::find(values.begin(), values.end(), 0u) == values.end();
}

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// "YYYY:MM:DD HH:MM:SS" and its terminating zero, one string only.
bool validDateTime(const TagValue& value)
{
    // Every byte but the last is matched against kPattern, where d stands for a digit and any
    // other character must match exactly. The last byte must be zero, so a value with two strings
    // or with no terminator is refused.
    if (value.type != kAscii || value.count != kDateTimeBytes || value.data.size() != kDateTimeBytes)
        return false;
    static const char kPattern[] = "dddd:dd:dd dd:dd:dd";
    for (uint32_t i = 0; i + 1 < kDateTimeBytes; ++i) {
        uint8_t c = value.data[i];
        if (kPattern[i] == 'd' ? !isDigit(c) : c != uint8_t(kPattern[i]))
            return false;
    }
    return value.data[kDateTimeBytes - 1] == 0;
}

// Rounds up, as when counting strips and tiles: ceilDiv(100, 16) is 7. b must not be 0.
uint64_t ceilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// The tag rules, checked in tag order as the entries came.
TxResultCode readTags(const Directory& directory, Layout& layout)
{
    // NewSubfileType wins in either order: if it comes first the flag stops SubfileType, and if it
    // comes later it overwrites.
    bool sawSubfileKind = false;
    for (const auto& [tag, value] : directory.tags) {
        switch (tag) {
        case kNewSubfileType:
            TX_TRY(single(value, &layout.subfileKind));
            sawSubfileKind = true;
            break;
        case kSubfileType: {
            uint32_t type = 0;
            TX_TRY(single(value, &type));
            // The old tag's full, reduced and page values map to 0, 1 and 2.
            if (!sawSubfileKind && type >= 1 && type <= 3)
                layout.subfileKind = type - 1;
            break;
        }
        case kImageWidth:
            TX_TRY(single(value, &layout.width));
            if (layout.width == 0)
                return invalid();
            break;
        case kImageLength:
            TX_TRY(single(value, &layout.height));
            if (layout.height == 0)
                return invalid();
            break;
        case kBitsPerSample:
            TX_TRY(array(value, &layout.bitsPerSample));
            if (layout.bitsPerSample.empty() || !noneZero(layout.bitsPerSample))
                return invalid();
            // The sample count follows BitsPerSample's count; SamplesPerPixel must then agree with
            // it.
            layout.samples = value.count;
            break;
        case kCompression:
            TX_TRY(single(value, &layout.compression));
            break;
        case kPhotometric:
            TX_TRY(single(value, &layout.photometric));
            break;
        case kThreshholding:
            TX_TRY(single(value, &layout.threshholding));
            break;
        case kCellWidth:
            TX_TRY(single(value, &layout.cellWidth));
            break;
        case kCellLength:
            TX_TRY(single(value, &layout.cellLength));
            break;
        case kFillOrder:
            TX_TRY(single(value, &layout.fillOrder));
            break;
        case kStripOffsets:
            TX_TRY(array(value, &layout.offsets));
            if (!noneZero(layout.offsets))
                return invalid();
            break;
        case kOrientation:
            TX_TRY(single(value, &layout.orientation));
            break;
        case kSamplesPerPixel: {
            uint32_t samples = 0;
            TX_TRY(single(value, &samples));
            // directory.find searches the whole directory, not just earlier entries, so when
            // BitsPerSample is present the counts must match wherever the two tags sit: 8,8,8 with
            // SamplesPerPixel 4 is invalid. Without BitsPerSample, any non-zero count is taken.
            if (directory.find(kBitsPerSample) != nullptr ? samples != layout.samples : samples == 0)
                return invalid();
            layout.samples = samples;
            break;
        }
        case kRowsPerStrip:
            TX_TRY(single(value, &layout.rowsPerStrip));
            // A RowsPerStrip that is present but zero is malformed; only an absent tag leaves 0
            // for checkStorage to replace.
            if (layout.rowsPerStrip == 0)
                return invalid();
            break;
        case kStripByteCounts:
            TX_TRY(array(value, &layout.byteCounts));
            if (!noneZero(layout.byteCounts))
                return invalid();
            break;
        case kXResolution:
            TX_TRY(rational(value, &layout.xResolution));
            break;
        case kYResolution:
            TX_TRY(rational(value, &layout.yResolution));
            break;
        case kPlanarConfiguration:
            TX_TRY(single(value, &layout.planarConfiguration));
            break;
        case kXPosition:
            TX_TRY(rational(value, &layout.xPosition));
            break;
        case kYPosition:
            TX_TRY(rational(value, &layout.yPosition));
            break;
        case kResolutionUnit:
            TX_TRY(single(value, &layout.resolutionUnit));
            break;
        case kPageNumber:
            if (!value.isInteger() || value.count != 2)
                return invalid();
            layout.pageNumber[0] = uint32_t(value.integer(0));
            layout.pageNumber[1] = uint32_t(value.integer(1));
            break;
        case kDateTime:
            if (!validDateTime(value))
                return invalid();
            break;
        case kDocumentName: case kImageDescription: case kMake: case kModel: case kPageName: case kSoftware:
        case kArtist: case kHostComputer: case kCopyright:
            if (value.type != kAscii)
                return invalid();
            break;
        case kPredictor:
            TX_TRY(single(value, &layout.predictor));
            break;
        case kTileWidth:
            TX_TRY(single(value, &layout.tileWidth));
            // Tile sizes must be non-zero multiples of kTileMultiple; the non-zero rule also keeps
            // the ceilDiv calls in checkStorage from dividing by 0.
            if (layout.tileWidth == 0 || layout.tileWidth % kTileMultiple != 0)
                return invalid();
            break;
        case kTileLength:
            TX_TRY(single(value, &layout.tileLength));
            if (layout.tileLength == 0 || layout.tileLength % kTileMultiple != 0)
                return invalid();
            break;
        case kTileOffsets:
            // Strip offsets and tile offsets share layout.offsets, so a directory may hold only
            // one of the two.
            if (directory.find(kStripOffsets) != nullptr)
                return invalid();
            TX_TRY(array(value, &layout.offsets));
            if (!noneZero(layout.offsets))
                return invalid();
            break;
        case kTileByteCounts:
            // Tile byte counts mean nothing without tile offsets.
            if (directory.find(kTileOffsets) == nullptr)
                return invalid();
            TX_TRY(array(value, &layout.byteCounts));
            if (!noneZero(layout.byteCounts))
                return invalid();
            break;
        case kExtraSamples: {
            std::vector<uint32_t> extras;
            TX_TRY(array(value, &extras));
            // Uses the sample count set by the entries before this one. With 4 samples and one
            // extra value, extraKinds becomes -1, -1, -1 followed by that value.
            if (extras.size() > layout.samples)
                return invalid();
            // The extra samples are the last ones.
            layout.extraKinds.assign(layout.samples, -1);
            for (size_t i = 0; i < extras.size(); ++i)
                layout.extraKinds[layout.samples - extras.size() + i] = int32_t(extras[i]);
            layout.extraCount = uint32_t(extras.size());
            break;
        }
        case kSampleFormat:
            TX_TRY(array(value, &layout.sampleFormats));
            // SampleFormat needs one entry per sample, again counted from the entries already
            // read.
            if (layout.sampleFormats.size() != layout.samples)
                return invalid();
            break;
        default:
            break;  // ColorMap and the sample bounds are read with the format
        }
    }
    // Defaults for missing tags are 1 bit and unsigned for each sample. extraKinds is rebuilt with
    // every channel marked as colour when ExtraSamples was absent or the sample count changed
    // after it.
    if (layout.bitsPerSample.empty())
        layout.bitsPerSample.assign(layout.samples, 1);
    if (layout.sampleFormats.empty())
        layout.sampleFormats.assign(layout.samples, kSampleUnsigned);
    if (layout.extraKinds.size() != layout.samples)
        layout.extraKinds.assign(layout.samples, -1);
    return TX_OK;
}

TxResultCode checkStorage(const Directory& directory, Layout& layout)
{
    // Width, length and photometric must be present and at least one offset must be given; the
    // defaults in Layout do not stand in for these.
    if (directory.find(kImageWidth) == nullptr || directory.find(kImageLength) == nullptr ||
        directory.find(kPhotometric) == nullptr || layout.offsets.empty())
        return invalid();
    bool uncompressed = layout.compression == kCompressionNone;
    bool separate = layout.planarConfiguration == kPlanarSeparate;
    layout.planes = separate ? layout.samples : 1;
    // Tiles need both tile sizes; with only one, the image is treated as strips.
    layout.tiles = directory.find(kTileWidth) != nullptr && directory.find(kTileLength) != nullptr;
    if (layout.tiles) {
        layout.tilesAcross = ceilDiv(layout.width, layout.tileWidth);
        layout.tilesDown = ceilDiv(layout.height, layout.tileLength);
        // A width of 100 in 16-wide tiles and a height of 50 in 16-long tiles give 7 across, 4
        // down and 28 chunks per plane.
        layout.chunksPerPlane = layout.tilesAcross * layout.tilesDown;
    } else {
        // A RowsPerStrip that is absent or beyond the height means a single strip. Height 100 with
        // 30 rows per strip gives 4 strips; with 200 rows it gives 1.
        if (layout.rowsPerStrip == 0 || layout.rowsPerStrip > layout.height)
            layout.rowsPerStrip = layout.height;
        layout.chunksPerPlane = ceilDiv(layout.height, layout.rowsPerStrip);
    }
    // Separate planes repeat the chunks once per sample: 4 strips of RGB stored separately need 12
    // offsets.
    uint64_t chunks = layout.chunksPerPlane * layout.planes;
    if (layout.offsets.size() != chunks)
        return invalid();
    // Byte counts may be left out only for uncompressed data; when present, there must be one per
    // chunk.
    if (layout.byteCounts.empty() ? !uncompressed : layout.byteCounts.size() != chunks)
        return invalid();
    return TX_OK;
}

// Returns the smallest k for which 2 to the power k is at least bits: 1 gives 0, 8 gives 3 and 64
// gives 6.
int log2Bits(uint32_t bits)
{
    int k = 0;
    while ((1u << k) < bits)
        ++k;
    return k;
}

// The default lowest and highest value of one channel of a sample type.
void defaultBound(uint32_t sampleFormat, uint32_t bits, bool highest, uint8_t* out)
{
    // Widths under 8 take one byte, which is 0 or has all the width's bits set, so 4 bits gives
    // 15.
    if (bits < 8) {
        out[0] = highest ? uint8_t((1u << bits) - 1) : 0;
        return;
    }
    uint32_t bytes = bits / 8;
    // Floating samples run from 0.0 to 1.0, written as a float or a double according to the width.
    if (sampleFormat == kSampleFloat) {
        if (bits == 32) {
            float v = highest ? 1.0f : 0.0f;
            std::memcpy(out, &v, 4);
        } else {
            double v = highest ? 1.0 : 0.0;
            std::memcpy(out, &v, 8);
        }
        return;
    }
    bool isSigned = sampleFormat == kSampleSigned;
    // Integers fill every byte with 0x00 or 0xFF. For signed ones the last byte, the most
    // significant, becomes 0x80 or 0x7F, so 16-bit signed samples get -32768 and 32767 in
    // little-endian order.
    std::memset(out, highest ? 0xFF : 0x00, bytes);
    if (isSigned)
        out[bytes - 1] = highest ? 0x7F : 0x80;
}

// The field type that sample bounds of this sample type and width must have.
uint16_t boundFieldType(uint32_t sampleFormat, uint32_t bits)
{
    // Returns 0 where no field type fits, such as unsigned 64-bit samples or signed sub-byte ones.
    if (sampleFormat == kSampleUnsigned)
        return bits <= 8 ? kByte : bits == 16 ? kShort : bits == 32 ? kLong : 0;
    if (sampleFormat == kSampleSigned)
        return bits == 8 ? kSByte : bits == 16 ? kSShort : bits == 32 ? kSLong : 0;
    return bits == 32 ? kFloat : bits == 64 ? kDouble : 0;
}

TxResultCode readBounds(const Directory& directory, Layout& layout)
{
    // A bound holds one channel-sized value per sample, and sub-byte channels take a whole byte
    // each.
    const uint32_t channelBytes = layout.bits < 8 ? 1 : layout.bits / 8;
    const uint32_t valueBytes = channelBytes * layout.samples;
    for (int which = 0; which < 2; ++which) {
        const TagValue* tag = directory.find(which == 0 ? kSMinSampleValue : kSMaxSampleValue);
        std::vector<uint8_t>& bound = which == 0 ? layout.minValue : layout.maxValue;
        if (tag == nullptr) {
            bound.resize(valueBytes);
            for (uint32_t c = 0; c < layout.samples; ++c)
                defaultBound(layout.sampleFormat, layout.bits, which == 1, &bound[size_t(c) * channelBytes]);
            continue;
        }
        // A given bound must have one value per sample, a field type that matches the samples, and
        // exactly the bytes those make.
        if (tag->count != layout.samples || tag->type != boundFieldType(layout.sampleFormat, layout.bits) ||
            tag->data.size() != valueBytes)
            return invalid();
        // Sub-byte images have a single sample here, so that one byte must fit the width: 16 is
        // invalid for 4 bits.
        if (layout.bits < 8 && tag->data[0] >= (1u << layout.bits))
            return invalid();
        bound = tag->data;
    }
    // An 8-bit WhiteIsZero grey image without bound tags thus gets a minimum of 255 and a maximum
    // of 0.
    if (layout.photometric == kPhotometricWhiteIsZero) {
        // WhiteIsZero: 0 reads as white. Only the colour channel turns
        // round; an alpha channel keeps its meaning.
        std::swap_ranges(layout.minValue.begin(), layout.minValue.begin() + channelBytes,
                         layout.maxValue.begin());
    }
    return TX_OK;
}

// Pairs a ColorMap field type with the sample type and width of the palette entries it yields.
struct PaletteEntryType {
    uint16_t fieldType;
    int sampleType;
    uint32_t bits;
};

constexpr PaletteEntryType kPaletteTypes[] = {
    {kByte, TX_SAMPLE_UNSIGNED, 8},  {kShort, TX_SAMPLE_UNSIGNED, 16}, {kLong, TX_SAMPLE_UNSIGNED, 32},
    {kSByte, TX_SAMPLE_SIGNED, 8},   {kSShort, TX_SAMPLE_SIGNED, 16},  {kSLong, TX_SAMPLE_SIGNED, 32},
    {kFloat, TX_SAMPLE_FLOAT, 32},   {kDouble, TX_SAMPLE_FLOAT, 64},
};

// Gives the index code by pixel width: 1, 2 and 4 bits give 1, 2 and 3, and any other width gives
// 4.
int indexCode(uint32_t bits)
{
    return bits == 1 ? 1 : bits == 2 ? 2 : bits == 4 ? 3 : 4;
}

// Packs the fields into one code: the model from bit 0, alpha from bit 8, the channel count from
// bit 12, the sample type from bit 16, the log2 of the width from bit 20 and the index code from
// bit 24, plus the planar flag. 8-bit RGB thus carries 3 at bit 12 and 3 at bit 20.
int32_t makeFormat(int model, int alpha, uint32_t channels, int sampleType, uint32_t bits, int index, bool planar)
{
    return int32_t(uint32_t(model) | uint32_t(alpha) << 8 | channels << 12 | uint32_t(sampleType) << 16 |
                   uint32_t(log2Bits(bits)) << 20 | uint32_t(index) << 24 |
                   (planar ? uint32_t(TX_PIXEL_FORMAT_PLANAR_FLAG) : 0u));
}

TxResultCode readPalette(const Directory& directory, Layout& layout)
{
    const TagValue* map = directory.find(kColorMap);
    // Palettes of more than 8 bits are refused before their size is worked out.
    if (layout.bits > kMaxPaletteBits)
        return unsupported();
    // There is one entry per possible index: 4 bits give 16 entries, so the map must hold 48
    // values.
    uint32_t entries = 1u << layout.bits;
    if (map == nullptr || uint64_t(map->count) != uint64_t(entries) * 3)
        return invalid();
    const PaletteEntryType* type = nullptr;
    // Picks the entry for the map's field type; a field type without one is unsupported.
    for (const PaletteEntryType& candidate : kPaletteTypes)
        if (candidate.fieldType == map->type)
            type = &candidate;
    if (type == nullptr)
        return unsupported();
    // The map holds all reds, then all greens, then all blues.
    uint32_t bytes = type->bits / 8;
    layout.palette.resize(size_t(entries) * 3 * bytes);
    // Turns the three runs into red, green, blue triples: with 16 entries, the green of entry 2
    // comes from map value 18.
    for (uint32_t i = 0; i < entries; ++i)
        for (uint32_t c = 0; c < 3; ++c)
            std::memcpy(&layout.palette[(size_t(i) * 3 + c) * bytes], &map->data[(size_t(c) * entries + i) * bytes],
                        bytes);
    layout.paletteLength = int32_t(entries);
    // The image then holds RGB entries of the map's own type and width, with the index code taken
    // from the pixel width.
    layout.pixelFormat = makeFormat(TX_COLOR_MODEL_RGB, TX_ALPHA_NONE, 3, type->sampleType, type->bits,
                                    indexCode(layout.bits), false);
    return TX_OK;
}

// Whether the picture is one the reader decodes, and its image format.
TxResultCode chooseFormat(const Directory& directory, int32_t flags, Layout& layout)
{
    // No image holds more than 15 channels: refuse before sizes are worked out.
    if (layout.samples > kMaxSamples)
        return unsupported();
    // Only uncompressed, LZW and PackBits data are decoded.
    if (layout.compression != kCompressionNone && layout.compression != kCompressionLzw &&
        layout.compression != kCompressionPackBits)
        return unsupported();
    // Only orientation 1, the two known fill orders and the two planar configurations are decoded.
    if (layout.orientation != 1 ||
        (layout.fillOrder != kFillOrderMsbFirst && layout.fillOrder != kFillOrderLsbFirst) ||
        (layout.planarConfiguration != kPlanarChunky && layout.planarConfiguration != kPlanarSeparate))
        return unsupported();

    // Every sample must share the first one's width and format; the shared values are kept in bits
    // and sampleFormat.
    layout.bits = layout.bitsPerSample[0];
    layout.sampleFormat = layout.sampleFormats[0];
    for (uint32_t i = 1; i < layout.samples; ++i)
        if (layout.bitsPerSample[i] != layout.bits || layout.sampleFormats[i] != layout.sampleFormat)
            return unsupported();
    uint32_t bits = layout.bits;
    bool subByte = bits == 1 || bits == 2 || bits == 4;
    // Widths of 1, 2 and 4 are allowed only with a single sample; otherwise the width must be 8,
    // 16, 32 or 64.
    if (subByte ? layout.samples != 1 : (bits != 8 && bits != 16 && bits != 32 && bits != 64))
        return unsupported();
    int sampleType = 0;
    switch (layout.sampleFormat) {
    case kSampleUnsigned:
        sampleType = TX_SAMPLE_UNSIGNED;
        break;
    case kSampleSigned:
        if (bits < 8)
            return unsupported();
        sampleType = TX_SAMPLE_SIGNED;
        break;
    case kSampleFloat:
        if (bits != 32 && bits != 64)
            return unsupported();
        sampleType = TX_SAMPLE_FLOAT;
        break;
    default:
        return unsupported();
    }

    int alpha = TX_ALPHA_NONE;
    // At most one extra sample is allowed, never as the only sample, and it must be alpha of
    // either kind.
    if (layout.extraCount > 1 || (layout.extraCount == 1 && layout.samples == 1))
        return unsupported();
    if (layout.extraCount == 1) {
        int32_t kind = layout.extraKinds[layout.samples - 1];
        if (kind == int32_t(kExtraAssociatedAlpha))
            alpha = TX_ALPHA_PREMULTIPLIED;
        else if (kind == int32_t(kExtraUnassociatedAlpha))
            alpha = TX_ALPHA_STRAIGHT;
        else
            return unsupported();
    }
    uint32_t colourSamples = layout.samples - layout.extraCount;
    int model = TX_COLOR_MODEL_UNSPECIFIED;
    switch (layout.photometric) {
    case kPhotometricWhiteIsZero:
    case kPhotometricBlackIsZero:
    case kPhotometricRgb: {
        uint32_t wanted = layout.photometric == kPhotometricRgb ? 3 : 1;
        model = layout.photometric == kPhotometricRgb ? TX_COLOR_MODEL_RGB : TX_COLOR_MODEL_GRAYSCALE;
        // One more sample than colours and no ExtraSamples: associated alpha.
        if (layout.extraCount == 0 && layout.samples == wanted + 1) {
            alpha = TX_ALPHA_PREMULTIPLIED;
            colourSamples = wanted;
        }
        // A count that still differs is malformed, as with RGB in 2 samples or grey in 3.
        if (colourSamples != wanted)
            return invalid();
        break;
    }
    case kPhotometricPalette:
        // Palette images hold one unsigned index per pixel and no extra sample.
        if (layout.samples != 1 || layout.extraCount != 0 || layout.sampleFormat != kSampleUnsigned)
            return invalid();
        break;
    default:
        // Other photometrics are decoded only when the caller sets
        // TX_TIFF_LOAD_UNKNOWN_PHOTOMETRIC and there is no extra sample; the model then stays
        // unspecified.
        if (!(flags & TX_TIFF_LOAD_UNKNOWN_PHOTOMETRIC) || layout.extraCount != 0)
            return unsupported();
        break;
    }

    bool integer = sampleType != TX_SAMPLE_FLOAT;
    // Horizontal differencing fits integer samples of 8 bits or more, and the floating-point
    // predictor fits only floating samples.
    bool predictorFits = layout.predictor == kPredictorNone ||
                         (layout.predictor == kPredictorHorizontal && integer && bits >= 8) ||
                         (layout.predictor == kPredictorFloatingPoint && !integer);
    if (!predictorFits)
        return unsupported();

    if (layout.photometric == kPhotometricPalette) {
        // Palette images get their format from readPalette and return here, so their minValue and
        // maxValue stay empty.
        TX_TRY(readPalette(directory, layout));
        return TX_OK;
    }
    // A single sample stored separately is laid out the same as chunky data, so it is not flagged
    // planar.
    bool planar = layout.planarConfiguration == kPlanarSeparate && layout.samples > 1;
    layout.pixelFormat = makeFormat(model, alpha, layout.samples, sampleType, bits, 0, planar);
    // Some combinations pass every check above yet have no valid pixel format, and they are
    // refused here.
    if (!TxPixelFormatIsValid(layout.pixelFormat))
        return unsupported();
    return readBounds(directory, layout);
}

float resolutionOf(const Rational& value, uint32_t unit)
{
    // Gives pixels per inch. A zero denominator, or a unit other than inch or centimetre, gives 0;
    // 300/1 per inch gives 300.
    if (value.denominator == 0)
        return 0.0f;
    double perUnit = double(value.numerator) / double(value.denominator);
    if (unit == kResolutionUnitInch)
        return float(perUnit);
    if (unit == kResolutionUnitCentimetre)
        return float(double(value.numerator) * kCentimetresPerInch / double(value.denominator));
    return 0.0f;
}

}  // namespace

// Runs the three stages in order: tag values come first because checkStorage sizes the storage
// from them, and chooseFormat runs last, so storage faults are found before the format is weighed.
// Fields whose tags are absent keep the values *pLayout already has, which for a new Layout are
// its defaults.
TxResultCode describeDirectory(const Directory& directory, int32_t flags, Layout* pLayout)
{
    Layout& layout = *pLayout;
    TX_TRY(readTags(directory, layout));
    TX_TRY(checkStorage(directory, layout));
    TX_TRY(chooseFormat(directory, flags, layout));
    layout.horzResolution = resolutionOf(layout.xResolution, layout.resolutionUnit);
    layout.vertResolution = resolutionOf(layout.yResolution, layout.resolutionUnit);
    return TX_OK;
}

}  // namespace tx::tiff
