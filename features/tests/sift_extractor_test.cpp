// The SIFT extractor: media, masks, pixel formats, the grey conversion that stored
// templates depend on, and deterministic results.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "../src/sift/float_image.h"
#include "../src/sift/sift_detector.h"
#include "sift_test_support.h"

namespace {

using namespace tarvex::Lumidor;
using namespace tarvex::Lumidor::SIFT;
using tx::ImagePtr;

// Expected keypoint count and FNV-1a fingerprint of the box.png template.
constexpr int kBoxKeypoints = 192;
constexpr uint64_t kBoxFingerprint = 8415527601064375281ull;

tx::ImagePtr createImage(TxPixelFormat format, uint32_t width, uint32_t height)
{
    TxImage* image = nullptr;
    // A failed creation is recorded as a test failure and the returned pointer wraps null.
    EXPECT_EQ(TxImageCreate(format, width, height, 0, 0, 0, &image), TX_OK);
    return tx::ImagePtr(image);
}

// A textured gray image with plenty of keypoints.
cv::Mat texture(int rows, int columns)
{
    // Uniform noise with a fixed seed, blurred at sigma 2 and stretched to 0-255: the same image
    // for the same size, with plenty of blob-like detail.
    cv::Mat gray(rows, columns, CV_8UC1);
    cv::RNG random(5);
    random.fill(gray, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(gray, gray, cv::Size(0, 0), 2.0);
    cv::normalize(gray, gray, 0, 255, cv::NORM_MINMAX);
    return gray;
}

// A medium that reports any type id, so the extractor can be shown kinds it does not know.
class ForeignMedia : public IMedia {
public:
    explicit ForeignMedia(int typeId) : typeId_(typeId) {}
    int GetTypeId(int* pTypeId) const override { *pTypeId = typeId_; return TX_OK; }
    int GetSubTypeId(int* pSubTypeId) const override { *pSubTypeId = 0; return TX_OK; }

private:
    int typeId_;
};

// A template of another class; its methods all report success without writing anything.
class ForeignTemplate : public IFtrTemplate {
public:
    int GetTypeId(int*) const override { return TX_OK; }
    int GetSubTypeId(int*) const override { return TX_OK; }
    int Load(const void*, int, int*) override { return TX_OK; }
    int Save(void*, int, int*) const override { return TX_OK; }
    int GetData(void**) override { return TX_OK; }
    int GetSize(int*) const override { return TX_OK; }
    int IsUsable(int*) const override { return TX_OK; }
};

TEST(SiftExtractor, IdsSizesAndNullArguments)
{
    FtrExtracorSIFT extractor;
    int value = -1;
    EXPECT_EQ(extractor.GetTypeId(&value), TX_OK);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(extractor.GetSubTypeId(&value), TX_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(extractor.GetMaxTemplateSize(&value), TX_OK);
    // The largest template blob the extractor may produce.
    EXPECT_EQ(value, 432020);
    EXPECT_EQ(extractor.GetDescriptorLength(), 128);
    EXPECT_EQ(extractor.GetTypeId(nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(extractor.GetMaxTemplateSize(nullptr), TX_ERROR_NULL_ARGUMENT);

    tx::ImagePtr image = createImage(txpfGrayscale, 32, 32);
    ImageMedia media(image.get());
    FtrTemplateSIFT t;
    int extracted = -1;
    // With everything null the call still fails cleanly, checking the output pointer first.
    EXPECT_EQ(extractor.Extract(nullptr, nullptr, nullptr), TX_ERROR_NULL_ARGUMENT);   // pExtracted first
    EXPECT_EQ(extractor.Extract(nullptr, &t, &extracted), TX_ERROR_NULL_ARGUMENT);
    // A null medium leaves the output count untouched, unlike the invalid-argument cases below,
    // which set it to 0.
    EXPECT_EQ(extracted, -1);
    EXPECT_EQ(extractor.Extract(&media, nullptr, &extracted), TX_ERROR_NULL_ARGUMENT);
}

TEST(SiftExtractor, InvalidMediaAndTemplatesAnswerMinus10)
{
    FtrExtracorSIFT extractor;
    FtrTemplateSIFT t;
    ForeignTemplate foreignTemplate;
    tx::ImagePtr image = createImage(txpfGrayscale, 64, 48);
    tx::ImagePtr rgbMask = createImage(txpfRgb, 64, 48);
    tx::ImagePtr smallMask = createImage(txpfGrayscale, 32, 48);
    tx::ImagePtr largeMask = createImage(txpfGrayscale, 64, 96);
    ImageMedia media(image.get());
    ForeignMedia unknownKind(7);
    // Type 2 is claimed by an object that is not an ImageMediaWithMask, so the extractor must not
    // trust the id alone.
    ForeignMedia pretendsToHaveAMask(2);
    ImageMediaWithMask threeChannelMask(image.get(), rgbMask.get());
    ImageMediaWithMask narrowerMask(image.get(), smallMask.get());
    ImageMediaWithMask tallerMask(image.get(), largeMask.get());
    const struct {
        const char* name;
        IMedia* media;
        IFtrTemplate* templ;
    } rows[] = {
        {"unknown medium type", &unknownKind, &t},
        {"type 2 that is no ImageMediaWithMask", &pretendsToHaveAMask, &t},
        {"three-channel mask", &threeChannelMask, &t},
        {"mask narrower than the image", &narrowerMask, &t},
        {"mask taller than the image", &tallerMask, &t},
        {"template of another kind", &media, &foreignTemplate},
    };
    for (const auto& row : rows) {
        int extracted = -1;
        EXPECT_EQ(extractor.Extract(row.media, row.templ, &extracted), TX_ERROR_INVALID_ARGUMENT) << row.name;
        // Every rejection still reports zero templates extracted.
        EXPECT_EQ(extracted, 0) << row.name;
    }
}

TEST(SiftExtractor, OnlyEightBitImagesOfOneThreeOrFourChannelsAreAccepted)
{
    const cv::Mat gray = texture(96, 96);
    const struct {
        const char* name;
        TxPixelFormat format;
        int expected;
    } rows[] = {
        {"gray", txpfGrayscale, TX_OK},
        {"rgb", txpfRgb, TX_OK},
        {"rgb with alpha", txpfRgbAlpha, TX_OK},
        {"16-bit gray", 0x401001, TX_ERROR_INVALID_FORMAT},
        {"48-bit rgb", txpfRgb48, TX_ERROR_INVALID_FORMAT},
        {"float gray", 0x521001, TX_ERROR_INVALID_FORMAT},
        {"gray with alpha", 0x302101, TX_ERROR_INVALID_FORMAT},
    };
    FtrExtracorSIFT extractor;
    for (const auto& row : rows) {
        TxImage* converted = nullptr;
        tx::ImagePtr source = tx::test::toTxImage(gray);
        // The same textured grey converted to each format; the hexadecimal formats are passed as
        // raw TxPixelFormat values.
        ASSERT_EQ(TxImageCreateFromImage(row.format, 0, source.get(), &converted), TX_OK) << row.name;
        tx::ImagePtr image(converted);
        ImageMedia media(image.get());
        FtrTemplateSIFT t;
        int extracted = -1;
        EXPECT_EQ(extractor.Extract(&media, &t, &extracted), row.expected) << row.name;
        // A successful extraction reports one template, a rejection none.
        EXPECT_EQ(extracted, row.expected == TX_OK ? 1 : 0) << row.name;
    }
}

// The classic BGR-to-grey conversion in its 14-bit fixed point, on the bytes
// of each pixel as they lie (a fourth byte is ignored).
cv::Mat fixedPointGray(const cv::Mat& pixels)
{
    cv::Mat gray(pixels.rows, pixels.cols, CV_8UC1);
    const int channels = pixels.channels();
    for (int y = 0; y < pixels.rows; ++y)
        for (int x = 0; x < pixels.cols; ++x) {
            const uint8_t* p = pixels.ptr<uint8_t>(y) + x * channels;
            // Weights sum to 16384 and 8192 rounds half up. Whatever order the bytes hold, p[0]
            // gets the small weight and p[2] the middle one: bytes 100, 150, 200 give 2617342 >>
            // 14 = 159.
            gray.at<uint8_t>(y, x) = static_cast<uint8_t>((1868 * p[0] + 9617 * p[1] + 4899 * p[2] + 8192) >> 14);
        }
    return gray;
}

ImagePtr wrapColour(const cv::Mat& pixels, TxPixelFormat format)
{
    TxImage* wrapped = nullptr;
    // Wraps the Mat's bytes with its row step as stride.
    EXPECT_EQ(TxImageCreateFromData(format, static_cast<uint32_t>(pixels.cols), static_cast<uint32_t>(pixels.rows), 0,
                                    0, 0, static_cast<int32_t>(pixels.step), pixels.data, &wrapped),
              TX_OK);
    return ImagePtr(wrapped);
}

TEST(SiftExtractor, ColourBecomesGreyWithBlueAndRedWeightsOfBgr)
{
    // Red-heavy and blue-heavy texture: the two weightings give different greys.
    // Widths that are not multiples of sixteen pixels check the ends of rows.
    for (int width : {140, 131}) {
        for (TxPixelFormat format : {txpfRgb, txpfRgbAlpha}) {
            // Three bytes per pixel for RGB, four with alpha; the fourth is not read by the
            // formula.
            const int channels = format == txpfRgb ? 3 : 4;
            cv::Mat pixels(120, width, CV_8UC(channels));
            cv::RNG random(9);
            random.fill(pixels, cv::RNG::UNIFORM, 0, 256);
            cv::GaussianBlur(pixels, pixels, cv::Size(0, 0), 2.0);
            ImagePtr colour = wrapColour(pixels, format);
            FtrExtracorSIFT extractor;
            FtrTemplateSIFT fromColour;
            ImageMedia media(colour.get());
            int extracted = 0;
            ASSERT_EQ(extractor.Extract(&media, &fromColour, &extracted), TX_OK);
            ASSERT_EQ(extracted, 1);

            // The template of the formula's grey, where RGB bytes get BGR weights, must equal the
            // template from colour.
            const auto fromGray = tx::test::extract(fixedPointGray(pixels));
            EXPECT_EQ(tx::test::blobOf(fromColour), tx::test::blobOf(*fromGray)) << width << " " << channels;
            cv::Mat luminance;
            cv::cvtColor(pixels, luminance, channels == 3 ? cv::COLOR_RGB2GRAY : cv::COLOR_RGBA2GRAY);
            // The usual RGB luminance gives different greys on this red- and blue-heavy texture,
            // so it must give a different template.
            EXPECT_NE(tx::test::blobOf(fromColour), tx::test::blobOf(*tx::test::extract(luminance)));
        }
    }
}

// graf1 is a real photograph on which OpenCV's own BGR-to-grey conversion
// rounds hundreds of pixels one level away from the fixed-point formula; the
// extractor's template is that of the formula's grey, bit for bit.
TEST(SiftExtractor, GreyOfAPhotographFollowsTheFixedPointFormula)
{
    if (!tx::test::haveSample("graf1.png"))
        GTEST_SKIP() << "graf1.png missing";
    const cv::Mat bgr = cv::imread(tx::test::samplePath("graf1.png"), cv::IMREAD_COLOR);
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    // The formula on RGB bytes and OpenCV's BGR-to-grey on the same bytes weight them alike and
    // differ only in rounding.
    const cv::Mat formula = fixedPointGray(rgb);
    cv::Mat opencv;
    cv::cvtColor(rgb, opencv, cv::COLOR_BGR2GRAY);
    cv::Mat difference;
    cv::absdiff(formula, opencv, difference);
    double largest = 0;
    cv::minMaxLoc(difference, nullptr, &largest);
    // At most one grey level apart, but some pixels must differ so the test still separates the
    // two.
    EXPECT_LE(largest, 1.0);
    EXPECT_GT(cv::countNonZero(difference), 0) << "the peer no longer differs: the formula is still the reference";

    // The extractor is fed the RGB bytes, and its template must be the formula's.
    ImagePtr colour = wrapColour(rgb, txpfRgb);
    ImageMedia media(colour.get());
    FtrExtracorSIFT extractor;
    FtrTemplateSIFT fromColour;
    int extracted = 0;
    ASSERT_EQ(extractor.Extract(&media, &fromColour, &extracted), TX_OK);
    EXPECT_EQ(tx::test::blobOf(fromColour), tx::test::blobOf(*tx::test::extract(formula)));
}

TEST(SiftExtractor, TemplateHoldsTheKeypointsInReverseDetectionOrder)
{
    const cv::Mat gray = texture(100, 120);
    SiftDetector detector;
    FloatImage pixels(gray.rows, gray.cols);
    for (int r = 0; r < gray.rows; ++r)
        for (int c = 0; c < gray.cols; ++c)
            pixels.row(r)[c] = static_cast<float>(gray.at<uint8_t>(r, c)) / 255.0f;
    detector.detect(pixels);
    const auto t = tx::test::extract(gray);
    const int n = t->KeypointCount();
    // Same textured image through the detector directly and through the extractor: counts must
    // match.
    ASSERT_EQ(static_cast<size_t>(n), detector.keypointCount());
    ASSERT_GT(n, 10);
    for (int i = 0; i < n; ++i) {
        // Template entry i holds detector keypoint n - 1 - i: with three keypoints, entry 0 is
        // detector keypoint 2.
        const SiftKeypoint& k = detector.keypoint(static_cast<size_t>(n - 1 - i));
        EXPECT_EQ(t->X()[i], k.x);
        EXPECT_EQ(t->Y()[i], k.y);
        EXPECT_EQ(t->Orientations()[i], k.orientation);
        EXPECT_EQ(t->Scales()[i], k.scale);
        EXPECT_EQ(std::memcmp(t->Descriptor(i), detector.descriptor(static_cast<size_t>(n - 1 - i)), 128), 0);
    }
}

TEST(SiftExtractor, MaskKeepsOnlyKeypointsOnItsPixels)
{
    const cv::Mat gray = texture(110, 130);
    tx::ImagePtr image = tx::test::toTxImage(gray);
    cv::Mat maskPixels(gray.size(), CV_8UC1, cv::Scalar(0));
    // Only the left 70 columns are on the mask.
    maskPixels(cv::Rect(0, 0, 70, 110)).setTo(255);
    tx::ImagePtr mask = tx::test::toTxImage(maskPixels);
    FtrExtracorSIFT extractor;

    FtrTemplateSIFT whole, masked;
    ImageMedia plain(image.get());
    ImageMediaWithMask withMask(image.get(), mask.get());
    int extracted = 0;
    ASSERT_EQ(extractor.Extract(&plain, &whole, &extracted), TX_OK);
    ASSERT_EQ(extractor.Extract(&withMask, &masked, &extracted), TX_OK);
    ASSERT_EQ(extracted, 1);
    std::vector<int> kept;
    for (int i = 0; i < whole.KeypointCount(); ++i)
        if (static_cast<int>(whole.X()[i] + 0.5f) < 70)
            kept.push_back(i);
    ASSERT_EQ(masked.KeypointCount(), static_cast<int>(kept.size()));
    ASSERT_LT(masked.KeypointCount(), whole.KeypointCount());
    // Survivors keep their order and their descriptors.
    for (size_t n = 0; n < kept.size(); ++n) {
        EXPECT_EQ(masked.X()[n], whole.X()[kept[n]]);
        EXPECT_EQ(std::memcmp(masked.Descriptor(static_cast<int>(n)), whole.Descriptor(kept[n]), 128), 0);
    }

    // An empty mask finds nothing and leaves the template as it was.
    const std::vector<uint8_t> before = tx::test::blobOf(masked);
    cv::Mat nothing(gray.size(), CV_8UC1, cv::Scalar(0));
    tx::ImagePtr emptyMask = tx::test::toTxImage(nothing);
    ImageMediaWithMask withEmptyMask(image.get(), emptyMask.get());
    extracted = -1;
    // An empty mask is no error: the call succeeds, reports nothing extracted and leaves the
    // template's bytes as before.
    EXPECT_EQ(extractor.Extract(&withEmptyMask, &masked, &extracted), TX_OK);
    EXPECT_EQ(extracted, 0);
    EXPECT_EQ(tx::test::blobOf(masked), before);
}

TEST(SiftExtractor, ImagesOfTwelvePixelsOrLessYieldNothing)
{
    FtrExtracorSIFT extractor;
    // Both sides must exceed twelve pixels for an octave; each of these sizes has one side of
    // twelve or less.
    for (cv::Size size : {cv::Size(12, 200), cv::Size(200, 12), cv::Size(5, 5)}) {
        tx::ImagePtr image = tx::test::toTxImage(texture(size.height, size.width));
        ImageMedia media(image.get());
        FtrTemplateSIFT t;
        int extracted = -1;
        EXPECT_EQ(extractor.Extract(&media, &t, &extracted), TX_OK) << size;
        EXPECT_EQ(extracted, 0) << size;
        EXPECT_TRUE(t.IsEmpty());
    }
}

TEST(SiftExtractor, HugeImagesAnswerOutOfMemoryBeforeTouchingPixels)
{
    // The wrapper claims 400 million pixels over a tiny block: the extractor must
    // refuse before it reads any of them.
    std::vector<uint8_t> block(64);
    TxImage* wrapped = nullptr;
    // 20000 x 20000 is 4 x 10^8 pixels with a row step of 20000 bytes over a 64-byte block.
    ASSERT_EQ(TxImageCreateWrapper(txpfGrayscale, 20000, 20000, 20000, 0, 0, block.data(), 0, &wrapped), TX_OK);
    tx::ImagePtr image(wrapped);
    ImageMedia media(image.get());
    FtrExtracorSIFT extractor;
    FtrTemplateSIFT t;
    int extracted = -1;
    EXPECT_EQ(extractor.Extract(&media, &t, &extracted), TX_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(extracted, 0);
}

TEST(SiftExtractor, RunsAndThreadCountsGiveByteIdenticalTemplates)
{
    if (!tx::test::haveSample("graf1.png"))
        GTEST_SKIP() << "graf1.png missing";
    const cv::Mat colour = cv::imread(tx::test::samplePath("graf1.png"), cv::IMREAD_COLOR);
    tx::ImagePtr image = tx::test::toTxImage(colour);
    ImageMedia media(image.get());
    std::vector<std::vector<uint8_t>> blobs;
    FtrExtracorSIFT reused;
    // One extractor with changing thread counts, including 1 twice and 0, must give one template.
    for (int threads : {1, 1, 8, 3, 0}) {
        reused.SetThreadCount(threads);
        FtrTemplateSIFT t;
        int extracted = 0;
        ASSERT_EQ(reused.Extract(&media, &t, &extracted), TX_OK);
        blobs.push_back(tx::test::blobOf(t));
    }
    // A size in between changes the detector's storage; the next result must not care.
    const cv::Mat small = texture(64, 80);
    tx::ImagePtr smallImage = tx::test::toTxImage(small);
    ImageMedia smallMedia(smallImage.get());
    FtrTemplateSIFT scratch;
    int extracted = 0;
    ASSERT_EQ(reused.Extract(&smallMedia, &scratch, &extracted), TX_OK);
    FtrTemplateSIFT again;
    ASSERT_EQ(reused.Extract(&media, &again, &extracted), TX_OK);
    blobs.push_back(tx::test::blobOf(again));

    // The blob must exceed 20 + 100 x 144 = 14420 bytes.
    ASSERT_GT(blobs[0].size(), 20u + 100u * 144u);
    for (size_t i = 1; i < blobs.size(); ++i)
        EXPECT_EQ(blobs[i], blobs[0]) << "run " << i;
}

TEST(SiftExtractor, OneExtractorOverPicturesOfManySizesGivesTheTemplatesOfFreshOnes)
{
    // The detector keeps the storage of the largest picture and reuses it,
    // uncleared, for smaller ones: nothing a picture leaves behind, in its rows
    // or past a narrower picture's row ends, may reach the next one.
    if (!tx::test::haveSample("graf1.png"))
        GTEST_SKIP() << "graf1.png missing";
    const cv::Mat photo = cv::imread(tx::test::samplePath("graf1.png"), cv::IMREAD_COLOR);
    auto crop = [&](int x, int y, int width, int height) { return photo(cv::Rect(x, y, width, height)).clone(); };
    cv::Mat larger;
    cv::resize(photo, larger, cv::Size(1031, 767), 0, 0, cv::INTER_LINEAR);
    const cv::Mat pictures[] = {
        crop(80, 80, 640, 480),   // large
        crop(300, 200, 200, 180), // small, as a learnt object
        crop(10, 20, 640, 480),   // large again, other content
        crop(0, 0, 333, 251),     // odd widths and heights
        crop(50, 40, 97, 131),
        crop(100, 60, 641, 479),
        texture(13, 300),         // one octave only
        crop(7, 3, 8, 200),       // too narrow for any octave
        larger,                   // grows the storage
        crop(200, 100, 211, 199),
        crop(80, 80, 640, 480),
    };
    // Each thread setting gets its own extractor, compared picture by picture with fresh
    // extraction at that setting.
    for (int threads : {1, 0}) {
        FtrExtracorSIFT reused;
        reused.SetThreadCount(threads);
        for (size_t i = 0; i < std::size(pictures); ++i) {
            tx::ImagePtr image = tx::test::toTxImage(pictures[i]);
            ImageMedia media(image.get());
            FtrTemplateSIFT t;
            int extracted = 0;
            ASSERT_EQ(reused.Extract(&media, &t, &extracted), TX_OK);
            EXPECT_EQ(tx::test::blobOf(t), tx::test::blobOf(*tx::test::extract(pictures[i], threads)))
                << "picture " << i << " (" << pictures[i].cols << " x " << pictures[i].rows << "), " << threads
                << " threads";
        }
    }
}

// FNV-1a of a byte string.
uint64_t fingerprint(const std::vector<uint8_t>& bytes)
{
    // The 64-bit FNV offset basis.
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t b : bytes) {
        // XOR before the multiply by the 64-bit FNV prime is the 1a order; the product wraps
        // modulo 2^64.
        hash ^= b;
        hash *= 1099511628211ull;
    }
    return hash;
}

TEST(SiftExtractor, TemplateOfBoxKeepsItsBytes)
{
    // Stored templates are matched against new ones: any change of the results,
    // by a compiler, an optimisation level or an edit, shows up here first.
    if (!tx::test::haveSample("box.png"))
        GTEST_SKIP() << "box.png missing";
    const auto t = tx::test::extract(tx::test::loadGray("box.png"));
    const std::vector<uint8_t> blob = tx::test::blobOf(*t);
    EXPECT_EQ(t->KeypointCount(), kBoxKeypoints);
    // A mismatch prints the new fingerprint in hexadecimal.
    EXPECT_EQ(fingerprint(blob), kBoxFingerprint) << std::hex << fingerprint(blob);
}

TEST(SiftExtractor, TemplatesOfLargerPicturesKeepTheirBytesAtEveryThreadCount)
{
    // The fingerprints were taken from templates made one thread at a time before
    // the work was ever shared in larger sections; the larger pictures run their
    // first octaves shared and their last ones on the calling thread alone.
    struct Case {
        const char* name;
        const char* file;
        cv::Size size;   // empty: as stored
        int keypoints;
        uint64_t fingerprint;
    };
    const Case cases[] = {
        {"graf1", "graf1.png", {}, 1431, 0xac0e08b6834f1d12ull},
        {"box_in_scene", "box_in_scene.png", {}, 479, 0x2cbcae21717cacc9ull},
        {"graf1 at 1280 x 960", "graf1.png", {1280, 960}, 3523, 0x7aedf59491ecc011ull},
    };
    for (const Case& c : cases) {
        // GTEST_SKIP returns from the whole test, so a missing file also skips the cases after it.
        if (!tx::test::haveSample(c.file))
            GTEST_SKIP() << c.file << " missing";
        cv::Mat gray = tx::test::loadGray(c.file);
        // The third case enlarges graf1 to 1280 x 960 with bilinear interpolation before
        // extracting.
        if (!c.size.empty())
            cv::resize(gray, gray, c.size, 0, 0, cv::INTER_LINEAR);
        // Each picture is extracted at 1, 2, 8 and 13 threads, and all must give the stored count
        // and fingerprint.
        for (int threads : {1, 2, 8, 13}) {
            const auto t = tx::test::extract(gray, threads);
            EXPECT_EQ(t->KeypointCount(), c.keypoints) << c.name << ", " << threads << " threads";
            EXPECT_EQ(fingerprint(tx::test::blobOf(*t)), c.fingerprint) << c.name << ", " << threads << " threads";
        }
    }
}

}  // namespace
