// Frames of the synthetic scenes as the player hands them to the pages
// (top-down RGB), for the page tests and benchmarks that feed pages without
// a camera. Include it first: the scenes' header must come before the
// toolkit's (its COM names clash with the toolkit's TRUE and FALSE macros).
#pragma once

#include "synthetic/scenes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TxImages.hpp"

namespace scene_frames {

// Frame k of scene at width x height.
inline tx::ImagePtr Frame(const std::string& scene, uint64_t k, int width = 320, int height = 240)
{
    const uint32_t dibStride = (uint32_t(width) * 3 + 3) & ~3u;
    std::vector<uint8_t> dib(size_t(dibStride) * height);
    scenes::RenderScene(scene, width, height, k, 0, dib.data(), dibStride);
    TxImage* image = nullptr;
    EXPECT_EQ(TxImageCreate(txpfRgb, width, height, 0, 0, 0, &image), 0);
    void* pixels = nullptr;
    uint32_t stride = 0;
    TxImageGetPixels(image, &pixels);
    TxImageGetStride(image, &stride);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = dib.data() + size_t(height - 1 - y) * dibStride;
        uint8_t* out = static_cast<uint8_t*>(pixels) + size_t(y) * stride;
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                out[3 * x + c] = in[3 * x + 2 - c];
    }
    return tx::ImagePtr(image);
}

}  // namespace scene_frames
