/*
 * Builds a FileKey for a path from one read-only descriptor: fstat gives device, inode, size and
 * nanosecond modification and change times, and one running FNV-1a hash covers up to kSampled
 * bytes at the start, then at the end.
 */
#include "file_key.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ffmpeg {

namespace {

constexpr int64_t kSampled = 4096;  // bytes at each end

// FNV-1a over the bytes at offset; false when they cannot be read.
bool digestRange(int fd, int64_t offset, int64_t length, uint64_t* hash)
{
    unsigned char buffer[kSampled];
    const ssize_t got = ::pread(fd, buffer, std::size_t(length), offset);
    // A short read, such as a file that shrank after fstat, fails the whole key.
    if (got != ssize_t(length))
        return false;
    for (ssize_t i = 0; i < got; ++i)
        *hash = (*hash ^ buffer[i]) * 1099511628211ull;
    return true;
}

int64_t nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

}  // namespace

bool KeyOfFile(const char* path, FileKey* key)
{
    if (path == nullptr)
        return false;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok) {
        key->path = path;
        key->device = uint64_t(info.st_dev);
        key->inode = uint64_t(info.st_ino);
        key->size = int64_t(info.st_size);
        key->modifiedNs = nanoseconds(info.st_mtim);
        key->changedNs = nanoseconds(info.st_ctim);
        key->digest = 14695981039346656037ull;
        const int64_t head = key->size < kSampled ? key->size : kSampled;
        // The tail never overlaps the head. A 6000-byte file digests bytes 0 to 4095, then the
        // 1904 bytes from 4096. A 3000-byte file has a head of 3000 and an empty tail.
        const int64_t tail = key->size - head < kSampled ? key->size - head : kSampled;
        ok = digestRange(fd, 0, head, &key->digest) && digestRange(fd, key->size - tail, tail, &key->digest);
    }
    ::close(fd);
    // Once open succeeds, the descriptor is closed whatever the result.
    return ok;
}

}  // namespace ffmpeg
