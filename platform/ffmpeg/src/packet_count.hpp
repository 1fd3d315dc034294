// packet_count.hpp - how many frames a file without a frame index holds.
#pragma once

#include <cstdint>

struct AVFormatContext;

namespace ffmpeg {

// The packets of stream index, read through the whole file without decoding
// (the other streams are skipped), after which the file is sought back to
// the stream's start. The last file's figure is remembered (by name, size
// and modification time), so opening the same file again does not read it
// through again. Thread-safe; the format context is used by this thread only.
int64_t CountStreamPackets(AVFormatContext* format, int index);

}  // namespace ffmpeg
