// The object explanation's pictures: the separated one is the camera one
// with everything but the box made grey.
#include <gtest/gtest.h>

#include "TxImages.hpp"
#include "demo/explanation_pictures.h"

namespace {

TEST(SampleObjectFrame, TheSeparatedPictureKeepsOnlyTheBox)
{
    tx::ImagePtr frame = demo::SampleObjectFrame(false);
    tx::ImagePtr separated = demo::SampleObjectFrame(true);
    ASSERT_TRUE(frame && separated);
    uint32_t width = 0, height = 0, stride = 0;
    TxImageGetWidth(frame.get(), &width);
    TxImageGetHeight(frame.get(), &height);
    TxImageGetStride(frame.get(), &stride);
    ASSERT_EQ(width, 320u);
    ASSERT_EQ(height, 240u);
    void *a = nullptr, *b = nullptr;
    TxImageGetPixels(frame.get(), &a);
    TxImageGetPixels(separated.get(), &b);
    int kept = 0, grey = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const auto* p = static_cast<const uint8_t*>(a) + y * stride + 3 * x;
            const auto* q = static_cast<const uint8_t*>(b) + y * stride + 3 * x;
            if (q[0] == 128 && q[1] == 128 && q[2] == 128) {
                ++grey;
            } else {
                ASSERT_TRUE(p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) << x << "," << y;
                ++kept;
            }
        }
    // The box is a third of the width wide and 0.7 of that high.
    const double area = (320 / 3.0) * (320 / 3.0) * 0.7;
    EXPECT_NEAR(kept, area, area * 0.1);
    EXPECT_EQ(kept + grey, 320 * 240);
}

}  // namespace
