// BMP pixel data: the row decoder for uncompressed and bit-field rows, and
// the run-length decoder for RLE8, RLE4 and OS/2 RLE24.
#include "bmp/bmp_pixels.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bmp/bmp_constants.h"
#include "bmp/codec_io.h"

namespace tx::bmp {

namespace {

constexpr uint32_t kFullScale = 65535;

// One 16- or 32-bit pixel into red, green, blue (and alpha) of the target
// format: the high bytes for 8-bit formats, whole values for 16-bit ones.
void storeMaskedPixel(const BmpHeader& header, uint32_t pixel, bool alphaAsStored, uint8_t* dst)
{
    const Masks& masks = header.masks;
    uint32_t values[4] = {masks.red.scaled(pixel), masks.green.scaled(pixel), masks.blue.scaled(pixel), kFullScale};
    if (masks.hasAlpha()) {
        uint32_t stored = masks.alpha.scaled(pixel);
        // Files keep 255 - alpha, a transparency: written that way since
        // the first version, so every stored file depends on it.
        values[3] = alphaAsStored ? stored : kFullScale - stored;
    }
    int channels = masks.hasAlpha() ? 4 : 3;
    bool wide = masks.widest() > 8;
    for (int c = 0; c < channels; ++c) {
        if (wide) {
            dst[2 * c] = uint8_t(values[c]);
            dst[2 * c + 1] = uint8_t(values[c] >> 8);
        } else {
            dst[c] = uint8_t(values[c] >> 8);
        }
    }
}

void convertRow(const BmpHeader& header, const uint8_t* src, uint8_t* dst, bool alphaAsStored)
{
    uint32_t width = header.width;
    switch (header.bits) {
    case 24:
        for (uint32_t x = 0; x < width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
        return;
    case 16:
    case 32: {
        size_t outBytes = size_t(header.masks.hasAlpha() ? 4 : 3) * (header.masks.widest() > 8 ? 2 : 1);
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t pixel;
            if (header.bits == 16)
                pixel = uint32_t(src[2 * x]) | uint32_t(src[2 * x + 1]) << 8;
            else
                pixel = uint32_t(src[4 * x]) | uint32_t(src[4 * x + 1]) << 8 | uint32_t(src[4 * x + 2]) << 16 |
                        uint32_t(src[4 * x + 3]) << 24;
            storeMaskedPixel(header, pixel, alphaAsStored, dst + x * outBytes);
        }
        return;
    }
    default:
        // Palette indices are packed as the image packs them.
        std::memcpy(dst, src, size_t(codec::rowBytes(width, uint64_t(header.bits))));
        return;
    }
}

// The pixel data of a run-length bitmap, read in small pieces and never past
// the header's data size.
class RunInput {
public:
    RunInput(HTxStream stream, uint64_t size) : stream_(stream), left_(size) {}

    bool next(uint8_t& value)
    {
        if (position_ == length_ && !refill())
            return false;
        value = buffer_[position_++];
        return true;
    }

    TxResultCode error() const { return error_; }

private:
    bool refill()
    {
        if (left_ == 0 || error_ < 0)
            return false;
        uint32_t wanted = uint32_t(std::min<uint64_t>(left_, sizeof buffer_));
        uint32_t got = 0;
        TxResultCode result = TxStreamRead(stream_, buffer_, wanted, &got);
        if (result < 0) {
            error_ = result;
            return false;
        }
        if (got == 0)
            return false;
        left_ -= got;
        position_ = 0;
        length_ = got;
        return true;
    }

    HTxStream stream_;
    uint64_t left_;
    uint8_t buffer_[128];
    uint32_t position_ = 0;
    uint32_t length_ = 0;
    TxResultCode error_ = TX_OK;
};

// The cursor of the run-length decoder over stored lines (line 0 is the first
// line of the data, the bottom one for bottom-up files).
class RunWriter {
public:
    RunWriter(const BmpHeader& header, const PixelTarget& target) : header_(header), target_(target)
    {
        uint64_t paddedRow = (uint64_t(header.width) * uint64_t(header.bits) + 31) / 32 * 4;
        lineLength_ = paddedRow * 8 / uint64_t(header.bits);
    }

    bool done() const { return line_ >= header_.height; }

    // value: a palette index, or for RLE24 blue, green and red.
    void put(const uint8_t* value)
    {
        if (x_ < header_.width) {
            uint64_t y = header_.bottomUp ? header_.height - 1 - line_ : line_;
            uint8_t* row = target_.pixels + y * target_.stride;
            switch (header_.coding) {
            case Coding::Rle8:
                row[x_] = value[0];
                break;
            case Coding::Rle4: {
                uint8_t& byte = row[x_ / 2];
                byte = x_ % 2 == 0 ? uint8_t((byte & 0x0F) | value[0] << 4) : uint8_t((byte & 0xF0) | value[0]);
                break;
            }
            default:
                row[3 * x_] = value[2];
                row[3 * x_ + 1] = value[1];
                row[3 * x_ + 2] = value[0];
                break;
            }
        }
        touched_ = true;
        if (++x_ >= lineLength_)
            nextLine();
    }

    void endOfLine()
    {
        // A line that a run filled exactly has already moved on.
        if (touched_ || x_ > 0)
            nextLine();
    }

    void move(uint8_t dx, uint8_t dy)
    {
        x_ += dx;
        if (dy > 0) {
            line_ += dy;
            touched_ = false;
        }
        if (x_ >= lineLength_)
            nextLine();
    }

private:
    void nextLine()
    {
        x_ = 0;
        ++line_;
        touched_ = false;
    }

    const BmpHeader& header_;
    const PixelTarget& target_;
    uint64_t lineLength_ = 0;
    uint64_t x_ = 0;
    uint64_t line_ = 0;
    bool touched_ = false;
};

}  // namespace

TxResultCode decodeRows(HTxStream stream, const BmpHeader& header, const PixelTarget& target, bool alphaAsStored)
{
    uint64_t tightRow = codec::rowBytes(header.width, uint64_t(header.bits));
    std::vector<uint8_t> row(size_t(header.rowStride));
    for (uint64_t i = 0; i < header.height; ++i) {
        uint64_t bytes = i + 1 == header.height ? tightRow : header.rowStride;
        TX_TRY(codec::readExact(stream, row.data(), bytes));
        uint64_t y = header.bottomUp ? header.height - 1 - i : i;
        convertRow(header, row.data(), target.pixels + y * target.stride, alphaAsStored);
    }
    return TX_OK;
}

TxResultCode decodeRunLengths(HTxStream stream, const BmpHeader& header, const PixelTarget& target)
{
    RunInput input(stream, header.dataBytes);
    RunWriter writer(header, target);
    const bool rle4 = header.coding == Coding::Rle4;
    const bool rle24 = header.coding == Coding::Rle24;
    uint8_t count = 0;
    uint8_t code = 0;
    while (!writer.done() && input.next(count) && input.next(code)) {
        if (count != kRleEscape) {
            // An encoded run: one value repeated (RLE4 alternates two nibbles).
            uint8_t value[3] = {code, 0, 0};
            if (rle24 && !(input.next(value[1]) && input.next(value[2])))
                break;
            for (uint32_t i = 0; i < count && !writer.done(); ++i) {
                uint8_t pixel[3] = {value[0], value[1], value[2]};
                if (rle4)
                    pixel[0] = i % 2 == 0 ? uint8_t(code >> 4) : uint8_t(code & 0x0F);
                writer.put(pixel);
            }
            continue;
        }
        if (code == kRleEndOfLine) {
            writer.endOfLine();
        } else if (code == kRleEndOfBitmap) {
            break;
        } else if (code == kRleDelta) {
            uint8_t dx = 0, dy = 0;
            if (!input.next(dx) || !input.next(dy))
                break;
            writer.move(dx, dy);
        } else {
            // An absolute run of code pixels, padded to an even byte count.
            uint32_t dataBytes = rle24 ? 3u * code : rle4 ? (code + 1u) / 2 : code;
            uint8_t byte = 0;
            bool complete = true;
            for (uint32_t i = 0; i < code && complete; ++i) {
                uint8_t pixel[3] = {0, 0, 0};
                if (rle24) {
                    complete = input.next(pixel[0]) && input.next(pixel[1]) && input.next(pixel[2]);
                } else if (rle4) {
                    if (i % 2 == 0)
                        complete = input.next(byte);
                    pixel[0] = i % 2 == 0 ? uint8_t(byte >> 4) : uint8_t(byte & 0x0F);
                } else {
                    complete = input.next(pixel[0]);
                }
                if (complete && !writer.done())
                    writer.put(pixel);
            }
            if (!complete)
                break;
            if (dataBytes % 2 == 1 && !input.next(byte))
                break;
        }
    }
    if (input.error() < 0)
        return passUp(input.error());
    return TX_OK;
}

}  // namespace tx::bmp
