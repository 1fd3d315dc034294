// The decoders' pixel limit: a picture of more pixels than TX_MAX_IMAGE_PIXELS
// allows (2^28 without it) is refused before anything is allocated by its
// header's size, each decoder with its own code for a file it cannot read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "TxImages.h"
#include "TxImages.hpp"
#include "tx_test/files.h"
#include "tx_test/samples.h"

namespace {

using Block = tx::BlockPtr<>;
using Image = tx::ImagePtr;
using Bytes = std::vector<uint8_t>;

constexpr const char* kVariable = "TX_MAX_IMAGE_PIXELS";

// Sets the variable for one scope and puts the previous value back.
class ScopedLimit {
public:
    explicit ScopedLimit(const char* value)
    {
        if (const char* old = std::getenv(kVariable))
            previous_ = old;
        if (value)
            setenv(kVariable, value, 1);
        else
            unsetenv(kVariable);
    }
    ~ScopedLimit()
    {
        if (previous_)
            setenv(kVariable, previous_->c_str(), 1);
        else
            unsetenv(kVariable);
    }

private:
    std::optional<std::string> previous_;
};

using Loader = TxResultCode (*)(const void*, uint32_t, TxImage**);
using Saver = TxResultCode (*)(const TxImage*, void**, uint32_t*);

// A 7 x 5 RGB picture (35 pixels) in each format.
Bytes saved(Saver save)
{
    TxImage* raw = nullptr;
    EXPECT_EQ(TxImageCreate(txpfRgb, 7, 5, 0, 0, 0, &raw), TX_OK);
    const Image image(raw);
    void* buffer = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(save(image.get(), &buffer, &size), TX_OK);
    const Block owner(buffer);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    return Bytes(bytes, bytes + size);
}

struct Decoder {
    const char* name;
    Loader load;
    Bytes file;
    uint32_t pixels;
    TxResultCode refusal;
};

std::vector<Decoder> decoders()
{
    const Saver png = [](const TxImage* i, void** b, uint32_t* s) { return TxPngSaveImageToMemory(i, 6, b, s); };
    const Saver jpeg = [](const TxImage* i, void** b, uint32_t* s) { return TxJpegSaveImageToMemory(i, 75, b, s); };
    return {
        {"BMP", TxBmpLoadImageFromMemory, saved(TxBmpSaveImageToMemory), 35, TX_ERROR_NOT_SUPPORTED},
        {"PNG", TxPngLoadImageFromMemory, saved(png), 35, TX_ERROR_GENERAL},
        {"JPEG", TxJpegLoadImageFromMemory, saved(jpeg), 35, TX_ERROR_GENERAL},
        {"TIFF", TxTiffLoadImageFromMemory, tx::test::readBytes(tx::test::fixturePath("tiff/rgb8_none.tif")), 0,
         TX_ERROR_NOT_SUPPORTED},
    };
}

TxResultCode load(const Decoder& decoder)
{
    TxImage* raw = nullptr;
    const TxResultCode result = decoder.load(decoder.file.data(), static_cast<uint32_t>(decoder.file.size()), &raw);
    const Image image(raw);
    EXPECT_EQ(image != nullptr, result == TX_OK) << decoder.name;
    return result;
}

uint32_t pixelsOf(const Decoder& decoder)
{
    if (decoder.pixels != 0)
        return decoder.pixels;
    TxImage* raw = nullptr;
    EXPECT_EQ(decoder.load(decoder.file.data(), static_cast<uint32_t>(decoder.file.size()), &raw), TX_OK);
    const Image image(raw);
    uint32_t width = 0, height = 0;
    TxImageGetWidth(raw, &width);
    TxImageGetHeight(raw, &height);
    return width * height;
}

TEST(PixelLimit, EachDecoderRefusesOnePixelTooManyWithItsCode)
{
    for (const Decoder& decoder : decoders()) {
        SCOPED_TRACE(decoder.name);
        const uint32_t pixels = pixelsOf(decoder);
        ASSERT_GT(pixels, 1u);
        {
            const ScopedLimit limit(std::to_string(pixels - 1).c_str());
            EXPECT_EQ(load(decoder), decoder.refusal);
        }
        {
            const ScopedLimit limit(std::to_string(pixels).c_str());
            EXPECT_EQ(load(decoder), TX_OK);
        }
    }
}

// Without the variable, or with a value that is not a positive whole number,
// the limit is 2^28 pixels: small pictures load.
TEST(PixelLimit, ValuesThatAreNotAPositiveNumberKeepTheDefault)
{
    for (const char* value : {static_cast<const char*>(nullptr), "", "0", "-5", "abc", "12abc", " 7",
                              "99999999999999999999999"}) {
        const ScopedLimit limit(value);
        for (const Decoder& decoder : decoders())
            EXPECT_EQ(load(decoder), TX_OK) << decoder.name << " with " << (value ? value : "(none)");
    }
}

// A JPEG file whose frame header claims width x height pixels.
Bytes claiming(Bytes jpeg, uint16_t width, uint16_t height)
{
    for (size_t i = 2; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // baseline frame header: length, precision, height, width
            jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<uint8_t>(height);
            jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<uint8_t>(width);
            break;
        }
    return jpeg;
}

// What a refused picture states: each format's header size is read without
// decoding the picture, whatever the limit, for a picture within the limit
// and for one far beyond it (a JPEG of a few bytes that claims 60,000 x 60,000
// pixels); a file that is no picture, or none at all, gives no size.
TEST(PixelLimit, EachFormatTellsTheSizeItsHeaderStates)
{
    const tx::test::TempDir folder;
    struct Case {
        std::string name;
        Bytes file;
        uint32_t width, height;
    };
    std::vector<Case> cases;
    for (const Decoder& decoder : decoders()) {
        const std::string ending = std::string(decoder.name) == "JPEG" ? ".jpg" : "." + std::string(decoder.name);
        if (decoder.pixels != 0)
            cases.push_back({decoder.name + ending, decoder.file, 7, 5});
        else
            cases.push_back({decoder.name + ending, decoder.file, 0, 0});  // the fixture's own size, below
        if (std::string(decoder.name) == "JPEG")
            cases.push_back({"huge.jpg", claiming(decoder.file, 60000, 60000), 60000, 60000});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = folder.wfile(c.name);
        tx::test::writeBytes(folder.file(c.name), c.file);
        if (c.width == 0) {
            TxImage* raw = nullptr;
            ASSERT_EQ(TxImageCreateFromFileW(path.c_str(), nullptr, &raw), TX_OK);
            const Image image(raw);
            TxImageGetWidth(raw, &c.width);
            TxImageGetHeight(raw, &c.height);
        }
        for (const char* value : {static_cast<const char*>(nullptr), "1"}) {
            const ScopedLimit limit(value);
            uint32_t width = 0, height = 0;
            EXPECT_EQ(TxImageGetSizeFromFileW(path.c_str(), nullptr, &width, &height), TX_OK);
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
        }
    }
    tx::test::writeBytes(folder.file("text.png"), {'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'});
    for (const char* name : {"text.png", "missing.png", "picture.gif"}) {
        uint32_t width = 7, height = 7;
        EXPECT_LT(TxImageGetSizeFromFileW(folder.wfile(name).c_str(), nullptr, &width, &height), 0) << name;
        EXPECT_EQ(width, 7u) << name;
    }
}

TEST(PixelLimit, TheLimitInForceIsTold)
{
    const struct {
        const char* value;
        uint64_t limit;
    } cases[] = {{nullptr, 268435456}, {"1000", 1000}, {"abc", 268435456}, {"0", 268435456},
                 {"1073741824", 1073741824}};
    for (const auto& c : cases) {
        const ScopedLimit limit(c.value);
        uint64_t value = 0;
        EXPECT_EQ(TxImageGetMaxPixels(&value), TX_OK);
        EXPECT_EQ(value, c.limit) << (c.value ? c.value : "(none)");
    }
    EXPECT_EQ(TxImageGetMaxPixels(nullptr), TX_ERROR_NULL_ARGUMENT);
}

}  // namespace
