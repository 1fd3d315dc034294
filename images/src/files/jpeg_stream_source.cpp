// libjpeg source manager over a TxStream.
#include "files/jpeg_library.h"

#include <jerror.h>

namespace tx::files {

namespace {

struct StreamSource {
    jpeg_source_mgr base;  // first: libjpeg hands this pointer back
    HTxStream stream;
    JOCTET* buffer;
    boolean startOfFile;
    // The stream ran out after the start: a stand-in end marker is all that is left.
    boolean ended;
};

StreamSource& sourceOf(j_decompress_ptr cinfo)
{
    return *reinterpret_cast<StreamSource*>(cinfo->src);
}

void initSource(j_decompress_ptr cinfo)
{
    sourceOf(cinfo).startOfFile = TRUE;
}

boolean fillInputBuffer(j_decompress_ptr cinfo)
{
    StreamSource& source = sourceOf(cinfo);
    uint32_t count = 0;
    if (TxStreamRead(source.stream, source.buffer, kJpegStreamBufferSize, &count) < 0)
        ERREXIT(cinfo, JERR_FILE_READ);
    if (count == 0) {
        if (source.startOfFile)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // A file cut short decodes to its end: warn, and let an end-of-image
        // marker stand in for the missing rest.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source.buffer[0] = 0xFF;
        source.buffer[1] = JPEG_EOI;
        count = 2;
        source.ended = TRUE;
    }
    source.base.next_input_byte = source.buffer;
    source.base.bytes_in_buffer = count;
    source.startOfFile = FALSE;
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    StreamSource& source = sourceOf(cinfo);
    while (count > static_cast<long>(source.base.bytes_in_buffer)) {
        count -= static_cast<long>(source.base.bytes_in_buffer);
        fillInputBuffer(cinfo);
        // Skipping the stand-in marker would only ask for it again and again.
        if (source.ended)
            return;
    }
    source.base.next_input_byte += count;
    source.base.bytes_in_buffer -= static_cast<size_t>(count);
}

void termSource(j_decompress_ptr)
{
}

}  // namespace

void attachJpegStreamSource(j_decompress_ptr cinfo, HTxStream stream)
{
    auto* source = static_cast<StreamSource*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(StreamSource)));
    source->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo),
                                                                     JPOOL_PERMANENT, kJpegStreamBufferSize));
    source->stream = stream;
    source->startOfFile = TRUE;
    source->ended = FALSE;
    source->base.init_source = initSource;
    source->base.fill_input_buffer = fillInputBuffer;
    source->base.skip_input_data = skipInputData;
    source->base.resync_to_restart = jpeg_resync_to_restart;
    source->base.term_source = termSource;
    source->base.bytes_in_buffer = 0;
    source->base.next_input_byte = nullptr;
    cinfo->src = &source->base;
}

}  // namespace tx::files
