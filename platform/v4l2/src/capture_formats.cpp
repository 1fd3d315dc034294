// Capture formats of a V4L2 device as the video-header records list them.
//
// Every pixel format (ENUM_FMT) at every size (ENUM_FRAMESIZES) becomes one
// record listed at its highest rate; the intervals (ENUM_FRAMEINTERVALS) are
// kept so that a format can later be set at any rate the device offers.
// Devices that describe sizes as a range (stepwise or continuous) are listed
// at the common sizes inside it. A size without intervals runs at a nominal
// 30 frames per second: a rate of 0 would make every later wait divide by 0.
#include <linux/videodev2.h>

#include <cmath>
#include <cstdlib>
#include <numeric>

#include "v4l2/frame_convert.h"
#include "v4l2/v4l2_device.h"

namespace v4l2 {
namespace {

constexpr Fraction kNominalInterval{1, 30};

struct Size {
    int32_t width, height;
};

// The sizes programs ask cameras for.
constexpr Size kCommonSizes[] = {
    {160, 120},  {176, 144},  {320, 240},   {352, 288},   {424, 240},   {640, 360},
    {640, 480},  {800, 448},  {800, 600},   {960, 540},   {1024, 576},  {1024, 768},
    {1280, 720}, {1280, 960}, {1280, 1024}, {1600, 1200}, {1920, 1080}, {2560, 1440},
    {3840, 2160},
};

bool inStepwise(uint32_t v, uint32_t lo, uint32_t hi, uint32_t step)
{
    return v >= lo && v <= hi && (step <= 1 || (v - lo) % step == 0);
}

// Compares intervals as lengths of time without overflow.
bool shorter(const Fraction& a, const Fraction& b)
{
    return uint64_t(a.numerator) * b.denominator < uint64_t(b.numerator) * a.denominator;
}

void addIntervals(const std::shared_ptr<Io>& io, int fd, CaptureFormat* f)
{
    for (uint32_t i = 0;; ++i) {
        v4l2_frmivalenum ival{};
        ival.index = i;
        ival.pixel_format = f->pixelFormat;
        ival.width = uint32_t(f->width);
        ival.height = uint32_t(f->height);
        if (io->ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &ival) < 0)
            break;
        if (ival.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            const Fraction fr{ival.discrete.numerator, ival.discrete.denominator};
            if (!fr.valid())
                continue;
            f->intervals.push_back(fr);
            if (!f->minInterval.valid() || shorter(fr, f->minInterval))
                f->minInterval = fr;
            if (!f->maxInterval.valid() || shorter(f->maxInterval, fr))
                f->maxInterval = fr;
        } else {
            const Fraction lo{ival.stepwise.min.numerator, ival.stepwise.min.denominator};
            const Fraction hi{ival.stepwise.max.numerator, ival.stepwise.max.denominator};
            if (lo.valid() && hi.valid()) {
                f->minInterval = lo;
                f->maxInterval = hi;
            }
            break;
        }
    }
    if (!f->minInterval.valid()) {
        f->minInterval = f->maxInterval = kNominalInterval;
        f->intervals.clear();
    }
}

}  // namespace

int64_t Fraction::hundredNs() const
{
    if (!valid())
        return 0;
    return int64_t((uint64_t(numerator) * 10000000u + denominator / 2) / denominator);
}

Fraction fractionFromHundredNs(int64_t avgTimePerFrame)
{
    if (avgTimePerFrame <= 0)
        return {};
    const int64_t d = std::gcd(avgTimePerFrame, int64_t(10000000));
    return {uint32_t(avgTimePerFrame / d), uint32_t(10000000 / d)};
}

Fraction CaptureFormat::closestInterval(int64_t avgTimePerFrame) const
{
    if (intervals.empty()) {
        // A range: the requested time itself, held inside the range.
        Fraction want = fractionFromHundredNs(avgTimePerFrame);
        if (!want.valid() || shorter(want, minInterval))
            return minInterval;
        if (shorter(maxInterval, want))
            return maxInterval;
        return want;
    }
    Fraction best = intervals.front();
    int64_t bestDistance = INT64_MAX;
    for (const Fraction& f : intervals) {
        const int64_t distance = std::llabs(f.hundredNs() - avgTimePerFrame);
        if (distance < bestDistance) {
            best = f;
            bestDistance = distance;
        }
    }
    return best;
}

bool describePixelFormat(uint32_t pixelFormat, int32_t* bitCount, uint32_t* compression)
{
    struct Row {
        uint32_t pixelFormat;
        int32_t bitCount;
        uint32_t compression;
    };
    static constexpr Row kRows[] = {
        {V4L2_PIX_FMT_YUYV, 16, fourcc('Y', 'U', 'Y', '2')},
        {V4L2_PIX_FMT_UYVY, 16, fourcc('U', 'Y', 'V', 'Y')},
        {V4L2_PIX_FMT_NV12, 12, fourcc('N', 'V', '1', '2')},
        {V4L2_PIX_FMT_YUV420, 12, fourcc('I', '4', '2', '0')},
        {V4L2_PIX_FMT_MJPEG, 24, fourcc('M', 'J', 'P', 'G')},
        {V4L2_PIX_FMT_RGB24, 24, 0},
        {V4L2_PIX_FMT_BGR24, 24, 0},
    };
    for (const Row& row : kRows) {
        if (row.pixelFormat == pixelFormat) {
            *bitCount = row.bitCount;
            *compression = row.compression;
            return true;
        }
    }
    return false;
}

void Device::enumerateFormats()
{
    formats_.clear();
    for (uint32_t i = 0;; ++i) {
        v4l2_fmtdesc desc{};
        desc.index = i;
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (io_->ioctl(fd_, VIDIOC_ENUM_FMT, &desc) < 0)
            break;
        CaptureFormat base;
        base.pixelFormat = desc.pixelformat;
        if (!describePixelFormat(desc.pixelformat, &base.bitCount, &base.compression))
            continue;

        std::vector<Size> sizes;
        for (uint32_t j = 0;; ++j) {
            v4l2_frmsizeenum fs{};
            fs.index = j;
            fs.pixel_format = desc.pixelformat;
            if (io_->ioctl(fd_, VIDIOC_ENUM_FRAMESIZES, &fs) < 0)
                break;
            if (fs.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                sizes.push_back({int32_t(fs.discrete.width), int32_t(fs.discrete.height)});
                continue;
            }
            const auto& s = fs.stepwise;
            for (const Size& c : kCommonSizes)
                if (inStepwise(uint32_t(c.width), s.min_width, s.max_width, s.step_width) &&
                    inStepwise(uint32_t(c.height), s.min_height, s.max_height, s.step_height))
                    sizes.push_back(c);
            break;
        }
        for (const Size& s : sizes) {
            if (s.width > kMaxFrameSide || s.height > kMaxFrameSide)
                continue;  // its frames could not be converted
            CaptureFormat f = base;
            f.width = s.width;
            f.height = s.height;
            addIntervals(io_, fd_, &f);
            formats_.push_back(std::move(f));
        }
    }
}

}  // namespace v4l2
