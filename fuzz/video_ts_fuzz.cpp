// Fuzzes MPEG transport streams through the video reader: packets, program
// tables and streams that appear mid-file, of any content (see
// video_file_fuzz.hpp).
#include "video_file_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return ReadVideoFileThroughReader(data, size, ".ts");
}
