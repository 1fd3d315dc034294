// An open V4L2 capture node: its formats, and setting and reading back the
// current one. The rate is set with the exact fraction the device listed, so
// that 1001/30000 stays 29.97 and is read back as such.
#include <linux/videodev2.h>

#include <cerrno>

#include "device_stream.h"

namespace v4l2 {

// Any failure stores the negative code in *error (when given) and returns null. On success the
// formats are enumerated before the device is returned, because getFormat looks up interval lists
// in formats_.
std::unique_ptr<Device> Device::open(const std::string& path, int* error)
{
    std::shared_ptr<Io> io = currentIo();
    int fd = io->open(path);
    if (fd >= 0) {
        // A node another program holds exclusively answers EBUSY.
        v4l2_format probe{};
        probe.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Only EBUSY stops the open; any other G_FMT failure here is ignored. The fd is closed by
        // hand because no Device exists yet whose destructor would close it.
        if (io->ioctl(fd, VIDIOC_G_FMT, &probe) == -EBUSY) {
            io->close(fd);
            fd = -EBUSY;
        }
    }
    if (fd < 0) {
        if (error)
            *error = fd;
        return nullptr;
    }
    std::unique_ptr<Device> device(new Device(std::move(io), fd));
    device->enumerateFormats();
    return device;
}

Device::Device(std::shared_ptr<Io> io, int fd) : io_(std::move(io)), fd_(fd) {}

// Streaming is stopped first so that the thread is joined and the buffers are unmapped while fd_
// is still open.
Device::~Device()
{
    stopStreaming();
    io_->close(fd_);
}

// Refused while a stream exists, since its buffers were sized for the current format. The driver
// may adjust the width and height in S_FMT; only the driver's sizeimage is kept here, and
// getFormat reads the adjusted values back. An invalid interval leaves the rate untouched. When
// S_PARM fails, false is returned but the new format is already in effect.
bool Device::setFormat(uint32_t pixelFormat, int32_t width, int32_t height, Fraction interval)
{
    if (stream_ || width <= 0 || height <= 0)
        return false;
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.pixelformat = pixelFormat;
    fmt.fmt.pix.width = uint32_t(width);
    fmt.fmt.pix.height = uint32_t(height);
    fmt.fmt.pix.field = V4L2_FIELD_NONE;
    if (io_->ioctl(fd_, VIDIOC_S_FMT, &fmt) < 0)
        return false;
    frameBytes_ = fmt.fmt.pix.sizeimage;
    if (interval.valid()) {
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parm.parm.capture.timeperframe.numerator = interval.numerator;
        parm.parm.capture.timeperframe.denominator = interval.denominator;
        if (io_->ioctl(fd_, VIDIOC_S_PARM, &parm) < 0)
            return false;
    }
    return true;
}

// Fails for a pixel format describePixelFormat does not know. The interval lists come from the
// listed entry with the same format and size; a later duplicate entry overrides an earlier one.
// With no matching entry, the call still succeeds if G_PARM gave a valid rate.
bool Device::getFormat(CaptureFormat* format, Fraction* interval)
{
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (io_->ioctl(fd_, VIDIOC_G_FMT, &fmt) < 0)
        return false;
    CaptureFormat f;
    f.pixelFormat = fmt.fmt.pix.pixelformat;
    f.width = int32_t(fmt.fmt.pix.width);
    f.height = int32_t(fmt.fmt.pix.height);
    if (!describePixelFormat(f.pixelFormat, &f.bitCount, &f.compression))
        return false;
    frameBytes_ = fmt.fmt.pix.sizeimage;

    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    Fraction current;
    if (io_->ioctl(fd_, VIDIOC_G_PARM, &parm) == 0)
        current = {parm.parm.capture.timeperframe.numerator, parm.parm.capture.timeperframe.denominator};
    // A driver that cannot report its rate runs at the rate it listed.
    for (const CaptureFormat& listed : formats_)
        if (listed.pixelFormat == f.pixelFormat && listed.width == f.width && listed.height == f.height) {
            f.minInterval = listed.minInterval;
            f.maxInterval = listed.maxInterval;
            f.intervals = listed.intervals;
            if (!current.valid())
                current = listed.minInterval;
        }
    // Neither the driver nor a listed entry supplied a rate; *format and *interval are left
    // untouched.
    if (!current.valid())
        return false;
    *format = std::move(f);
    *interval = current;
    return true;
}

}  // namespace v4l2
