// Peak memory of opening a "video bomb" through the video reader and taking
// its first frame, at the default settings: files of one to three megabytes
// whose one frame is 16000 x 16000 pixels (Motion JPEG and PNG in AVI,
// 16-bit PNG in Matroska), and a file whose stream header says 64 x 64 over
// an 11,600 x 11,600 16-bit RGBA PNG frame (past the pixel limit, within
// twice it; made by camera/video/tests/make_png_avi.py). Each file is read in
// a child process of its own, whose peak resident size the kernel reports;
// no bomb may pass 1 GB, and the lying header 200 MB. An 8K UHD
// frame (7680 x 4320), within the default limit, is opened and read beside
// them. With an argument (a pixel limit) the bombs are read once more with
// TX_MAX_VIDEO_PIXELS set to it, to show what the limit keeps off.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "TxImages.h"
#include "TxVideo.h"

namespace {

struct File {
    const char* name;
    int width, height;
    const char* codec;  // ffmpeg's arguments; null: a 64 x 64 header over the frame
    bool bomb;
    double targetMb;  // a bomb's most peak resident size
};

// Child: open and read frame 0; exit code 0 opened and read, 1 refused,
// 2 opened but the frame failed.
int readFirstFrame(const std::string& path)
{
    const std::wstring name(path.begin(), path.end());
    TxVideoReader* reader = nullptr;
    if (TxVideoReaderCreate(name.c_str(), &reader) != TX_OK)
        return 1;
    TxImage* image = nullptr;
    const bool read = TxVideoReaderGetFrame(reader, 0, &image) == TX_OK;
    TxImageFree(image);
    TxVideoReaderFree(reader);
    return read ? 0 : 2;
}

// Reads the file's first frame in a child with the pixel limit set (null:
// the default); prints its result and peak.
void measure(const std::string& path, const char* name, const char* limit, bool bomb, double targetMb)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (limit)
            ::setenv("TX_MAX_VIDEO_PIXELS", limit, 1);
        else
            ::unsetenv("TX_MAX_VIDEO_PIXELS");
        ::_exit(readFirstFrame(path));
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const char* result = code == 0   ? "decoded"
                         : code == 1 ? "refused"
                         : code == 2 ? "opened, frame failed"
                                     : "crashed";
    const double peakMb = double(usage.ru_maxrss) / 1024.0;
    std::string verdict;
    if (!limit && bomb)
        verdict = std::string(peakMb <= targetMb && code != -1 ? "within " : "PAST ") + std::to_string(int(targetMb)) +
                  " MB";
    else if (!limit)
        verdict = code == 0 ? "read" : "NOT READ";
    std::printf("%-12s %10ju %-10s %-22s %9.0f MB  %s\n", name, uintmax_t(std::filesystem::file_size(path)),
                limit ? limit : "default", result, peakMb, verdict.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    const char* raised = argc > 1 ? argv[1] : nullptr;
    const std::string folder = "/tmp/tx_video_bomb_bench_" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    const File files[] = {
        {"mjpeg.avi", 16000, 16000, "-c:v mjpeg -q:v 31 -pix_fmt yuvj420p", true, 1024},
        {"png.avi", 16000, 16000, "-c:v png -pix_fmt rgb24", true, 1024},
        {"png48.mkv", 16000, 16000, "-c:v png -pix_fmt rgb48be", true, 1024},
        {"png64_64.avi", 11600, 11600, nullptr, true, 200},
        {"uhd8k.avi", 7680, 4320, "-c:v mjpeg -q:v 31 -pix_fmt yuvj420p", false, 0},
    };
    std::printf("%-12s %10s %-10s %-22s %12s\n", "file", "bytes", "limit", "result", "peak RSS");
    for (const File& file : files) {
        const std::string path = folder + "/" + file.name;
        const std::string size = std::to_string(file.width) + "x" + std::to_string(file.height);
        const std::string make =
            file.codec ? "ffmpeg -v quiet -y -f lavfi -i color=c=0x336699:size=" + size + ":rate=1 -frames:v 1 " +
                             file.codec + " '" + path + "'"
                       : "python3 '" TX_SOURCE_DIR "/camera/video/tests/make_png_avi.py' '" + path + "' 64 64 " +
                             std::to_string(file.width) + " " + std::to_string(file.height);
        if (std::system(make.c_str()) != 0) {
            std::printf("%-12s could not be made\n", file.name);
            continue;
        }
        measure(path, file.name, nullptr, file.bomb, file.targetMb);
        if (raised && file.bomb)
            measure(path, file.name, raised, file.bomb, file.targetMb);
        std::filesystem::remove(path);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
