// Opening a TIFF file and reading its pages one after another.
#include "tiff/tiff_reader.h"

#include <cstring>
#include <memory>

#include "files/decoded_size.h"
#include "tiff/tiff_chunks.h"
#include "tiff/tiff_constants.h"
#include "tiff/tiff_info.h"
#include "tiff/tiff_layout.h"

namespace tx::tiff {

// The state stays in a unique_ptr until the header is accepted, so every early return frees it and
// leaves *ppState unset.
TxResultCode openTiff(HTxStream stream, ReaderState** ppState)
{
    auto state = std::make_unique<ReaderState>();
    TiffSource& source = state->source;
    source.stream = stream;
    // Directory offsets count from this position, not from the stream's start, as nextDirectory
    // below shows.
    TX_TRY(TxStreamGetPosition(stream, &source.start));

    uint8_t order[2] = {};
    TX_TRY(codec::readExact(stream, order, 2));
    if (order[0] == 'I' && order[1] == 'I')
        source.byteOrder = txboLittleEndian;
    else if (order[0] == 'M' && order[1] == 'M')
        source.byteOrder = txboBigEndian;
    else
        return fail(TX_ERROR_INVALID_FORMAT);

    HTxStreamReader reader = nullptr;
    // The reader uses the file's own byte order. The state owns it, and source keeps a plain copy
    // of the handle.
    TX_TRY(TxStreamReaderCreate(stream, 0, source.byteOrder, &reader));
    state->reader.reset(reader);
    source.reader = reader;
    uint16_t magic = 0;
    uint32_t firstOffset = 0;
    TX_TRY(TxStreamReaderReadUInt16(reader, &magic));
    if (magic != kMagic)
        return fail(TX_ERROR_INVALID_FORMAT);
    TX_TRY(TxStreamReaderReadUInt32(reader, &firstOffset));
    // Offset 0 would read the header itself as the first directory.
    if (firstOffset == 0)
        return fail(TX_ERROR_INVALID_FORMAT);
    // source.length counts the bytes from the TIFF's start on.
    TX_TRY(codec::bytesAfter(stream, source.start, &source.length));
    state->hasNext = true;
    state->nextDirectory = source.start + int64_t(firstOffset);
    *ppState = state.release();
    return TX_OK;
}

TxResultCode readNextPage(ReaderState& state, int32_t flags, TxTiffInfo* pInfo, TxImage** phImage)
{
    if (pInfo != nullptr)
        std::memset(pInfo, 0, sizeof *pInfo);
    if (!state.hasNext) {
        *phImage = nullptr;
        return TX_OK;
    }
    int64_t position = state.nextDirectory;
    // This is cleared before the directory is read, so a failure there ends the page sequence
    // instead of retrying the same offset.
    state.hasNext = false;
    // insert reports false for an offset already visited, which refuses a chain that loops back.
    if (!state.visited.insert(position).second)
        return fail(TX_ERROR_INVALID_FORMAT);

    Directory directory;
    TX_TRY(readDirectory(state.source, position, (flags & TX_TIFF_LOAD_KEEP_OTHER_TAGS) != 0, &directory));
    // The next link is recorded before the layout is checked, so a page refused below still lets
    // the following call go on to the next directory.
    state.hasNext = directory.hasNext;
    state.nextDirectory = directory.nextPosition;

    Layout layout;
    TX_TRY(describeDirectory(directory, flags, &layout));
    TX_TRY(checkChunkData(state.source, layout));
    // Compressed strips may claim a picture thousands of times their size.
    if (files::exceedsPixelLimit(layout.width, layout.height))
        return fail(TX_ERROR_NOT_SUPPORTED, files::kTooManyPixelsMessage);
    TxImage* raw = nullptr;
    // An empty vector is passed as a null pointer.
    const void* minValue = layout.minValue.empty() ? nullptr : layout.minValue.data();
    const void* maxValue = layout.maxValue.empty() ? nullptr : layout.maxValue.data();
    const void* palette = layout.palette.empty() ? nullptr : layout.palette.data();
    TX_TRY(TxImageCreateEx(layout.pixelFormat, minValue, maxValue, palette, layout.paletteLength, layout.width,
                           layout.height, 0, layout.horzResolution, layout.vertResolution, &raw));
    // The image is freed here if decoding or filling the info fails.
    tx::ImagePtr image(raw);
    TX_TRY(decodeChunks(state.source, layout, raw));
    if (pInfo != nullptr)
        TX_TRY(fillInfo(directory, layout, pInfo));
    *phImage = image.release();
    return TX_OK;
}

}  // namespace tx::tiff
