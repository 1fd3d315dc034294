// Image readers: the images of one file, one after another.
#include "files/image_reader.h"

#include <memory>

#include "TxCheck.hpp"
#include "files/file_streams.h"

namespace {

using tx::files::kCannotReadMessage;
using tx::StreamPtr;

using tx::ImageReaderPtr;

// Opens a reader that owns the stream; the stream is freed when that fails.
TxResultCode openOwning(const TxImageFormat* hImageFormat, StreamPtr stream, TxImageReader** phImageReader)
{
    // Passes ownsStream 1, so the new reader frees the stream. When opening fails, TX_TRY returns
    // before the release and StreamPtr frees the stream here instead.
    TX_TRY(TxImageFormatOpenReader(hImageFormat, stream.get(), 1, phImageReader));
    // Ownership moves to the reader only now; without the release, StreamPtr would free a stream
    // the reader still reads.
    stream.release();
    return TX_OK;
}

template <class Char>
TxResultCode openFromFile(const TxImageFormat* hImageFormat, const Char* szFileName,
                          TxImageReader** phImageReader)
{
    TX_ENTER();
    TX_CHECK_NULL(hImageFormat);
    TX_CHECK_NULL(szFileName);
    TX_CHECK_NULL(phImageReader);
    // Checked before the file is opened, so a format that cannot read never touches the file.
    TX_CHECK(hImageFormat->ReadImageProc != nullptr, TX_ERROR_NOT_SUPPORTED, kCannotReadMessage);
    StreamPtr stream;
    TX_TRY(tx::files::openForReading(szFileName, &stream));
    return openOwning(hImageFormat, std::move(stream), phImageReader);
}

template <class Char>
TxResultCode createFromFile(const Char* szFileName, const TxImageFormat* hImageFormat,
                            TxImageReader** phImageReader)
{
    TX_ENTER();
    TX_CHECK_NULL(szFileName);
    TX_CHECK_NULL(phImageReader);
    // A null hImageFormat lets the registry pick a format by file name with the read flag. The
    // action then opens through the format-taking entry point, which checks read support again.
    return tx::files::withFormatFor(szFileName, hImageFormat, TX_IMAGE_FORMAT_SELECT_READ,
                                    [&](const TxImageFormat* format) {
                                        return tx::files::openReaderFromFile(format, szFileName, phImageReader);
                                    });
}

}  // namespace

extern "C" {

TxResultCode TxImageFormatOpenReader(const TxImageFormat* hImageFormat, HTxStream hStream, int ownsStream,
                                     TxImageReader** phImageReader)
{
    TX_ENTER();
    TX_CHECK_NULL(hImageFormat);
    TX_CHECK_NULL(hStream);
    TX_CHECK_NULL(phImageReader);
    *phImageReader = nullptr;
    // Comes after *phImageReader was cleared, so failures from here on leave the out pointer null.
    TX_CHECK(hImageFormat->ReadImageProc != nullptr, TX_ERROR_NOT_SUPPORTED, kCannotReadMessage);
    return tx::guard([&]() -> TxResultCode {
        // The braces zero every field, so a reader dropped on an early failure has OwnsStream 0,
        // State null and SingleImageRead 0, and owns no stream.
        ImageReaderPtr reader(new TxImageReader{});
        reader->Format = hImageFormat;
        reader->Stream = hStream;
        // Formats with an open procedure keep their per-reader state in State; formats without one
        // get the single-image handling in TxImageReaderRead.
        if (hImageFormat->OpenReaderProc != nullptr)
            TX_TRY(hImageFormat->OpenReaderProc(hStream, &reader->State));
        // Only a reader that opened takes the stream over; after a failure the
        // stream stays the caller's.
        reader->OwnsStream = ownsStream != 0 ? 1 : 0;
        reader->IsOpen = 1;
        *phImageReader = reader.release();
        return TX_OK;
    });
}

TxResultCode TxImageFormatOpenReaderFromFileW(const TxImageFormat* hImageFormat, const wchar_t* szFileName,
                                              TxImageReader** phImageReader)
{
    return openFromFile(hImageFormat, szFileName, phImageReader);
}

TxResultCode TxImageFormatOpenReaderFromFileA(const TxImageFormat* hImageFormat, const char* szFileName,
                                              TxImageReader** phImageReader)
{
    return openFromFile(hImageFormat, szFileName, phImageReader);
}

TxResultCode TxImageFormatOpenReaderFromMemory(const TxImageFormat* hImageFormat, const void* pBuffer,
                                               uint32_t size, TxImageReader** phImageReader)
{
    TX_ENTER();
    TX_CHECK_NULL(hImageFormat);
    // An empty block may come with a null pointer; any non-empty block must have one.
    if (size != 0)
        TX_CHECK_NULL(pBuffer);
    TX_CHECK_NULL(phImageReader);
    TX_CHECK(hImageFormat->ReadImageProc != nullptr, TX_ERROR_NOT_SUPPORTED, kCannotReadMessage);
    HTxStream raw = nullptr;
    // Read-only: the caller's block is never written through the stream.
    TX_TRY(TxMemoryStreamCreateFromBufferEx(const_cast<void*>(pBuffer), size, 0, 0, 1, &raw));
    // The reader owns only the stream made here; the caller's block stays the caller's and must
    // remain valid while the reader reads.
    return openOwning(hImageFormat, StreamPtr(raw), phImageReader);
}

TxResultCode TxImageReaderCreateFromFileW(const wchar_t* szFileName, const TxImageFormat* hImageFormat,
                                          TxImageReader** phImageReader)
{
    return createFromFile(szFileName, hImageFormat, phImageReader);
}

TxResultCode TxImageReaderCreateFromFileA(const char* szFileName, const TxImageFormat* hImageFormat,
                                          TxImageReader** phImageReader)
{
    return createFromFile(szFileName, hImageFormat, phImageReader);
}

TxResultCode TxImageReaderRead(TxImageReader* hImageReader, TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(hImageReader);
    TX_CHECK_NULL(phImage);
    TX_CHECK(hImageReader->IsOpen != 0, TX_ERROR_INVALID_OPERATION, L"The image reader is closed");
    const TxImageFormat& format = *hImageReader->Format;
    void* state = hImageReader->State;
    // A format without OpenReaderProc yields one image: the first call reads it, and every later
    // call answers TX_OK with a null image.
    if (format.OpenReaderProc == nullptr) {
        if (hImageReader->SingleImageRead != 0) {
            *phImage = nullptr;
            return TX_OK;
        }
        // The flag is set before ReadImageProc runs, and its address is passed as the state in
        // place of the null State.
        hImageReader->SingleImageRead = 1;
        state = &hImageReader->SingleImageRead;
    }
    TxImage* image = nullptr;
    // Whatever ReadImageProc yields is passed on as it is; *phImage is written only when the read
    // succeeds.
    TX_TRY(format.ReadImageProc(hImageReader->Stream, state, &image));
    *phImage = image;
    return TX_OK;
}

TxResultCode TxImageReaderIsOpen(const TxImageReader* hImageReader, int* pValue)
{
    TX_ENTER();
    TX_CHECK_NULL(hImageReader);
    TX_CHECK_NULL(pValue);
    *pValue = hImageReader->IsOpen;
    return TX_OK;
}

TxResultCode TxImageReaderGetFormat(const TxImageReader* hImageReader, const TxImageFormat** phImageFormat)
{
    TX_ENTER();
    TX_CHECK_NULL(hImageReader);
    TX_CHECK_NULL(phImageFormat);
    *phImageFormat = hImageReader->Format;
    return TX_OK;
}

TxResultCode TxImageReaderClose(TxImageReader* hImageReader)
{
    TX_ENTER();
    TX_CHECK_NULL(hImageReader);
    // Closing twice is allowed: the second call finds IsOpen 0 and does nothing.
    if (hImageReader->IsOpen == 0)
        return TX_OK;
    hImageReader->IsOpen = 0;
    // IsOpen is cleared before the stream is closed, so even when TxStreamClose fails the reader
    // counts as closed and a second call does not close the stream again.
    if (hImageReader->OwnsStream != 0)
        TX_TRY(TxStreamClose(hImageReader->Stream));
    return TX_OK;
}

void TxImageReaderFree(TxImageReader* hImageReader)
{
    // Works on open and closed readers alike; TxImageReaderClose is not needed first.
    if (hImageReader == nullptr)
        return;
    const TxImageFormat& format = *hImageReader->Format;
    // CloseReaderProc runs only for state that an OpenReaderProc created, and only when the format
    // has a close procedure.
    if (format.OpenReaderProc != nullptr && hImageReader->State != nullptr && format.CloseReaderProc != nullptr)
        format.CloseReaderProc(hImageReader->State);
    // An owned stream is freed whether or not it was closed before; a stream the caller kept is
    // left alone.
    if (hImageReader->OwnsStream != 0)
        TxStreamFree(hImageReader->Stream);
    delete hImageReader;
}

}  // extern "C"
