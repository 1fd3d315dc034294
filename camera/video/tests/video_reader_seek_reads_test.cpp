// What a jump costs in the file: the reader reaches a frame far from the one
// it read last by moving the demultiplexer near the frame's key frame, not by
// reading the file again from its start. In an MPEG program stream of large
// pictures a key frame starts inside a pack that begins with the end of the
// picture before it, so a jump to the key frame's own pack first hands out
// that piece under the key frame's time and leaves the key frame without
// one; the reader lands a packet or two earlier, where the stream's parser
// has found its footing by the key frame.
//
// Measured in the bytes the process reads (rchar of /proc/self/io), which do
// not depend on the time a busy machine gives the test. A jump reads about a
// group of pictures; reading from the start reads everything before the
// frame, so the bound, half the file for frames of its second half, stands
// far from both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tx_test/files.h"
#include "video_test_support.h"

using namespace videotest;
using tx::test::TempDir;

namespace {

// Bytes the process has read so far; -1 when the system does not say.
long long bytesReadByProcess()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = -1;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

// A recording as a DVD or a TV card writes it: large pictures at a high bit
// rate, 6 s at 25 frames per second, a key frame every 12.
struct Recording {
    const char* name;
    const char* extension;
    const char* args;
};

const Recording kRecordings[] = {
    {"dvd_program_stream", ".mpg", "-c:v mpeg2video -g 12 -bf 2 -b:v 8M -f vob"},
    {"dvb_transport_stream", ".ts", "-c:v mpeg2video -g 12 -bf 2 -b:v 8M -f mpegts"},
};

void PrintTo(const Recording& r, std::ostream* out) { *out << r.name; }

class SeekReads : public ::testing::TestWithParam<Recording> {};

// Each frame of the file's second half, reached from its first frame, reads
// less than half the file.
TEST_P(SeekReads, AJumpReadsTheFileNearTheFrame)
{
    SKIP_WITHOUT_PEERS();
    if (bytesReadByProcess() < 0)
        GTEST_SKIP() << "/proc/self/io does not say how much the process reads";
    const Recording& recording = GetParam();
    TempDir dir;
    const std::string path = dir.file(std::string("recording") + recording.extension);
    ASSERT_TRUE(run("ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 150 " +
                    std::string(recording.args) + " '" + path + "'"));
    const long long fileSize = static_cast<long long>(std::filesystem::file_size(path));
    auto reader = openReader(path);
    ASSERT_TRUE(reader);
    const int count = countOf(reader.get());
    ASSERT_EQ(count, 150);
    long long most = 0;
    int mostAt = -1;
    for (int n = count - 1; n >= count / 2; --n) {
        ASSERT_FALSE(frameAt(reader.get(), 0).empty());
        const long long before = bytesReadByProcess();
        ASSERT_FALSE(frameAt(reader.get(), n).empty()) << "frame " << n;
        const long long read = bytesReadByProcess() - before;
        EXPECT_LT(read, fileSize / 2) << "frame " << n << " of a file of " << fileSize << " bytes";
        if (read > most) {
            most = read;
            mostAt = n;
        }
    }
    std::printf("[ seeks ] %-22s file %lld bytes, a jump read at most %lld (frame %d)\n", recording.name, fileSize,
                most, mostAt);
}

INSTANTIATE_TEST_SUITE_P(Recordings, SeekReads, ::testing::ValuesIn(kRecordings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
