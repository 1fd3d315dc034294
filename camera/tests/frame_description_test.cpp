// A grabbed sample's description: one BGR plane, and a data size that never
// claims more than the sample holds.
#include <gtest/gtest.h>

#include <vector>

#include "frame_description.h"

TEST(FrameDescription, DataSizeIsWhatTheSampleHolds)
{
    struct Case {
        int width, height;
        dshow::LONG length;
        int32_t expectedSize;
    };
    const Case cases[] = {
        {5, 3, 48, 48},    // rows of 16 bytes: the whole frame
        {5, 3, 20, 20},    // a short sample
        {5, 3, 4096, 48},  // a larger buffer: never past the frame
        {4, 2, 0, 0},
        {4, 2, -7, 0},
    };
    for (const Case& c : cases) {
        dshow::VIDEOINFOHEADER vih{};
        vih.bmiHeader.biSize = 40;
        vih.bmiHeader.biWidth = c.width;
        vih.bmiHeader.biHeight = c.height;
        vih.bmiHeader.biPlanes = 1;
        vih.bmiHeader.biBitCount = 24;
        vih.bmiHeader.biSizeImage = 1u << 20;  // a header that claims far more
        vih.bmiHeader.biXPelsPerMeter = 1000;
        std::vector<dshow::BYTE> buffer(4096);
        ProxySample sample{buffer.data(), &vih, c.length};
        FrameImageData frame;
        DescribeSample(&frame, sample, 3);
        EXPECT_EQ(frame.GetDataSize(), c.expectedSize) << c.width << "x" << c.height << " " << c.length;
        EXPECT_EQ(frame.GetData(), buffer.data());
        EXPECT_FALSE(frame.GetOwnsData());
        EXPECT_EQ(frame.GetDeviceIndex(), 3);
        EXPECT_EQ(frame.GetPlaneCount(), 1);
        const FramePlane* plane = frame.GetPlane(0);
        EXPECT_EQ(plane->Stride, (3 * c.width + 3) & ~3);
        EXPECT_EQ(plane->Padding, plane->Stride - 3 * c.width);
        EXPECT_EQ(plane->Size, uint32_t(plane->Stride) * uint32_t(c.height));
        EXPECT_EQ(plane->BitCount, 24);
        EXPECT_EQ(plane->One, 1);
        EXPECT_EQ(plane->XPelsPerMeter, 1000);
    }
}
