// Reading one TIFF directory: its entries and the values they point to.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "TxCheck.hpp"

namespace tx::tiff {

// Where a TIFF file lies in its stream and how its numbers are ordered.
struct TiffSource {
    HTxStream stream = nullptr;
    HTxStreamReader reader = nullptr;  // over stream, in the file's byte order
    int byteOrder = txboLittleEndian;
    int64_t start = 0;    // offsets in the file count from here
    uint64_t length = 0;  // bytes from start to the end of the stream

    bool bigEndian() const { return byteOrder == txboBigEndian; }
};

// The values of one tag in the machine's byte order; ASCII data end in a zero.
struct TagValue {
    uint16_t type = 0;  // 0: absent
    uint32_t count = 0;
    std::vector<uint8_t> data;

    bool present() const { return type != 0; }
    // Value i of a BYTE, SHORT or LONG tag.
    uint64_t integer(uint32_t i) const;
    // True for BYTE, SHORT and LONG.
    bool isInteger() const;
};

struct Directory {
    std::map<uint16_t, TagValue> tags;                   // the tags the reader uses
    std::vector<std::pair<uint16_t, TagValue>> others;   // the rest, when kept
    bool hasNext = false;
    int64_t nextPosition = 0;

    const TagValue* find(uint16_t tag) const
    {
        auto it = tags.find(tag);
        return it == tags.end() ? nullptr : &it->second;
    }
};

// Reads the directory at position. The values of the tags the reader uses are
// always read; the others only with keepOthers. Counts are checked against the
// bytes the file holds before anything is allocated for them.
TxResultCode readDirectory(const TiffSource& source, int64_t position, bool keepOthers, Directory* directory);

// Turns every unitBytes-wide number of data around (big-endian files).
void swapUnits(uint8_t* data, size_t bytes, uint32_t unitBytes);

}  // namespace tx::tiff
