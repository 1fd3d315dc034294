// Loading and saving one image through a format of the registry, by stream,
// file name or memory.
#include <memory>

#include "TxCheck.hpp"
#include "files/decoded_size.h"
#include "files/file_streams.h"
#include "files/image_reader.h"

namespace {

using tx::files::kCannotWriteMessage;

// Reported when TxImageReaderRead succeeds but leaves the image null, so that no load ever returns
// TX_OK with *phImage unset.
constexpr const wchar_t* kNoImageMessage = L"The file holds no image";

using tx::ImageReaderPtr;

// Opens a reader with open(&reader), reads its first image and frees it.
template <class Open>
TxResultCode loadFirstImage(Open open, TxImage** phImage)
{
    // Stays null if open fails; TX_TRY then returns before anything takes ownership, so there is
    // nothing to free.
    TxImageReader* raw = nullptr;
    TX_TRY(open(&raw));
    // From here on, every return, including the failing TX_TRY and TX_CHECK below, frees the
    // reader through this pointer.
    const ImageReaderPtr reader(raw);
    TxImage* image = nullptr;
    // Only the first image is read; any later images in the source are never decoded.
    TX_TRY(TxImageReaderRead(reader.get(), &image));
    TX_CHECK(image != nullptr, TX_ERROR_INVALID_ARGUMENT, kNoImageMessage);
    *phImage = image;
    return TX_OK;
}

// A null phImage is refused like a file without image.
#define CHECK_IMAGE_OUT(phImage) TX_CHECK((phImage) != nullptr, TX_ERROR_INVALID_ARGUMENT, L"phImage is NULL")

// Prefers the single-image procedure and falls back to the multi-image one; each caller checks
// canWrite first, because with both procedures null the fallback would call through a null
// pointer.
TxResultCode saveImage(const TxImageFormat& format, const TxImage* hImage, HTxStream hStream)
{
    if (format.SaveImageProc != nullptr)
        return format.SaveImageProc(hImage, hStream);
    // A one-element array, so the multi-image procedure is told to write exactly one image.
    const TxImage* const images[] = {hImage};
    return format.SaveImagesProc(1, images, hStream);
}

// A format can save if it has either kind of save procedure; the save entry points refuse the rest
// with TX_ERROR_NOT_SUPPORTED before touching the stream.
bool canWrite(const TxImageFormat& format)
{
    return format.SaveImageProc != nullptr || format.SaveImagesProc != nullptr;
}

// One body for narrow and wide file names; all arguments are checked before the file is opened,
// and the reader comes from openReaderFromFile.
template <class Char>
TxResultCode loadFromFile(const TxImageFormat* hImageFormat, const Char* szFileName, TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(hImageFormat);
    TX_CHECK_NULL(szFileName);
    CHECK_IMAGE_OUT(phImage);
    return tx::guard([&] {
        return loadFirstImage(
            [&](TxImageReader** reader) { return tx::files::openReaderFromFile(hImageFormat, szFileName, reader); },
            phImage);
    });
}

// encodeToFile supplies the stream for the named file, and the callback writes the image into it
// through saveImage.
template <class Char>
TxResultCode saveToFile(const TxImageFormat* hImageFormat, const TxImage* hImage, const Char* szFileName)
{
    TX_ENTER();
    TX_CHECK_NULL(hImageFormat);
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(szFileName);
    TX_CHECK(canWrite(*hImageFormat), TX_ERROR_NOT_SUPPORTED, kCannotWriteMessage);
    return tx::guard([&]() -> TxResultCode {
        TX_TRY(tx::files::encodeToFile(
            [&](HTxStream stream) { return saveImage(*hImageFormat, hImage, stream); }, szFileName));
        return TX_OK;
    });
}

// The flat file calls of either kind of file name, as one overload set for
// the by-name entry points below.
inline TxResultCode saveImageToFile(const TxImageFormat* hImageFormat, const TxImage* hImage,
                                    const wchar_t* szFileName)
{
    // Goes back through the exported call, so its null and writability checks run again for
    // whichever format was chosen.
    return TxImageFormatSaveImageToFileW(hImageFormat, hImage, szFileName);
}

inline TxResultCode saveImageToFile(const TxImageFormat* hImageFormat, const TxImage* hImage, const char* szFileName)
{
    return TxImageFormatSaveImageToFileA(hImageFormat, hImage, szFileName);
}

inline TxResultCode loadImageFromFile(const TxImageFormat* hImageFormat, const wchar_t* szFileName,
                                      TxImage** phImage)
{
    return TxImageFormatLoadImageFromFileW(hImageFormat, szFileName, phImage);
}

inline TxResultCode loadImageFromFile(const TxImageFormat* hImageFormat, const char* szFileName, TxImage** phImage)
{
    return TxImageFormatLoadImageFromFileA(hImageFormat, szFileName, phImage);
}

// hImageFormat is not checked here: withFormatFor gets it as given, together with the file name
// and the read selector, and hands the format it settles on to the callback.
template <class Char>
TxResultCode createFromFile(const Char* szFileName, const TxImageFormat* hImageFormat, TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(szFileName);
    TX_CHECK_NULL(phImage);
    return tx::files::withFormatFor(szFileName, hImageFormat, TX_IMAGE_FORMAT_SELECT_READ,
                                    [&](const TxImageFormat* format) {
                                        return loadImageFromFile(format, szFileName, phImage);
                                    });
}

// The size comes from readStatedSize, which is handed a loader that reads the file through the
// chosen format into an image.
template <class Char>
TxResultCode sizeFromFile(const Char* szFileName, const TxImageFormat* hImageFormat, uint32_t* pWidth,
                          uint32_t* pHeight)
{
    TX_ENTER();
    TX_CHECK_NULL(szFileName);
    TX_CHECK_NULL(pWidth);
    TX_CHECK_NULL(pHeight);
    return tx::files::withFormatFor(szFileName, hImageFormat, TX_IMAGE_FORMAT_SELECT_READ,
                                    [&](const TxImageFormat* format) {
                                        return tx::files::readStatedSize(
                                            [&](TxImage** image) {
                                                return loadImageFromFile(format, szFileName, image);
                                            },
                                            pWidth, pHeight);
                                    });
}

// Like createFromFile but with the write selector; hImage is checked here and again by the file
// save it reaches.
template <class Char>
TxResultCode saveByName(const TxImage* hImage, const Char* szFileName, const TxImageFormat* hImageFormat)
{
    TX_ENTER();
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(szFileName);
    return tx::files::withFormatFor(szFileName, hImageFormat, TX_IMAGE_FORMAT_SELECT_WRITE,
                                    [&](const TxImageFormat* format) {
                                        return saveImageToFile(format, hImage, szFileName);
                                    });
}

}  // namespace

extern "C" {

// The reader is opened on the caller's stream with 0 as its third argument, and only its first
// image is kept.
TxResultCode TxImageFormatLoadImage(const TxImageFormat* hImageFormat, HTxStream hStream, TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(hImageFormat);
    TX_CHECK_NULL(hStream);
    CHECK_IMAGE_OUT(phImage);
    return tx::guard([&] {
        return loadFirstImage(
            [&](TxImageReader** reader) { return TxImageFormatOpenReader(hImageFormat, hStream, 0, reader); },
            phImage);
    });
}

TxResultCode TxImageFormatLoadImageFromFileW(const TxImageFormat* hImageFormat, const wchar_t* szFileName,
                                             TxImage** phImage)
{
    return loadFromFile(hImageFormat, szFileName, phImage);
}

TxResultCode TxImageFormatLoadImageFromFileA(const TxImageFormat* hImageFormat, const char* szFileName,
                                             TxImage** phImage)
{
    return loadFromFile(hImageFormat, szFileName, phImage);
}

TxResultCode TxImageFormatLoadImageFromMemory(const TxImageFormat* hImageFormat, const void* pBuffer,
                                              uint32_t size, TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(hImageFormat);
    // A zero size allows a null buffer: size 0 with pBuffer null passes, while size 10 with
    // pBuffer null is refused.
    if (size != 0)
        TX_CHECK_NULL(pBuffer);
    CHECK_IMAGE_OUT(phImage);
    return tx::guard([&] {
        return loadFirstImage(
            [&](TxImageReader** reader) {
                return TxImageFormatOpenReaderFromMemory(hImageFormat, pBuffer, size, reader);
            },
            phImage);
    });
}

TxResultCode TxImageFormatSaveImage(const TxImageFormat* hImageFormat, const TxImage* hImage, HTxStream hStream)
{
    TX_ENTER();
    TX_CHECK_NULL(hImageFormat);
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(hStream);
    TX_CHECK(canWrite(*hImageFormat), TX_ERROR_NOT_SUPPORTED, kCannotWriteMessage);
    TX_TRY(saveImage(*hImageFormat, hImage, hStream));
    return TX_OK;
}

TxResultCode TxImageFormatSaveImageToFileW(const TxImageFormat* hImageFormat, const TxImage* hImage,
                                           const wchar_t* szFileName)
{
    return saveToFile(hImageFormat, hImage, szFileName);
}

TxResultCode TxImageFormatSaveImageToFileA(const TxImageFormat* hImageFormat, const TxImage* hImage,
                                           const char* szFileName)
{
    return saveToFile(hImageFormat, hImage, szFileName);
}

// encodeToMemory provides the stream and sets *ppBuffer and *pSize from what the save wrote into
// it.
TxResultCode TxImageFormatSaveImageToMemory(const TxImageFormat* hImageFormat, const TxImage* hImage,
                                            void** ppBuffer, uint32_t* pSize)
{
    TX_ENTER();
    TX_CHECK_NULL(hImageFormat);
    TX_CHECK_NULL(hImage);
    TX_CHECK_NULL(ppBuffer);
    TX_CHECK_NULL(pSize);
    TX_CHECK(canWrite(*hImageFormat), TX_ERROR_NOT_SUPPORTED, kCannotWriteMessage);
    return tx::guard([&]() -> TxResultCode {
        TX_TRY(tx::files::encodeToMemory(
            [&](HTxStream stream) { return saveImage(*hImageFormat, hImage, stream); }, ppBuffer, pSize));
        return TX_OK;
    });
}

TxResultCode TxImageCreateFromFileW(const wchar_t* szFileName, const TxImageFormat* hImageFormat,
                                    TxImage** phImage)
{
    return createFromFile(szFileName, hImageFormat, phImage);
}

TxResultCode TxImageCreateFromFileA(const char* szFileName, const TxImageFormat* hImageFormat, TxImage** phImage)
{
    return createFromFile(szFileName, hImageFormat, phImage);
}

TxResultCode TxImageGetSizeFromFileW(const wchar_t* szFileName, const TxImageFormat* hImageFormat, uint32_t* pWidth,
                                     uint32_t* pHeight)
{
    return sizeFromFile(szFileName, hImageFormat, pWidth, pHeight);
}

TxResultCode TxImageGetSizeFromFileA(const char* szFileName, const TxImageFormat* hImageFormat, uint32_t* pWidth,
                                     uint32_t* pHeight)
{
    return sizeFromFile(szFileName, hImageFormat, pWidth, pHeight);
}

// Needs no format or image: it only reports the value of maxImagePixels.
TxResultCode TxImageGetMaxPixels(uint64_t* pValue)
{
    TX_ENTER();
    TX_CHECK_NULL(pValue);
    *pValue = tx::files::maxImagePixels();
    return TX_OK;
}

TxResultCode TxImageSaveToFileW(const TxImage* hImage, const wchar_t* szFileName, const TxImageFormat* hImageFormat)
{
    return saveByName(hImage, szFileName, hImageFormat);
}

TxResultCode TxImageSaveToFileA(const TxImage* hImage, const char* szFileName, const TxImageFormat* hImageFormat)
{
    return saveByName(hImage, szFileName, hImageFormat);
}

}  // extern "C"
