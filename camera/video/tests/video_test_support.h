// Support for the video tests: temporary files, images with known pixels,
// and the peers ffprobe and ffmpeg run as programs.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TxImages.hpp"

namespace videotest {

inline std::string tempPath(const std::string& name)
{
    const char* dir = std::getenv("TX_TEST_TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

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

// Packed RGB rows of an image (its stride dropped).
inline std::vector<uint8_t> packedRgb(const TxImage* image)
{
    uint32_t w = 0, h = 0, stride = 0;
    void* pixels = nullptr;
    TxImageGetWidth(image, &w);
    TxImageGetHeight(image, &h);
    TxImageGetStride(image, &stride);
    TxImageGetPixels(image, &pixels);
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(pixels) + std::size_t(y) * stride;
        out.insert(out.end(), row, row + 3 * w);
    }
    return out;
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

// A txpfRgb image whose pixels depend on position and seed.
inline tx::ImagePtr patternImage(uint32_t width, uint32_t height, uint32_t seed, uint32_t stride = 0)
{
    TxImage* image = nullptr;
    if (TxImageCreate(txpfRgb, width, height, stride, 0, 0, &image) != TX_OK)
        return nullptr;
    uint32_t realStride = 0;
    void* pixels = nullptr;
    TxImageGetStride(image, &realStride);
    TxImageGetPixels(image, &pixels);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = static_cast<uint8_t*>(pixels) + std::size_t(y) * realStride;
        for (uint32_t x = 0; x < width; ++x) {
            row[3 * x + 0] = uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
            row[3 * x + 1] = uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
            // A triangle wave: smooth, so lossy codecs are judged fairly.
            const uint32_t t = (seed * 37 + x + 2 * y) % 512;
            row[3 * x + 2] = uint8_t(t < 256 ? t : 511 - t);
        }
    }
    return tx::ImagePtr(image);
}

}  // namespace videotest
