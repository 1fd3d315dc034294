// libjpeg destination manager over a TxStream.
#include "files/jpeg_library.h"

#include <jerror.h>

namespace tx::files {

namespace {

// base must stay the first member: libjpeg holds only &base in cinfo->dest, and destinationOf
// casts that back to the whole record.
struct StreamDestination {
    jpeg_destination_mgr base;  // first: libjpeg hands this pointer back
    HTxStream stream;
    JOCTET* buffer;
};

StreamDestination& destinationOf(j_compress_ptr cinfo)
{
    return *reinterpret_cast<StreamDestination*>(cinfo->dest);
}

void restartBuffer(StreamDestination& destination)
{
    destination.base.next_output_byte = destination.buffer;
    destination.base.free_in_buffer = kJpegStreamBufferSize;
}

void initDestination(j_compress_ptr cinfo)
{
    StreamDestination& destination = destinationOf(cinfo);
    // The buffer comes from libjpeg's image pool when compression starts, so libjpeg releases it
    // itself; nothing here frees it.
    destination.buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kJpegStreamBufferSize));
    restartBuffer(destination);
}

void writeBytes(j_compress_ptr cinfo, size_t count)
{
    // A negative write result becomes libjpeg's write error, whose exit long-jumps back to the
    // function that started the compression.
    if (TxStreamWrite(destinationOf(cinfo).stream, destinationOf(cinfo).buffer, static_cast<uint32_t>(count)) < 0)
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

boolean emptyOutputBuffer(j_compress_ptr cinfo)
{
    // libjpeg calls this with the whole buffer full, whatever free_in_buffer says.
    writeBytes(cinfo, kJpegStreamBufferSize);
    restartBuffer(destinationOf(cinfo));
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    // Only the filled part is written: 4096 bytes with 1000 still free gives 3096.
    const size_t filled = kJpegStreamBufferSize - destinationOf(cinfo).base.free_in_buffer;
    if (filled > 0)
        writeBytes(cinfo, filled);
}

}  // namespace

void attachJpegStreamDestination(j_compress_ptr cinfo, HTxStream stream)
{
    // The record sits in the permanent pool, so it lasts until the compression object is
    // destroyed; buffer stays null until init_destination runs.
    auto* destination = static_cast<StreamDestination*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(StreamDestination)));
    destination->stream = stream;
    destination->buffer = nullptr;
    destination->base.init_destination = initDestination;
    destination->base.empty_output_buffer = emptyOutputBuffer;
    destination->base.term_destination = termDestination;
    cinfo->dest = &destination->base;
}

}  // namespace tx::files
