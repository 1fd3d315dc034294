// file_key.hpp - what identifies a file's contents well enough to reuse
// what was learnt from it: its name, identity, size, times, and a digest of
// its first and last bytes (a file replaced within the clock's resolution by
// one of the same size is still told apart).
#pragma once

#include <cstdint>
#include <string>

namespace ffmpeg {

struct FileKey {
    std::string path;
    uint64_t device = 0, inode = 0;
    int64_t size = -1;
    int64_t modifiedNs = 0, changedNs = 0;
    uint64_t digest = 0;

    bool operator==(const FileKey&) const = default;
};

// False when path names no regular file that can be read.
bool KeyOfFile(const char* path, FileKey* key);

}  // namespace ffmpeg
