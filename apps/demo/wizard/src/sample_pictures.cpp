/*
 * Builds a sample hand frame from frame 40 of the synthetic room and hand scenes, rendered with
 * the same size and stride. The result is an owned top-down RGB image: either the whole hand frame
 * or, when separated, only the pixels that differ from the empty room, with the rest grey 128.
 */
#include "demo/sample_pictures.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "synthetic/scenes.h"

namespace demo {

tx::ImagePtr SampleHandFrame(bool separated)
{
    constexpr int kWidth = 320, kHeight = 240, kFrame = 40;
    constexpr uint32_t kStride = (kWidth * 3 + 3) & ~3u;
    std::vector<uint8_t> room(kStride * kHeight), hand(kStride * kHeight);
    scenes::RenderScene("room", kWidth, kHeight, kFrame, 0, room.data(), kStride);
    scenes::RenderScene("hand", kWidth, kHeight, kFrame, 0, hand.data(), kStride);
    TxImage* image = nullptr;
    if (TxImageCreate(txpfRgb, kWidth, kHeight, 0, 0, 0, &image) < 0)
        return nullptr;
    tx::ImagePtr owner(image);
    void* pixels = nullptr;
    uint32_t stride = 0;
    TxImageGetPixels(image, &pixels);
    TxImageGetStride(image, &stride);
    for (int y = 0; y < kHeight; ++y) {
        // Camera samples are bottom-up BGR; the image is top-down RGB.
        const uint8_t* withHand = hand.data() + size_t(kHeight - 1 - y) * kStride;
        const uint8_t* without = room.data() + size_t(kHeight - 1 - y) * kStride;
        uint8_t* out = static_cast<uint8_t*>(pixels) + size_t(y) * stride;
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* p = withHand + 3 * x;
            int difference = 0;
            for (int c = 0; c < 3; ++c)
                difference = std::max(difference, std::abs(int(p[c]) - int(without[3 * x + c])));
            // A pixel counts as hand when any channel differs from the room by more than 8:
            // differences (5, 12, 3) give 12 and keep it, while (5, 8, 3) turn it grey.
            const bool keep = !separated || difference > 8;
            for (int c = 0; c < 3; ++c)
                out[3 * x + c] = keep ? p[2 - c] : 128;
        }
    }
    return owner;
}

}  // namespace demo
