// file_key.hpp - what identifies a file's contents well enough to reuse
// what was learnt from it: its name, identity, size, times, and a digest of
// its first and last bytes (a file replaced within the clock's resolution by
// one of the same size is still told apart).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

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

// What was last learnt from one file, kept for the next who asks about the
// same file; any thread may ask.
template <class Value>
class LastOfFile {
public:
    // Calls use(value) when key names the file last kept, and gives its
    // answer (whether the value served); false for any other file.
    template <class Use>
    bool use(const FileKey& key, Use&& use)
    {
        std::lock_guard guard(lock_);
        return kept_ && key_ == key && use(value_);
    }

    // The value kept before is let go after the lock (it may hold a file).
    void keep(const FileKey& key, Value value)
    {
        std::lock_guard guard(lock_);
        key_ = key;
        std::swap(value_, value);
        kept_ = true;
    }

private:
    std::mutex lock_;
    FileKey key_;
    Value value_{};
    bool kept_ = false;
};

}  // namespace ffmpeg
