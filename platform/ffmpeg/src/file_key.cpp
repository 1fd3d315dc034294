#include "file_key.hpp"

#include <sys/stat.h>

namespace ffmpeg {

bool KeyOfFile(const char* path, FileKey* key)
{
    struct stat info {};
    if (path == nullptr || ::stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    key->path = path;
    key->size = int64_t(info.st_size);
    key->modifiedNs = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

}  // namespace ffmpeg
