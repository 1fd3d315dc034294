// TIFF strips and tiles: where each chunk lies in the picture, its data in
// the file, decompression, byte order, predictors, and the copy into the image.
#include "tiff/tiff_chunks.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "bmp/codec_io.h"
#include "tiff/tiff_constants.h"
#include "tiff/tiff_decompress.h"
#include "tiff/tiff_predictor.h"

namespace tx::tiff {

static_assert(std::endian::native == std::endian::little, "image samples are little-endian like this machine");

namespace {

// A picture this small may be allocated whatever its data look like.
constexpr uint64_t kSmallPictureBytes = uint64_t(16) << 20;
// Tiles are small by design; a larger one is not worth the memory.
constexpr uint64_t kMaxTileBytes = uint64_t(256) << 20;

struct Chunk {
    uint64_t x = 0;  // pixels
    uint64_t y = 0;
    uint64_t width = 0;  // pixels per chunk row, as stored
    uint64_t rows = 0;   // rows as stored
    uint64_t visibleWidth = 0;
    uint64_t visibleRows = 0;
    uint64_t rowBytes = 0;

    uint64_t blockBytes() const { return rows * rowBytes; }
};

Chunk chunkAt(const Layout& layout, uint64_t indexInPlane)
{
    Chunk chunk;
    if (layout.tiles) {
        chunk.x = indexInPlane % layout.tilesAcross * layout.tileWidth;
        chunk.y = indexInPlane / layout.tilesAcross * layout.tileLength;
        chunk.width = layout.tileWidth;
        chunk.rows = layout.tileLength;
    } else {
        chunk.y = indexInPlane * layout.rowsPerStrip;
        chunk.width = layout.width;
        // The last strip may hold fewer rows.
        chunk.rows = std::min<uint64_t>(layout.rowsPerStrip, layout.height - chunk.y);
    }
    chunk.visibleWidth = std::min<uint64_t>(chunk.width, layout.width - chunk.x);
    chunk.visibleRows = std::min<uint64_t>(chunk.rows, layout.height - chunk.y);
    chunk.rowBytes = codec::rowBytes(chunk.width, layout.chunkPixelBits());
    return chunk;
}

uint64_t storedBytes(const Layout& layout, size_t index, const Chunk& chunk)
{
    // Uncompressed files may leave the byte counts out.
    return layout.byteCounts.empty() ? chunk.blockBytes() : layout.byteCounts[index];
}

uint64_t bytesAt(const TiffSource& source, uint64_t offset)
{
    return offset < source.length ? source.length - offset : 0;
}

void reverseBits(uint8_t* data, size_t bytes)
{
    const uint8_t* table = TxGetBitReversalTable();
    for (size_t i = 0; i < bytes; ++i)
        data[i] = table[data[i]];
}

class ChunkDecoder {
public:
    ChunkDecoder(const TiffSource& source, const Layout& layout, uint8_t* const* planes, uint64_t stride)
        : source_(source), layout_(layout), planes_(planes), stride_(stride)
    {
    }

    TxResultCode decode(uint32_t plane, uint64_t indexInPlane)
    {
        size_t index = size_t(plane * layout_.chunksPerPlane + indexInPlane);
        Chunk chunk = chunkAt(layout_, indexInPlane);
        TX_TRY(fillBlock(index, chunk));
        for (uint64_t r = 0; r < chunk.visibleRows; ++r) {
            uint8_t* row = block_.data() + r * chunk.rowBytes;
            prepareRow(row, chunk);
            uint64_t pixelBits = layout_.chunkPixelBits();
            uint8_t* target = planes_[plane] + (chunk.y + r) * stride_ + chunk.x * pixelBits / 8;
            std::copy_n(row, size_t(codec::rowBytes(chunk.visibleWidth, pixelBits)), target);
        }
        return TX_OK;
    }

private:
    // The chunk's decompressed rows in block_. Data that end early leave the
    // rest of the block zero.
    TxResultCode fillBlock(size_t index, const Chunk& chunk)
    {
        uint64_t offset = layout_.offsets[index];
        uint64_t stored = std::min(storedBytes(layout_, index, chunk), bytesAt(source_, offset));
        uint64_t blockBytes = chunk.blockBytes();
        TX_TRY(TxStreamSetPosition(source_.stream, source_.start + int64_t(offset)));
        if (layout_.compression == kCompressionNone) {
            block_.resize(size_t(blockBytes));
            TX_TRY(codec::readExact(source_.stream, block_.data(), blockBytes));
            if (layout_.fillOrder == kFillOrderLsbFirst)
                reverseBits(block_.data(), block_.size());
            return TX_OK;
        }
        raw_.resize(size_t(stored));
        TX_TRY(codec::readExact(source_.stream, raw_.data(), stored));
        if (layout_.fillOrder == kFillOrderLsbFirst)
            reverseBits(raw_.data(), raw_.size());
        block_.assign(size_t(blockBytes), 0);
        if (layout_.compression == kCompressionLzw)
            decodeLzw(raw_.data(), raw_.size(), block_.data(), block_.size());
        else
            decodePackBits(raw_.data(), raw_.size(), block_.data(), block_.size());
        return TX_OK;
    }

    void prepareRow(uint8_t* row, const Chunk& chunk)
    {
        uint32_t bits = layout_.bits;
        uint32_t samplesPerPixel = layout_.planarConfiguration == kPlanarSeparate ? 1 : layout_.samples;
        uint64_t samples = chunk.width * samplesPerPixel;
        if (layout_.predictor == kPredictorFloatingPoint) {
            // The byte planes run from the most significant byte whatever
            // the file's byte order, so putting them together gives the
            // machine's order. Turning the bytes round first would mix the
            // planes of neighbouring values and ruin every such image.
            undoFloatingPointPredictor(row, chunk.rowBytes, bits / 8, samplesPerPixel, scratch_);
            return;
        }
        if (source_.bigEndian() && bits >= 16)
            swapUnits(row, size_t(chunk.rowBytes), bits / 8);
        if (layout_.predictor == kPredictorHorizontal)
            undoHorizontalDifferencing(row, samples, bits, samplesPerPixel);
    }

    const TiffSource& source_;
    const Layout& layout_;
    uint8_t* const* planes_;
    uint64_t stride_;
    std::vector<uint8_t> raw_;
    std::vector<uint8_t> block_;
    std::vector<uint8_t> scratch_;
};

}  // namespace

TxResultCode checkChunkData(const TiffSource& source, const Layout& layout)
{
    bool uncompressed = layout.compression == kCompressionNone;
    uint64_t expansion = layout.compression == kCompressionLzw ? kLzwMaxExpansion : kPackBitsMaxExpansion;
    uint64_t decoded = 0;
    uint64_t compressed = 0;
    for (uint32_t plane = 0; plane < layout.planes; ++plane) {
        for (uint64_t c = 0; c < layout.chunksPerPlane; ++c) {
            size_t index = size_t(plane * layout.chunksPerPlane + c);
            Chunk chunk = chunkAt(layout, c);
            uint64_t block = chunk.blockBytes();
            if (layout.tiles && block > kMaxTileBytes)
                return fail(TX_ERROR_NOT_SUPPORTED);
            uint64_t stored = storedBytes(layout, index, chunk);
            uint64_t available = bytesAt(source, layout.offsets[index]);
            if (uncompressed) {
                // Extra bytes after a chunk are ignored; missing ones are not.
                if (stored < block)
                    return fail(TX_ERROR_INVALID_FORMAT);
                if (available < block)
                    return fail(TX_ERROR_END_OF_STREAM);
                continue;
            }
            decoded += block;
            compressed += std::min(stored, available);
        }
    }
    if (!uncompressed && decoded > kSmallPictureBytes && decoded / expansion > compressed)
        return fail(TX_ERROR_INVALID_FORMAT);
    return TX_OK;
}

TxResultCode decodeChunks(const TiffSource& source, const Layout& layout, TxImage* image)
{
    void* planes[TX_IMAGE_MAX_PLANES] = {};
    uint32_t stride = 0;
    TX_TRY(TxImageGetPlanes(image, planes));
    TX_TRY(TxImageGetStride(image, &stride));
    uint8_t* bytePlanes[TX_IMAGE_MAX_PLANES] = {};
    for (int i = 0; i < TX_IMAGE_MAX_PLANES; ++i)
        bytePlanes[i] = static_cast<uint8_t*>(planes[i]);
    ChunkDecoder decoder(source, layout, bytePlanes, stride);
    for (uint32_t plane = 0; plane < layout.planes; ++plane)
        for (uint64_t c = 0; c < layout.chunksPerPlane; ++c)
            TX_TRY(decoder.decode(plane, c));
    return TX_OK;
}

}  // namespace tx::tiff
