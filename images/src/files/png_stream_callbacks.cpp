// libpng's connection to a TxStream: read, write and flush callbacks, and the
// error handler that jumps back to the function that called libpng.
#include <algorithm>
#include <cstring>

#include "TxCheck.hpp"
#include "files/library_message.h"
#include "files/png_library.h"

namespace tx::files {

namespace {

PngStreamContext& contextOf(png_structp png)
{
    return *static_cast<PngStreamContext*>(png_get_io_ptr(png));
}

[[noreturn]] void onError(png_structp png, png_const_charp message)
{
    auto& context = *static_cast<PngStreamContext*>(png_get_error_ptr(png));
    const size_t length = strnlen(message, sizeof context.message - 1);
    std::memcpy(context.message, message, length);
    context.message[length] = '\0';
    png_longjmp(png, 1);
}

// Warnings change nothing that the codec reports; a library has no console.
void onWarning(png_structp, png_const_charp)
{
}

}  // namespace

png_structp createPngReader(PngStreamContext* context)
{
    context->message[0] = '\0';
    return png_create_read_struct(PNG_LIBPNG_VER_STRING, context, onError, onWarning);
}

png_structp createPngWriter(PngStreamContext* context)
{
    context->message[0] = '\0';
    return png_create_write_struct(PNG_LIBPNG_VER_STRING, context, onError, onWarning);
}

void readFromStream(png_structp png, png_bytep data, size_t length)
{
    PngStreamContext& context = contextOf(png);
    // A stream may deliver less than asked before its end; only a read of
    // nothing means the file ended early.
    size_t done = 0;
    while (done < length) {
        const uint32_t wanted = static_cast<uint32_t>(std::min<size_t>(length - done, UINT32_MAX));
        uint32_t count = 0;
        if (TxStreamRead(context.stream, data + done, wanted, &count) < 0 || count == 0)
            png_error(png, "TxStream read failed");
        done += count;
    }
    context.chunks.see(data, length);
}

void writeToStream(png_structp png, png_bytep data, size_t length)
{
    if (length > UINT32_MAX || TxStreamWrite(contextOf(png).stream, data, static_cast<uint32_t>(length)) < 0)
        png_error(png, "TxStream write failed");
}

void flushStream(png_structp png)
{
    if (TxStreamFlush(contextOf(png).stream) < 0)
        png_error(png, "TxStream flush failed");
}

TxResultCode failPng(const PngStreamContext& context)
{
    return failWithLibraryMessage(context.message, sizeof context.message);
}

}  // namespace tx::files
