// The bars and image scenes: the frame number in the bars, the brightness
// control, and a still file with noise seeded by the frame number; scenes of
// every kind that cannot be made.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "dshow/media_type.h"
#include "synthetic/scenes.h"

using dshow::DibStride;

TEST(Scenes, BarcodeCarriesTheFrameNumber)
{
    const int w = 320, h = 240;
    const uint32_t stride = DibStride(w, 24);
    std::vector<uint8_t> dib(stride * h), topDown(stride * h);
    for (uint64_t frame : {0ull, 1ull, 77ull, 0xDEADBEEFull}) {
        scenes::RenderScene("bars", w, h, frame, 0, dib.data(), stride);
        for (int y = 0; y < h; ++y)
            std::copy_n(&dib[size_t(h - 1 - y) * stride], stride, &topDown[size_t(y) * stride]);
        EXPECT_EQ(scenes::DecodeFrameNumber(topDown.data(), w, h, int(stride)), uint32_t(frame));
        // The marker: red at the top-left corner (BGR in the sample).
        EXPECT_EQ(topDown[2], 255);
        EXPECT_EQ(topDown[1], 0);
    }
}

TEST(Scenes, BrightnessShiftsTheBarsOnly)
{
    const int w = 160, h = 120;
    const uint32_t stride = DibStride(w, 24);
    std::vector<uint8_t> plain(stride * h), brighter(stride * h);
    scenes::RenderScene("bars", w, h, 5, 0, plain.data(), stride);
    scenes::RenderScene("bars", w, h, 5, 20, brighter.data(), stride);
    // A pixel of the green bar in the middle row: 0 -> 20 and 255 stays 255.
    const size_t mid = size_t(h / 2) * stride + 3 * (w * 3 / 8 + 2);
    EXPECT_EQ(plain[mid], 0);
    EXPECT_EQ(brighter[mid], 20);
    EXPECT_EQ(brighter[mid + 1], 255);
    // Marker and barcode keep their values.
    const size_t marker = size_t(h - 1) * stride;
    EXPECT_EQ(brighter[marker + 2], 255);
    EXPECT_EQ(brighter[marker], 0);
}

TEST(Scenes, ImageSceneIsTheStillWithOneLevelOfSeededNoise)
{
    const std::string file = std::string(TX_TEST_DATA_DIR) + "/box.png";
    const cv::Mat still = cv::imread(file, cv::IMREAD_COLOR);  // BGR, top-down
    if (still.empty())
        GTEST_SKIP() << "no sample image";
    const int w = still.cols, h = still.rows;
    const uint32_t stride = DibStride(w, 24);
    std::vector<uint8_t> a(stride * h), b(stride * h), c(stride * h);
    scenes::RenderScene("image:" + file, w, h, 9, 0, a.data(), stride);
    scenes::RenderScene("image:" + file, w, h, 9, 0, b.data(), stride);
    scenes::RenderScene("image:" + file, w, h, 10, 0, c.data(), stride);
    EXPECT_EQ(a, b);  // frame 9 is always the same picture
    EXPECT_NE(a, c);  // another frame has other noise
    cv::Mat bottomUp(h, w, CV_8UC3, a.data(), stride), topDown;
    cv::flip(bottomUp, topDown, 0);
    cv::Mat diff;
    cv::absdiff(topDown, still, diff);
    double maxDiff = 0;
    cv::minMaxLoc(diff.reshape(1), nullptr, &maxDiff);
    EXPECT_EQ(maxDiff, 1.0);
}

// A scene that cannot be made draws nothing at all (never another scene) and
// says why; a null picture only makes the scene.
TEST(Scenes, ASceneThatCannotBeMadeDrawsNothingAndSaysWhy)
{
    const uint32_t stride = DibStride(64, 24);
    const struct {
        const char* scene;
        bool made;
        const char* because;
    } rows[] = {
        {"image:/no/such/file.png", false, "cannot open /no/such/file.png: No such file or directory"},
        {"tour:/no/such/file.png", false, "cannot open /no/such/file.png"},
        {"pose:/no/such/file.png", false, "cannot open /no/such/file.png"},
        {"held:/no/such/file.png", false, "cannot open /no/such/file.png"},
        {"hands", false, "no such scene"},
        {"held:", false, "no picture file named"},
        {"tour", true, ""},
        {"hand", true, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.scene);
        std::vector<uint8_t> dib(stride * 48, 0x5A);
        std::string problem;
        EXPECT_EQ(scenes::RenderScene(row.scene, 64, 48, 3, 0, nullptr, 0, &problem), row.made);
        EXPECT_NE(problem.find(row.because), std::string::npos) << problem;
        problem.clear();
        EXPECT_EQ(scenes::RenderScene(row.scene, 64, 48, 3, 0, dib.data(), stride, &problem), row.made);
        EXPECT_NE(problem.find(row.because), std::string::npos) << problem;
        if (!row.made) {
            EXPECT_EQ(std::count(dib.begin(), dib.end(), 0x5A), std::ptrdiff_t(dib.size())) << "drew something";
        }
    }
}
