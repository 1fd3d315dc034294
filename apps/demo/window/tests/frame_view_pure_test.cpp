// The frame views' pure parts: nearest-neighbour scaling (with OpenCV's
// nearest resize as a peer at whole ratios), label placement, and the pixel
// block of a view that has no window yet.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cstring>
#include <thread>
#include <vector>

#include "TxImages.hpp"
#include "demo/custom_draw.h"
#include "demo/scale_image_nearest.h"

namespace {

// Uses EXPECT rather than ASSERT because gtest's fatal assertions can only be used in functions
// returning void.
tx::ImagePtr makeImage(TxPixelFormat format, uint32_t width, uint32_t height)
{
    TxImage* image = nullptr;
    EXPECT_EQ(TxImageCreate(format, width, height, 0, 0, 0, &image), TX_OK);
    return tx::ImagePtr(image);
}

uint8_t* pixelsOf(const TxImage* image)
{
    void* pixels = nullptr;
    EXPECT_EQ(TxImageGetPixels(image, &pixels), TX_OK);
    return static_cast<uint8_t*>(pixels);
}

uint32_t strideOf(const TxImage* image)
{
    uint32_t stride = 0;
    EXPECT_EQ(TxImageGetStride(image, &stride), TX_OK);
    return stride;
}

// Every pixel tells where it came from: R = x % 256, G = y % 256, B = x / 256 + 16 * (y / 256).
tx::ImagePtr coordinateImage(uint32_t width, uint32_t height)
{
    // Example: the pixel at x = 300, y = 10 holds R = 44, G = 10, B = 1, so any output pixel names
    // the source column and row it came from.
    tx::ImagePtr image = makeImage(txpfRgb, width, height);
    uint8_t* pixels = pixelsOf(image.get());
    const uint32_t stride = strideOf(image.get());
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Rows are stepped by the stride the image reports rather than by 3 * width.
            uint8_t* p = pixels + y * stride + 3 * x;
            p[0] = uint8_t(x % 256);
            p[1] = uint8_t(y % 256);
            p[2] = uint8_t(x / 256 + 16 * (y / 256));
        }
    return image;
}

TEST(ScaleImageNearest, HalfSizeSamplesEverySecondPixelOfEverySecondRow)
{
    tx::ImagePtr source = coordinateImage(640, 480);
    tx::ImagePtr destination = makeImage(txpfRgb, 320, 240);
    ASSERT_EQ(demo::ScaleImageNearest(source.get(), destination.get()), TX_OK);
    const uint8_t* out = pixelsOf(destination.get());
    const uint32_t stride = strideOf(destination.get());
    for (uint32_t j = 0; j < 240; ++j)
        for (uint32_t i = 0; i < 320; ++i) {
            const uint8_t* p = out + j * stride + 3 * i;
            // At an exact ratio of 2, output (i, j) must come from source (2i, 2j).
            const uint32_t x = 2 * i, y = 2 * j;
            ASSERT_EQ(p[0], x % 256);
            ASSERT_EQ(p[1], y % 256);
            ASSERT_EQ(p[2], x / 256 + 16 * (y / 256));
        }

    // OpenCV's nearest resize picks the same pixels at a whole ratio.
    cv::Mat peer;
    // Both Mats wrap the existing pixel buffers with their strides as row steps, so nothing is
    // copied and the comparison sees exactly what the scaler wrote; an infinity norm of 0 means no
    // byte differs.
    cv::Mat in(480, 640, CV_8UC3, pixelsOf(source.get()), strideOf(source.get()));
    cv::resize(in, peer, cv::Size(320, 240), 0, 0, cv::INTER_NEAREST);
    cv::Mat ours(240, 320, CV_8UC3, const_cast<uint8_t*>(out), stride);
    EXPECT_EQ(cv::norm(peer, ours, cv::NORM_INF), 0.0);
}

TEST(ScaleImageNearest, TheBgrFormWritesTheSamePixelsWithRedAndBlueSwapped)
{
    tx::ImagePtr source = coordinateImage(640, 480);
    // 321 by 236 gives uneven ratios, so this check covers truncated sampling and not only exact
    // halves.
    tx::ImagePtr plain = makeImage(txpfRgb, 321, 236);
    tx::ImagePtr swapped = makeImage(txpfRgb, 321, 236);
    ASSERT_EQ(demo::ScaleImageNearest(source.get(), plain.get()), TX_OK);
    ASSERT_EQ(demo::ScaleImageNearestToBgr(source.get(), swapped.get()), TX_OK);
    const uint8_t* a = pixelsOf(plain.get());
    const uint8_t* b = pixelsOf(swapped.get());
    // The plain image's stride serves for both, as the two destinations were made with the same
    // format and size.
    const uint32_t stride = strideOf(plain.get());
    for (uint32_t y = 0; y < 236; ++y)
        for (uint32_t x = 0; x < 321; ++x) {
            const uint8_t* p = a + y * stride + 3 * x;
            const uint8_t* q = b + y * stride + 3 * x;
            ASSERT_EQ(p[0], q[2]);
            ASSERT_EQ(p[1], q[1]);
            ASSERT_EQ(p[2], q[0]);
        }
    // The null check comes first, so a null source is refused before any format is read.
    EXPECT_EQ(demo::ScaleImageNearestToBgr(nullptr, swapped.get()), TX_ERROR_NULL_ARGUMENT);
}

TEST(ScaleImageNearest, GrayAndUnevenRatiosStayInsideTheSource)
{
    struct Case {
        uint32_t sw, sh, dw, dh;
    } cases[] = {{640, 480, 535, 383}, {7, 5, 13, 11}, {1, 1, 4, 3}, {500, 3, 1, 1}};
    // Enlarging 1x1 to 4x3 reads pixel 0 for every output; shrinking 500x3 to 1x1 reads pixel (0,
    // 0); 7x5 to 13x11 gives fx ≈ 0.54, so column 12 reads source column 6, the last.
    for (const Case& c : cases) {
        tx::ImagePtr source = makeImage(txpfGrayscale, c.sw, c.sh);
        uint8_t* in = pixelsOf(source.get());
        const uint32_t sstride = strideOf(source.get());
        for (uint32_t y = 0; y < c.sh; ++y)
            for (uint32_t x = 0; x < c.sw; ++x)
                in[y * sstride + x] = uint8_t((x * 7 + y * 13) % 251);
        tx::ImagePtr destination = makeImage(txpfGrayscale, c.dw, c.dh);
        ASSERT_EQ(demo::ScaleImageNearest(source.get(), destination.get()), TX_OK);
        const uint8_t* out = pixelsOf(destination.get());
        const uint32_t dstride = strideOf(destination.get());
        // The reference repeats the scaler's single-precision truncation without its clamp, so it
        // matches only if no product lands past the source edge.
        const float fx = float(c.sw) / float(c.dw), fy = float(c.sh) / float(c.dh);
        for (uint32_t y = 0; y < c.dh; ++y)
            for (uint32_t x = 0; x < c.dw; ++x) {
                const uint32_t sx = uint32_t(float(x) * fx), sy = uint32_t(float(y) * fy);
                ASSERT_EQ(out[y * dstride + x], (sx * 7 + sy * 13) % 251) << c.sw << "x" << c.sh;
            }
    }
}

TEST(ScaleImageNearest, RefusesNullImagesAndOtherFormats)
{
    tx::ImagePtr rgb = makeImage(txpfRgb, 4, 4);
    tx::ImagePtr gray = makeImage(txpfGrayscale, 4, 4);
    tx::ImagePtr rgba = makeImage(txpfRgbAlpha, 4, 4);
    tx::ImagePtr rgba2 = makeImage(txpfRgbAlpha, 2, 2);
    tx::ImagePtr rgb48 = makeImage(txpfRgb48, 2, 2);
    struct Case {
        const TxImage* source;
        TxImage* destination;
        TxResultCode expected;
    } cases[] = {
        {nullptr, rgb.get(), TX_ERROR_NULL_ARGUMENT},     {rgb.get(), nullptr, TX_ERROR_NULL_ARGUMENT},
        {rgb.get(), gray.get(), TX_ERROR_INVALID_FORMAT}, {rgba.get(), rgba2.get(), TX_ERROR_INVALID_FORMAT},
        {rgb48.get(), rgb48.get(), TX_ERROR_INVALID_FORMAT},
    };
    // The 48-bit image is passed as both sides, so its refusal comes from the format itself and
    // not from a mismatch between the images.
    for (const Case& c : cases)
        EXPECT_EQ(demo::ScaleImageNearest(c.source, c.destination), c.expected);
}

TEST(LabelClientPosition, DividesByTheViewScaleAndTruncates)
{
    struct Case {
        int32_t x, y;
        float sx, sy;
        demo::ClientPoint expected;
    } cases[] = {
        {320, 240, 2.0f, 2.0f, {160, 120}},
        {0, 0, 2.0f, 2.0f, {0, 0}},
        {641, 479, 640.0f / 321.0f, 480.0f / 236.0f, {321, 235}},
        {-3, 5, 2.0f, 2.0f, {-1, 2}},
    };
    // Truncation is toward zero: 641 / (640 / 321) ≈ 321.5 gives 321, 479 / (480 / 236) ≈ 235.5
    // gives 235, and -3 / 2 = -1.5 gives -1 rather than -2.
    for (const Case& c : cases)
        EXPECT_EQ(demo::LabelClientPosition(c.x, c.y, c.sx, c.sy), c.expected) << c.x << "," << c.y;
}

// Exposes the pixel block of a view for the checks below.
class ViewProbe : public demo::CCustomDraw {
public:
    void* block() const { return pixels; }
    const TxImage* wrapper() const { return image; }
    uint32_t bits() const { return bitmapInfo.header.biBitCount; }
    uint32_t blockWidth() const { return width; }
    const RGBQUAD* colours() const { return bitmapInfo.colors; }
    // Moves the block as a reallocation may, the description unchanged.
    void moveBlock()
    {
        // The wrapper image still refers to the freed address afterwards, so only a SetFrame that
        // checks the block's address can notice the move.
        void* moved = nullptr;
        ASSERT_EQ(TxAlloc(byteSize, &moved), TX_OK);
        std::memcpy(moved, pixels, byteSize);
        TxFree(pixels);
        pixels = moved;
    }
    uint32_t coloursUsed() const { return bitmapInfo.header.biClrUsed; }
};

TEST(CustomDraw, TheWrapperFollowsTheBlockWheneverItMoves)
{
    // Without a window the block takes each frame's own size; growing and
    // shrinking makes the block move, and the wrapper must move with it.
    ViewProbe view;
    // Each change of size between 64x48 and the larger frames forces the block to be reallocated;
    // the last two equal sizes check that an unchanged block keeps a valid wrapper too.
    const uint32_t sizes[][2] = {{64, 48}, {640, 480}, {64, 48}, {1280, 960}, {64, 48}, {64, 48}};
    std::vector<tx::ImagePtr> keepAlive;  // holds freed blocks' addresses apart
    for (const auto& size : sizes) {
        tx::ImagePtr frame = coordinateImage(size[0], size[1]);
        view.SetFrame(frame.get());
        void* wrapped = nullptr;
        ASSERT_EQ(TxImageGetPixels(view.wrapper(), &wrapped), TX_OK);
        EXPECT_EQ(wrapped, view.block());
        EXPECT_EQ(view.blockWidth(), size[0]);
        // The block holds B, G, R of the frame's first pixel of row 1.
        const uint8_t* block = static_cast<const uint8_t*>(view.block());
        const uint32_t stride = strideOf(view.wrapper());
        // That pixel has R = 0, G = 1, B = 0, so red and blue can't be told apart here; the middle
        // byte shows that the right row was copied.
        EXPECT_EQ(block[stride + 0], 0);
        EXPECT_EQ(block[stride + 1], 1);
        EXPECT_EQ(block[stride + 2], 0);
        keepAlive.push_back(std::move(frame));
    }
    // Same size, same format, but the block moved: the old wrapper would
    // write into freed memory (caught by the sanitizer build).
    view.moveBlock();
    // Same size as the frame before, so nothing but the moved address tells the view to rebuild
    // its wrapper.
    tx::ImagePtr frame = coordinateImage(64, 48);
    view.SetFrame(frame.get());
    void* wrapped = nullptr;
    ASSERT_EQ(TxImageGetPixels(view.wrapper(), &wrapped), TX_OK);
    EXPECT_EQ(wrapped, view.block());
}

TEST(CustomDraw, AFrameOfAnotherFormatIsRefusedAndThePictureKept)
{
    ViewProbe view;
    tx::ImagePtr good = coordinateImage(32, 16);
    view.SetFrame(good.get());
    void* before = view.block();
    tx::ImagePtr bad = makeImage(txpfRgbAlpha, 8, 8);
    int thrown = 0;
    try {
        // SetFrame reports the wrong format by throwing the int result code.
        view.SetFrame(bad.get());
    } catch (int code) {
        thrown = code;
    }
    EXPECT_EQ(thrown, TX_ERROR_INVALID_FORMAT);
    // The refused frame leaves the block and its 32-pixel width as they were.
    EXPECT_EQ(view.block(), before);
    EXPECT_EQ(view.blockWidth(), 32u);
    // The lock was released: the next frame goes through.
    view.SetFrame(good.get());
    EXPECT_EQ(view.blockWidth(), 32u);
}

TEST(CustomDraw, GrayFramesAreDrawnThroughAGrayTable)
{
    ViewProbe view;
    tx::ImagePtr gray = makeImage(txpfGrayscale, 16, 8);
    view.SetFrame(gray.get());
    // A grayscale frame is shown as an 8-bit bitmap whose 256 palette entries each repeat their
    // index in red, green and blue.
    EXPECT_EQ(view.bits(), 8u);
    EXPECT_EQ(view.coloursUsed(), 256u);
    for (int i : {0, 1, 127, 255}) {
        EXPECT_EQ(view.colours()[i].rgbRed, i);
        EXPECT_EQ(view.colours()[i].rgbGreen, i);
        EXPECT_EQ(view.colours()[i].rgbBlue, i);
    }
}

TEST(CustomDraw, ANullFrameForgetsTheWrapperButKeepsTheBlock)
{
    ViewProbe view;
    tx::ImagePtr frame = coordinateImage(8, 8);
    view.SetFrame(frame.get());
    void* block = view.block();
    // The block is kept for reuse while the wrapper is dropped; setting the frame again must build
    // a wrapper once more.
    view.SetFrame(nullptr);
    EXPECT_EQ(view.wrapper(), nullptr);
    EXPECT_EQ(view.block(), block);
    view.SetFrame(frame.get());
    EXPECT_NE(view.wrapper(), nullptr);
}

}  // namespace
