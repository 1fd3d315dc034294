// Streaming from a V4L2 device: four memory-mapped buffers cycle between the
// driver and one thread, which waits on the device and on an eventfd that
// stop signals, hands each filled buffer to the sink and queues it again.
// An unplugged camera (ENODEV, or an error condition on the node) ends the
// thread; stop still works afterwards.
#include <linux/videodev2.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "device_stream.h"

namespace v4l2 {
namespace {

// Only a request: the driver may grant a different count, and startStreaming accepts any count of
// at least two.
constexpr uint32_t kBufferCount = 4;

}  // namespace

// Thread entry point; context is the Stream that startStreaming owns.
win32::DWORD Device::Stream::run(void* context)
{
    static_cast<Stream*>(context)->loop();
    return 0;
}

// A zero wait result ends the thread without reporting a loss. A negative result, a failed dequeue
// or requeue, or an index outside the mapped buffers ends it through lose.
void Device::Stream::loop()
{
    for (;;) {
        const int ready = io->waitReadable(fd, stopFd);
        if (ready == 0)
            return;
        if (ready < 0)
            return lose();
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        const int r = io->ioctl(fd, VIDIOC_DQBUF, &buf);
        // Woken with no filled buffer ready; wait again.
        if (r == -EAGAIN)
            continue;
        if (r < 0 || buf.index >= buffers.size())
            return lose();
        const Mapping& m = buffers[buf.index];
        // A buffer the driver marks as damaged is not a frame.
        if (!(buf.flags & V4L2_BUF_FLAG_ERROR) && buf.bytesused > 0)
            sink(static_cast<const uint8_t*>(m.address), std::min<size_t>(buf.bytesused, m.length));
        if (io->ioctl(fd, VIDIOC_QBUF, &buf) < 0)
            return lose();
    }
}

// vanished is set before the callback runs, so a vanished() check made from inside the callback
// already reads true. The buffers stay mapped until stopStreaming releases them.
void Device::Stream::lose()
{
    vanished = true;
    if (lost)
        lost();
}

// Works on a partly set-up stream: entries without an address and a negative stopFd are skipped.
// REQBUFS with a count of zero frees the driver's buffers.
void Device::Stream::release()
{
    for (Mapping& m : buffers)
        if (m.address)
            io->munmap(m.address, m.length);
    buffers.clear();
    v4l2_requestbuffers req{};
    req.count = 0;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    io->ioctl(fd, VIDIOC_REQBUFS, &req);
    if (stopFd >= 0)
        ::close(stopFd);
    stopFd = -1;
}

// Refuses a second stream or an empty sink. The order is REQBUFS, then mapping and queueing each
// buffer, then the eventfd, STREAMON and the thread. Any failure releases what was set up, and
// stream_ is set only on success.
bool Device::startStreaming(FrameSink sink, std::function<void()> lost)
{
    if (stream_ || !sink)
        return false;
    auto s = std::make_unique<Stream>();
    s->io = io_.get();
    s->fd = fd_;
    s->sink = std::move(sink);
    s->lost = std::move(lost);

    v4l2_requestbuffers req{};
    req.count = kBufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (io_->ioctl(fd_, VIDIOC_REQBUFS, &req) < 0 || req.count < 2) {
        s->release();
        return false;
    }
    for (uint32_t i = 0; i < req.count; ++i) {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = i;
        if (io_->ioctl(fd_, VIDIOC_QUERYBUF, &buf) < 0) {
            s->release();
            return false;
        }
        // The mapping is recorded before QBUF, so a failed QBUF still gets it unmapped by release.
        Mapping m{io_->mmap(fd_, buf.length, buf.m.offset), buf.length};
        if (!m.address) {
            s->release();
            return false;
        }
        s->buffers.push_back(m);
        if (io_->ioctl(fd_, VIDIOC_QBUF, &buf) < 0) {
            s->release();
            return false;
        }
    }
    s->stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (s->stopFd < 0 || io_->ioctl(fd_, VIDIOC_STREAMON, &type) < 0) {
        s->release();
        return false;
    }
    s->thread = win32::CreateThread(&Stream::run, s.get());
    if (!s->thread) {
        io_->ioctl(fd_, VIDIOC_STREAMOFF, &type);
        s->release();
        return false;
    }
    stream_ = std::move(s);
    return true;
}

// The eventfd write wakes the thread. STREAMOFF and the unmapping come only after the join, so
// they never race a dequeue.
void Device::stopStreaming()
{
    if (!stream_)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stream_->stopFd, &one, sizeof one);
    win32::CloseHandle(stream_->thread);  // joins
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    io_->ioctl(fd_, VIDIOC_STREAMOFF, &type);
    stream_->release();
    stream_.reset();
}

// False when no stream exists, so it reads false again after stopStreaming.
bool Device::vanished() const
{
    return stream_ && stream_->vanished;
}

}  // namespace v4l2
