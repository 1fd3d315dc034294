// v4l2/v4l2_device.h - V4L2 capture devices as the capture-source layer sees
// them: discovery, capture formats, format setting, controls and streaming.
//
// Nothing here exposes a V4L2 structure; formats travel as plain records and
// controls by the camera-property ids the grabbers use (1-10 picture
// controls, 4096-4102 camera controls).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "v4l2/v4l2_io.h"

namespace v4l2 {

// A frame interval in seconds: numerator / denominator.
struct Fraction {
    uint32_t numerator = 0;
    uint32_t denominator = 0;

    bool valid() const { return numerator != 0 && denominator != 0; }
    double rate() const { return valid() ? double(denominator) / numerator : 0.0; }
    // In 100-ns units, rounded, as video headers carry it.
    int64_t hundredNs() const;
};

// The interval a 100-ns frame time stands for, reduced.
Fraction fractionFromHundredNs(int64_t avgTimePerFrame);

// One capture format: a pixel format at one size, listed at its highest
// rate (shortest interval); the interval range and, for devices that list
// them one by one, every offered interval are kept.
struct CaptureFormat {
    uint32_t pixelFormat = 0;   // V4L2 fourcc
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitCount = 0;
    uint32_t compression = 0;   // fourcc of the video header, 0 for RGB
    Fraction minInterval;       // highest rate
    Fraction maxInterval;       // lowest rate
    std::vector<Fraction> intervals;  // empty for a stepwise range

    // The offered interval closest to a requested 100-ns frame time.
    Fraction closestInterval(int64_t avgTimePerFrame) const;
};

// Video-header description of a V4L2 pixel format: false for formats the
// capture layer does not list.
bool describePixelFormat(uint32_t pixelFormat, int32_t* bitCount, uint32_t* compression);

// Fourcc helper: fourcc('Y','U','Y','V').
constexpr uint32_t fourcc(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

struct DeviceNode {
    std::string path;   // /dev/videoN
    std::string card;   // the device's name ("FriendlyName")
    std::string busInfo;
};

// Nodes that capture video by streaming, in node order; metadata nodes and
// nodes that cannot be opened or queried are left out.
std::vector<DeviceNode> listCaptureDevices();

// Called on the streaming thread with each filled buffer; the bytes are valid
// only during the call.
using FrameSink = std::function<void(const uint8_t* data, size_t size)>;

class Device {
public:
    // Opens a node; null when it refuses, with the reason in *error when
    // given (-errno; -EBUSY for a node another program holds).
    static std::unique_ptr<Device> open(const std::string& path, int* error = nullptr);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Every (pixel format, size) the device offers, enumeration order.
    const std::vector<CaptureFormat>& formats() const { return formats_; }

    // Sets pixel format and size (S_FMT) and the frame interval (S_PARM).
    bool setFormat(uint32_t pixelFormat, int32_t width, int32_t height, Fraction interval);
    // Reads both back; false when either cannot be read.
    bool getFormat(CaptureFormat* format, Fraction* interval);
    // Bytes one frame of the current format occupies at most.
    uint32_t frameBytes() const { return frameBytes_; }

    // Camera properties by id; false when the device lacks the control or
    // refuses the call. Value and flags are written only on success.
    bool getProperty(int32_t id, int32_t* value, int32_t* flags);
    bool setProperty(int32_t id, int32_t value, int32_t flags);
    bool getPropertyRange(int32_t id, int32_t* minimum, int32_t* maximum, int32_t* step,
                          int32_t* defaultValue, int32_t* capsFlags);

    // Four mmap buffers and a thread handing each filled buffer to sink;
    // lost, when given, is called on that thread if the device goes away.
    bool startStreaming(FrameSink sink, std::function<void()> lost = {});
    // Ends the thread and frees the buffers; after it returns no sink call runs.
    void stopStreaming();
    // The device went away while streaming (unplugged).
    bool vanished() const;

private:
    struct Stream;
    Device(std::shared_ptr<Io> io, int fd);
    void enumerateFormats();

    std::shared_ptr<Io> io_;
    int fd_ = -1;
    std::vector<CaptureFormat> formats_;
    uint32_t frameBytes_ = 0;
    std::unique_ptr<Stream> stream_;
};

// Property flags of the grabbers' property calls.
constexpr int32_t kPropertyAuto = 1;
constexpr int32_t kPropertyManual = 2;

}  // namespace v4l2
