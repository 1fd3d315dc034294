// The wizard's separation on the synthetic tour, step by step as its pages
// run it at their defaults: the background, a long hand step (300 frames, ten
// seconds at 30 frames per second), the background again, then the picture
// held in the hand. A coloured picture keeps most of itself in the object
// mask after the hand histogram has seen the hand's edges blurred against
// the room.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "QVEngine.hpp"
#include "synthetic/scenes.h"
#include "synthetic/tour_scene.h"
#include "qvengine/segmentation.h"
#include "tx_test/samples.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

// Frame k of a scene, top-down RGB as the player hands it to the pages.
std::vector<uint8_t> Frame(const std::string& scene, uint64_t frame)
{
    // Rows use the same 4-byte padding as the renderer: 960 bytes for 320 pixels.
    const uint32_t stride = (kWidth * 3 + 3) & ~3u;
    std::vector<uint8_t> dib(size_t(stride) * kHeight);
    scenes::RenderScene(scene, kWidth, kHeight, frame, 0, dib.data(), stride);
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    // The output is packed top-down RGB with no row padding, matching the kWidth * 3 stride that
    // Wrapped passes.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(size_t(y) * kWidth + x) * 3 + c] = dib[size_t(kHeight - 1 - y) * stride + x * 3 + 2 - c];
    return rgb;
}

struct Wrapped {
    explicit Wrapped(std::vector<uint8_t>& rgb)
    {
        // The image is created over rgb's buffer with stride kWidth * 3, so each Wrapped is
        // declared after its vector and is destroyed before it.
        EXPECT_EQ(TxImageCreateWrapper(txpfRgb, kWidth, kHeight, kWidth * 3, 0, 0, rgb.data(), 0, &image), TX_OK);
    }
    ~Wrapped() { TxImageFree(image); }
    TxImage* image = nullptr;
};

void LearnBackground(HEngine engine, const std::string& scene, uint64_t first)
{
    ASSERT_EQ(QVSegResetBackground(engine), TX_OK);
    int learning = 1;
    // At most 20 frames are offered, stopping as soon as the engine clears learning; the assertion
    // after the loop requires that it did.
    for (uint64_t k = first; learning != 0 && k < first + 20; ++k) {
        std::vector<uint8_t> rgb = Frame(scene, k);
        Wrapped frame(rgb);
        TxImage* background = nullptr;
        ASSERT_EQ(QVSegLearnBackground(engine, frame.image, &background, &learning), TX_OK);
    }
    ASSERT_EQ(learning, 0) << "the still room ends background learning";
}

// The share of the picture's visible pixels that the mask keeps.
double KeptShare(HEngine engine, const std::string& scene, uint64_t frame)
{
    std::vector<uint8_t> rgb = Frame(scene, frame);
    const std::vector<uint8_t> bare = Frame("hand", frame);  // the same hand, no picture
    Wrapped image(rgb);
    TxImage *mask = nullptr, *background = nullptr, *object = nullptr;
    int found = 0;
    EXPECT_EQ(QVSegSeparateObject(engine, image.image, &mask, &background, &object, &found), TX_OK);
    if (!mask)
        return 0;
    void* pixels = nullptr;
    uint32_t stride = 0;
    TxImageGetPixels(mask, &pixels);
    TxImageGetStride(mask, &stride);
    long picture = 0, kept = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t at = (size_t(y) * kWidth + x) * 3;
            // A pixel belongs to the picture when some channel differs by more than 2 from the
            // same hand frame rendered without it.
            bool differs = false;
            for (int c = 0; c < 3; ++c)
                differs = differs || std::abs(int(rgb[at + c]) - int(bare[at + c])) > 2;
            if (!differs)
                continue;
            ++picture;
            // The mask is read as one byte per pixel, and only 255 counts as kept.
            kept += static_cast<const uint8_t*>(pixels)[size_t(y) * stride + x] == 255;
        }
    // For example, 400 picture pixels of which 150 are kept give 0.375; a frame with no picture
    // pixels gives 0.
    return picture ? double(kept) / double(picture) : 0;
}

TEST(SeparationAfterAHandStep, AColouredPictureKeepsAtLeastAThirdOfItsPixels)
{
    struct Case {
        std::string scene;
        const char* sample;  // needed from the samples, or null
    };
    const std::vector<Case> cases = {{"tour", nullptr}, {"tour:" + tx::test::samplePath("graf1.png"), "graf1.png"}};
    for (const Case& c : cases) {
        // A case that needs a sample file is skipped with a note when that file is absent.
        if (c.sample && !tx::test::haveSample(c.sample)) {
            std::printf("no sample %s: %s left out\n", c.sample, c.scene.c_str());
            continue;
        }
        // Each case gets its own engine, which owner frees at the end of the iteration.
        const tx::EnginePtr owner = [] {
            HEngine engine = nullptr;
            EXPECT_EQ(QVEngineCreate(&engine), TX_OK);
            return tx::EnginePtr(engine);
        }();
        HEngine engine = owner.get();
        const int adapting = 1, size[2] = {kWidth, kHeight};
        ASSERT_EQ(QVEngineSetParameter(engine, QV_ADAPTING_SEP, &adapting), TX_OK);
        ASSERT_EQ(QVSegSetImageSize(engine, size), TX_OK);

        LearnBackground(engine, c.scene, 0);
        ASSERT_EQ(QVSegClearForegroundHistogram(engine), TX_OK);
        ASSERT_EQ(QVSegClearHandHistogram(engine), TX_OK);
        // The hand phase starts right after the tour's room frames, and each of the 300 frames is
        // checked to lie in it.
        const uint64_t hand = scenes::kTourRoomFrames;
        for (uint64_t k = hand; k < hand + 300; ++k) {
            ASSERT_EQ(scenes::TourPhaseAt(k), scenes::TourPhase::Hand);
            std::vector<uint8_t> rgb = Frame(c.scene, k);
            Wrapped image(rgb);
            TxImage *mask = nullptr, *background = nullptr, *object = nullptr;
            int found = 0;
            ASSERT_EQ(QVSegSeparateObject(engine, image.image, &mask, &background, &object, &found), TX_OK);
        }
        // The foreground histogram built during the hand step is saved through a buffer sized by
        // the engine and loaded as the hand histogram.
        unsigned bytes = 0;
        ASSERT_EQ(QVSegGetHistogramSize(engine, &bytes), TX_OK);
        std::vector<uint8_t> blob(bytes);
        ASSERT_EQ(QVSegSaveForegroundHistogram(engine, blob.data(), bytes), TX_OK);
        ASSERT_EQ(QVSegLoadHandHistogram(engine, blob.data(), bytes), TX_OK);

        // The background is learnt again from the start of the tour's second pass. The foreground
        // histogram is then cleared so that only the held picture builds it.
        LearnBackground(engine, c.scene, scenes::kTourFrames);
        ASSERT_EQ(QVSegClearForegroundHistogram(engine), TX_OK);
        // Skipping the second pass's room and hand frames lands on its first held-picture frame.
        const uint64_t held = scenes::kTourFrames + scenes::kTourRoomFrames + scenes::kTourHandFrames;
        double share = 0;
        for (uint64_t k = held; k < held + 30; ++k) {
            ASSERT_EQ(scenes::TourPhaseAt(k), scenes::TourPhase::HeldPicture);
            // Each call also runs the separation, but only the share from the last of the 30
            // frames is checked.
            share = KeptShare(engine, c.scene, k);
        }
        std::printf("%s: %.1f %% of the picture kept\n", c.scene.c_str(), 100 * share);
        EXPECT_GE(share, 0.30) << c.scene;
    }
}

}  // namespace
