// Support for the video tests: sample videos, clips made in a test's scratch
// folder, and the peers ffprobe and ffmpeg run as programs.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tx_test/files.h"

namespace videotest {

using tx::test::TempDir;

inline std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

inline std::string sample(const std::string& name) { return std::string(TX_TEST_DATA_DIR) + "/" + name; }

// Runs a shell command; its standard output, or nothing when it failed.
inline bool run(const std::string& command, std::string* out = nullptr)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return false;
    std::string text;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    int status = ::pclose(pipe);
    if (out)
        *out = std::move(text);
    return status == 0;
}

inline bool havePeers() { return run("command -v ffprobe >/dev/null && command -v ffmpeg >/dev/null"); }

#define SKIP_WITHOUT_PEERS()                                   \
    do {                                                       \
        if (!::videotest::havePeers())                         \
            GTEST_SKIP() << "ffprobe and ffmpeg are not installed"; \
    } while (0)

// The first video stream's fields as ffprobe prints them (key=value).
inline std::map<std::string, std::string> probeStream(const std::string& path, bool countFrames = false)
{
    std::string out;
    run("ffprobe -v error -select_streams v:0 " + std::string(countFrames ? "-count_frames " : "") +
            "-show_streams -of default=noprint_wrappers=1 '" + path + "'",
        &out);
    std::map<std::string, std::string> fields;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos)
            fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return fields;
}

// "a/b" as a number.
inline double rational(const std::string& text)
{
    double a = 0, b = 1;
    if (std::sscanf(text.c_str(), "%lf/%lf", &a, &b) < 1 || b == 0)
        return 0;
    return a / b;
}

// ffmpeg's decoding of the file as packed RGB frames of width x height.
inline std::vector<std::vector<uint8_t>> peerFrames(const std::string& path, int width, int height,
                                                    const std::string& filter = "")
{
    std::string bytes;
    run("ffmpeg -v error -i '" + path + "' " + (filter.empty() ? "" : "-vf '" + filter + "' ") +
            "-f rawvideo -pix_fmt rgb24 -",
        &bytes);
    const std::size_t frameSize = std::size_t(width) * height * 3;
    std::vector<std::vector<uint8_t>> frames;
    for (std::size_t at = 0; frameSize && at + frameSize <= bytes.size(); at += frameSize)
        frames.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + frameSize));
    return frames;
}

inline double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    if (sum == 0)
        return 1000;
    return 10 * std::log10(255.0 * 255.0 / (sum / double(a.size())));
}

// Frames that carry their number: bit k of n is the 16 x 16 block k of the
// top block row (white for 1), over a smooth background that codecs keep.
constexpr int kBarcodeBits = 16;
constexpr int kBarcodeBlock = 16;

inline std::vector<uint8_t> barcodeFrame(int width, int height, int n)
{
    std::vector<uint8_t> rgb(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
            uint8_t v = 96;
            if (y < kBarcodeBlock && x / kBarcodeBlock < kBarcodeBits)
                v = ((n >> (x / kBarcodeBlock)) & 1) ? 255 : 0;
            p[0] = v;
            p[1] = uint8_t(y < kBarcodeBlock ? v : (x + n) & 0x7F);
            p[2] = uint8_t(y < kBarcodeBlock ? v : y & 0x7F);
        }
    return rgb;
}

// The number of a barcode frame: each block's centre pixel, thresholded.
// pixel(x, y) gives the green sample at (x, y) of the picture, top-down.
template <class Pixel>
int readBarcode(Pixel pixel)
{
    int n = 0;
    for (int k = 0; k < kBarcodeBits; ++k)
        if (pixel(k * kBarcodeBlock + kBarcodeBlock / 2, kBarcodeBlock / 2) > 128)
            n |= 1 << k;
    return n;
}

// Pipes packed RGB frames into ffmpeg with the given output arguments.
inline bool encodeWithPeer(const std::vector<std::vector<uint8_t>>& frames, int width, int height,
                           const std::string& rate, const std::string& outputArgs, const std::string& path)
{
    const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s " + std::to_string(width) + "x" +
                                std::to_string(height) + " -r " + rate + " -i - " + outputArgs + " '" + path + "'";
    FILE* pipe = ::popen(command.c_str(), "w");
    if (pipe == nullptr)
        return false;
    for (const auto& f : frames)
        std::fwrite(f.data(), 1, f.size(), pipe);
    return ::pclose(pipe) == 0;
}

}  // namespace videotest

namespace videotest {

// The frame sizes and codecs that small, odd-sized and wide clips are made
// with: each codec with the arguments of ffmpeg's encoder, and whether that
// encoder takes only even sizes.
struct ClipSize {
    int width, height;
};
struct ClipCodec {
    const char* name;
    const char* args;
    bool evenSizesOnly;
};

inline const std::vector<ClipSize>& clipSizes()
{
    static const std::vector<ClipSize> sizes = {{1, 1},   {2, 2},   {4, 4},     {8, 8},
                                                {14, 14}, {16, 16}, {322, 242}, {854, 480}};
    return sizes;
}

inline bool haveEncoder(const std::string& name)
{
    std::string out;
    run("ffmpeg -v error -hide_banner -encoders", &out);
    return out.find(" " + name + " ") != std::string::npos;
}

// MJPEG, raw BGR, MPEG-4 part 2 (key frame every third frame) and H.264 when
// this ffmpeg has an encoder for it.
inline std::vector<ClipCodec> clipCodecs()
{
    std::vector<ClipCodec> codecs = {{"mjpeg", "-c:v mjpeg -pix_fmt yuvj420p", false},
                                     {"bgr", "-c:v rawvideo -pix_fmt bgr24", false},
                                     {"mpeg4", "-c:v mpeg4 -g 3", false}};
    if (haveEncoder("libx264"))
        codecs.push_back({"h264", "-c:v libx264 -pix_fmt yuv420p -g 3", true});
    return codecs;
}

// Each codec at each size its encoder takes, with a label for traces.
struct SizedClip {
    ClipCodec codec;
    ClipSize size;
};

inline std::vector<SizedClip> sizedClips()
{
    std::vector<SizedClip> clips;
    for (const ClipCodec& codec : clipCodecs())
        for (const ClipSize size : clipSizes())
            if (!codec.evenSizesOnly || (size.width % 2 == 0 && size.height % 2 == 0))
                clips.push_back({codec, size});
    return clips;
}

inline std::string clipLabel(const ClipCodec& codec, ClipSize size)
{
    return std::string(codec.name) + " " + std::to_string(size.width) + "x" + std::to_string(size.height);
}

// An AVI of frames of ffmpeg's test pattern at 10 per second: drawn at
// 320 x 240 and scaled to the size, or (for sizes the scaler refuses) drawn
// at the size. Its path, or nothing when ffmpeg could not make it.
inline std::string makeSizedClip(const TempDir& scratch, const std::string& stem, ClipSize size,
                                 const ClipCodec& codec, int frames, bool scaled = true)
{
    const std::string wxh = std::to_string(size.width) + "x" + std::to_string(size.height);
    const std::string path = scratch.file(stem + "_" + codec.name + "_" + wxh + ".avi");
    const std::string source = scaled ? "testsrc=size=320x240:rate=10 -vf scale=" + std::to_string(size.width) +
                                            ":" + std::to_string(size.height)
                                      : "testsrc=size=" + wxh + ":rate=10";
    const std::string command = "ffmpeg -v error -y -f lavfi -i " + source + " -frames:v " + std::to_string(frames) +
                                " " + codec.args + " '" + path + "'";
    return run(command) ? path : std::string();
}

}  // namespace videotest
