#include "registry/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace registry {

namespace {
constexpr std::size_t kGrowth = 4096;  // room added when the file grew since it was asked its size
}

bool ReadRegularFile(const wxString& path, std::vector<uint8_t>* bytes)
{
    // Without O_NONBLOCK the open of a named pipe waits for a writer; what
    // was opened is then asked what it is, so that nothing but a regular
    // file is read, whatever took the path's place meanwhile.
    const int fd = ::open(path.fn_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    try {
        std::size_t filled = 0;
        if (read)
            bytes->assign(static_cast<std::size_t>(info.st_size), 0);
        while (read) {
            if (filled == bytes->size())
                bytes->resize(filled + kGrowth);
            const ssize_t got = ::read(fd, bytes->data() + filled, bytes->size() - filled);
            if (got == 0)
                break;
            if (got < 0 && errno != EINTR)
                read = false;
            filled += got > 0 ? static_cast<std::size_t>(got) : 0;
        }
        bytes->resize(filled);
    } catch (const std::bad_alloc&) {
        read = false;
    }
    ::close(fd);
    return read;
}

}  // namespace registry
