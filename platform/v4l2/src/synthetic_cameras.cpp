// The synthetic cameras: the variable's parser, the per-device test hook, and
// the scripted nodes that show the registered scenes.
#include "v4l2/synthetic_cameras.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <numeric>

#include "v4l2/frame_convert.h"
#include "v4l2/scripted_device.h"
#include "v4l2/v4l2_device.h"
#include "win32/text.h"

namespace v4l2::synthetic {

namespace {

// Keeps only the most recent 4096 emissions per device, while FramesEmitted still counts every
// frame.
constexpr size_t kEmissionLog = 4096;

// Strips only spaces and tabs from both ends. A string with nothing else gives an empty result,
// which is how ParseDevices comes to skip a blank device name.
std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Always yields at least one part and keeps empty ones: "" gives {""}, "a;;b" gives {"a", "",
// "b"}, and a trailing separator adds an empty last part.
std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// "rgb24:640x480@30"
bool parseFormat(const std::string& item, Format* f)
{
    // Each search starts after the previous mark, so the pixel-format name is never taken for the
    // size's 'x'. With no colon, colon + 1 wraps to zero, but the colon check below still rejects
    // the item.
    const size_t colon = item.find(':'), x = item.find('x', colon + 1), at = item.find('@', x + 1);
    if (colon == std::string::npos || x == std::string::npos || at == std::string::npos)
        return false;
    char* end = nullptr;
    // The end-pointer checks make each number run exactly up to its mark: "640x480@30" passes,
    // while "640 x480@30" or ":x480@30" stops short and fails.
    const long w = std::strtol(item.c_str() + colon + 1, &end, 10);
    if (end != item.c_str() + x)
        return false;
    const long h = std::strtol(item.c_str() + x + 1, &end, 10);
    if (end != item.c_str() + at)
        return false;
    // The rate must use up the rest of the item, and !(fps > 0) also turns away NaN. Example:
    // "RGB24:640x480@30" gives format "rgb24", 640 by 480, at 30.0.
    const double fps = std::strtod(item.c_str() + at + 1, &end);
    // Sides up to 65536 and at most 8192 x 8192 pixels in all.
    if (*end != 0 || !(fps > 0) || w <= 0 || h <= 0 || w > 65536 || h > 65536 || w * h > 8192L * 8192L)
        return false;
    // The name is only lowercased here, not checked; pixelFormatOf later drops names it does not
    // know.
    f->pixelFormat = item.substr(0, colon);
    std::transform(f->pixelFormat.begin(), f->pixelFormat.end(), f->pixelFormat.begin(), ::tolower);
    f->width = int(w);
    f->height = int(h);
    f->fps = fps;
    return true;
}

// Set by SetSceneRenderer and read on every frame and every scene check, so a renderer installed
// later takes effect without rebuilding any system.
std::atomic<SceneRenderer> sceneRenderer{nullptr};

// Frame k of the scene as top-down rows of R, G, B (or B, G, R), black while
// no scenes are registered.
void paintScene(const std::string& scene, int width, int height, uint64_t frame, int32_t brightness, bool bgr,
                uint8_t* pixels)
{
    // pixels must hold width * 3 * height bytes with no row padding, unlike the renderer's bitmap.
    const size_t row = size_t(width) * 3;
    const SceneRenderer render = sceneRenderer.load();
    if (!render) {
        std::memset(pixels, 0, row * size_t(height));
        return;
    }
    // The renderer fills a bottom-up bitmap with padded rows, so rows are read from the end:
    // output row 0 comes from bitmap row height - 1.
    const uint32_t stride = uint32_t(bitmapStride(width));
    std::vector<uint8_t> dib(size_t(stride) * size_t(height));
    std::string problem;
    if (!render(scene, width, height, frame, brightness, dib.data(), stride, &problem)) {
        // Only a scene a test switched to gets here: the device's own was
        // checked before it could stream.
        std::memset(pixels, 0, row * size_t(height));
        return;
    }
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = dib.data() + size_t(height - 1 - y) * stride;
        uint8_t* d = pixels + size_t(y) * row;
        // The bitmap bytes are already B, G, R, so the row is copied whole; otherwise each pixel's
        // first and third bytes are swapped.
        if (bgr) {
            std::memcpy(d, s, row);
            continue;
        }
        for (int x = 0; x < width; ++x, s += 3, d += 3)
            d[0] = s[2], d[1] = s[1], d[2] = s[0];
    }
}

// --------------------------------------------------------------- the hook

class Hook final : public Control {
public:
    // There is one hook per device name, shared by the test's Control and by the node's painter
    // and driver. Every field is read and written under lock_.
    explicit Hook(std::wstring name) : name_(std::move(name)) {}

    void SetStalled(bool stalled) override
    {
        std::lock_guard lock(lock_);
        stalled_ = stalled;
    }
    void SetVanished(bool vanished) override
    {
        std::lock_guard lock(lock_);
        vanished_ = vanished;
    }
    void SetPhaseOffset(int64_t ns) override
    {
        std::lock_guard lock(lock_);
        phase_ = ns;
    }
    // sceneSet_ records that a test chose a scene, so even an empty scene given here overrides the
    // device's own.
    void SetScene(const std::string& scene) override
    {
        std::lock_guard lock(lock_);
        scene_ = scene;
        sceneSet_ = true;
    }
    std::vector<Emission> Emissions() override
    {
        std::lock_guard lock(lock_);
        return {emissions_.begin(), emissions_.end()};
    }
    void ClearEmissions() override
    {
        std::lock_guard lock(lock_);
        emissions_.clear();
    }
    // Counts every recorded frame since the hook was made; ClearEmissions does not reset it.
    uint64_t FramesEmitted() override
    {
        std::lock_guard lock(lock_);
        return emitted_;
    }
    int32_t Property(int32_t id, int32_t* pFlags) override;

    // For the node.
    bool Vanished()
    {
        std::lock_guard lock(lock_);
        return vanished_;
    }
    bool Stalled()
    {
        std::lock_guard lock(lock_);
        return stalled_;
    }
    int64_t Phase()
    {
        std::lock_guard lock(lock_);
        return phase_;
    }
    // The scene a test switched to, or the device's own.
    std::string Scene(const std::string& own)
    {
        std::lock_guard lock(lock_);
        return sceneSet_ ? scene_ : own;
    }
    // Called once per emitted frame. Once the log holds kEmissionLog entries the oldest is dropped
    // first, so the log stays in frame order.
    void Record(uint64_t frame, int64_t stamp, int64_t due)
    {
        std::lock_guard lock(lock_);
        ++emitted_;
        if (emissions_.size() >= kEmissionLog)
            emissions_.pop_front();
        emissions_.push_back({frame, stamp, due});
    }

private:
    const std::wstring name_;
    std::mutex lock_;
    bool stalled_ = false;
    bool vanished_ = false;
    int64_t phase_ = 0;
    std::string scene_;
    bool sceneSet_ = false;
    uint64_t emitted_ = 0;
    std::deque<Emission> emissions_;
};

// Hooks are made on first ask and never dropped. A test may therefore take a device's Control
// before any system exists, and the node built later shares that same hook. Two devices with one
// name also share one hook.
std::shared_ptr<Hook> hookFor(const std::wstring& name)
{
    static std::mutex lock;
    static std::map<std::wstring, std::shared_ptr<Hook>> hooks;
    std::lock_guard guard(lock);
    auto& slot = hooks[name];
    if (!slot)
        slot = std::make_shared<Hook>(name);
    return slot;
}

// Whether a device's own scene can be made: asked of the scenes once they
// are registered, the first time the cameras are read after that, and
// reported on the standard error when it cannot.
class SceneCheck {
public:
    SceneCheck(std::wstring camera, std::string scene) : camera_(std::move(camera)), scene_(std::move(scene)) {}

    // Makes the scene unless that was done; no lock is held meanwhile (it may
    // read a file), so two threads may both make it, and one reports.
    void run()
    {
        // Returns at once when a result is stored. While no renderer is registered the check stays
        // pending and is tried again on the next run.
        if (done_.load())
            return;
        const SceneRenderer render = sceneRenderer.load();
        if (!render)
            return;
        std::string problem;
        // A zero size with no pixel buffer asks the renderer only whether it can make the scene.
        const bool made = render(scene_, 0, 0, 0, 0, nullptr, 0, &problem);
        {
            std::lock_guard lock(lock_);
            // Checked again under the lock, so that when two threads rendered at once only the
            // first stores its result and reports.
            if (done_.load())
                return;
            problem_ = made ? std::string() : problem;
            done_.store(true);
        }
        if (!made)
            std::fprintf(stderr, "Synthetic camera \"%s\": scene=%s cannot be made: %s\n",
                         win32::WideToUtf8(camera_).c_str(), scene_.c_str(), problem.c_str());
    }
    // Stays false until a check has finished, so streams may start before any scenes are
    // registered.
    bool unusable()
    {
        std::lock_guard lock(lock_);
        return done_.load() && !problem_.empty();
    }

private:
    const std::wstring camera_;
    const std::string scene_;
    std::atomic<bool> done_{false};
    std::mutex lock_;
    std::string problem_;
};

// What one device's streams do beyond the script: the hook's faults and
// pacing, its own fail-after, and no stream when its scene cannot be made.
class SpecDriver final : public scripted::NodeDriver {
public:
    SpecDriver(std::shared_ptr<Hook> hook, int64_t failAfter, std::shared_ptr<SceneCheck> scene)
        : hook_(std::move(hook)), failAfter_(failAfter), scene_(std::move(scene))
    {
    }
    bool stalled() override { return hook_->Stalled(); }
    bool lost(uint64_t frame) override
    {
        // A negative failAfter never fails. Otherwise the stream is lost from frame failAfter on,
        // so fail-after=0 loses it at once.
        return hook_->Vanished() || (failAfter_ >= 0 && frame >= uint64_t(failAfter_));
    }
    int64_t phaseOffset() override { return hook_->Phase(); }
    void emitted(uint64_t frame, int64_t stamp, int64_t due) override { hook_->Record(frame, stamp, due); }
    // EIO refuses a stream only once the device's own scene was checked and found impossible.
    int streamRefusal() override { return scene_->unusable() ? EIO : 0; }

private:
    std::shared_ptr<Hook> hook_;
    int64_t failAfter_;
    std::shared_ptr<SceneCheck> scene_;
};

// The fastest rate as a V4L2 interval (fps clamped to 1/1000 .. 1000).
Fraction intervalOf(double fps)
{
    // Rounds to thousandths of a frame a second, clamps to 1..1000000, then reduces
    // 1000/thousandths by their gcd. 30 fps gives 30000 and gcd 1000, so 1/30. 29.97 gives 29970
    // and gcd 10, so 100/2997. 0.5 gives 2/1.
    const uint32_t thousandths = uint32_t(std::clamp(std::llround(fps * 1000.0), 1LL, 1000000LL));
    const uint32_t g = std::gcd(1000u, thousandths);
    return {1000u / g, thousandths / g};
}

bool longer(const Fraction& a, const Fraction& b)
{
    // Tells whether a is the longer interval by cross-multiplying; two 32-bit values multiplied
    // always fit in 64 bits.
    return uint64_t(a.numerator) * b.denominator > uint64_t(b.numerator) * a.denominator;
}

uint32_t pixelFormatOf(const Format& f)
{
    if (f.pixelFormat == "rgb24")  // a 24-bit bitmap's order: B, G, R
        return kPixelBgr24;
    // YUYV shares one U and V between two pixels, so an odd width gives 0, like an unknown name.
    if (f.pixelFormat == "yuyv" && f.width % 2 == 0)
        return kPixelYuyv;
    if (f.pixelFormat == "mjpeg")
        return kPixelMjpeg;
    return 0;
}

// Pixel formats in order of first appearance, each with its sizes in order;
// a size runs at any rate from its fastest listed one down to one a second.
std::vector<scripted::ScriptedFormat> formatsOf(const DeviceSpec& spec)
{
    std::vector<scripted::ScriptedFormat> formats;
    for (const Format& f : spec.formats) {
        // Unusable entries are skipped, so a device can end with no formats even though
        // ParseDevices gave it one.
        const uint32_t pixelFormat = pixelFormatOf(f);
        if (!pixelFormat)
            continue;
        auto format = std::find_if(formats.begin(), formats.end(),
                                   [&](const scripted::ScriptedFormat& x) { return x.pixelFormat == pixelFormat; });
        if (format == formats.end()) {
            formats.emplace_back().pixelFormat = pixelFormat;
            format = formats.end() - 1;
        }
        const Fraction fastest = intervalOf(f.fps);
        auto size = std::find_if(format->sizes.begin(), format->sizes.end(), [&](const scripted::ScriptedSize& s) {
            return s.width == uint32_t(f.width) && s.height == uint32_t(f.height);
        });
        if (size == format->sizes.end()) {
            scripted::ScriptedSize s;
            s.width = uint32_t(f.width);
            s.height = uint32_t(f.height);
            s.minInterval = fastest;
            // The slowest rate is one a second unless the fastest is already slower: 30 fps spans
            // 1/30 to 1/1, while 0.5 fps gives 2/1 for both.
            s.maxInterval = longer(fastest, {1, 1}) ? fastest : Fraction{1, 1};
            format->sizes.push_back(s);
        } else if (longer(size->minInterval, fastest)) {
            size->minInterval = fastest;
        }
    }
    return formats;
}

scripted::ScriptedNode nodeOf(const DeviceSpec& spec, int index, const std::shared_ptr<SceneCheck>& scene)
{
    using scripted::scriptedControl;
    scripted::ScriptedNode node;
    // The index is the device's position among the parsed entries, so blank entries take no index.
    node.path = "synthetic:" + std::to_string(index);
    node.card = win32::WideToUtf8(spec.name);
    // A busy device is listed as Claimed rather than as a camera.
    node.kind = spec.busy ? scripted::NodeKind::Claimed : scripted::NodeKind::Camera;
    node.formats = formatsOf(spec);
    node.controls = {
        scriptedControl(V4L2_CID_BRIGHTNESS, -64, 64, 1, 0),
        scriptedControl(V4L2_CID_CONTRAST, 0, 100, 1, 50),
        scriptedControl(V4L2_CID_AUTO_WHITE_BALANCE, 0, 1, 1, 1),
        scriptedControl(V4L2_CID_WHITE_BALANCE_TEMPERATURE, 2800, 6500, 10, 4600),
        scriptedControl(V4L2_CID_AUTOGAIN, 0, 1, 1, 1),
        scriptedControl(V4L2_CID_GAIN, 0, 255, 1, 32),
        scripted::scriptedMenu(V4L2_CID_EXPOSURE_AUTO, {V4L2_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL}, V4L2_EXPOSURE_AUTO),
        // 100-us units: 1/8192 s to 1/2 s, 1/64 s to start with.
        scriptedControl(V4L2_CID_EXPOSURE_ABSOLUTE, 1, 5000, 1, 156),
    };
    std::shared_ptr<Hook> hook = hookFor(spec.name);
    // The hook is asked for the scene on every frame, so a test's SetScene shows from the next
    // frame on.
    node.painter = [hook, scene = spec.scene](uint8_t* pixels, int width, int height, uint64_t frame,
                                              int32_t brightness, bool bgr) {
        paintScene(hook->Scene(scene), width, height, frame, brightness, bgr, pixels);
    };
    node.driver = std::make_shared<SpecDriver>(hook, spec.failAfter, scene);
    return node;
}

// There is one System per distinct text of the variable, built once and kept for the life of the
// process.
struct System {
    std::shared_ptr<scripted::ScriptedIo> io;
    std::map<std::wstring, std::string> paths;  // device name -> node
    std::vector<std::shared_ptr<SceneCheck>> scenes;
};

std::mutex systemsLock;

std::map<std::string, System>& systems()
{
    static std::map<std::string, System> all;
    return all;
}

// Builds the nodes and scene checks only on the first request for a text; later calls with the
// same text return the same objects.
System& systemFor(const std::string& text)
{
    // Under systemsLock.
    System& system = systems()[text];
    if (!system.io) {
        std::vector<scripted::ScriptedNode> nodes;
        int index = 0;
        for (const DeviceSpec& spec : ParseDevices(text)) {
            system.scenes.push_back(std::make_shared<SceneCheck>(spec.name, spec.scene));
            nodes.push_back(nodeOf(spec, index++, system.scenes.back()));
            // emplace keeps the first path when two devices share a name, so Property reads the
            // first of them.
            system.paths.emplace(spec.name, nodes.back().path);
        }
        system.io = std::make_shared<scripted::ScriptedIo>(std::move(nodes));
    }
    return system;
}

int32_t Hook::Property(int32_t id, int32_t* pFlags)
{
    // The path is copied out and systemsLock released before the device is opened, so nothing
    // reached through the open can block on that lock.
    std::string path;
    {
        // The variable is read again on each call. A name missing from its system reads as 0, with
        // flags untouched.
        const char* text = std::getenv("TX_SYNTHETIC_CAMERAS");
        std::lock_guard guard(systemsLock);
        const System& system = systemFor(text ? text : "");
        const auto it = system.paths.find(name_);
        if (it == system.paths.end())
            return 0;
        path = it->second;
    }
    // Read as any program reads a camera: through a device of its own.
    const std::unique_ptr<Device> device = Device::open(path);
    int32_t value = 0, flags = 0;
    // A device that fails to open, or to give the property, yields 0 and leaves *pFlags unchanged.
    if (!device || !device->getProperty(id >= 4096 ? id : id + 1, &value, &flags))
        return 0;
    if (pFlags)
        *pFlags = flags;
    return value;
}

}  // namespace

// Entries split on ';' and items on '|'; the first item is the name, and unknown items are
// ignored. "Front | yuyv:640x480@30 | busy; Back | fail-after=100" gives a busy Front with one
// YUYV format, and a Back with the default format that is lost from frame 100.
std::vector<DeviceSpec> ParseDevices(const std::string& text)
{
    std::vector<DeviceSpec> devices;
    for (const std::string& entry : split(text, ';')) {
        const std::vector<std::string> items = split(entry, '|');
        const std::string name = trim(items[0]);
        if (name.empty())
            continue;
        DeviceSpec d;
        d.name = win32::Utf8ToWide(name);
        for (size_t i = 1; i < items.size(); ++i) {
            const std::string item = trim(items[i]);
            Format f;
            if (item == "busy")
                d.busy = true;
            else if (item.rfind("fail-after=", 0) == 0)
                d.failAfter = std::max<int64_t>(0, std::strtoll(item.c_str() + 11, nullptr, 10));
            else if (item.rfind("scene=", 0) == 0)
                d.scene = item.substr(6);
            else if (parseFormat(item, &f))
                d.formats.push_back(f);
        }
        // Only a device with no format item that parsed gets rgb24 640x480 at 30.
        if (d.formats.empty())
            d.formats.push_back({"rgb24", 640, 480, 30});
        devices.push_back(std::move(d));
    }
    return devices;
}

// The io and the checks are copied out under the lock, and the checks run after it is released
// because a check may read a file. Each call retries checks still pending.
std::shared_ptr<Io> SystemFor(const std::string& text)
{
    std::shared_ptr<Io> io;
    std::vector<std::shared_ptr<SceneCheck>> scenes;
    {
        std::lock_guard guard(systemsLock);
        System& system = systemFor(text);
        io = system.io;
        scenes = system.scenes;
    }
    for (const std::shared_ptr<SceneCheck>& scene : scenes)
        scene->run();
    return io;
}

// The reference stays valid for the whole run, since hookFor's map keeps every hook alive.
Control& ControlFor(const std::wstring& deviceName)
{
    return *hookFor(deviceName);
}

// Pending scene checks are made on the next SystemFor after this call.
void SetSceneRenderer(SceneRenderer renderer)
{
    sceneRenderer.store(renderer);
}

}  // namespace v4l2::synthetic
