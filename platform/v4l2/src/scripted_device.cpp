// A scripted V4L2 backend: nodes answer as uvcvideo does for a webcam.
#include "v4l2/scripted_device.h"

#include <linux/videodev2.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>

#include "v4l2/frame_convert.h"
#include "v4l2/frame_encode.h"
#include "poll_readable.h"

namespace v4l2::scripted {
namespace {

// Sets the spacing between mmap offsets handed out by QUERYBUF. Buffer i gets offset
// i*kOffsetStep, and mmap divides the offset back to find the index, refusing any offset that is
// not a multiple.
constexpr int64_t kOffsetStep = 0x10000000;

std::string fourccText(uint32_t f)
{
    // Produces the fourcc's bytes lowest first as four characters, for use in log entries and
    // format descriptions.
    return std::string{char(f & 0xff), char(f >> 8 & 0xff), char(f >> 16 & 0xff), char(f >> 24 & 0xff)};
}

// Fallback painter. It fills the frame mid-grey and draws a full-red square at the top left, 16x16
// or smaller if the frame is smaller. When bgr is set, the red byte goes last. The frame number
// and brightness are ignored.
void paintDefault(uint8_t* rgb, int width, int height, uint64_t, int32_t, bool bgr)
{
    std::memset(rgb, 128, size_t(width) * size_t(height) * 3);
    for (int y = 0; y < std::min(16, height); ++y)
        for (int x = 0; x < std::min(16, width); ++x) {
            uint8_t* p = rgb + (size_t(y) * size_t(width) + size_t(x)) * 3;
            p[bgr ? 2 : 0] = 255, p[1] = 0, p[bgr ? 0 : 2] = 0;
        }
}

// Returns the buffer size for one frame. MJPEG falls to the default, so 640x480 gets 614400 bytes
// for YUYV or MJPEG and 460800 for NV12.
uint32_t frameBytes(uint32_t pixelFormat, uint32_t w, uint32_t h)
{
    switch (pixelFormat) {
    case kPixelNv12:
    case kPixelI420:
        return w * h * 3 / 2;
    case kPixelRgb24:
    case kPixelBgr24:
        return w * h * 3;
    default:  // YUYV, UYVY; MJPEG frames stay well below two bytes a pixel
        return w * h * 2;
    }
}

int64_t steadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Returns the interval in nanoseconds, so 1/30 gives 33333333. A zero denominator is treated as 1.
int64_t periodOf(const Fraction& interval)
{
    return int64_t(interval.numerator) * 1000000000 / std::max<uint32_t>(1, interval.denominator);
}

// The descriptor's timer fires at an absolute time of the steady clock (a
// time already past fires at once); 0 disarms it.
void armAt(int timerFd, int64_t at)
{
    itimerspec when{};
    if (at != 0) {
        // A negative deadline is raised to 1 ns. That time is already past, so the timer fires at
        // once instead of being given a negative time.
        at = std::max<int64_t>(at, 1);
        when.it_value = {time_t(at / 1000000000), long(at % 1000000000)};
    }
    ::timerfd_settime(timerFd, at != 0 ? TFD_TIMER_ABSTIME : 0, &when, nullptr);
}

bool shorter(const Fraction& a, const Fraction& b)
{
    // Cross-multiplies in 64 bits so two 32-bit products cannot overflow. Comparing 1/30 with 1/25
    // gives 25 < 30, so 1/30 is shorter.
    return uint64_t(a.numerator) * b.denominator < uint64_t(b.numerator) * a.denominator;
}

// x held inside the range lo .. hi.
Fraction within(const Fraction& x, const Fraction& lo, const Fraction& hi)
{
    // For example, 1/60 with a range of 1/30 .. 1/5 gives 1/30, and 1 with the same range gives
    // 1/5.
    return shorter(x, lo) ? lo : shorter(hi, x) ? hi : x;
}

ScriptedSize discrete(uint32_t w, uint32_t h, std::vector<Fraction> intervals)
{
    ScriptedSize s;
    s.width = w;
    s.height = h;
    s.intervals = std::move(intervals);
    return s;
}

}  // namespace

ScriptedControl scriptedControl(uint32_t id, int32_t lo, int32_t hi, int32_t step, int32_t def)
{
    ScriptedControl c;
    c.id = id;
    c.minimum = lo;
    c.maximum = hi;
    c.step = step;
    c.defaultValue = c.value = def;
    return c;
}

ScriptedControl scriptedMenu(uint32_t id, std::vector<uint32_t> items, int32_t def)
{
    // Takes step 1 and its bounds from the first and last items. S_CTRL checks a value against
    // both this range and membership in the item list.
    ScriptedControl c = scriptedControl(id, int32_t(items.front()), int32_t(items.back()), 1, def);
    c.menu = true;
    c.menuItems = std::move(items);
    return c;
}

// Builds a webcam node with YUYV and MJPEG at five discrete sizes each. YUYV's two largest sizes
// list fewer intervals. 640x480 comes first, so the ScriptedIo constructor starts the node at
// 640x480 and 1/30. The default exposure mode is not manual, so EXPOSURE_ABSOLUTE is refused until
// exposure is set to manual.
ScriptedNode typicalUvcWebcam(const std::string& path, const std::string& card)
{
    const std::vector<Fraction> upTo30 = {{1, 30}, {1, 25}, {1, 20}, {1, 15}, {1, 10}, {1, 5}};
    const std::vector<Fraction> upTo20 = {{1, 20}, {1, 15}, {1, 10}, {1, 5}};
    ScriptedNode n;
    n.path = path;
    n.card = card;
    ScriptedFormat yuyv;
    yuyv.pixelFormat = kPixelYuyv;
    yuyv.sizes = {discrete(640, 480, upTo30), discrete(160, 120, upTo30), discrete(320, 240, upTo30),
                  discrete(800, 600, upTo20), discrete(1280, 720, {{1, 10}, {1, 5}})};
    ScriptedFormat mjpeg;
    mjpeg.pixelFormat = kPixelMjpeg;
    mjpeg.sizes = {discrete(640, 480, upTo30), discrete(160, 120, upTo30), discrete(320, 240, upTo30),
                   discrete(800, 600, upTo30), discrete(1280, 720, upTo30)};
    n.formats = {yuyv, mjpeg};
    n.controls = {
        scriptedControl(V4L2_CID_BRIGHTNESS, 0, 255, 1, 128),
        scriptedControl(V4L2_CID_CONTRAST, 0, 255, 1, 32),
        scriptedControl(V4L2_CID_SATURATION, 0, 255, 1, 32),
        scriptedControl(V4L2_CID_AUTO_WHITE_BALANCE, 0, 1, 1, 1),
        scriptedControl(V4L2_CID_GAIN, 0, 255, 1, 64),
        scriptedMenu(V4L2_CID_POWER_LINE_FREQUENCY, {0, 1, 2}, 2),
        scriptedControl(V4L2_CID_WHITE_BALANCE_TEMPERATURE, 2800, 6500, 10, 4000),
        scriptedControl(V4L2_CID_SHARPNESS, 0, 255, 1, 24),
        scriptedControl(V4L2_CID_BACKLIGHT_COMPENSATION, 0, 1, 1, 0),
        scriptedMenu(V4L2_CID_EXPOSURE_AUTO, {V4L2_EXPOSURE_MANUAL, V4L2_EXPOSURE_APERTURE_PRIORITY},
             V4L2_EXPOSURE_APERTURE_PRIORITY),
        scriptedControl(V4L2_CID_EXPOSURE_ABSOLUTE, 3, 2047, 1, 250),
        scriptedControl(V4L2_CID_PAN_ABSOLUTE, -36000, 36000, 3600, 0),
        scriptedControl(V4L2_CID_TILT_ABSOLUTE, -36000, 36000, 3600, 0),
        scriptedControl(V4L2_CID_FOCUS_ABSOLUTE, 0, 250, 5, 0),
        scriptedControl(V4L2_CID_FOCUS_AUTO, 0, 1, 1, 1),
        scriptedControl(V4L2_CID_ZOOM_ABSOLUTE, 100, 500, 1, 100),
    };
    // uvcvideo's menu for exposure offers only the two modes above; the
    // value a menu lists is its index.
    return n;
}

// Builds a node with no formats or controls that reports metadata capture. Every request gated on
// camera fails on it with EINVAL.
ScriptedNode uvcMetadataNode(const std::string& path, const std::string& card)
{
    ScriptedNode n;
    n.path = path;
    n.card = card;
    n.kind = NodeKind::Metadata;
    return n;
}

ScriptedNode fullyControlledCamera(const std::string& path)
{
    // Adds hue, gamma, colour effect, autogain and iris, then widens the exposure menu to four
    // modes with automatic as the default. HUE_AUTO defaults to 0, leaving HUE settable. AUTOGAIN
    // defaults to 1, so setting GAIN fails with EACCES until autogain is turned off.
    ScriptedNode n = typicalUvcWebcam(path, "Fully Controlled Camera");
    n.controls.push_back(scriptedControl(V4L2_CID_HUE, -180, 180, 1, 0));
    n.controls.push_back(scriptedControl(V4L2_CID_HUE_AUTO, 0, 1, 1, 0));
    n.controls.push_back(scriptedControl(V4L2_CID_GAMMA, 100, 300, 1, 100));
    n.controls.push_back(scriptedControl(V4L2_CID_COLORFX, 0, 15, 1, V4L2_COLORFX_NONE));
    n.controls.push_back(scriptedControl(V4L2_CID_AUTOGAIN, 0, 1, 1, 1));
    n.controls.push_back(scriptedControl(V4L2_CID_IRIS_ABSOLUTE, 0, 100, 1, 50));
    for (ScriptedControl& c : n.controls)
        if (c.id == V4L2_CID_EXPOSURE_AUTO)
            c = scriptedMenu(V4L2_CID_EXPOSURE_AUTO, {V4L2_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL, V4L2_EXPOSURE_SHUTTER_PRIORITY,
                                              V4L2_EXPOSURE_APERTURE_PRIORITY},
                     V4L2_EXPOSURE_AUTO);
    return n;
}

// Holds per-node state shared by every descriptor open on that node: the format, size and interval
// set by S_FMT and S_PARM, the frame pacing, and which descriptor owns the buffers.
struct ScriptedIo::NodeState {
    ScriptedNode node;
    uint32_t pixelFormat = 0;
    uint32_t width = 0, height = 0;
    Fraction interval;
    uint64_t delivered = 0;   // over the node's life
    uint64_t sequence = 0;    // frames of the current stream
    int64_t nextDue = 0;      // the next frame's deadline before the phase offset
    // Set while the driver reports a stall, so that the next frame restarts pacing from the
    // current time.
    bool wasStalled = false;
    // Set once failAfterFrames is reached. The node then drops out of listNodes, and every call on
    // it fails with ENODEV.
    bool gone = false;
    // While set, REQBUFS for a nonzero count fails with EBUSY.
    bool busy = false;
    // Holds the descriptor that last got buffers from REQBUFS, or -1. While it is set, S_FMT and
    // S_PARM return EBUSY, and only that descriptor may stream.
    int streamingFd = -1;
};

// Holds per-descriptor state: its own buffers, the indices queued by QBUF, which are filled front
// first, and whether STREAMON is in effect.
struct ScriptedIo::Open {
    NodeState* node = nullptr;
    std::vector<std::vector<uint8_t>> buffers;
    std::deque<uint32_t> queued;
    bool streaming = false;
};

ScriptedIo::ScriptedIo(std::vector<ScriptedNode> nodes)
{
    for (ScriptedNode& n : nodes) {
        auto state = std::make_unique<NodeState>();
        // A node starts at its first format's first size and that size's first listed interval, or
        // at minInterval when it lists none. A node without formats keeps zeros.
        if (!n.formats.empty() && !n.formats.front().sizes.empty()) {
            const ScriptedFormat& f = n.formats.front();
            state->pixelFormat = f.pixelFormat;
            state->width = f.sizes.front().width;
            state->height = f.sizes.front().height;
            state->interval = f.sizes.front().intervals.empty() ? f.sizes.front().minInterval
                                                                : f.sizes.front().intervals.front();
        }
        state->node = std::move(n);
        nodes_.push_back(std::move(state));
    }
}

ScriptedIo::~ScriptedIo()
{
    // Closes the timer descriptors of opens that were never closed.
    for (auto& [fd, o] : opens_)
        ::close(fd);
}

std::vector<std::string> ScriptedIo::listNodes()
{
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::string> paths;
    // Gone nodes are left out, as if unplugged.
    for (auto& n : nodes_)
        if (!n->gone)
            paths.push_back(n->node.path);
    return paths;
}

int ScriptedIo::open(const std::string& path)
{
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& n : nodes_) {
        if (n->node.path != path)
            continue;
        if (n->gone)
            return -ENODEV;
        if (n->node.kind == NodeKind::RefusesOpen)
            return -EACCES;
        // A timer stands for the device: it becomes readable when a frame is due.
        const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        // A failed timerfd_create is reported as the negated errno.
        if (fd < 0)
            return -errno;
        auto o = std::make_unique<Open>();
        o->node = n.get();
        // The timer descriptor doubles as the handle, so each open gets a distinct key in opens_.
        opens_[fd] = std::move(o);
        return fd;
    }
    // An unknown path gives ENOENT, a gone node ENODEV, and a node that refuses opening EACCES.
    return -ENOENT;
}

void ScriptedIo::close(int fd)
{
    std::lock_guard<std::mutex> hold(lock_);
    auto it = opens_.find(fd);
    if (it == opens_.end())
        return;
    // Closing the buffer owner frees the node, so another descriptor can REQBUFS and S_FMT and
    // S_PARM work again.
    if (it->second->node->streamingFd == fd)
        it->second->node->streamingFd = -1;
    opens_.erase(it);
    ::close(fd);
}

// Takes no lock of its own. Every caller in ioctl and dequeue already holds lock_.
void ScriptedIo::note(const std::string& entry)
{
    log_.push_back(entry);
}

std::vector<std::string> ScriptedIo::log() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return log_;
}

void ScriptedIo::clearLog()
{
    std::lock_guard<std::mutex> hold(lock_);
    log_.clear();
}

int32_t ScriptedIo::controlValue(const std::string& path, uint32_t id) const
{
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& n : nodes_)
        if (n->node.path == path)
            for (auto& c : n->node.controls)
                if (c.id == id)
                    return c.value;
    // INT32_MIN is returned for an unknown path or control id.
    return INT32_MIN;
}

void ScriptedIo::setBusy(const std::string& path, bool busy)
{
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& n : nodes_)
        if (n->node.path == path)
            n->busy = busy;
}

int ScriptedIo::openCount() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return int(opens_.size());
}

void* ScriptedIo::mmap(int fd, size_t length, int64_t offset)
{
    std::lock_guard<std::mutex> hold(lock_);
    auto it = opens_.find(fd);
    // The offset must be a multiple of kOffsetStep, as QUERYBUF hands out. The length may be
    // shorter than the buffer but not longer.
    if (it == opens_.end() || offset % kOffsetStep != 0)
        return nullptr;
    const size_t index = size_t(offset / kOffsetStep);
    if (index >= it->second->buffers.size() || length > it->second->buffers[index].size())
        return nullptr;
    return it->second->buffers[index].data();
}

// Does nothing: the buffers belong to the Open and live until REQBUFS or close replaces them.
void ScriptedIo::munmap(void*, size_t) {}

int ScriptedIo::waitReadable(int fd, int stopFd)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        Open* o = nullptr;
        // Checks under the lock with DQBUF's rules, so a gone or claimed node returns its error
        // without waiting. The poll itself runs with the lock released.
        if (const int error = find(fd, VIDIOC_DQBUF, &o))
            return error;  // an unplugged node polls as an error at once
    }
    return pollReadable(fd, stopFd);
}

// Must be called with lock_ held. A gone node answers ENODEV. A Claimed node answers only QUERYCAP
// and returns EBUSY for everything else.
int ScriptedIo::find(int fd, unsigned long request, Open** open)
{
    auto it = opens_.find(fd);
    if (it == opens_.end())
        return -EBADF;
    const NodeState& n = *it->second->node;
    if (n.gone)
        return -ENODEV;
    if (n.node.kind == NodeKind::Claimed && request != VIDIOC_QUERYCAP)
        return -EBUSY;
    *open = it->second.get();
    return 0;
}

// Each timer expiry is one chance to deliver a frame. A frame that is not yet due, a stall, or an
// empty queue returns EAGAIN after re-arming the timer so the poller wakes again.
int ScriptedIo::dequeue(int fd, void* arg)
{
    std::unique_lock<std::mutex> hold(lock_);
    Open* found = nullptr;
    if (const int error = find(fd, VIDIOC_DQBUF, &found))
        return error;
    // The streaming thread is the only caller, and a descriptor is closed only
    // after its stream ended: o stays valid while the lock is let go below.
    Open& o = *found;
    NodeState& n = *o.node;
    uint64_t expirations = 0;
    // Reading consumes the timer's expirations. On this nonblocking timer the read fails when the
    // timer has not fired, which gives EAGAIN.
    if (::read(fd, &expirations, sizeof expirations) != sizeof expirations)
        return -EAGAIN;
    if (!o.streaming)
        return -EAGAIN;
    // Copying the shared_ptr keeps the driver alive while the lock is released below. The sequence
    // and period are captured beforehand for the same reason.
    const std::shared_ptr<NodeDriver> driver = n.node.driver;
    const uint64_t k = n.sequence;
    const int64_t period = periodOf(n.interval);

    // The driver's hooks run without lock_ held, so other threads' calls on this object are not
    // held up meanwhile.
    hold.unlock();
    const bool stalled = driver && driver->stalled();
    const bool lost = driver && !stalled && driver->lost(k);
    const int64_t phase = driver ? driver->phaseOffset() : 0;
    hold.lock();

    const int64_t now = steadyNow();
    if (stalled) {
        n.wasStalled = true;
        // A stall polls again 2 ms later without using up a buffer or a sequence number.
        armAt(fd, now + 2000000);
        return -EAGAIN;
    }
    // delivered counts over the node's life and is not reset by STREAMON. With failAfterFrames =
    // 3, frames 0 to 2 arrive and the fourth dequeue unplugs the node. A negative value never
    // unplugs.
    if (n.node.failAfterFrames >= 0 && n.delivered >= uint64_t(n.node.failAfterFrames)) {
        n.gone = true;
        note("UNPLUGGED");
        return -ENODEV;
    }
    // A loss ends this dequeue with ENODEV but, unlike an unplug, leaves the node listed and
    // openable.
    if (lost) {
        note("LOST");
        return -ENODEV;
    }
    // The phase offset is added only to the deadline used here; nextDue itself stays without it.
    int64_t due = n.nextDue + phase;
    // After a stall, or when more than one period behind, pacing restarts from now, so missed
    // frames are skipped rather than sent in a burst. For example, at a 33 ms period and 100 ms
    // late, the frame is sent at once and the next is due one period later.
    if (n.wasStalled || due + period < now) {
        n.wasStalled = false;
        n.nextDue = now;
        due = now + phase;
    }
    if (due > now || o.queued.empty()) {  // not yet due (a later phase), or no buffer to fill
        // The timer is re-armed at least 1 ms ahead, so with no queued buffer the poller wakes
        // every millisecond.
        armAt(fd, std::max(due, now + 1000000));
        return -EAGAIN;
    }
    const uint32_t index = o.queued.front();
    o.queued.pop_front();
    // The brightness control's value is handed to the painter, or 0 when the node has no such
    // control.
    int32_t brightness = 0;
    for (const ScriptedControl& c : n.node.controls)
        if (c.id == V4L2_CID_BRIGHTNESS)
            brightness = c.value;
    const ScenePainter painter = n.node.painter ? n.node.painter : ScenePainter(paintDefault);
    const uint32_t pixelFormat = n.pixelFormat, width = n.width, height = n.height;
    std::vector<uint8_t>& buffer = o.buffers[index];

    // Painting and encoding take a while: other calls go on meanwhile.
    hold.unlock();
    const size_t pictureBytes = size_t(width) * height * 3;
    size_t used = 0;
    // BGR24 is painted straight into the buffer. Other formats paint RGB and go through
    // encodeFrame, copying at most the buffer's size. An encoding failure leaves 0 bytes used.
    if (pixelFormat == kPixelBgr24 && buffer.size() >= pictureBytes) {
        painter(buffer.data(), int(width), int(height), k, brightness, true);  // sent as painted
        used = pictureBytes;
    } else {
        std::vector<uint8_t> rgb(pictureBytes);
        painter(rgb.data(), int(width), int(height), k, brightness, false);
        const std::vector<uint8_t> frame = encodeFrame(pixelFormat, rgb.data(), int(width), int(height));
        used = std::min(frame.size(), buffer.size());
        std::memcpy(buffer.data(), frame.data(), used);
    }
    const int64_t stamp = steadyNow();
    // The driver receives the sequence number, the time the frame finished and the time it was
    // due.
    if (driver)
        driver->emitted(k, stamp, due);
    hold.lock();

    auto* buf = static_cast<v4l2_buffer*>(arg);
    buf->index = index;
    buf->bytesused = uint32_t(used);
    buf->flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_DONE;
    buf->sequence = uint32_t(k);
    ++n.sequence;
    ++n.delivered;
    // nextDue advances one period from the previous deadline, not from now, so encoding time does
    // not shift later deadlines.
    n.nextDue += period;
    armAt(fd, n.nextDue + phase);
    return 0;
}

int ScriptedIo::ioctl(int fd, unsigned long request, void* arg)
{
    // DQBUF is handled by dequeue because that path releases the lock part way through; every
    // other request runs entirely under it.
    if (request == VIDIOC_DQBUF)
        return dequeue(fd, arg);  // takes the lock itself
    std::lock_guard<std::mutex> hold(lock_);
    Open* found = nullptr;
    if (const int error = find(fd, request, &found))
        return error;
    Open& o = *found;
    NodeState& n = *o.node;
    // Claimed nodes count as cameras here, but find has already limited them to QUERYCAP.
    const bool camera = n.node.kind == NodeKind::Camera || n.node.kind == NodeKind::Claimed;
    auto findFormat = [&](uint32_t pixelFormat) -> const ScriptedFormat* {
        for (const ScriptedFormat& f : n.node.formats)
            if (f.pixelFormat == pixelFormat)
                return &f;
        return nullptr;
    };
    // Intervals of one size of a format: discrete, or a range as (min, max).
    auto sizeIntervals = [&](const ScriptedFormat& f, uint32_t w, uint32_t h, std::vector<Fraction>* list,
                             Fraction* lo, Fraction* hi) -> bool {
        // maxWidth > 0 marks a stepwise format. Any size inside its bounds is accepted, with
        // stepwiseIntervals as the list, and lo and hi are left untouched.
        if (f.maxWidth > 0) {
            if (w < f.minWidth || w > f.maxWidth || h < f.minHeight || h > f.maxHeight)
                return false;
            *list = f.stepwiseIntervals;
            return true;
        }
        for (const ScriptedSize& s : f.sizes)
            if (s.width == w && s.height == h) {
                *list = s.intervals;
                *lo = s.minInterval;
                *hi = s.maxInterval;
                return true;
            }
        return false;
    };
    auto findControl = [&](uint32_t id) -> ScriptedControl* {
        for (ScriptedControl& c : n.node.controls)
            if (c.id == id)
                return &c;
        return nullptr;
    };
    char entry[96];

    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto* cap = static_cast<v4l2_capability*>(arg);
        *cap = {};
        std::snprintf(reinterpret_cast<char*>(cap->driver), sizeof cap->driver, "uvcvideo");
        std::snprintf(reinterpret_cast<char*>(cap->card), sizeof cap->card, "%s", n.node.card.c_str());
        std::snprintf(reinterpret_cast<char*>(cap->bus_info), sizeof cap->bus_info, "usb-0000:00:14.0-1");
        cap->version = 0x060100;
        // capabilities always names both video and metadata capture, while device_caps names only
        // the one this node's kind provides.
        cap->device_caps = (camera ? V4L2_CAP_VIDEO_CAPTURE : V4L2_CAP_META_CAPTURE) | V4L2_CAP_STREAMING |
                           V4L2_CAP_EXT_PIX_FORMAT;
        cap->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING |
                            V4L2_CAP_EXT_PIX_FORMAT | V4L2_CAP_DEVICE_CAPS;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto* d = static_cast<v4l2_fmtdesc*>(arg);
        if (!camera || d->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || d->index >= n.node.formats.size())
            return -EINVAL;
        const ScriptedFormat& f = n.node.formats[d->index];
        d->pixelformat = f.pixelFormat;
        // Only MJPEG is flagged as compressed and gets fixed text. Other formats are described by
        // their fourcc characters.
        d->flags = f.pixelFormat == kPixelMjpeg ? V4L2_FMT_FLAG_COMPRESSED : 0;
        std::snprintf(reinterpret_cast<char*>(d->description), sizeof d->description, "%s",
                      f.pixelFormat == kPixelMjpeg ? "Motion-JPEG" : fourccText(f.pixelFormat).c_str());
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto* s = static_cast<v4l2_frmsizeenum*>(arg);
        const ScriptedFormat* f = camera ? findFormat(s->pixel_format) : nullptr;
        if (!f)
            return -EINVAL;
        // A stepwise format answers only index 0, giving its whole range and steps.
        if (f->maxWidth > 0) {
            if (s->index != 0)
                return -EINVAL;
            s->type = V4L2_FRMSIZE_TYPE_STEPWISE;
            s->stepwise = {f->minWidth, f->maxWidth, f->stepWidth, f->minHeight, f->maxHeight, f->stepHeight};
            return 0;
        }
        if (s->index >= f->sizes.size())
            return -EINVAL;
        s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        s->discrete = {f->sizes[s->index].width, f->sizes[s->index].height};
        return 0;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto* iv = static_cast<v4l2_frmivalenum*>(arg);
        const ScriptedFormat* f = camera ? findFormat(iv->pixel_format) : nullptr;
        std::vector<Fraction> list;
        Fraction lo, hi;
        if (!f || !sizeIntervals(*f, iv->width, iv->height, &list, &lo, &hi))
            return -EINVAL;
        // An empty list means a continuous range. It needs a valid lower bound and answers only
        // index 0.
        if (list.empty()) {
            if (iv->index != 0 || !lo.valid())
                return -EINVAL;
            iv->type = V4L2_FRMIVAL_TYPE_CONTINUOUS;
            iv->stepwise.min = {lo.numerator, lo.denominator};
            iv->stepwise.max = {hi.numerator, hi.denominator};
            iv->stepwise.step = {1, 1};
            return 0;
        }
        if (iv->index >= list.size())
            return -EINVAL;
        iv->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        iv->discrete = {list[iv->index].numerator, list[iv->index].denominator};
        return 0;
    }
    case VIDIOC_G_FMT:
    case VIDIOC_S_FMT: {
        auto* fmt = static_cast<v4l2_format*>(arg);
        if (!camera || fmt->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return -EINVAL;
        if (request == VIDIOC_S_FMT) {
            if (n.streamingFd >= 0)
                return -EBUSY;
            // Like the driver: an unknown format becomes the first, a size the
            // nearest listed one.
            const ScriptedFormat* f = findFormat(fmt->fmt.pix.pixelformat);
            // A node with no formats at all refuses S_FMT. Otherwise an unknown format falls back
            // to the first.
            if (!f && n.node.formats.empty())
                return -EINVAL;
            if (!f)
                f = &n.node.formats.front();
            uint32_t w = fmt->fmt.pix.width, h = fmt->fmt.pix.height;
            if (f->maxWidth > 0) {
                // A stepwise size is clamped to its bounds but not snapped to the step.
                w = std::clamp(w, f->minWidth, f->maxWidth);
                h = std::clamp(h, f->minHeight, f->maxHeight);
            } else {
                // The nearest size is chosen by the sum of absolute width and height differences.
                // Asking 700x500 among 640x480 and 800x600 gives 80 against 200, so 640x480 wins.
                // Ties keep the earlier listed size.
                int64_t best = INT64_MAX;
                const int64_t wantW = w, wantH = h;
                for (const ScriptedSize& s : f->sizes) {
                    const int64_t d = std::llabs(int64_t(s.width) - wantW) + std::llabs(int64_t(s.height) - wantH);
                    if (d < best)
                        best = d, w = s.width, h = s.height;
                }
            }
            n.pixelFormat = f->pixelFormat;
            n.width = w;
            n.height = h;
            // The interval stays one the new size offers: the first listed,
            // or the nearest end of its range.
            std::vector<Fraction> list;
            Fraction lo, hi;
            sizeIntervals(*f, w, h, &list, &lo, &hi);
            if (!list.empty() && std::find_if(list.begin(), list.end(), [&](const Fraction& x) {
                                     return x.numerator == n.interval.numerator &&
                                            x.denominator == n.interval.denominator;
                                 }) == list.end())
                n.interval = list.front();
            else if (list.empty() && lo.valid())
                n.interval = within(n.interval, lo, hi);
            std::snprintf(entry, sizeof entry, "S_FMT %s %ux%u", fourccText(n.pixelFormat).c_str(), w, h);
            note(entry);
        }
        fmt->fmt.pix = {};
        fmt->fmt.pix.pixelformat = n.pixelFormat;
        fmt->fmt.pix.width = n.width;
        fmt->fmt.pix.height = n.height;
        fmt->fmt.pix.field = V4L2_FIELD_NONE;
        // bytesperline is 0 for MJPEG and the width for planar 4:2:0, which is the luma row.
        // Otherwise it is one row of frameBytes: 2*width for YUYV and UYVY, 3*width for RGB and
        // BGR.
        fmt->fmt.pix.bytesperline = n.pixelFormat == kPixelMjpeg                                   ? 0
                                    : n.pixelFormat == kPixelNv12 || n.pixelFormat == kPixelI420 ? n.width
                                                                                                 : frameBytes(n.pixelFormat, n.width, 1);
        // sizeimage equals the buffer size that REQBUFS allocates.
        fmt->fmt.pix.sizeimage = frameBytes(n.pixelFormat, n.width, n.height);
        fmt->fmt.pix.colorspace = V4L2_COLORSPACE_SRGB;
        return 0;
    }
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM: {
        auto* parm = static_cast<v4l2_streamparm*>(arg);
        if (!camera || parm->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return -EINVAL;
        if (request == VIDIOC_S_PARM) {
            if (n.streamingFd >= 0)
                return -EBUSY;
            const Fraction want{parm->parm.capture.timeperframe.numerator,
                                parm->parm.capture.timeperframe.denominator};
            // The request is logged before it is checked, so refused or adjusted values appear in
            // the log too.
            std::snprintf(entry, sizeof entry, "S_PARM %u/%u", want.numerator, want.denominator);
            note(entry);
            const ScriptedFormat* f = findFormat(n.pixelFormat);
            std::vector<Fraction> list;
            Fraction lo, hi;
            // An invalid request, or a format and size with no intervals, leaves the interval
            // unchanged, and the current one is still reported back.
            if (f && want.valid() && sizeIntervals(*f, n.width, n.height, &list, &lo, &hi)) {
                if (list.empty()) {
                    n.interval = within(want, lo, hi);
                } else {
                    // The driver takes the listed interval nearest the request.
                    int64_t best = INT64_MAX;
                    for (const Fraction& x : list) {
                        // Intervals are compared as durations. A request of 1/24 against a list
                        // holding 1/20 and 1/25 picks 1/25. Ties keep the earlier listed entry.
                        const int64_t d = std::llabs(x.hundredNs() - want.hundredNs());
                        if (d < best)
                            best = d, n.interval = x;
                    }
                }
            }
        }
        parm->parm.capture = {};
        parm->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
        parm->parm.capture.timeperframe = {n.interval.numerator, n.interval.denominator};
        parm->parm.capture.readbuffers = 0;
        return 0;
    }
    case VIDIOC_QUERYCTRL: {
        auto* q = static_cast<v4l2_queryctrl*>(arg);
        const ScriptedControl* c = camera ? findControl(q->id) : nullptr;
        if (!c)
            return -EINVAL;
        const uint32_t id = q->id;
        *q = {};
        q->id = id;
        // A menu reports as a menu, a range of exactly 0..1 as boolean, and anything else as
        // integer.
        q->type = c->menu ? V4L2_CTRL_TYPE_MENU
                          : (c->minimum == 0 && c->maximum == 1 ? V4L2_CTRL_TYPE_BOOLEAN : V4L2_CTRL_TYPE_INTEGER);
        q->minimum = c->minimum;
        q->maximum = c->maximum;
        q->step = c->step;
        q->default_value = c->defaultValue;
        return 0;
    }
    case VIDIOC_QUERYMENU: {
        auto* m = static_cast<v4l2_querymenu*>(arg);
        const ScriptedControl* c = camera ? findControl(m->id) : nullptr;
        if (!c || !c->menu || std::find(c->menuItems.begin(), c->menuItems.end(), m->index) == c->menuItems.end())
            return -EINVAL;
        // Only indices listed in menuItems answer, each with a generic name. An index between two
        // listed items fails with EINVAL.
        std::snprintf(reinterpret_cast<char*>(m->name), sizeof m->name, "Mode %u", m->index);
        return 0;
    }
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL: {
        auto* v = static_cast<v4l2_control*>(arg);
        ScriptedControl* c = camera ? findControl(v->id) : nullptr;
        if (!c)
            return -EINVAL;
        if (request == VIDIOC_G_CTRL) {
            v->value = c->value;
            return 0;
        }
        // The set is logged before the range checks, so refused values appear in the log too.
        std::snprintf(entry, sizeof entry, "S_CTRL 0x%08x=%d", v->id, v->value);
        note(entry);
        // The value must be within the range and, for a menu, one of its items. A value lying
        // between two listed items is in range yet still gets ERANGE.
        if (v->value < c->minimum || v->value > c->maximum ||
            (c->menu && std::find(c->menuItems.begin(), c->menuItems.end(), uint32_t(v->value)) == c->menuItems.end()))
            return -ERANGE;
        // uvcvideo refuses a value whose automatic mode is on.
        const std::pair<uint32_t, uint32_t> governed[] = {
            {V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE},
            {V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO},
            {V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_FOCUS_AUTO},
            {V4L2_CID_GAIN, V4L2_CID_AUTOGAIN},
            {V4L2_CID_HUE, V4L2_CID_HUE_AUTO}};
        for (auto [value, automatic] : governed)
            if (v->id == value)
                if (const ScriptedControl* a = findControl(automatic))
                    if (automatic == V4L2_CID_EXPOSURE_AUTO ? a->value != V4L2_EXPOSURE_MANUAL : a->value != 0)
                        return -EACCES;
        c->value = v->value;
        return 0;
    }
    case VIDIOC_REQBUFS: {
        auto* req = static_cast<v4l2_requestbuffers*>(arg);
        if (!camera || req->memory != V4L2_MEMORY_MMAP)
            return -EINVAL;
        // EBUSY is returned when another descriptor owns the buffers, or when a busy node is asked
        // for a nonzero count.
        if ((n.streamingFd >= 0 && n.streamingFd != fd) || (n.busy && req->count > 0))
            return -EBUSY;
        std::snprintf(entry, sizeof entry, "REQBUFS %u", req->count);
        note(entry);
        // Every REQBUFS first drops this descriptor's earlier buffers and queue, even when it then
        // allocates new ones.
        o.buffers.clear();
        o.queued.clear();
        if (req->count == 0) {
            if (n.streamingFd == fd)
                n.streamingFd = -1;
            return 0;
        }
        // The count is capped at 8 and the granted count is written back. Each buffer is sized by
        // frameBytes for the current format and size.
        req->count = std::min<uint32_t>(req->count, 8);
        o.buffers.assign(req->count, std::vector<uint8_t>(frameBytes(n.pixelFormat, n.width, n.height)));
        n.streamingFd = fd;  // the buffers' owner
        return 0;
    }
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF: {
        auto* buf = static_cast<v4l2_buffer*>(arg);
        // QBUF appends the index to the back of the queue, and dequeue fills buffers from the
        // front.
        if (buf->index >= o.buffers.size())
            return -EINVAL;
        if (request == VIDIOC_QUERYBUF) {
            buf->length = uint32_t(o.buffers[buf->index].size());
            buf->m.offset = uint32_t(int64_t(buf->index) * kOffsetStep);
            return 0;
        }
        o.queued.push_back(buf->index);
        return 0;
    }
    case VIDIOC_STREAMON:
    case VIDIOC_STREAMOFF: {
        // Only the buffer owner may stream. A nonzero streamRefusal from the driver is returned
        // negated, as an errno.
        if (n.streamingFd != fd)
            return -EINVAL;
        const bool on = request == VIDIOC_STREAMON;
        if (on && n.node.driver)
            if (const int refusal = n.node.driver->streamRefusal())
                return -refusal;
        note(on ? "STREAMON" : "STREAMOFF");
        o.streaming = on;
        if (on) {
            // Frame 0 is due now.
            n.sequence = 0;
            // STREAMON restarts sequence numbers and pacing but keeps the buffers already queued.
            n.wasStalled = false;
            n.nextDue = steadyNow();
            armAt(fd, n.nextDue);
        } else {
            // STREAMOFF drops queued buffers and disarms the timer, so polls stop reporting the
            // descriptor as readable.
            o.queued.clear();
            armAt(fd, 0);
        }
        return 0;
    }
    default:
        // Any other request gets ENOTTY.
        return -ENOTTY;
    }
}

}  // namespace v4l2::scripted
