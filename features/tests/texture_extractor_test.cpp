/*
 * Tests the texture extractor, which turns a grey image into 96 values that are stored in a
 * texture template. It can read the whole image, a rectangle of it, or the centred square of a
 * mask's bounding box, and Extract reaches these through an IMedia. The helpers build packed grey
 * or RGB images from byte vectors, plus box masks. Two stubs report type ids the extractor does
 * not accept, so the tests can check that it refuses them. Every Extract result is checked against
 * the direct ComputeFeatures, ExtractFromRect or ExtractInMask call on the same region.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TxImages.h"
#include "lumidor/media.h"
#include "lumidor/texture.h"
#include "TxImages.hpp"

namespace lumidor = tarvex::Lumidor;
using lumidor::Texture::FtrExtractorTexture;
using lumidor::Texture::FtrTemplateTexture;
using lumidor::Texture::TextureValues;

namespace {

// Rows are packed with no padding, so the stride is width times channels and pixels must hold
// width * height * channels bytes. RGB is the only three-channel format here. The returned
// ImagePtr owns the created image.
tx::ImagePtr makeImage(TxPixelFormat format, int width, int height, const std::vector<uint8_t>& pixels)
{
    const int channels = format == txpfRgb ? 3 : 1;
    TxImage* image = nullptr;
    EXPECT_EQ(TxImageCreateFromData(format, width, height, 0, 0, 0, width * channels, pixels.data(), &image), TX_OK);
    return tx::ImagePtr(image);
}

// Fills row-major at y * width + x. The size_t casts keep the index arithmetic out of int
// overflow.
tx::ImagePtr grayImage(int width, int height, uint8_t (*pixel)(int x, int y))
{
    std::vector<uint8_t> pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[size_t(y) * width + x] = pixel(x, y);
    return makeImage(txpfGrayscale, width, height, pixels);
}

// A grey pattern with structure at every scale.
uint8_t pattern(int x, int y)
{
    // The three waves add at most 60 + 40 + 20 to or from 128, so each pixel lies in 8..248 and
    // the cast never wraps.
    return static_cast<uint8_t>(128 + 60 * std::sin(x * 0.37 + y * 0.11) + 40 * std::cos(x * 0.05 - y * 0.21) +
                                20 * std::sin(x * y * 0.003));
}

// A mask whose non-zero pixels span columns x0..x1 and rows y0..y1.
tx::ImagePtr boxMask(int width, int height, int x0, int y0, int x1, int y1)
{
    // Both ranges are inclusive. Passing x1 = y1 = -1 with x0 = y0 = 0 runs no row at all and
    // gives an all-zero mask.
    std::vector<uint8_t> pixels(size_t(width) * height, 0);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            pixels[size_t(y) * width + x] = 255;
    return makeImage(txpfGrayscale, width, height, pixels);
}

std::vector<float> asVector(const TextureValues& values)
{
    // A null TextureValues becomes an empty vector, so a missing result compares unequal to any
    // real 96-value result instead of being dereferenced.
    return values ? std::vector<float>(values.get(), values.get() + 96) : std::vector<float>();
}

std::vector<float> templateValues(const FtrTemplateTexture& t)
{
    // Copies GetValueCount floats, so an unfilled template yields an empty vector.
    return t.GetValues() ? std::vector<float>(t.GetValues(), t.GetValues() + t.GetValueCount())
                         : std::vector<float>();
}

// A medium of a kind the extractor does not know.
class OtherMedia : public lumidor::IMedia {
public:
    // The comma expression stores 7 and then returns 0, so the call succeeds with a type id that
    // Extract answers with TX_ERROR_INVALID_ARGUMENT.
    int GetTypeId(int* pTypeId) const override { return *pTypeId = 7, 0; }
    int GetSubTypeId(int* pSubTypeId) const override { return *pSubTypeId = 0, 0; }
};

// A template of another kind.
class OtherTemplate : public lumidor::IFtrTemplate {
public:
    // Reports ids 2 and 1, the pair the SIFT template tests expect, which differ from the
    // extractor's 6 and 1. Every other method only succeeds, so the refusal can rest on the ids
    // alone.
    int GetTypeId(int* p) const override { return *p = 2, 0; }
    int GetSubTypeId(int* p) const override { return *p = 1, 0; }
    int Load(const void*, int, int*) override { return 0; }
    int Save(void*, int, int*) const override { return 0; }
    int GetData(void**) override { return 0; }
    int GetSize(int* p) const override { return *p = 0, 0; }
    int IsUsable(int* p) const override { return *p = 0, 0; }
};

TEST(FtrExtractorTexture, IdentifiesItself)
{
    FtrExtractorTexture extractor;
    int type = 0, subType = 0, size = 0;
    EXPECT_EQ(extractor.GetTypeId(&type), TX_OK);
    EXPECT_EQ(extractor.GetSubTypeId(&subType), TX_OK);
    EXPECT_EQ(extractor.GetMaxTemplateSize(&size), TX_OK);
    // These are the ids and maximum size that the extractor reports; the uniform-image test finds
    // the same 408 as the size of a filled template.
    EXPECT_EQ(type, 6);
    EXPECT_EQ(subType, 1);
    EXPECT_EQ(size, 408);
    EXPECT_EQ(extractor.GetTypeId(nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(extractor.GetMaxTemplateSize(nullptr), TX_ERROR_NULL_ARGUMENT);
}

// The uniform image stays uniform through the bank wherever the Gabor kernel
// reaches: values 0 to 77 (scales 0 to 12) are 0 at every grey level, except
// the four oblique orientations of scale 12, whose corners read 1.3 % of the
// unfiltered border (see the filter bank's tests) and so do not depend on the
// grey level.
TEST(FtrExtractorTexture, UniformImageHasNoTextureUpToScale12)
{
    FtrExtractorTexture extractor;
    std::vector<float> border;
    for (uint8_t grey : {0, 90, 128, 255}) {
        // The image is RGB, so this also covers Extract's path from a colour image to grey.
        const std::vector<uint8_t> rgb(200 * 150 * 3, grey);
        tx::ImagePtr image = makeImage(txpfRgb, 200, 150, rgb);
        lumidor::ImageMedia media(image.get());
        FtrTemplateTexture t;
        int extracted = 0;
        ASSERT_EQ(extractor.Extract(&media, &t, &extracted), TX_OK);
        EXPECT_EQ(extracted, 1);
        ASSERT_EQ(t.GetValueCount(), 96);
        int size = 0;
        EXPECT_EQ(t.GetSize(&size), TX_OK);
        EXPECT_EQ(size, 408);
        const std::vector<float> values = templateValues(t);
        // The first grey level's values become the reference for the four border-driven values;
        // every later grey level must reproduce them exactly.
        if (border.empty())
            border = values;
        for (int i = 0; i < 78; ++i) {
            // i / 6 is the scale and i % 3 != 0 picks orientations 1, 2, 4 and 5. For example, i =
            // 73 is scale 12, orientation 1, and is compared with border[73].
            const bool oblique12 = i / 6 == 12 && i % 3 != 0;
            EXPECT_EQ(values[i], oblique12 ? border[i] : 0.0f) << "grey " << int(grey) << " value " << i;
        }
    }
}

TEST(FtrExtractorTexture, ExtractIsComputeFeaturesOfTheGreyImage)
{
    tx::ImagePtr gray = grayImage(160, 120, pattern);
    FtrExtractorTexture extractor;
    const std::vector<float> direct = asVector(extractor.ComputeFeatures(gray.get()));
    ASSERT_EQ(direct.size(), 96u);

    lumidor::ImageMedia media(gray.get());
    FtrTemplateTexture t;
    int extracted = 0;
    ASSERT_EQ(extractor.Extract(&media, &t, &extracted), TX_OK);
    EXPECT_EQ(templateValues(t), direct);
    // Every value lies between 0 and 10000.
    for (float v : direct) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 10000.0f);
    }
    // Deterministic, also in a second extractor.
    FtrExtractorTexture other;
    // A fresh extractor and a repeated call on the same one must both give bit-identical values,
    // so no state carries over between calls.
    EXPECT_EQ(asVector(other.ComputeFeatures(gray.get())), direct);
    EXPECT_EQ(asVector(extractor.ComputeFeatures(gray.get())), direct);
}

TEST(FtrExtractorTexture, ExtractFromRectMatchesACopyOfTheRectangle)
{
    tx::ImagePtr gray = grayImage(160, 120, pattern);
    TxImage* crop = nullptr;
    // The arguments are x, y, width and height, the same order as ExtractFromRect below, so both
    // read the 70 x 50 region at (30, 20).
    ASSERT_EQ(TxImageCloneRect(gray.get(), 30, 20, 70, 50, &crop), TX_OK);
    tx::ImagePtr cropOwner(crop);
    FtrExtractorTexture extractor;
    const std::vector<float> fromRect = asVector(extractor.ExtractFromRect(gray.get(), 30, 20, 70, 50));
    ASSERT_EQ(fromRect.size(), 96u);
    EXPECT_EQ(fromRect, asVector(extractor.ComputeFeatures(crop)));
}

TEST(FtrExtractorTexture, MaskGivesTheCentredSquareOfItsBoundingBox)
{
    tx::ImagePtr gray = grayImage(120, 80, pattern);
    FtrExtractorTexture extractor;
    struct Case {
        const char* what;
        int x0, y0, x1, y1;        // mask pixels (inclusive); x1 < 0: empty mask
        int x, y, side;            // the square that is measured
    };
    // The side is the smaller extent and the square is centred along the larger one. Wide box:
    // extents 60 x 40, so x = 20 + (60 - 40) / 2 = 30 with y = 30. Tall box: extents 30 x 70, so y
    // = 5 + (70 - 30) / 2 = 25. Empty mask: the whole 120 x 80 image, side 80, x = (120 - 80) / 2
    // = 20.
    const Case cases[] = {
        // Box 60 x 40 (differences of the extreme columns and rows): side 40,
        // moved right by 10.
        {"wide box", 20, 30, 80, 70, 30, 30, 40},
        {"tall box", 10, 5, 40, 75, 10, 25, 30},
        {"empty mask: whole image", 0, 0, -1, -1, 20, 0, 80},
    };
    for (const Case& c : cases) {
        tx::ImagePtr mask = c.x1 < 0 ? boxMask(120, 80, 0, 0, -1, -1) : boxMask(120, 80, c.x0, c.y0, c.x1, c.y1);
        const std::vector<float> inMask = asVector(extractor.ExtractInMask(gray.get(), mask.get()));
        ASSERT_EQ(inMask.size(), 96u) << c.what;
        EXPECT_EQ(inMask, asVector(extractor.ExtractFromRect(gray.get(), c.x, c.y, c.side, c.side))) << c.what;

        // Extract through a masked medium must give exactly what ExtractInMask gives for that
        // mask.
        lumidor::ImageMediaWithMask media(gray.get(), mask.get());
        FtrTemplateTexture t;
        int extracted = 0;
        ASSERT_EQ(extractor.Extract(&media, &t, &extracted), TX_OK) << c.what;
        EXPECT_EQ(extracted, 1);
        EXPECT_EQ(templateValues(t), inMask) << c.what;
    }
}

TEST(FtrExtractorTexture, RegionsWithoutAreaGiveNoValues)
{
    tx::ImagePtr gray = grayImage(120, 80, pattern);
    FtrExtractorTexture extractor;
    struct Rect {
        const char* what;
        int x, y, width, height;
    };
    // The image is 120 x 80. Starting at 101 or 61 with a side of 20 leaves the image by one
    // pixel. INT32_MAX extents must be refused rather than overflow when added to x or y.
    const Rect rects[] = {
        {"zero width", 10, 10, 0, 20},   {"negative height", 10, 10, 20, -5}, {"left of the image", -1, 0, 20, 20},
        {"past the right", 101, 0, 20, 20}, {"past the bottom", 0, 61, 20, 20},
        {"huge", 0, 0, INT32_MAX, INT32_MAX},
    };
    for (const Rect& r : rects)
        EXPECT_EQ(extractor.ExtractFromRect(gray.get(), r.x, r.y, r.width, r.height), nullptr) << r.what;
    // 100 + 20 = 120 and 60 + 20 = 80, so this rectangle ends exactly at the image corner and is
    // accepted.
    EXPECT_NE(extractor.ExtractFromRect(gray.get(), 100, 60, 20, 20), nullptr) << "the last corner";
    EXPECT_EQ(extractor.ExtractFromRect(nullptr, 0, 0, 10, 10), nullptr);
    EXPECT_EQ(extractor.ComputeFeatures(nullptr), nullptr);

    // 48 bytes are a 4 x 4 image of 3 channels; ComputeFeatures gives null for it.
    tx::ImagePtr rgb = makeImage(txpfRgb, 4, 4, std::vector<uint8_t>(48, 1));
    EXPECT_EQ(extractor.ComputeFeatures(rgb.get()), nullptr) << "grey images only";
}

TEST(FtrExtractorTexture, ExtractRefusesBadInput)
{
    tx::ImagePtr gray = grayImage(120, 80, pattern);
    tx::ImagePtr rgbMask = makeImage(txpfRgb, 120, 80, std::vector<uint8_t>(120 * 80 * 3, 255));
    tx::ImagePtr smallMask = boxMask(60, 40, 0, 0, 59, 39);
    // The extent is measured as the difference of the extreme columns and rows, so a one-pixel
    // line, row or dot has zero width or height and is refused.
    tx::ImagePtr lineMask = boxMask(120, 80, 50, 10, 50, 70);    // one pixel wide
    tx::ImagePtr rowMask = boxMask(120, 80, 10, 40, 100, 40);    // one pixel high
    tx::ImagePtr dotMask = boxMask(120, 80, 30, 30, 30, 30);
    lumidor::ImageMedia media(gray.get());
    lumidor::ImageMediaWithMask withRgbMask(gray.get(), rgbMask.get());
    lumidor::ImageMediaWithMask withSmallMask(gray.get(), smallMask.get());
    lumidor::ImageMediaWithMask withLine(gray.get(), lineMask.get());
    lumidor::ImageMediaWithMask withRow(gray.get(), rowMask.get());
    lumidor::ImageMediaWithMask withDot(gray.get(), dotMask.get());
    OtherMedia other;
    OtherTemplate otherTemplate;
    FtrExtractorTexture extractor;

    struct Case {
        const char* what;
        lumidor::IMedia* media;
        bool textureTemplate;
        bool extractedPointer;
        int expected;
    };
    const Case cases[] = {
        {"no media", nullptr, true, true, TX_ERROR_NULL_ARGUMENT},
        {"no extracted flag", &media, true, false, TX_ERROR_NULL_ARGUMENT},
        {"unknown media", &other, true, true, TX_ERROR_INVALID_ARGUMENT},
        {"another kind of template", &media, false, true, TX_ERROR_INVALID_ARGUMENT},
        {"colour mask", &withRgbMask, true, true, TX_ERROR_INVALID_ARGUMENT},
        {"mask of another size", &withSmallMask, true, true, TX_ERROR_INVALID_ARGUMENT},
        {"mask one pixel wide", &withLine, true, true, TX_ERROR_INVALID_ARGUMENT},
        {"mask one pixel high", &withRow, true, true, TX_ERROR_INVALID_ARGUMENT},
        {"one-pixel mask", &withDot, true, true, TX_ERROR_INVALID_ARGUMENT},
    };
    for (const Case& c : cases) {
        FtrTemplateTexture t;
        int extracted = -1;
        // Selects either a real texture template or the stub of another kind, so the same call
        // covers both refusal paths.
        lumidor::IFtrTemplate* target = c.textureTemplate ? static_cast<lumidor::IFtrTemplate*>(&t) : &otherTemplate;
        EXPECT_EQ(extractor.Extract(c.media, target, c.extractedPointer ? &extracted : nullptr), c.expected)
            << c.what;
        // Whenever a medium and a flag pointer are given, each refusal in the table must still
        // write 0 to extracted.
        if (c.extractedPointer && c.media != nullptr) {
            EXPECT_EQ(extracted, 0) << c.what;
        }
        // A failed Extract must leave the texture template unusable.
        if (c.textureTemplate && c.media != nullptr && c.extractedPointer) {
            int usable = -1;
            t.IsUsable(&usable);
            EXPECT_EQ(usable, 0) << c.what << ": a failed extraction leaves no values";
        }
    }
    int extracted = 0;
    // A null template is refused with TX_ERROR_NULL_ARGUMENT, like a null medium.
    EXPECT_EQ(extractor.Extract(&media, nullptr, &extracted), TX_ERROR_NULL_ARGUMENT);
}

// Stripes whose grey level varies along angle k pi / 6, with a wavelength of 16
// pixels of a 200 x 200 image, which is 8 pixels (scale 4) once scaled to 100 x 100.
TEST(FtrExtractorTexture, ValuesAreScaleMajor)
{
    FtrExtractorTexture extractor;
    for (int k = 0; k < 6; ++k) {
        std::vector<uint8_t> pixels(200 * 200);
        const double angle = k * M_PI / 6;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 200; ++x) {
                // The stripes fill a disc of radius 70 around the image centre (99.5, 99.5);
                // outside it every pixel is flat 128, as is the whole border.
                const double dx = x - 99.5, dy = y - 99.5;
                const double phase = 2 * M_PI * (x * std::cos(angle) + y * std::sin(angle)) / 16;
                pixels[size_t(y) * 200 + x] =
                    dx * dx + dy * dy < 70 * 70 ? static_cast<uint8_t>(std::lround(128 + 100 * std::cos(phase))) : 128;
            }
        }
        tx::ImagePtr gray = makeImage(txpfGrayscale, 200, 200, pixels);
        const std::vector<float> values = asVector(extractor.ComputeFeatures(gray.get()));
        ASSERT_EQ(values.size(), 96u);
        for (int other = 0; other < 6; ++other) {
            if (other != k) {
                // Index 6 * 4 + k is scale 4, orientation k. The matching orientation must beat
                // the other five, which shows the values are laid out as 6 * scale + orientation.
                EXPECT_GT(values[6 * 4 + k], values[6 * 4 + other]) << "stripes " << k << " orientation " << other;
            }
        }
    }
}

TEST(FtrExtractorTexture, RealPhotograph)
{
    const std::string path = std::string(TX_TEST_DATA_DIR) + "/box.png";
    // The test is skipped, not failed, when the image file is absent from the test data directory.
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << path << " is missing";
    TxImage* loaded = nullptr;
    ASSERT_EQ(TxImageCreateFromFileA(path.c_str(), nullptr, &loaded), TX_OK);
    tx::ImagePtr image(loaded);
    lumidor::ImageMedia media(image.get());
    FtrExtractorTexture extractor;
    FtrTemplateTexture first, second;
    int extracted = 0;
    ASSERT_EQ(extractor.Extract(&media, &first, &extracted), TX_OK);
    ASSERT_EQ(extractor.Extract(&media, &second, &extracted), TX_OK);
    EXPECT_EQ(templateValues(first), templateValues(second));
    int active = 0;
    for (float v : templateValues(first))
        active += v > 0;
    EXPECT_GT(active, 48) << "a photograph has texture at most scales and orientations";

    // Its blob survives a round trip.
    std::vector<uint8_t> blob(408);
    int size = 0;
    ASSERT_EQ(first.Save(blob.data(), 408, &size), TX_OK);
    FtrTemplateTexture loadedTemplate;
    // size carries the saved length into Load and then receives the bytes Load consumed.
    ASSERT_EQ(loadedTemplate.Load(blob.data(), size, &size), TX_OK);
    EXPECT_EQ(templateValues(loadedTemplate), templateValues(first));
}

}  // namespace
