// v4l2/v4l2_io.h - the few system calls the V4L2 backend makes, behind one
// small interface, so that a scripted device can stand in for a real camera.
//
// Results follow the kernel's convention: 0 (or a descriptor) on success,
// -errno on failure. Requests and arguments are those of the V4L2 ioctls;
// only code inside the backend and its test device knows their layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace v4l2 {

class Io {
public:
    virtual ~Io() = default;

    // Device nodes that may be video devices, in a stable order.
    virtual std::vector<std::string> listNodes() = 0;

    virtual int open(const std::string& path) = 0;
    virtual void close(int fd) = 0;
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual void* mmap(int fd, size_t length, int64_t offset) = 0;  // null on failure
    virtual void munmap(void* address, size_t length) = 0;

    // Waits until fd is readable or stopFd (an eventfd) is signalled:
    // 1 device ready, 0 stop requested, -errno on failure (also POLLERR/POLLHUP
    // on the device, which an unplugged camera reports).
    virtual int waitReadable(int fd, int stopFd) = 0;
};

// The calls of the running system.
std::shared_ptr<Io> systemIo();

// The backend every device uses: the synthetic cameras' while
// TX_SYNTHETIC_CAMERAS is set (v4l2/synthetic_cameras.h), else the one a test
// installed, else the system's.
std::shared_ptr<Io> currentIo();
void setIoForTesting(std::shared_ptr<Io> io);  // null restores the system's

}  // namespace v4l2
