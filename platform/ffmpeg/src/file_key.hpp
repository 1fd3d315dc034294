// file_key.hpp - what identifies a file's contents well enough to reuse
// what was learnt from it: its name, size and modification time.
#pragma once

#include <cstdint>
#include <string>

namespace ffmpeg {

struct FileKey {
    std::string path;
    int64_t size = -1;
    int64_t modifiedNs = 0;

    bool operator==(const FileKey&) const = default;
};

// False when path names no regular file.
bool KeyOfFile(const char* path, FileKey* key);

}  // namespace ffmpeg
