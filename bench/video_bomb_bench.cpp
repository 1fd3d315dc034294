// Peak memory of opening a "video bomb" through the video reader and taking
// its first frame, at the default settings: files of one to three megabytes
// whose one frame is 16000 x 16000 pixels (Motion JPEG and PNG in AVI,
// 16-bit PNG in Matroska). Each file is read in a child process of its own,
// whose peak resident size the kernel reports; none may pass 1 GB. An 8K UHD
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
    const char* codec;
    bool bomb;
};

constexpr double kTargetMb = 1024;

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
void measure(const std::string& path, const char* name, const char* limit, bool bomb)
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
    const char* verdict = "";
    if (!limit)
        verdict = bomb ? (peakMb <= kTargetMb && code != -1 ? "within 1 GB" : "PAST 1 GB")
                       : (code == 0 ? "read" : "NOT READ");
    std::printf("%-10s %10ju %-10s %-22s %9.0f MB  %s\n", name, uintmax_t(std::filesystem::file_size(path)),
                limit ? limit : "default", result, peakMb, verdict);
}

}  // namespace

int main(int argc, char** argv)
{
    const char* raised = argc > 1 ? argv[1] : nullptr;
    const std::string folder = "/tmp/tx_video_bomb_bench_" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    const File files[] = {
        {"mjpeg.avi", 16000, 16000, "-c:v mjpeg -q:v 31 -pix_fmt yuvj420p", true},
        {"png.avi", 16000, 16000, "-c:v png -pix_fmt rgb24", true},
        {"png48.mkv", 16000, 16000, "-c:v png -pix_fmt rgb48be", true},
        {"uhd8k.avi", 7680, 4320, "-c:v mjpeg -q:v 31 -pix_fmt yuvj420p", false},
    };
    std::printf("%-10s %10s %-10s %-22s %12s\n", "file", "bytes", "limit", "result", "peak RSS");
    for (const File& file : files) {
        const std::string path = folder + "/" + file.name;
        const std::string make = "ffmpeg -v quiet -y -f lavfi -i color=c=0x336699:size=" + std::to_string(file.width) +
                                 "x" + std::to_string(file.height) + ":rate=1 -frames:v 1 " + file.codec + " '" +
                                 path + "'";
        if (std::system(make.c_str()) != 0) {
            std::printf("%-10s ffmpeg could not make it\n", file.name);
            continue;
        }
        measure(path, file.name, nullptr, file.bomb);
        if (raised && file.bomb)
            measure(path, file.name, raised, file.bomb);
        std::filesystem::remove(path);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
