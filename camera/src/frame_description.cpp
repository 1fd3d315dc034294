/*
 * Checks that a frame's size fits a plane's 16-bit fields, and fills a frame record from a proxy
 * sample. The record gets one plane with its row stride rounded up to 4 bytes, the sample buffer
 * as unowned data, and a data size clipped to the plane.
 */
#include "frame_description.h"

#include <algorithm>
#include <limits>

namespace {
constexpr int64_t kMaxPlaneField = std::numeric_limits<uint16_t>::max();
}  // namespace

bool FrameFitsPlane(int64_t width, int64_t height, int bitCount)
{
    if (width <= 0 || height == 0 || bitCount <= 0)
        return false;
    // A negative height only marks a top-down frame, so its magnitude counts as rows.
    const int64_t rows = height < 0 ? -height : height;
    // Example: 21,844 pixels x 24 bits gives (524,256 + 31) / 32 x 4 = 65,532 bytes and fits;
    // 21,845 pixels gives 65,536 and fails.
    const int64_t stride = ((width * bitCount + 31) / 32) * 4;
    return width <= kMaxPlaneField && rows <= kMaxPlaneField && stride <= kMaxPlaneField;
}

void DescribeSample(IFrameImageData* frame, const ProxySample& sample, int64_t device)
{
    const ::BITMAPINFOHEADER& h = sample.Header->bmiHeader;
    const uint32_t width = uint32_t(h.biWidth);
    const uint32_t height = uint32_t(h.biHeight < 0 ? -h.biHeight : h.biHeight);
    const uint32_t stride = ((width * h.biBitCount + 31) / 32) * 4;
    FramePlane plane{};
    plane.Width = uint16_t(width);
    plane.Height = uint16_t(height);
    plane.Stride = uint16_t(stride);
    // Padding is the unused tail of each row: a 641-pixel 24-bit row holds 1,923 bytes in a
    // 1,924-byte stride, so the padding is 1.
    plane.Padding = uint16_t(stride - width * h.biBitCount / 8);
    plane.BitCount = uint8_t(h.biBitCount);
    plane.One = 1;
    plane.Planes = uint8_t(h.biPlanes);
    plane.Size = stride * height;
    plane.XPelsPerMeter = h.biXPelsPerMeter;
    plane.YPelsPerMeter = h.biYPelsPerMeter;
    frame->SetPlane(&plane, 0);
    frame->SetPlaneCount(1);
    frame->SetData(sample.Buffer);
    // A negative sample length counts as no data.
    const int64_t held = sample.Length > 0 ? int64_t(sample.Length) : 0;
    frame->SetDataSize(int32_t(std::min<int64_t>(held, int64_t(plane.Size))));
    frame->SetOwnsData(false);
    frame->SetDeviceIndex(device);
}
