// The system's calls behind the V4L2 backend.
#include "v4l2/v4l2_io.h"
#include "v4l2/synthetic_cameras.h"
#include "poll_readable.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace v4l2 {
namespace {

// Passes each call straight to the kernel and turns failures into negative errno values.
class SystemIo final : public Io {
public:
    std::vector<std::string> listNodes() override
    {
        // /dev/videoN in numeric order, so that device indexes follow the
        // kernel's numbering and stay stable between runs.
        std::vector<std::pair<long, std::string>> found;
        if (DIR* dir = ::opendir("/dev")) {
            while (dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                // Only "video" followed by digits counts; "video" alone, or a name like "video0x",
                // fails the prefix or end check. Sorting by number puts video2 before video10,
                // which string order would reverse.
                if (name.rfind("video", 0) != 0 || name.size() == 5)
                    continue;
                char* end = nullptr;
                const long number = std::strtol(name.c_str() + 5, &end, 10);
                if (*end == '\0')
                    found.emplace_back(number, "/dev/" + name);
            }
            ::closedir(dir);
        }
        std::sort(found.begin(), found.end());
        std::vector<std::string> nodes;
        for (auto& [number, path] : found)
            nodes.push_back(path);
        return nodes;
    }

    int open(const std::string& path) override
    {
        // O_NONBLOCK keeps buffer dequeues from blocking; waiting goes through waitReadable, which
        // a stop descriptor can end.
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        return fd < 0 ? -errno : fd;
    }

    void close(int fd) override { ::close(fd); }

    int ioctl(int fd, unsigned long request, void* arg) override
    {
        int r;
        // A call cut short by a signal is retried rather than reported.
        do {
            r = ::ioctl(fd, request, arg);
        } while (r < 0 && errno == EINTR);
        return r < 0 ? -errno : r;
    }

    void* mmap(int fd, size_t length, int64_t offset) override
    {
        void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, off_t(offset));
        return p == MAP_FAILED ? nullptr : p;
    }

    void munmap(void* address, size_t length) override { ::munmap(address, length); }

    int waitReadable(int fd, int stopFd) override { return pollReadable(fd, stopFd); }
};

std::mutex& ioLock()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<Io>& installedIo()
{
    static std::shared_ptr<Io> io;
    return io;
}

}  // namespace

// Blocks with no timeout. The stop descriptor is checked first, so a stop wins over a pending
// frame. Returns 0 on stop, 1 when readable, -ENODEV on error or hang-up, and -errno if poll
// fails.
int pollReadable(int fd, int stopFd)
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    for (;;) {
        const int r = ::poll(fds, 2, -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -errno;
        if (fds[1].revents & POLLIN)
            return 0;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            return -ENODEV;
        if (fds[0].revents & POLLIN)
            return 1;
    }
}

std::shared_ptr<Io> systemIo()
{
    static const std::shared_ptr<Io> io = std::make_shared<SystemIo>();
    return io;
}

std::shared_ptr<Io> currentIo()
{
    // The synthetic cameras stand in for the machine's devices, and for any
    // system a test installed.
    if (const char* text = std::getenv("TX_SYNTHETIC_CAMERAS"))
        return synthetic::SystemFor(text);
    std::lock_guard<std::mutex> hold(ioLock());
    // With nothing installed, the one shared SystemIo is used.
    return installedIo() ? installedIo() : systemIo();
}

// Passing null restores the real devices; the synthetic variable still takes precedence over
// whatever is installed.
void setIoForTesting(std::shared_ptr<Io> io)
{
    std::lock_guard<std::mutex> hold(ioLock());
    installedIo() = std::move(io);
}

}  // namespace v4l2
