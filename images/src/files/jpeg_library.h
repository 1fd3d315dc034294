// libjpeg (6b interface) for the JPEG codec: the library header, the error
// manager that returns by long jump, and the source and destination managers
// over a TxStream.
//
// Functions that call libjpeg run it between a setjmp and the error exit's
// longjmp; the frames in between hold plain data only (no object with a
// destructor), so nothing is skipped when libjpeg gives up.
#pragma once

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include "TxCore.h"

namespace tx::files {

// libjpeg's standard error manager whose exit jumps back instead of ending
// the program. The message of the last error or warning is kept for the report.
struct JpegErrorManager {
    jpeg_error_mgr base;  // first: libjpeg hands this pointer back
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Fills the manager and returns the pointer to store in the libjpeg object's err.
jpeg_error_mgr* initJpegErrorManager(JpegErrorManager* manager);

// Reports libjpeg's failure (-1) with its message.
TxResultCode failJpeg(const JpegErrorManager& manager);

// Reads the compressed data from the stream in blocks of kJpegStreamBufferSize.
void attachJpegStreamSource(j_decompress_ptr cinfo, HTxStream stream);
// Writes the compressed data to the stream in blocks of kJpegStreamBufferSize.
void attachJpegStreamDestination(j_compress_ptr cinfo, HTxStream stream);

inline constexpr size_t kJpegStreamBufferSize = 4096;

}  // namespace tx::files
