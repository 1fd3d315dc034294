// The format registry, format choice by file name, image readers, loading and
// saving through the registry, and the image library's module information.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "files_test_support.h"
#include "TxImages.hpp"

namespace {

using namespace tx::test;

// Fetches the registry entry at an index and records a non-fatal failure if the lookup does not
// report TX_OK. The pointer then stays null, so callers that dereference it first assert it is
// non-null.
const TxImageFormat* formatAt(int32_t index)
{
    const TxImageFormat* format = nullptr;
    EXPECT_EQ(TxImageFormatGet(index, &format), TX_OK);
    return format;
}

// Gives the descriptor's Name, or "(none)" for a null descriptor. An expected null and an expected
// name can then be compared as plain strings in one assertion.
std::wstring nameOf(const TxImageFormat* format)
{
    return format == nullptr ? L"(none)" : format->Name;
}

// A small RGB image with a gradient, resolution 0.
tx::ImagePtr makeRgbImage(uint32_t width = 19, uint32_t height = 7)
{
    TxImage* image = nullptr;
    EXPECT_EQ(TxImageCreate(txpfRgb, width, height, 0, 0.0f, 0.0f, &image), TX_OK);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Each channel comes from the coordinates, so rows and columns differ and a lossless
            // round trip can be checked pixel by pixel. At x=2, y=3 the pixel is (26, 93, 1). With
            // the default 19 by 7 size the largest values are 18*13=234 and 6*31=186, so nothing
            // wraps at 8 bits.
            const TxRgb value{static_cast<uint8_t>(x * 13), static_cast<uint8_t>(y * 31), static_cast<uint8_t>(x ^ y)};
            EXPECT_EQ(TxImageSetRgbPixel(image, x, y, &value), TX_OK);
        }
    }
    // Ownership passes to the smart pointer, which frees the image when the caller's copy goes out
    // of scope.
    return tx::ImagePtr(image);
}

Bytes pngBytesOf(const TxImage* image)
{
    void* block = nullptr;
    uint32_t size = 0;
    // Encodes as PNG at the default compression level into a block handed back by the library.
    // takeBlock turns the block and its size into a Bytes value.
    EXPECT_EQ(TxPngSaveImageToMemory(image, TX_PNG_DEFAULT_COMPRESSION_LEVEL, &block, &size), TX_OK);
    return takeBlock(block, size);
}

// ------------------------------------------------------------- the table

struct RegistryRow {
    // One expected registry entry. canRead and canWrite hold the 0 or 1 that the CanRead and
    // CanWrite getters report.
    const wchar_t* name;
    const wchar_t* extension;
    const wchar_t* filter;
    int canRead;
    int canWrite;
};

TEST(FormatRegistry, HoldsFourFormatsInOrder)
{
    // Rows are in registry index order, because row i is compared with formatAt(i) and with the
    // i-th named getter.
    const RegistryRow rows[] = {
        {L"BMP", L"bmp", L"*.bmp;*.dib", 1, 1},
        {L"TIFF", L"tif", L"*.tif;*.tiff", 1, 0},
        {L"JPEG", L"jpg", L"*.jpg;*.jpeg;*.jpe;*.jfif", 1, 1},
        {L"PNG", L"png", L"*.png", 1, 1},
    };
    int32_t count = 0;
    ASSERT_EQ(TxImageFormatGetCount(&count), TX_OK);
    ASSERT_EQ(count, 4);
    using Getter = TxResultCode (*)(const TxImageFormat**);
    // The named getters are listed in the same order as the table. Each must hand back the very
    // same descriptor pointer as the indexed lookup, not just one with equal contents.
    const Getter named[] = {TxImageFormatGetBmp, TxImageFormatGetTiff, TxImageFormatGetJpeg, TxImageFormatGetPng};
    for (int32_t i = 0; i < count; ++i) {
        const TxImageFormat* format = formatAt(i);
        ASSERT_NE(format, nullptr);
        const TxImageFormat* byName = nullptr;
        ASSERT_EQ(named[i](&byName), TX_OK);
        EXPECT_EQ(byName, format);

        // Sixty-four characters exceeds the longest expected text, the 25-character JPEG filter
        // plus its terminator. The getters take no buffer size, so the buffer must already be
        // large enough.
        wchar_t text[64] = {};
        ASSERT_EQ(TxImageFormatGetNameW(format, text), TX_OK);
        EXPECT_EQ(std::wstring(text), rows[i].name);
        ASSERT_EQ(TxImageFormatGetDefaultExtensionW(format, text), TX_OK);
        EXPECT_EQ(std::wstring(text), rows[i].extension);
        ASSERT_EQ(TxImageFormatGetFileFilterW(format, text), TX_OK);
        EXPECT_EQ(std::wstring(text), rows[i].filter);
        int canRead = -1, canWrite = -1;
        ASSERT_EQ(TxImageFormatCanRead(format, &canRead), TX_OK);
        ASSERT_EQ(TxImageFormatCanWrite(format, &canWrite), TX_OK);
        EXPECT_EQ(canRead, rows[i].canRead) << i;
        EXPECT_EQ(canWrite, rows[i].canWrite) << i;
        // No registered format sets SaveImagesProc. OpenReaderProc is set only at index 1, TIFF,
        // which is also the one entry that cannot write.
        EXPECT_EQ(format->SaveImagesProc, nullptr);
        EXPECT_EQ(format->OpenReaderProc != nullptr, i == 1) << "only TIFF reads several images";
    }
}

TEST(FormatRegistry, RefusesIndexOutsideTableBeforeOutPointer)
{
    const TxImageFormat* format = nullptr;
    // Index 4 equals the count, so it is the first index past the end. Negative indexes are
    // refused the same way.
    EXPECT_EQ(TxImageFormatGet(4, &format), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(TxImageFormatGet(-1, &format), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    // The range check comes before the null check on the out pointer. Index 4 with a null pointer
    // still gives OUT_OF_RANGE, while the valid index 0 with a null pointer gives NULL_ARGUMENT.
    EXPECT_EQ(TxImageFormatGet(4, nullptr), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(TxImageFormatGet(0, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxImageFormatGetCount(nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxImageFormatGetPng(nullptr), TX_ERROR_NULL_ARGUMENT);
    int value = 0;
    EXPECT_EQ(TxImageFormatCanRead(nullptr, &value), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxImageFormatCanWrite(formatAt(0), nullptr), TX_ERROR_NULL_ARGUMENT);
}

TEST(FormatRegistry, TextGettersMeasureWithoutBuffer)
{
    const TxImageFormat* bmp = formatAt(0);
    const TxImageFormat* jpeg = formatAt(2);
    // With a null buffer the wide text getters return the length in characters instead of TX_OK.
    // "BMP" gives 3, and the JPEG filter gives 6+7+6+6 = 25 for its four patterns and three
    // separators. An error code comes back through the same return value.
    EXPECT_EQ(TxImageFormatGetNameW(bmp, nullptr), 3);
    EXPECT_EQ(TxImageFormatGetFileFilterW(jpeg, nullptr), 25);
    EXPECT_EQ(TxImageFormatGetNameW(nullptr, nullptr), TX_ERROR_NULL_ARGUMENT);

    // The narrow forms answer the UTF-8 length with and without a buffer.
    EXPECT_EQ(TxImageFormatGetNameA(jpeg, nullptr), 4);
    char text[64];
    // The buffer is prefilled with '#' rather than zeros, so EXPECT_STREQ proves the getter wrote
    // its own terminator right after the text.
    std::memset(text, '#', sizeof text);
    // With a buffer the narrow getter still returns the length, 25, not TX_OK.
    EXPECT_EQ(TxImageFormatGetFileFilterA(jpeg, text), 25);
    EXPECT_STREQ(text, "*.jpg;*.jpeg;*.jpe;*.jfif");
    EXPECT_EQ(TxImageFormatGetDefaultExtensionA(jpeg, text), 3);
    EXPECT_STREQ(text, "jpg");
    EXPECT_EQ(TxImageFormatGetNameA(nullptr, text), TX_ERROR_NULL_ARGUMENT);
}

// ---------------------------------------------------- choosing by name

struct SelectCase {
    const wchar_t* fileName;
    // From the cases below: TIFF, which reads but cannot write, is chosen with 1 but not with 2 or
    // 3. So 1 asks for reading, 2 for writing and 3 for both.
    int flags;
    const wchar_t* expected;  // format name, or null for none
};

TEST(FormatSelection, ByEndingOfFileName)
{
    // The cases cover endings in any letter case, a full path, and the second pattern of each
    // filter (.dib, .tiff, .jpe, .jfif). They also cover near misses: no dot, an ending that is
    // not last, a trailing space, an empty name, and a non-ASCII character between the dot and the
    // ending.
    const SelectCase cases[] = {
        {L"photo.JPEG", 1, L"JPEG"},
        {L"C:\\pictures\\photo.jpg", 3, L"JPEG"},
        {L"x.jpe", 2, L"JPEG"},
        {L"scan.JfIf", 1, L"JPEG"},
        {L"a.TIF", 1, L"TIFF"},
        {L"a.tiff", 1, L"TIFF"},
        {L"a.TIF", 2, nullptr},  // TIFF cannot write
        {L"a.tif", 3, nullptr},
        {L"old.dib", 3, L"BMP"},
        {L"x.bmp", 2, L"BMP"},
        {L".png", 1, L"PNG"},  // as long as the ending itself
        {L"png", 1, nullptr},  // no dot
        {L"jpg", 1, nullptr},
        {L"archive.tif.bak", 1, nullptr},
        {L"picture.png ", 1, nullptr},
        {L"", 1, nullptr},
        {L"bild.\u00e4png", 1, nullptr},
    };
    for (const SelectCase& c : cases) {
        // The out pointer starts as a non-null sentinel. Cases that expect no format then prove
        // the call writes null rather than leaving the variable as it was.
        const TxImageFormat* format = reinterpret_cast<const TxImageFormat*>(1);
        // An unknown or unsuitable ending is not an error: the call still returns TX_OK and only
        // the out value tells the outcome.
        ASSERT_EQ(TxImageFormatSelectW(c.fileName, c.flags, &format), TX_OK) << c.fileName;
        EXPECT_EQ(nameOf(format), c.expected != nullptr ? c.expected : L"(none)") << c.fileName << " " << c.flags;
    }
}

TEST(FormatSelection, RefusesBadArguments)
{
    const TxImageFormat* format = nullptr;
    // Flag values 0, 4 and -1 are refused, while 1, 2 and 3 are accepted in the table above.
    EXPECT_EQ(TxImageFormatSelectW(L"a.png", 0, &format), TX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(TxImageFormatSelectW(L"a.png", 4, &format), TX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(TxImageFormatSelectW(L"a.png", -1, &format), TX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(TxImageFormatSelectW(nullptr, 1, &format), TX_ERROR_NULL_ARGUMENT);
    // Null pointers are reported before the flags.
    EXPECT_EQ(TxImageFormatSelectW(L"a.png", 0, nullptr), TX_ERROR_NULL_ARGUMENT);
    // The narrow form checks its name for null the same way as the wide form.
    EXPECT_EQ(TxImageFormatSelectA(nullptr, 1, &format), TX_ERROR_NULL_ARGUMENT);
}

TEST(FormatSelection, NarrowNamesAreUtf8)
{
    const TxImageFormat* format = nullptr;
    // The name before the dot is multi-byte UTF-8. It is decoded without trouble, and the
    // uppercase ending still selects PNG.
    ASSERT_EQ(TxImageFormatSelectA("\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.PNG", 1, &format), TX_OK);
    EXPECT_EQ(nameOf(format), L"PNG");
    ASSERT_EQ(TxImageFormatSelectA("notes.txt", 1, &format), TX_OK);
    // An unrecognised ending leaves a null format with TX_OK, as in the wide form.
    EXPECT_EQ(format, nullptr);
    EXPECT_EQ(TxImageFormatSelectA("a.png", 5, &format), TX_ERROR_INVALID_ARGUMENT);
}

// Broken UTF-8 would turn into U+FFFD and then match by its ending like any
// name: it matches no format, and the functions that choose by name refuse it
// as they refuse an unknown ending.
TEST(FormatSelection, NarrowNamesThatAreNotUtf8MatchNoFormat)
{
    // Each name holds byte sequences that are not valid UTF-8, placed before the dot in most and
    // after the ending in the last.
    const char* const broken[] = {"caf\xE9.png", "\xFF.jpg", "a\xC3.bmp", "\xED\xA0\x80.tif", "x.png\x80"};
    for (const char* name : broken) {
        // The out pointer starts as a real descriptor, so a null result proves the call overwrote
        // it.
        const TxImageFormat* format = formatAt(0);
        ASSERT_EQ(TxImageFormatSelectA(name, 1, &format), TX_OK) << name;
        EXPECT_EQ(format, nullptr) << name;
    }
    const TxImageFormat* format = nullptr;
    ASSERT_EQ(TxImageFormatSelectA("\xEF\xBF\xBD.png", 1, &format), TX_OK);   // U+FFFD spelt out
    // The replacement character written out as valid UTF-8 is an ordinary character, so the ending
    // alone decides and PNG is chosen. This separates invalid input from the character it is
    // turned into.
    EXPECT_EQ(nameOf(format), L"PNG");
    // Arguments are still checked first.
    EXPECT_EQ(TxImageFormatSelectA("\xFF.png", 5, &format), TX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(TxImageFormatSelectA("\xFF.png", 1, nullptr), TX_ERROR_NULL_ARGUMENT);

    TxImageReader* reader = nullptr;
    // Choosing by name happens before the file is opened. An invalid name therefore gives
    // NOT_SUPPORTED, like an unknown ending, rather than the file stream's code that a missing
    // file with a good name gives below.
    EXPECT_EQ(TxImageReaderCreateFromFileA("caf\xE9.png", nullptr, &reader), TX_ERROR_NOT_SUPPORTED);
    TxImage* image = nullptr;
    EXPECT_EQ(TxImageCreateFromFileA("caf\xE9.png", nullptr, &image), TX_ERROR_NOT_SUPPORTED);
}

// -------------------------------------------------------------- readers

TEST(ImageReader, SingleImageFormatGivesOneImageThenNone)
{
    const tx::ImagePtr source = makeRgbImage();
    const Bytes png = pngBytesOf(source.get());
    TxImageReader* raw = nullptr;
    ASSERT_EQ(TxImageFormatOpenReaderFromMemory(formatAt(3), png.data(), static_cast<uint32_t>(png.size()), &raw),
              TX_OK);
    // The reader is wrapped at once so it is freed even when a later ASSERT leaves the test early.
    const tx::ImageReaderPtr reader(raw);

    int open = 0;
    ASSERT_EQ(TxImageReaderIsOpen(reader.get(), &open), TX_OK);
    EXPECT_EQ(open, 1);
    const TxImageFormat* format = nullptr;
    ASSERT_EQ(TxImageReaderGetFormat(reader.get(), &format), TX_OK);
    // The reader reports the same descriptor pointer it was opened with.
    EXPECT_EQ(format, formatAt(3));

    TxImage* image = nullptr;
    ASSERT_EQ(TxImageReaderRead(reader.get(), &image), TX_OK);
    const tx::ImagePtr first(image);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(imageRows(first.get()), imageRows(source.get()));

    // A sentinel again: the second read of a single-image format must succeed and write null to
    // signal that no images remain.
    image = reinterpret_cast<TxImage*>(1);
    ASSERT_EQ(TxImageReaderRead(reader.get(), &image), TX_OK);
    EXPECT_EQ(image, nullptr);

    ASSERT_EQ(TxImageReaderClose(reader.get()), TX_OK);
    ASSERT_EQ(TxImageReaderIsOpen(reader.get(), &open), TX_OK);
    EXPECT_EQ(open, 0);
    // After closing, reading is an invalid operation, while IsOpen still answers and reports 0.
    EXPECT_EQ(TxImageReaderRead(reader.get(), &image), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(TxImageReaderClose(reader.get()), TX_OK);  // closing twice is harmless
}

TEST(ImageReader, RefusesBadArguments)
{
    const TempDir scratch;
    const TxImageFormat* png = formatAt(3);
    // The sentinel shows whether failing calls touch the out pointer. It is reset to null before
    // the missing-file check, which requires null on failure.
    TxImageReader* reader = reinterpret_cast<TxImageReader*>(1);
    // Each null in turn (descriptor, stream, out pointer, memory block with a nonzero size, file
    // name) gives NULL_ARGUMENT.
    EXPECT_EQ(TxImageFormatOpenReader(nullptr, TxStreamGetNull(), 0, &reader), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxImageFormatOpenReader(png, nullptr, 0, &reader), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxImageFormatOpenReader(png, TxStreamGetNull(), 0, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxImageFormatOpenReaderFromMemory(png, nullptr, 4, &reader), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxImageFormatOpenReaderFromFileW(png, nullptr, &reader), TX_ERROR_NULL_ARGUMENT);
    // Creating a reader by name with an unknown ending is refused in both the wide and the narrow
    // form.
    EXPECT_EQ(TxImageReaderCreateFromFileW(L"x.txt", nullptr, &reader), TX_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(TxImageReaderCreateFromFileA("x.txt", nullptr, &reader), TX_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(TxImageReaderRead(nullptr, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxImageReaderClose(nullptr), TX_ERROR_NULL_ARGUMENT);
    // Freeing a null reader must simply return; there is no result code to check.
    TxImageReaderFree(nullptr);

    // A missing file reports the file stream's code, and nothing is handed out.
    reader = nullptr;
    EXPECT_EQ(TxImageReaderCreateFromFileA(scratch.file("missing.png").c_str(), nullptr, &reader), TX_ERROR_WIN32);
    EXPECT_EQ(reader, nullptr);
}

TEST(ImageReader, ReadsFilesChosenByName)
{
    const TempDir scratch;
    const tx::ImagePtr source = makeRgbImage();
    // The uppercase ending exercises case-insensitive selection for both the save and the reads.
    const std::string path = scratch.file("reader.PNG");
    // A null format lets the name choose PNG for the save.
    ASSERT_EQ(TxImageSaveToFileA(source.get(), path.c_str(), nullptr), TX_OK);
    // The same file is read through the narrow and the wide entry point. widen converts the narrow
    // path for the wide call.
    for (bool wide : {false, true}) {
        TxImageReader* raw = nullptr;
        const TxResultCode result = wide ? TxImageReaderCreateFromFileW(widen(path).c_str(), nullptr, &raw)
                                         : TxImageReaderCreateFromFileA(path.c_str(), nullptr, &raw);
        ASSERT_EQ(result, TX_OK);
        const tx::ImageReaderPtr reader(raw);
        TxImage* image = nullptr;
        ASSERT_EQ(TxImageReaderRead(reader.get(), &image), TX_OK);
        const tx::ImagePtr loaded(image);
        EXPECT_EQ(imageRows(loaded.get()), imageRows(source.get()));
    }
}

TEST(ImageReader, MultiPageFileGivesPagesInOrderThenNone)
{
    const std::string path = std::string(TX_TEST_SOURCE_DIR) + "/tests/fixtures/tiff/two_pages.tif";
    // The test is skipped, not failed, when the fixture file is absent.
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no two-page TIFF fixture";
    TxImageReader* raw = nullptr;
    ASSERT_EQ(TxImageReaderCreateFromFileA(path.c_str(), nullptr, &raw), TX_OK);
    const tx::ImageReaderPtr reader(raw);
    const TxImageFormat* format = nullptr;
    ASSERT_EQ(TxImageReaderGetFormat(reader.get(), &format), TX_OK);
    EXPECT_EQ(nameOf(format), L"TIFF");
    std::vector<tx::ImagePtr> pages;
    // Reads until the reader hands back null. The ASSERT_LE stops the loop if more than the
    // expected two pages keep coming.
    for (;;) {
        TxImage* image = nullptr;
        ASSERT_EQ(TxImageReaderRead(reader.get(), &image), TX_OK);
        if (image == nullptr)
            break;
        pages.emplace_back(image);
        ASSERT_LE(pages.size(), 2u);
    }
    ASSERT_EQ(pages.size(), 2u);
    // Loading by name gives the first page.
    TxImage* first = nullptr;
    ASSERT_EQ(TxImageCreateFromFileW(widen(path).c_str(), nullptr, &first), TX_OK);
    // Loading the same file by name must give the same pixels as the first page read through the
    // reader.
    EXPECT_EQ(imageRows(tx::ImagePtr(first).get()), imageRows(pages[0].get()));
}

TEST(ImageReader, FormatThatCannotReadIsRefused)
{
    // Every registered format reads; a descriptor without read procedure is
    // what a caller-made table could hold.
    const TxImageFormat writeOnly = {L"X", L"x", L"*.x", nullptr, nullptr, nullptr, TxPngSaveImageProc, nullptr};
    TxImageReader* reader = reinterpret_cast<TxImageReader*>(1);
    // A descriptor with no read procedure makes opening a reader fail with NOT_SUPPORTED, and the
    // sentinel out pointer is set to null.
    EXPECT_EQ(TxImageFormatOpenReader(&writeOnly, TxStreamGetNull(), 0, &reader), TX_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(reader, nullptr);
    TxImage* image = nullptr;
    // Loading from memory is refused on the same grounds.
    EXPECT_EQ(TxImageFormatLoadImageFromMemory(&writeOnly, "x", 1, &image), TX_ERROR_NOT_SUPPORTED);
}

// ----------------------------------------------------- loading and saving

TEST(LoadAndSave, LoadFunctionsRefuseNullImageWithInvalidArgument)
{
    // The temporary image is freed at the end of this statement, but the encoded bytes are kept.
    const Bytes png = pngBytesOf(makeRgbImage().get());
    const TxImageFormat* format = formatAt(3);
    // A null image out pointer gives INVALID_ARGUMENT in the load functions. A null descriptor or
    // stream gives NULL_ARGUMENT instead, as checked below.
    EXPECT_EQ(TxImageFormatLoadImageFromMemory(format, png.data(), static_cast<uint32_t>(png.size()), nullptr),
              TX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(TxImageFormatLoadImage(format, TxStreamGetNull(), nullptr), TX_ERROR_INVALID_ARGUMENT);
    // The file name need not exist: the null out pointer is reported before any file is opened.
    EXPECT_EQ(TxImageFormatLoadImageFromFileW(format, L"x.png", nullptr), TX_ERROR_INVALID_ARGUMENT);
    TxImage* image = nullptr;
    EXPECT_EQ(TxImageFormatLoadImage(nullptr, TxStreamGetNull(), &image), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxImageFormatLoadImage(format, nullptr, &image), TX_ERROR_NULL_ARGUMENT);
}

TEST(LoadAndSave, StreamStaysTheCallersAndIsReadFromItsPosition)
{
    const tx::ImagePtr source = makeRgbImage();
    HTxStream raw = nullptr;
    ASSERT_EQ(TxMemoryStreamCreate(&raw), TX_OK);
    const tx::StreamPtr stream(raw);
    // Four bytes before the PNG data make the image start at offset 4. The load must therefore
    // start at the stream's current position, not at its beginning.
    ASSERT_EQ(TxStreamWrite(stream.get(), "head", 4), TX_OK);
    ASSERT_EQ(TxImageFormatSaveImage(formatAt(3), source.get(), stream.get()), TX_OK);
    // The save leaves the position after the data, so it is moved back to where the image begins.
    ASSERT_EQ(TxStreamSetPosition(stream.get(), 4), TX_OK);
    TxImage* image = nullptr;
    ASSERT_EQ(TxImageFormatLoadImage(formatAt(3), stream.get(), &image), TX_OK);
    const tx::ImagePtr loaded(image);
    EXPECT_EQ(imageRows(loaded.get()), imageRows(source.get()));
    // Still usable: the load did not free or close it.
    int64_t position = 0;
    EXPECT_EQ(TxStreamGetPosition(stream.get(), &position), TX_OK);
}

TEST(LoadAndSave, RoundTripThroughEveryWritableFormatAndEveryForm)
{
    const TempDir scratch;
    const tx::ImagePtr source = makeRgbImage();
    // Indices 0, 2 and 3 are BMP, JPEG and PNG. TIFF at 1 cannot write and is left out.
    for (int32_t index : {0, 2, 3}) {
        const TxImageFormat* format = formatAt(index);
        SCOPED_TRACE(nameOf(format));
        void* block = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(TxImageFormatSaveImageToMemory(format, source.get(), &block, &size), TX_OK);
        const Bytes bytes = takeBlock(block, size);
        tx::ImagePtr fromMemory;
        // loadFromBytes runs the given loader over the bytes and places the result in fromMemory.
        ASSERT_EQ(loadFromBytes(
                      [&](const void* p, uint32_t n, TxImage** ph) {
                          return TxImageFormatLoadImageFromMemory(format, p, n, ph);
                      },
                      bytes, &fromMemory),
                  TX_OK);

        // The extension matches the format, so the load by name below picks the same format that
        // wrote the file.
        const std::string path = scratch.file(std::string("round.") + (index == 0 ? "bmp" : index == 2 ? "jpg" : "png"));
        ASSERT_EQ(TxImageFormatSaveImageToFileA(format, source.get(), path.c_str()), TX_OK);
        EXPECT_EQ(readBytes(path), bytes) << "file and memory hold the same encoding";
        TxImage* image = nullptr;
        ASSERT_EQ(TxImageFormatLoadImageFromFileW(format, widen(path).c_str(), &image), TX_OK);
        const tx::ImagePtr fromFile(image);
        ASSERT_EQ(TxImageCreateFromFileW(widen(path).c_str(), nullptr, &image), TX_OK);
        const tx::ImagePtr byName(image);
        // All three load paths decode the same bytes, so they must agree exactly, even for lossy
        // JPEG.
        EXPECT_EQ(imageRows(fromFile.get()), imageRows(fromMemory.get()));
        EXPECT_EQ(imageRows(byName.get()), imageRows(fromMemory.get()));
        if (index != 2) {  // JPEG is lossy
            EXPECT_EQ(imageRows(fromMemory.get()), imageRows(source.get()));
        }
    }
}

TEST(LoadAndSave, ByNameChoosesFormatOrRefuses)
{
    const TempDir scratch;
    const tx::ImagePtr source = makeRgbImage();
    // Saving by name to a .tif ending is refused because TIFF cannot write, and no file is left
    // behind.
    EXPECT_EQ(TxImageSaveToFileW(source.get(), widen(scratch.file("x.tif")).c_str(), nullptr), TX_ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(std::filesystem::exists(scratch.file("x.tif")));
    EXPECT_EQ(TxImageSaveToFileA(source.get(), scratch.file("x.txt").c_str(), nullptr), TX_ERROR_NOT_SUPPORTED);

    const std::string jpe = scratch.file("x.jpe");
    // The .jpe ending selects JPEG. The first two bytes checked are the JPEG start-of-image
    // marker.
    ASSERT_EQ(TxImageSaveToFileW(source.get(), widen(jpe).c_str(), nullptr), TX_OK);
    const Bytes written = readBytes(jpe);
    ASSERT_GE(written.size(), 2u);
    EXPECT_EQ(written[0], 0xFF);
    EXPECT_EQ(written[1], 0xD8);

    // A format given by the caller wins over the name.
    const std::string named = scratch.file("png_named.jpg");
    ASSERT_EQ(TxImageSaveToFileA(source.get(), named.c_str(), formatAt(3)), TX_OK);
    // Byte 1 of the PNG signature is 'P', so the explicit format was used despite the .jpg name.
    EXPECT_EQ(readBytes(named).at(1), 'P');
    TxImage* image = nullptr;
    // An explicit format makes the load succeed whatever the name says.
    ASSERT_EQ(TxImageCreateFromFileA(named.c_str(), formatAt(3), &image), TX_OK);
    TxImageFree(image);
    image = nullptr;
    // ...and the name alone picks JPEG, which does not read this file.
    EXPECT_EQ(TxImageCreateFromFileA(named.c_str(), nullptr, &image), TX_ERROR_GENERAL);
    // On a failed load the out pointer is left null.
    EXPECT_EQ(image, nullptr);

    // An unknown ending is refused before any file access. A known ending on a missing file
    // instead reports the file stream's code.
    EXPECT_EQ(TxImageCreateFromFileW(L"picture.unknown", nullptr, &image), TX_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(TxImageCreateFromFileW(widen(scratch.file("missing.png")).c_str(), nullptr, &image), TX_ERROR_WIN32);
    EXPECT_EQ(TxImageCreateFromFileW(nullptr, nullptr, &image), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxImageCreateFromFileW(L"x.png", nullptr, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxImageSaveToFileW(nullptr, L"x.png", nullptr), TX_ERROR_NULL_ARGUMENT);
}

// An existing file must survive a save that the codec refuses: the image is
// encoded before the file is opened for writing.
TEST(LoadAndSave, RefusedSaveLeavesExistingFileIntact)
{
    const TempDir scratch;
    TxImage* raw = nullptr;
    // Channels without colour meaning: no format can write them.
    ASSERT_EQ(TxImageCreate(0x301000, 4, 4, 0, 0.0f, 0.0f, &raw), TX_OK);
    const tx::ImagePtr noColour(raw);
    // Two palette entries of four bytes each, matching the entry count 2 passed to
    // TxImageCreateEx.
    const uint8_t alphaPalette[2 * 4] = {0, 0, 0, 255, 255, 255, 255, 0};
    ASSERT_EQ(TxImageCreateEx(txpfRgbAlphaIndexed8, nullptr, nullptr, alphaPalette, 2, 4, 4, 0, 0.0f, 0.0f, &raw),
              TX_OK);
    const tx::ImagePtr alphaIndexed(raw);
    const tx::ImagePtr rgb = makeRgbImage();

    // Each row holds a label, a save call for a given path, and the code that call must return.
    struct Row {
        const char* what;
        std::function<TxResultCode(const std::string&)> save;
        TxResultCode expected;
    };
    // Each row is refused at a different point: no colour model, a JPEG quality of 0 or 101, a
    // palette with alpha, a PNG level of 42, or a BMP save type of 99. All of them must leave the
    // file untouched.
    const Row rows[] = {
        {"registry, no colour model",
         [&](const std::string& p) { return TxImageSaveToFileA(noColour.get(), p.c_str(), formatAt(3)); },
         TX_ERROR_NOT_SUPPORTED},
        {"registry wide, JPEG of no colour model",
         [&](const std::string& p) {
             return TxImageFormatSaveImageToFileW(formatAt(2), noColour.get(), widen(p).c_str());
         },
         TX_ERROR_NOT_SUPPORTED},
        {"JPEG quality 0", [&](const std::string& p) { return TxJpegSaveImageToFileA(rgb.get(), 0, p.c_str()); },
         TX_ERROR_INVALID_ARGUMENT},
        {"JPEG quality 101",
         [&](const std::string& p) { return TxJpegSaveImageToFileW(rgb.get(), 101, widen(p).c_str()); },
         TX_ERROR_INVALID_ARGUMENT},
        // libpng itself refuses a palette with alpha, after the save began.
        {"PNG palette with alpha",
         [&](const std::string& p) { return TxPngSaveImageToFileA(alphaIndexed.get(), 6, p.c_str()); },
         TX_ERROR_GENERAL},
        {"PNG level zlib refuses",
         [&](const std::string& p) { return TxPngSaveImageToFileW(rgb.get(), 42, widen(p).c_str()); },
         TX_ERROR_GENERAL},
        {"BMP of no colour model", [&](const std::string& p) { return TxBmpSaveImageToFileA(noColour.get(), p.c_str()); },
         TX_ERROR_NOT_SUPPORTED},
        {"BMP save type out of range",
         [&](const std::string& p) {
             const TxBmpSaveOptions options{99, 1};
             return TxBmpSaveImageToFileExW(rgb.get(), &options, widen(p).c_str());
         },
         TX_ERROR_INVALID_ARGUMENT},
    };
    const Bytes old = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};
    for (const Row& row : rows) {
        // The old bytes are rewritten before every row, so each save meets the same existing file.
        // readBytes then proves the refused save left it byte for byte unchanged.
        const std::string path = scratch.file("keep.png");
        writeBytes(path, old);
        EXPECT_EQ(row.save(path), row.expected) << row.what;
        EXPECT_EQ(readBytes(path), old) << row.what;
    }
}

TEST(LoadAndSave, SaveRefusesNullsAndFormatsThatCannotWrite)
{
    const TempDir scratch;
    const tx::ImagePtr rgb = makeRgbImage();
    void* block = nullptr;
    uint32_t size = 0;
    // TIFF cannot write, so every save form, whether to memory, stream or file, reports
    // NOT_SUPPORTED.
    const TxImageFormat* tiff = formatAt(1);
    EXPECT_EQ(TxImageFormatSaveImageToMemory(tiff, rgb.get(), &block, &size), TX_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(TxImageFormatSaveImage(tiff, rgb.get(), TxStreamGetNull()), TX_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(TxImageFormatSaveImageToFileA(tiff, rgb.get(), scratch.file("x.tif").c_str()), TX_ERROR_NOT_SUPPORTED);
    // A null image, stream, block pointer or size pointer each gives NULL_ARGUMENT.
    EXPECT_EQ(TxImageFormatSaveImage(formatAt(3), nullptr, TxStreamGetNull()), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxImageFormatSaveImage(formatAt(3), rgb.get(), nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxImageFormatSaveImageToMemory(formatAt(3), rgb.get(), nullptr, &size), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxImageFormatSaveImageToMemory(formatAt(3), rgb.get(), &block, nullptr), TX_ERROR_NULL_ARGUMENT);
}

// --------------------------------------------------- module information

TEST(ImagesInfo, WideAndNarrowRecords)
{
    // The record is zero-initialised, so any text field the call fails to fill would compare as
    // empty.
    TxModuleInfoW wide{};
    ASSERT_EQ(TxImagesGetInfoW(&wide), TX_OK);
    EXPECT_EQ(std::wstring(wide.Title), L"Tarvenic Images 2.4");
    EXPECT_EQ(std::wstring(wide.Product), L"Tarvenic Images");
    EXPECT_EQ(std::wstring(wide.Company), L"Tarvenic");
    // Only the notice's presence is checked, not its wording.
    EXPECT_FALSE(std::wstring(wide.Notice).empty());
    EXPECT_EQ(wide.VersionMajor, 2);
    EXPECT_EQ(wide.VersionMinor, 4);
    EXPECT_EQ(wide.VersionBuild, 0);
    EXPECT_EQ(wide.VersionRevision, 0);

    TxModuleInfoA narrow{};
    ASSERT_EQ(TxImagesGetInfoA(&narrow), TX_OK);
    EXPECT_STREQ(narrow.Title, "Tarvenic Images 2.4");
    EXPECT_STREQ(narrow.Product, "Tarvenic Images");
    EXPECT_STREQ(narrow.Company, "Tarvenic");
    // The narrow notice, once widened, must equal the wide one, so both records carry the same
    // text.
    EXPECT_EQ(widen(narrow.Notice), std::wstring(wide.Notice));
    EXPECT_EQ(narrow.VersionMinor, 4);

    // Both record getters refuse a null record pointer with NULL_ARGUMENT.
    EXPECT_EQ(TxImagesGetInfoW(nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxImagesGetInfoA(nullptr), TX_ERROR_NULL_ARGUMENT);
}

}  // namespace
