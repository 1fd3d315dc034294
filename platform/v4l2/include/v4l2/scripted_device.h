// v4l2/scripted_device.h - a scripted V4L2 backend: device nodes that answer
// the ioctls the way a typical UVC webcam and its driver do, with frames at
// absolute deadlines, a log of the calls that change the device, and faults
// on demand (a metadata node, a node refusing open, a node another program
// holds, a camera that is unplugged after some frames). Tests run the layers
// above over it, and the synthetic cameras are scripted nodes.
//
// Frame k of a stream (k counts from 0 at STREAMON) is due at
// start + k x interval (+ the node driver's phase offset); a stream that fell
// more than an interval behind, or was stalled, starts again from now rather
// than bursting. The painter draws it when it is due.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "v4l2/v4l2_device.h"

namespace v4l2::scripted {

struct ScriptedSize {
    uint32_t width = 0, height = 0;
    std::vector<Fraction> intervals;     // discrete, listed in this order
    Fraction minInterval, maxInterval;   // a continuous range instead (when intervals is empty)
};

struct ScriptedFormat {
    uint32_t pixelFormat = 0;
    std::vector<ScriptedSize> sizes;     // discrete sizes
    // A stepwise size range instead of discrete sizes (when width max > 0).
    uint32_t minWidth = 0, maxWidth = 0, stepWidth = 0, minHeight = 0, maxHeight = 0, stepHeight = 0;
    std::vector<Fraction> stepwiseIntervals;  // the intervals of every size in the range
};

struct ScriptedControl {
    uint32_t id = 0;                     // V4L2 control id
    int32_t minimum = 0, maximum = 0, step = 1, defaultValue = 0;
    bool menu = false;
    std::vector<uint32_t> menuItems;     // indexes a menu offers
    int32_t value = 0;
};

// Claimed: held by another program; it names itself (QUERYCAP) and answers
// every other call with EBUSY.
enum class NodeKind { Camera, Metadata, RefusesOpen, Claimed };

// Makes frame k of a stream as top-down rows of R, G, B (B, G, R when bgr is
// set, for a BGR24 node, which sends the rows as they are); other formats
// are encoded from it as the camera would send them. brightness is the
// node's brightness control (0 without one).
using ScenePainter = std::function<void(uint8_t* pixels, int width, int height, uint64_t frameNumber,
                                        int32_t brightness, bool bgr)>;

// What a node's stream does beyond its script: called on the streaming
// thread while a frame is due, never with the backend's lock held.
class NodeDriver {
public:
    virtual ~NodeDriver() = default;
    // A stalled node sends nothing until released, then starts again from now.
    virtual bool stalled() { return false; }
    // The node reports itself lost (ENODEV) instead of frame k of the stream;
    // unlike an unplugged node it stays listed and can stream again.
    virtual bool lost(uint64_t /*frameOfStream*/) { return false; }
    // Shifts every later deadline, nanoseconds.
    virtual int64_t phaseOffset() { return 0; }
    // Frame k went out: stamp (steady clock, ns) taken just before DQBUF
    // returned it, and the deadline it was due at.
    virtual void emitted(uint64_t /*frameOfStream*/, int64_t /*stamp*/, int64_t /*due*/) {}
    // An errno STREAMON answers with instead of starting (0: it starts).
    // Called with the backend's lock held: it must answer at once.
    virtual int streamRefusal() { return 0; }
};

struct ScriptedNode {
    std::string path;
    std::string card;
    NodeKind kind = NodeKind::Camera;
    std::vector<ScriptedFormat> formats;
    std::vector<ScriptedControl> controls;
    int failAfterFrames = -1;            // unplugged after this many frames (-1 never)
    ScenePainter painter;                // null: grey with a red 16 x 16 marker top-left
    std::shared_ptr<NodeDriver> driver;  // null: the script alone
};

// A control starting at its default; a menu offering the listed indexes.
ScriptedControl scriptedControl(uint32_t id, int32_t minimum, int32_t maximum, int32_t step, int32_t defaultValue);
ScriptedControl scriptedMenu(uint32_t id, std::vector<uint32_t> items, int32_t defaultValue);

// A webcam as most UVC cameras answer: YUYV at 640x480, 320x240, 160x120 (30
// down to 5), 800x600 (20 down to 5) and 1280x720 (10 and 5), MJPEG at the same
// sizes up to 30, and the usual UVC controls (no hue, gamma, colour effects
// or iris; exposure as manual / aperture priority).
ScriptedNode typicalUvcWebcam(const std::string& path = "/dev/video0", const std::string& card = "HD Webcam C270");
// The metadata node uvcvideo adds beside each camera.
ScriptedNode uvcMetadataNode(const std::string& path = "/dev/video1", const std::string& card = "HD Webcam C270");
// A camera with every control the property ids map to.
ScriptedNode fullyControlledCamera(const std::string& path = "/dev/video0");

class ScriptedIo final : public Io {
public:
    explicit ScriptedIo(std::vector<ScriptedNode> nodes);
    ~ScriptedIo() override;

    std::vector<std::string> listNodes() override;
    int open(const std::string& path) override;
    void close(int fd) override;
    int ioctl(int fd, unsigned long request, void* arg) override;
    void* mmap(int fd, size_t length, int64_t offset) override;
    void munmap(void* address, size_t length) override;
    int waitReadable(int fd, int stopFd) override;

    // Calls that change a device, in order: "S_FMT YUYV 640x480",
    // "S_PARM 1/30", "S_CTRL 0x00980900=128", "REQBUFS 4", "STREAMON", ...
    std::vector<std::string> log() const;
    void clearLog();
    int32_t controlValue(const std::string& path, uint32_t id) const;
    // While busy the node refuses buffers (EBUSY), as when another program streams from it.
    void setBusy(const std::string& path, bool busy);
    int openCount() const;  // descriptors open now

private:
    struct Open;
    struct NodeState;
    // Under the lock: the descriptor's state, or why a call on it fails.
    int find(int fd, unsigned long request, Open** open);
    int dequeue(int fd, void* arg);
    void note(const std::string& entry);

    mutable std::mutex lock_;
    std::vector<std::unique_ptr<NodeState>> nodes_;
    std::map<int, std::unique_ptr<Open>> opens_;
    std::vector<std::string> log_;
};

}  // namespace v4l2::scripted
