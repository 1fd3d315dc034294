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

// A plane's width, height and stride are 16-bit: the sizes it can describe.
TEST(FrameDescription, SizesAPlaneCanDescribe)
{
    struct Case {
        int64_t width, height;
        int bitCount;
        bool fits;
    };
    const Case cases[] = {
        {1, 1, 24, true},          {21844, 2, 24, true},  // rows of 65,532 bytes
        {21845, 2, 24, false},     {65534, 2, 24, false}, {2, 65535, 24, true},
        {2, -65535, 24, true},     {2, 65536, 24, false}, {16383, 1, 32, true},
        {16384, 1, 32, false},     {0, 5, 24, false},     {5, 0, 24, false},
        {-5, 5, 24, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameFitsPlane(c.width, c.height, c.bitCount), c.fits)
            << c.width << " x " << c.height << " at " << c.bitCount << " bits";
}
