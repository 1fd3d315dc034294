// The state of an open TIFF file: its byte order and the next directory to
// read, page after page.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "bmp/codec_io.h"
#include "tiff/tiff_directory.h"
#include "tximages/bitmap.h"

namespace tx::tiff {

struct ReaderState {
    TiffSource source;
    tx::StreamReaderPtr reader;
    bool hasNext = false;
    int64_t nextDirectory = 0;
    // Directories already read: a chain that leads back to one of them is
    // broken and must not be followed round for ever.
    std::unordered_set<int64_t> visited;
};

// Reads the file header at the stream's position. The stream stays the
// caller's; the state is freed with delete.
TxResultCode openTiff(HTxStream stream, ReaderState** ppState);

// The next directory's image, or a null image once none is left. pInfo (may
// be null) gets the directory's metadata on success and is left empty
// otherwise.
TxResultCode readNextPage(ReaderState& state, int32_t flags, TxTiffInfo* pInfo, TxImage** phImage);

}  // namespace tx::tiff
