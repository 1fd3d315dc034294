// Peak memory of opening a "video bomb" through the video reader and taking
// its first frame: a file of a megabyte or so whose one frame is 16000 x
// 16000 pixels (FFmpeg makes and decodes nothing much larger). Each file is
// read in a child process of its own, whose peak resident size the kernel
// reports, twice: with the pixel limit at 2^27, below the frame, where the
// file must be refused before decoding within 300 MB; and at the default
// 2^28, which such a frame is within, where it is decoded.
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

struct Bomb {
    const char* name;
    const char* codec;
};

constexpr int kSide = 16000;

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

}  // namespace

int main()
{
    const std::string folder = "/tmp/tx_video_bomb_bench_" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    const Bomb bombs[] = {
        {"mjpeg.avi", "-c:v mjpeg -q:v 31"},
        {"png.avi", "-c:v png"},
        {"mjpeg.mkv", "-c:v mjpeg -q:v 31"},
    };
    std::printf("%-10s %10s %-10s %-22s %12s\n", "file", "bytes", "limit", "result", "peak RSS");
    for (const Bomb& bomb : bombs) {
        const std::string path = folder + "/" + bomb.name;
        const std::string make = "ffmpeg -v quiet -y -f lavfi -i color=c=0x336699:size=" + std::to_string(kSide) + "x" +
                                 std::to_string(kSide) + ":rate=1 -frames:v 1 " + bomb.codec + " -pix_fmt " +
                                 (std::string(bomb.codec).find("png") != std::string::npos ? "rgb24" : "yuvj420p") +
                                 " '" + path + "'";
        if (std::system(make.c_str()) != 0) {
            std::printf("%-10s ffmpeg could not make it\n", bomb.name);
            continue;
        }
        for (const char* limit : {"134217728", "268435456"}) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::setenv("TX_MAX_IMAGE_PIXELS", limit, 1);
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
            const bool below = std::string(limit) == "134217728";
            std::printf("%-10s %10ju %-10s %-22s %9.0f MB  %s\n", bomb.name,
                        uintmax_t(std::filesystem::file_size(path)), limit, result, peakMb,
                        below ? (peakMb < 300 && code == 1 ? "target 300 MB ok" : "target 300 MB MISSED") : "");
        }
        std::filesystem::remove(path);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
