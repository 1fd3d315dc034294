// Reading one TIFF directory.
#include "tiff/tiff_directory.h"

#include <algorithm>
#include <cstring>

#include "bmp/codec_io.h"
#include "tiff/tiff_constants.h"

namespace tx::tiff {

namespace {

// Values of at most four bytes sit in the entry's own last four bytes instead of being reached
// through an offset.
constexpr uint32_t kInlineBytes = 4;
// Legitimate values never overlap, so all values of one directory fit in the
// file; crafted entries pointing at the same bytes again and again do not get
// to multiply an allocation.
constexpr uint64_t kValueBudgetFactor = 2;

// Only these tags land in Directory::tags; every other tag is read only when the caller keeps the
// others.
bool usedTag(uint16_t tag)
{
    switch (tag) {
    case kNewSubfileType: case kSubfileType: case kImageWidth: case kImageLength: case kBitsPerSample:
    case kCompression: case kPhotometric: case kThreshholding: case kCellWidth: case kCellLength:
    case kFillOrder: case kDocumentName: case kImageDescription: case kMake: case kModel:
    case kStripOffsets: case kOrientation: case kSamplesPerPixel: case kRowsPerStrip: case kStripByteCounts:
    case kXResolution: case kYResolution: case kPlanarConfiguration: case kPageName: case kXPosition:
    case kYPosition: case kResolutionUnit: case kPageNumber: case kSoftware: case kDateTime: case kArtist:
    case kHostComputer: case kPredictor: case kColorMap: case kTileWidth: case kTileLength: case kTileOffsets:
    case kTileByteCounts: case kExtraSamples: case kSampleFormat: case kSMinSampleValue:
    case kSMaxSampleValue: case kCopyright:
        return true;
    default:
        return false;
    }
}

// Assembles the number byte by byte from the file's order, so the result does not depend on the
// machine's order.
uint32_t fileU32(const uint8_t* p, bool bigEndian)
{
    return bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                     : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

uint16_t fileU16(const uint8_t* p, bool bigEndian)
{
    return bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

// One reader serves every entry of a directory, so budget_ is shared: it starts at twice the
// file's length, and each out-of-line value takes its bytes from it. A 1000-byte file allows 2000
// such bytes in all.
class EntryReader {
public:
    EntryReader(const TiffSource& source) : source_(source), budget_(source.length * kValueBudgetFactor) {}

    // Reads the values of one entry (the 12 bytes at entry) into value.
    TxResultCode read(const uint8_t* entry, TagValue* value)
    {
        bool big = source_.bigEndian();
        value->type = fileU16(entry + 2, big);
        value->count = fileU32(entry + 4, big);
        // An unknown type leaves data empty, but type is already set, so present() still reports
        // the tag.
        uint32_t unit = fieldTypeBytes(value->type);
        if (unit == 0)
            return TX_OK;  // a type without a known size carries no readable values
        // At most 2^32 - 1 values of 8 bytes, so the product fits in 64 bits without overflow.
        uint64_t bytes = uint64_t(value->count) * unit;
        // Two SHORTs, for example, make four bytes and are copied straight from the entry.
        if (bytes <= kInlineBytes) {
            value->data.assign(entry + 8, entry + 8 + bytes);
        } else {
            uint64_t offset = fileU32(entry + 8, big);
            // The offset is below 2^32 and bytes below 2^35, so this sum cannot overflow.
            if (offset + bytes > source_.length)
                return fail(TX_ERROR_END_OF_STREAM);
            if (bytes > budget_)
                return fail(TX_ERROR_INVALID_FORMAT);
            budget_ -= bytes;
            value->data.resize(size_t(bytes));
            TX_TRY(TxStreamSetPosition(source_.stream, source_.start + int64_t(offset)));
            TX_TRY(codec::readExact(source_.stream, value->data.data(), bytes));
        }
        // Swapping after the read leaves data in the machine's order; a RATIONAL turns each 4-byte
        // half separately.
        if (big)
            swapUnits(value->data.data(), value->data.size(), fieldUnitBytes(value->type));
        // ASCII data always end in a zero, even when empty, so they can be used as a C string;
        // count keeps the file's number.
        if (value->type == kAscii && (value->data.empty() || value->data.back() != 0))
            value->data.push_back(0);
        return TX_OK;
    }

private:
    const TiffSource& source_;
    uint64_t budget_;
};

}  // namespace

// The caller must keep i below count: data are read without a bounds check. Types other than BYTE,
// SHORT and LONG give 0.
uint64_t TagValue::integer(uint32_t i) const
{
    switch (type) {
    case kByte:
        return data[i];
    case kShort: {
        uint16_t v;
        std::memcpy(&v, &data[size_t(i) * 2], 2);
        return v;
    }
    case kLong: {
        uint32_t v;
        std::memcpy(&v, &data[size_t(i) * 4], 4);
        return v;
    }
    default:
        return 0;
    }
}

bool TagValue::isInteger() const
{
    return type == kByte || type == kShort || type == kLong;
}

// Bytes left over after the last whole unit stay as they are: 5 bytes in units of 2 leave the last
// byte untouched.
void swapUnits(uint8_t* data, size_t bytes, uint32_t unitBytes)
{
    if (unitBytes < 2)
        return;
    for (size_t i = 0; i + unitBytes <= bytes; i += unitBytes)
        std::reverse(data + i, data + i + unitBytes);
}

TxResultCode readDirectory(const TiffSource& source, int64_t position, bool keepOthers, Directory* directory)
{
    TX_TRY(TxStreamReaderSetPosition(source.reader, position));
    uint16_t entryCount = 0;
    TX_TRY(TxStreamReaderReadUInt16(source.reader, &entryCount));
    // The four extra bytes hold the offset of the next directory, which follows the entries.
    std::vector<uint8_t> entries(size_t(entryCount) * kEntryBytes + 4);
    TX_TRY(TxStreamReaderRead(source.reader, entries.data(), uint32_t(entries.size())));

    EntryReader values(source);
    bool big = source.bigEndian();
    // Starting at -1 accepts any first tag. Tags must not descend, and a repeated tag never
    // overwrites the first one. It goes to others only when kept.
    int previous = -1;
    for (uint32_t i = 0; i < entryCount; ++i) {
        const uint8_t* entry = &entries[size_t(i) * kEntryBytes];
        uint16_t tag = fileU16(entry, big);
        if (int(tag) < previous)
            return fail(TX_ERROR_INVALID_FORMAT);
        bool repeated = int(tag) == previous;
        previous = tag;
        if (!repeated && usedTag(tag)) {
            TX_TRY(values.read(entry, &directory->tags[tag]));
        } else if (keepOthers) {
            TagValue value;
            TX_TRY(values.read(entry, &value));
            directory->others.emplace_back(tag, std::move(value));
        }
    }
    // The offset counts from source.start; zero means this is the last directory.
    uint32_t next = fileU32(&entries[size_t(entryCount) * kEntryBytes], big);
    directory->hasNext = next != 0;
    directory->nextPosition = source.start + int64_t(next);
    return TX_OK;
}

}  // namespace tx::tiff
