// libpng 1.6 for the PNG codec: the library header, and the stream callbacks
// and error handlers that connect it to a TxStream.
//
// Functions that call libpng run it between a setjmp on png_jmpbuf and the
// error handler's png_longjmp; the frames in between hold plain data only (no
// object with a destructor), so nothing is skipped when libpng gives up.
#pragma once

#include <png.h>

#include "TxCore.h"
#include "files/png_chunk_watcher.h"

namespace tx::files {

// What the callbacks of one read or write work with; libpng hands it back as
// its io and error pointer.
struct PngStreamContext {
    HTxStream stream;
    PngChunkWatcher chunks;  // reading only
    char message[128];       // libpng's last error
};

// The structures are made for the version of the header compiled against:
// libpng refuses any other.
png_structp createPngReader(PngStreamContext* context);
png_structp createPngWriter(PngStreamContext* context);

// Stream callbacks; a failing stream, or a read that ends early, is a libpng error.
void readFromStream(png_structp png, png_bytep data, size_t length);
void writeToStream(png_structp png, png_bytep data, size_t length);
void flushStream(png_structp png);

// Reports libpng's failure (-1) with its message.
TxResultCode failPng(const PngStreamContext& context);

}  // namespace tx::files
