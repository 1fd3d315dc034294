// Fuzzes Matroska files through the video reader: EBML headers, cues and
// blocks of any content (see video_file_fuzz.hpp).
#include "video_file_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return ReadVideoFileThroughReader(data, size, ".mkv");
}
