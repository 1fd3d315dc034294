// Win32 file calls over POSIX descriptors: creation dispositions mapped to
// open flags, reads and writes that survive EINTR and short transfers, share
// modes checked among this process's own handles, errno mapped to the
// system's error codes.
#include "win32/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "win32/text.h"

namespace win32 {
namespace {

thread_local uint32_t lastError = kErrorSuccess;

// One system call moves at most this much, so each step's count fits ssize_t.
constexpr std::size_t kMaxTransfer = 1u << 30;

constexpr mode_t kNewFilePermissions = 0666;  // narrowed by the umask

bool failWith(uint32_t error)
{
    lastError = error;
    return false;
}

uint32_t errorFromErrno(int e)
{
    switch (e) {
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EEXIST: return kErrorFileExists;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return kErrorAccessDenied;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case ENOMEM: return kErrorNotEnoughMemory;
    case ENAMETOOLONG: return kErrorFilenameTooLong;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kErrorDiskFull;
    case EBADF: return kErrorInvalidHandle;
    case EINVAL: return kErrorInvalidParameter;
    default: return kErrorGenFailure;
    }
}

bool deviceIsFull(int e)
{
    return e == ENOSPC || e == EDQUOT || e == EFBIG;
}

// The files this process holds open, with the access and share mode of each
// handle, so that conflicting opens are refused as the system refuses them.
struct OpenFile {
    dev_t device;
    ino_t inode;
    FileHandle handle;
    uint32_t access;
    uint32_t share;
};

class ShareTable {
public:
    // Registers the handle unless an open handle of the same file forbids it.
    bool admit(const OpenFile& candidate)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const OpenFile& open : files_) {
            if (open.device == candidate.device && open.inode == candidate.inode &&
                (!allows(open.share, candidate.access) || !allows(candidate.share, open.access)))
                return false;
        }
        files_.push_back(candidate);
        return true;
    }

    void forget(FileHandle handle)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::erase_if(files_, [handle](const OpenFile& f) { return f.handle == handle; });
    }

private:
    static bool allows(uint32_t share, uint32_t access)
    {
        if ((access & kGenericRead) && !(share & kFileShareRead))
            return false;
        if ((access & kGenericWrite) && !(share & kFileShareWrite))
            return false;
        return true;
    }

    std::mutex mutex_;
    std::vector<OpenFile> files_;
};

ShareTable& shareTable()
{
    static ShareTable table;
    return table;
}

int openFlags(uint32_t access, CreationDisposition disposition)
{
    const bool truncates =
        disposition == CreationDisposition::CreateAlways || disposition == CreationDisposition::TruncateExisting;
    const bool read = (access & kGenericRead) != 0;
    // Cutting the file needs a writable descriptor even for a read-only open;
    // the caller's own access checks still apply to the handle.
    const bool write = (access & kGenericWrite) != 0 || truncates;

    int flags = O_CLOEXEC | O_NOCTTY;
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (disposition) {
    case CreationDisposition::CreateNew: flags |= O_CREAT | O_EXCL; break;
    case CreationDisposition::CreateAlways:
    case CreationDisposition::OpenAlways: flags |= O_CREAT; break;
    case CreationDisposition::OpenExisting:
    case CreationDisposition::TruncateExisting: break;
    }
    return flags;
}

bool validDisposition(CreationDisposition d)
{
    const auto v = static_cast<uint32_t>(d);
    return v >= static_cast<uint32_t>(CreationDisposition::CreateNew) &&
           v <= static_cast<uint32_t>(CreationDisposition::TruncateExisting);
}

}  // namespace

uint32_t GetLastError()
{
    return lastError;
}

FileHandle CreateFileA(const char* path, uint32_t desiredAccess, uint32_t shareMode, CreationDisposition disposition)
{
    if (path == nullptr || !validDisposition(disposition) ||
        (disposition == CreationDisposition::TruncateExisting && !(desiredAccess & kGenericWrite))) {
        failWith(kErrorInvalidParameter);
        return kInvalidHandleValue;
    }

    FileHandle fd;
    do {
        fd = ::open(path, openFlags(desiredAccess, disposition), kNewFilePermissions);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        failWith(errorFromErrno(errno));
        return kInvalidHandleValue;
    }

    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const uint32_t error = S_ISDIR(info.st_mode) ? kErrorAccessDenied : errorFromErrno(errno);
        ::close(fd);
        failWith(error);
        return kInvalidHandleValue;
    }

    if (!shareTable().admit({info.st_dev, info.st_ino, fd, desiredAccess, shareMode})) {
        ::close(fd);
        failWith(kErrorSharingViolation);
        return kInvalidHandleValue;
    }

    if (disposition == CreationDisposition::CreateAlways || disposition == CreationDisposition::TruncateExisting) {
        int result;
        do {
            result = ::ftruncate(fd, 0);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            const uint32_t error = errorFromErrno(errno);
            shareTable().forget(fd);
            ::close(fd);
            failWith(error);
            return kInvalidHandleValue;
        }
    }
    lastError = kErrorSuccess;
    return fd;
}

FileHandle CreateFileW(const wchar_t* path, uint32_t desiredAccess, uint32_t shareMode, CreationDisposition disposition)
{
    if (path == nullptr) {
        failWith(kErrorInvalidParameter);
        return kInvalidHandleValue;
    }
    // The system has no name for text that is not Unicode; replacing it would
    // let two different wide names open one file.
    if (!IsWellFormedWide(path)) {
        failWith(kErrorInvalidName);
        return kInvalidHandleValue;
    }
    std::string utf8;
    try {
        utf8 = WideToUtf8(path);
    } catch (const std::bad_alloc&) {
        failWith(kErrorNotEnoughMemory);
        return kInvalidHandleValue;
    }
    return CreateFileA(utf8.c_str(), desiredAccess, shareMode, disposition);
}

bool ReadFile(FileHandle file, void* buffer, uint32_t count, uint32_t* bytesRead)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    uint32_t total = 0;
    if (bytesRead != nullptr)
        *bytesRead = 0;
    while (total < count) {
        const std::size_t step = std::min<std::size_t>(count - total, kMaxTransfer);
        const ssize_t n = ::read(file, bytes + total, step);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failWith(errorFromErrno(errno));
        }
        if (n == 0)
            break;  // end of file
        total += static_cast<uint32_t>(n);
        if (bytesRead != nullptr)
            *bytesRead = total;
    }
    lastError = kErrorSuccess;
    return true;
}

bool WriteFile(FileHandle file, const void* buffer, uint32_t count, uint32_t* bytesWritten)
{
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    uint32_t total = 0;
    if (bytesWritten != nullptr)
        *bytesWritten = 0;
    lastError = kErrorSuccess;
    while (total < count) {
        const std::size_t step = std::min<std::size_t>(count - total, kMaxTransfer);
        const ssize_t n = ::write(file, bytes + total, step);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (deviceIsFull(errno)) {
                lastError = kErrorDiskFull;
                break;  // the short count tells the caller
            }
            return failWith(errorFromErrno(errno));
        }
        if (n == 0)
            break;
        total += static_cast<uint32_t>(n);
        if (bytesWritten != nullptr)
            *bytesWritten = total;
    }
    return true;
}

bool SetFilePointerEx(FileHandle file, int64_t distance, MoveMethod method, int64_t* newPosition)
{
    // The target is computed here so that a position before the start is told
    // apart from other failures and leaves the position where it was.
    int64_t base = 0;
    switch (method) {
    case MoveMethod::Begin: break;
    case MoveMethod::Current: {
        const off_t current = ::lseek(file, 0, SEEK_CUR);
        if (current < 0)
            return failWith(errorFromErrno(errno));
        base = current;
        break;
    }
    case MoveMethod::End: {
        struct stat info {};
        if (::fstat(file, &info) != 0)
            return failWith(errorFromErrno(errno));
        base = info.st_size;
        break;
    }
    default: return failWith(kErrorInvalidParameter);
    }
    int64_t target = 0;
    if (__builtin_add_overflow(base, distance, &target))
        return failWith(kErrorInvalidParameter);
    if (target < 0)
        return failWith(kErrorNegativeSeek);
    const off_t reached = ::lseek(file, static_cast<off_t>(target), SEEK_SET);
    if (reached < 0)
        return failWith(errorFromErrno(errno));
    if (newPosition != nullptr)
        *newPosition = reached;
    lastError = kErrorSuccess;
    return true;
}

bool GetFileSizeEx(FileHandle file, int64_t* size)
{
    struct stat info {};
    if (::fstat(file, &info) != 0)
        return failWith(errorFromErrno(errno));
    *size = info.st_size;
    lastError = kErrorSuccess;
    return true;
}

bool FlushFileBuffers(FileHandle file)
{
    int result;
    do {
        result = ::fsync(file);
    } while (result != 0 && errno == EINTR);
    // EINVAL/EROFS: a device or pipe that holds nothing back to commit.
    if (result != 0 && errno != EINVAL && errno != EROFS)
        return failWith(errorFromErrno(errno));
    lastError = kErrorSuccess;
    return true;
}

bool CloseHandle(FileHandle file)
{
    if (file < 0)
        return failWith(kErrorInvalidHandle);
    // Forget the handle before its number can be handed out again.
    shareTable().forget(file);
    // On Linux the descriptor is released even when close reports EINTR, so
    // it must not be closed a second time.
    if (::close(file) != 0 && errno != EINTR)
        return failWith(errorFromErrno(errno));
    lastError = kErrorSuccess;
    return true;
}

}  // namespace win32
