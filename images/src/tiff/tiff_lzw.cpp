// TIFF LZW decoding.
//
// Codes are read most significant bit first. 256 clears the table, 257 ends
// the data, and new strings take the codes from 258 on. The code width is 9
// bits while the newest entry is below 510, 10 below 1022, 11 below 2046 and
// 12 after that (one code earlier than in GIF: the writer switches as soon as
// it has added the entry). A code is either in the table, or the next free
// one (the previous string plus its own first byte); anything else, the end of
// the input and a full output block end the decoding.
//
// The table holds 4096 entries. A stream that would add more without a Clear
// stops adding: its later codes still decode from the entries there are.
#include "tiff/tiff_decompress.h"

#include <algorithm>
#include <memory>

namespace tx::tiff {

namespace {

constexpr uint32_t kClear = 256;
constexpr uint32_t kEndOfInformation = 257;
constexpr uint32_t kFirstFree = 258;
constexpr uint32_t kTableSize = 4096;
constexpr uint32_t kMinWidth = 9;
constexpr uint32_t kMaxWidth = 12;

struct Entry {
    uint16_t length;
    uint16_t prefix;
    uint8_t last;
    uint8_t first;
};

class BitReader {
public:
    BitReader(const uint8_t* data, size_t bytes) : data_(data), bytes_(bytes) {}

    bool read(uint32_t width, uint32_t* code)
    {
        while (count_ < width) {
            if (position_ == bytes_)
                return false;
            buffer_ = buffer_ << 8 | data_[position_++];
            count_ += 8;
        }
        count_ -= width;
        *code = uint32_t(buffer_ >> count_) & ((1u << width) - 1);
        return true;
    }

private:
    const uint8_t* data_;
    size_t bytes_;
    size_t position_ = 0;
    uint64_t buffer_ = 0;
    uint32_t count_ = 0;
};

uint32_t widthFor(uint32_t newest)
{
    return newest < 510 ? 9 : newest < 1022 ? 10 : newest < 2046 ? 11 : kMaxWidth;
}

class Table {
public:
    Table()
    {
        for (uint32_t i = 0; i < 256; ++i)
            entries_[i] = Entry{1, 0, uint8_t(i), uint8_t(i)};
        clear();
    }

    void clear() { next_ = kFirstFree; }
    uint32_t next() const { return next_; }
    bool holds(uint32_t code) const { return code < 256 || (code >= kFirstFree && code < next_); }
    const Entry& operator[](uint32_t code) const { return entries_[code]; }

    void add(uint32_t prefix, uint8_t last)
    {
        if (next_ >= kTableSize)
            return;
        const Entry& p = entries_[prefix];
        entries_[next_++] = Entry{uint16_t(p.length + 1), uint16_t(prefix), last, p.first};
    }

    // Writes the string of code into out, cut to room bytes; returns its length.
    size_t write(uint32_t code, uint8_t* out, size_t room) const
    {
        size_t length = entries_[code].length;
        for (size_t i = length; i-- > 0;) {
            if (i < room)
                out[i] = entries_[code].last;
            code = entries_[code].prefix;
        }
        return std::min(length, room);
    }

private:
    Entry entries_[kTableSize]{};
    uint32_t next_ = kFirstFree;
};

}  // namespace

size_t decodeLzw(const uint8_t* input, size_t inputBytes, uint8_t* output, size_t outputBytes)
{
    static_assert(kMaxWidth <= 16, "codes fit the bit reader");
    auto table = std::make_unique<Table>();
    BitReader bits(input, inputBytes);
    size_t written = 0;
    uint32_t width = kMinWidth;
    bool havePrevious = false;
    uint32_t previous = 0;
    uint32_t code = 0;
    while (written < outputBytes && bits.read(width, &code)) {
        if (code == kClear) {
            table->clear();
            width = kMinWidth;
            havePrevious = false;
            continue;
        }
        if (code == kEndOfInformation)
            break;
        size_t room = outputBytes - written;
        if (!havePrevious) {
            if (code >= 256)
                break;  // only a literal can follow a Clear
            output[written++] = uint8_t(code);
        } else if (table->holds(code)) {
            written += table->write(code, output + written, room);
            table->add(previous, (*table)[code].first);
        } else if (code == table->next() && code < kTableSize) {
            // The string being defined: the previous one and its first byte.
            uint8_t first = (*table)[previous].first;
            size_t length = table->write(previous, output + written, room);
            written += length;
            if (written < outputBytes)
                output[written++] = first;
            table->add(previous, first);
        } else {
            break;
        }
        previous = code;
        havePrevious = true;
        width = widthFor(table->next() - 1);
    }
    return written;
}

}  // namespace tx::tiff
