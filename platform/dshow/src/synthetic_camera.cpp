// The synthetic cameras: the variable's parser, the per-device test hook and
// the capture filter that emits the registered scenes.
#include "dshow/synthetic_camera.h"
#include "v4l2/frame_convert.h"
#include "v4l2/frame_encode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <deque>

#include <atomic>
#include "dshow/base_filters.h"
#include "dshow/guids.h"
#include "dshow/registry.h"
#include "camera_control_part.h"
#include "graph_objects.h"
#include "win32/sync.h"
#include "win32/text.h"

namespace dshow::synthetic {

namespace {

// The emission log keeps only this many of the latest entries, while the emitted count still
// includes every frame.
constexpr size_t kEmissionLog = 4096;

std::string trim(const std::string& s)
{
    // Only spaces and tabs are trimmed, and an all-blank string gives an empty one.
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

std::vector<std::string> split(const std::string& s, char sep)
{
    // Every separator splits, so empty parts are kept: "a;;b" gives a, an empty part and b, and an
    // empty text gives one empty part.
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
    // Each search starts after the previous mark, so a pixel name may itself contain an x. For
    // "rgb24:640x480@30" the marks fall at 5, 9 and 13.
    const size_t colon = item.find(':'), x = item.find('x', colon + 1), at = item.find('@', x + 1);
    if (colon == std::string::npos || x == std::string::npos || at == std::string::npos)
        return false;
    char* end = nullptr;
    const long w = std::strtol(item.c_str() + colon + 1, &end, 10);
    // The width must end exactly at the x, so an item such as "rgb24:640px480@30" is refused.
    if (end != item.c_str() + x)
        return false;
    const long h = std::strtol(item.c_str() + x + 1, &end, 10);
    if (end != item.c_str() + at)
        return false;
    const double fps = std::strtod(item.c_str() + at + 1, &end);
    // The rate must consume the rest of the item and be positive, and both sizes must lie in
    // 1..8192.
    if (*end != 0 || !(fps > 0) || w <= 0 || h <= 0 || w > 8192 || h > 8192)
        return false;
    f->pixelFormat = item.substr(0, colon);
    // Pixel names compare in lower case, so RGB24 and rgb24 name the same format.
    std::transform(f->pixelFormat.begin(), f->pixelFormat.end(), f->pixelFormat.begin(), ::tolower);
    f->width = int(w);
    f->height = int(h);
    f->fps = fps;
    return true;
}

std::atomic<SceneRenderer> sceneRenderer{nullptr};

// Frame k of the scene, or black while no scenes are registered.
void RenderScene(const std::string& scene, int width, int height, uint64_t frame, LONG brightness, uint8_t* dib,
                 uint32_t stride)
{
    // The renderer is read atomically, so SetSceneRenderer may run while cameras stream; with no
    // renderer the DIB is filled black.
    if (const SceneRenderer render = sceneRenderer.load())
        render(scene, width, height, frame, int32_t(brightness), dib, stride);
    else
        std::memset(dib, 0, size_t(stride) * size_t(height));
}

// --------------------------------------------------------------- the hook

struct Setting {
    LONG value, flags;
};

class ControlImpl final : public Control {
public:
    // These ids are exactly the keys of rangeOf, so every control with a range also has a stored
    // setting from the start.
    ControlImpl()
    {
        props_[VideoProcAmp_Brightness] = {0, VideoProcAmp_Flags_Manual};
        props_[VideoProcAmp_Contrast] = {50, VideoProcAmp_Flags_Manual};
        props_[VideoProcAmp_WhiteBalance] = {4600, VideoProcAmp_Flags_Auto};
        props_[VideoProcAmp_Gain] = {32, VideoProcAmp_Flags_Auto};
        props_[4096 + CameraControl_Exposure] = {-6, CameraControl_Flags_Auto};
    }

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
    uint64_t FramesEmitted() override
    {
        std::lock_guard lock(lock_);
        return emitted_;
    }
    LONG Property(LONG id, LONG* pFlags) override
    {
        // An unknown id gives 0 and leaves pFlags unwritten.
        std::lock_guard lock(lock_);
        auto it = props_.find(id);
        if (it == props_.end())
            return 0;
        if (pFlags)
            *pFlags = it->second.flags;
        return it->second.value;
    }

    // For the filter.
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
        // Once a scene has been set it overrides the device's own; nothing in this class clears
        // sceneSet_.
        return sceneSet_ ? scene_ : own;
    }
    void Record(uint64_t frame, int64_t stamp, int64_t due)
    {
        std::lock_guard lock(lock_);
        // Every frame is counted here, while the log drops its oldest entry once it holds
        // kEmissionLog entries.
        ++emitted_;
        if (emissions_.size() >= kEmissionLog)
            emissions_.pop_front();
        emissions_.push_back({frame, stamp, due});
    }
    bool Has(LONG id)
    {
        std::lock_guard lock(lock_);
        return props_.count(id) != 0;
    }
    bool Get(LONG id, Setting* s)
    {
        std::lock_guard lock(lock_);
        auto it = props_.find(id);
        if (it == props_.end())
            return false;
        *s = it->second;
        return true;
    }
    void Set(LONG id, Setting s)
    {
        std::lock_guard lock(lock_);
        // Set creates the id if it is absent; the filter calls it only for ids that rangeOf knows.
        props_[id] = s;
    }

private:
    std::mutex lock_;
    bool stalled_ = false;
    bool vanished_ = false;
    int64_t phase_ = 0;
    std::string scene_;
    bool sceneSet_ = false;
    uint64_t emitted_ = 0;
    std::deque<Emission> emissions_;
    std::map<LONG, Setting> props_;
};

// There is one control object per device name, made on first request and never destroyed. A
// filter's reference and the one that ControlFor returns are therefore the same object, and its
// settings outlive any filter.
ControlImpl& controlImpl(const std::wstring& name)
{
    static std::mutex lock;
    static std::map<std::wstring, std::unique_ptr<ControlImpl>> controls;
    std::lock_guard guard(lock);
    auto& slot = controls[name];
    if (!slot)
        slot = std::make_unique<ControlImpl>();
    return *slot;
}

struct Range {
    LONG min, max, step, def, caps;
};

// Ranges of the emulated controls (ids as in ControlImpl).
bool rangeOf(LONG id, Range* r)
{
    // Each entry holds the minimum, maximum, step and default, plus the flags that the control
    // accepts.
    static const std::map<LONG, Range> ranges = {
        {VideoProcAmp_Brightness, {-64, 64, 1, 0, VideoProcAmp_Flags_Manual}},
        {VideoProcAmp_Contrast, {0, 100, 1, 50, VideoProcAmp_Flags_Manual}},
        {VideoProcAmp_WhiteBalance, {2800, 6500, 10, 4600, VideoProcAmp_Flags_Auto | VideoProcAmp_Flags_Manual}},
        {VideoProcAmp_Gain, {0, 255, 1, 32, VideoProcAmp_Flags_Auto | VideoProcAmp_Flags_Manual}},
        {4096 + CameraControl_Exposure, {-13, -1, 1, -6, CameraControl_Flags_Auto | CameraControl_Flags_Manual}},
    };
    auto it = ranges.find(id);
    if (it == ranges.end())
        return false;
    *r = it->second;
    return true;
}

}  // namespace

// Entries are separated by ';' and items by '|'. The first item is the name, and a blank name
// drops the entry. "Cam | busy | yuyv:320x240@15" gives one busy device named Cam with one YUYV
// format.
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
            // Items are tried in order as busy, fail-after=, scene= and then a format, and
            // unrecognised items are ignored. A negative or non-numeric fail-after becomes 0, and
            // the 11 and the 6 skip the prefixes.
            if (item == "busy")
                d.busy = true;
            else if (item.rfind("fail-after=", 0) == 0)
                d.failAfter = std::max<int64_t>(0, std::strtoll(item.c_str() + 11, nullptr, 10));
            else if (item.rfind("scene=", 0) == 0)
                d.scene = item.substr(6);
            else if (parseFormat(item, &f))
                d.formats.push_back(f);
        }
        // A device with no valid format gets rgb24 at 640x480 and 30 fps.
        if (d.formats.empty())
            d.formats.push_back({"rgb24", 640, 480, 30});
        devices.push_back(std::move(d));
    }
    return devices;
}

Control& ControlFor(const std::wstring& deviceName)
{
    return controlImpl(deviceName);
}

void SetSceneRenderer(SceneRenderer renderer)
{
    sceneRenderer.store(renderer);
}


// ------------------------------------------------------------------ filter

namespace {

// This id has the same tail as the layer's ids, with its own first field.
const CLSID CLSID_SyntheticCamera = {0x7a3c1001u, 0x5d21, 0x4e6b, {0x9f, 0x10, 0x2c, 0x7e, 0x61, 0xa4, 0x38, 0xd5}};

class CameraFilter;

class CameraPin final : public CSourceStream, public IAMStreamConfig {
public:
    CameraPin(CameraFilter* filter, const DeviceSpec& spec);

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        // The pin itself answers IAMStreamConfig; every other id goes to the base pin.
        if (ppv && riid == IID_IAMStreamConfig)
            return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
        return CSourceStream::QueryInterface(riid, ppv);
    }
    // Both IUnknown paths forward to the pin's own count, so the IAMStreamConfig view and the pin
    // share one lifetime.
    ULONG AddRef() override { return CSourceStream::AddRef(); }
    ULONG Release() override { return CSourceStream::Release(); }

    HRESULT QueryCategory(GUID* pCategory) override
    {
        if (!pCategory)
            return E_POINTER;
        *pCategory = PIN_CATEGORY_CAPTURE;
        return S_OK;
    }

    HRESULT CheckMediaType(const CMediaType* pmt) override
    {
        const VIDEOINFOHEADER* vih = pmt->VideoInfo();
        // The type must be video with a VideoInfo block whose size, depth and compression are
        // listed, at a rate that findFormat admits.
        if (pmt->majortype != MEDIATYPE_Video || !vih)
            return VFW_E_TYPE_NOT_ACCEPTED;
        return findFormat(*vih) >= 0 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT GetMediaType(int position, CMediaType* pmt) override
    {
        std::lock_guard lock(formatLock_);
        if (position < 0)
            return E_INVALIDARG;
        // After SetFormat only the chosen type is offered, so any connection made from then on
        // uses it.
        if (formatSet_)
            return position == 0 ? (*pmt = current_, S_OK) : VFW_S_NO_MORE_ITEMS;
        if (position >= int(types_.size()))
            return VFW_S_NO_MORE_ITEMS;
        *pmt = types_[position];
        return S_OK;
    }

    // IAMStreamConfig
    HRESULT SetFormat(AM_MEDIA_TYPE* pmt) override
    {
        if (!pmt)
            return E_POINTER;
        const CMediaType mt(*pmt);
        const VIDEOINFOHEADER* vih = mt.VideoInfo();
        if (mt.majortype != MEDIATYPE_Video || !vih)
            return VFW_E_INVALIDMEDIATYPE;
        // The format can change only while the pin is unconnected.
        if (IsConnected())
            return VFW_E_ALREADY_CONNECTED;
        const int index = findFormat(*vih);
        if (index < 0)
            return VFW_E_INVALIDMEDIATYPE;
        std::lock_guard lock(formatLock_);
        CMediaType chosen = types_[index];
        auto* out = reinterpret_cast<VIDEOINFOHEADER*>(chosen.pbFormat);
        // The listed type is copied, and only its frame interval is taken from the request. Asking
        // for 500000 (20 fps) against a type listed at 333333 keeps that type's size and layout,
        // with AvgTimePerFrame 500000.
        if (vih->AvgTimePerFrame > 0)
            out->AvgTimePerFrame = vih->AvgTimePerFrame;
        current_ = chosen;
        formatSet_ = true;
        return S_OK;
    }

    HRESULT GetFormat(AM_MEDIA_TYPE** ppmt) override
    {
        if (!ppmt)
            return E_POINTER;
        // Before any SetFormat, this is the first listed type.
        std::lock_guard lock(formatLock_);
        *ppmt = CreateMediaType(&current_);
        return *ppmt ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT GetNumberOfCapabilities(int* pCount, int* pSize) override
    {
        if (!pCount || !pSize)
            return E_POINTER;
        *pCount = int(types_.size());
        *pSize = int(sizeof(VIDEO_STREAM_CONFIG_CAPS));
        return S_OK;
    }

    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** ppmt, BYTE* pCaps) override
    {
        if (!ppmt || !pCaps)
            return E_POINTER;
        // An index outside the list gives S_FALSE rather than an error.
        if (index < 0 || index >= int(types_.size()))
            return S_FALSE;
        const CMediaType& mt = types_[index];
        const VIDEOINFOHEADER* vih = mt.VideoInfo();
        VIDEO_STREAM_CONFIG_CAPS caps{};
        caps.guid = FORMAT_VideoInfo;
        // Each listed type has a single fixed size. The frame interval ranges from the listed one
        // up to 10000000, which is one frame a second in 100-nanosecond units.
        caps.InputSize = caps.MinOutputSize = caps.MaxOutputSize = {vih->bmiHeader.biWidth, vih->bmiHeader.biHeight};
        caps.MinFrameInterval = vih->AvgTimePerFrame;
        caps.MaxFrameInterval = 10000000;
        // The listed bit rate is reported as both the lower and the upper bound.
        caps.MinBitsPerSecond = caps.MaxBitsPerSecond = LONG(vih->dwBitRate);
        std::memcpy(pCaps, &caps, sizeof caps);
        *ppmt = CreateMediaType(&mt);
        return *ppmt ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT OnThreadCreate() override
    {
        // This runs on each new streaming thread, so every Active starts again at frame 0, with a
        // fresh schedule and time stamps from 0.
        frame_ = 0;
        scheduled_ = false;
        return S_OK;
    }

    HRESULT FillBuffer(IMediaSample* pSample) override;

private:
    // The listed type of the same size and pixel layout that can run at the
    // requested frame interval: one listed at exactly that interval first,
    // else the first that is at least as fast (a camera can always go slower).
    // The same size may be listed at several rates, so the first type of that
    // size is not necessarily the one asked for. No interval: the first match.
    int findFormat(const VIDEOINFOHEADER& vih)
    {
        const REFERENCE_TIME wanted = vih.AvgTimePerFrame;
        int admitting = -1;
        for (size_t i = 0; i < types_.size(); ++i) {
            const VIDEOINFOHEADER* own = types_[i].VideoInfo();
            const auto& h = own->bmiHeader;
            if (h.biWidth != vih.bmiHeader.biWidth || h.biHeight != vih.bmiHeader.biHeight ||
                h.biBitCount != vih.bmiHeader.biBitCount || h.biCompression != vih.bmiHeader.biCompression)
                continue;
            if (wanted <= 0)
                return int(i);
            // A tolerance of one unit absorbs rounding: 30 fps truncates to 333333, and a request
            // of 333334 still counts as exact. With types listed at 333333 and 666666, a request
            // of 500000 gets the first, 666666 gets the second and 200000 gets none.
            if (std::llabs(own->AvgTimePerFrame - wanted) <= 1)
                return int(i);
            if (admitting < 0 && own->AvgTimePerFrame <= wanted + 1)
                admitting = int(i);
        }
        return admitting;
    }

    CameraFilter* camera_;
    std::vector<CMediaType> types_;
    std::mutex formatLock_;
    CMediaType current_;
    bool formatSet_ = false;
    // This counts the frames of the current run. FillBuffer uses it as the scene's frame number,
    // as the source of the time stamps and for the fail-after limit.
    uint64_t frame_ = 0;
    bool scheduled_ = false;  // deadlines count from the first frame of a run
    std::chrono::steady_clock::time_point nextDue_;
};

class CameraFilter final : public CSource, public IAMVideoProcAmp {
public:
    // control_ is the per-name object, so the settings and the test hooks are shared with every
    // filter made for the same device.
    explicit CameraFilter(const DeviceSpec& spec) : CSource(CLSID_SyntheticCamera), spec_(spec),
        control_(controlImpl(spec.name)), cameraControl_(this)
    {
        // The filter owns its single capture pin, which GetPin(0) returns.
        pins_.push_back(std::make_unique<CameraPin>(this, spec));
    }
    ~CameraFilter() override
    {
        // The streaming thread uses the filter: end it before members go.
        if (CBasePin* pin = GetPin(0))
            pin->Inactive();
    }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv && riid == IID_IAMVideoProcAmp)
            return GetInterface(static_cast<IAMVideoProcAmp*>(this), ppv);
        if (ppv && riid == IID_IAMCameraControl)
            return GetInterface(static_cast<IAMCameraControl*>(&cameraControl_), ppv);
        return CSource::NonDelegatingQueryInterface(riid, ppv);
    }

    // Both property interfaces share one table: camera-control ids are kept
    // 4096 above the video-processing ones.
    HRESULT range(LONG id, LONG* pMin, LONG* pMax, LONG* pStep, LONG* pDefault, LONG* pFlags)
    {
        if (!pMin || !pMax || !pStep || !pDefault || !pFlags)
            return E_POINTER;
        Range r;
        if (!rangeOf(id, &r))
            return HRESULT_ERROR_NOT_FOUND;
        *pMin = r.min, *pMax = r.max, *pStep = r.step, *pDefault = r.def, *pFlags = r.caps;
        return S_OK;
    }
    HRESULT set(LONG id, LONG value, LONG flags)
    {
        Range r;
        if (!rangeOf(id, &r))
            return HRESULT_ERROR_NOT_FOUND;
        // Flags must be nonzero and lie within the control's accepted flags. Brightness accepts
        // only VideoProcAmp_Flags_Manual, so asking it for VideoProcAmp_Flags_Auto fails.
        if ((flags & ~r.caps) != 0 || flags == 0)
            return E_INVALIDARG;
        Setting old{};
        control_.Get(id, &old);
        // When bit 2 is set, the value must lie within the range and is stored. Otherwise the
        // stored value stays and only the flags change.
        if (flags & 2) {
            if (value < r.min || value > r.max)
                return E_INVALIDARG;
        } else {
            value = old.value;  // automatic: the camera keeps choosing
        }
        control_.Set(id, {value, flags});
        return S_OK;
    }
    HRESULT get(LONG id, LONG* pValue, LONG* pFlags)
    {
        if (!pValue || !pFlags)
            return E_POINTER;
        Setting s;
        // Values come from the shared control object, so they reflect changes made through another
        // filter of the same name, or by a test.
        if (!control_.Get(id, &s))
            return HRESULT_ERROR_NOT_FOUND;
        *pValue = s.value;
        *pFlags = s.flags;
        return S_OK;
    }

    // IAMVideoProcAmp
    HRESULT GetRange(LONG property, LONG* a, LONG* b, LONG* c, LONG* d, LONG* e) override
    {
        return range(property, a, b, c, d, e);
    }
    HRESULT Set(LONG property, LONG value, LONG flags) override { return set(property, value, flags); }
    HRESULT Get(LONG property, LONG* pValue, LONG* pFlags) override { return get(property, pValue, pFlags); }

    const DeviceSpec& Spec() const { return spec_; }
    ControlImpl& Hook() { return control_; }

protected:
    IUnknown* UnknownInterface() override { return static_cast<IBaseFilter*>(this); }

private:
    DeviceSpec spec_;
    ControlImpl& control_;
    CameraControlPart<CameraFilter> cameraControl_;
};

CameraPin::CameraPin(CameraFilter* filter, const DeviceSpec& spec) : CSourceStream(filter, L"Capture"), camera_(filter)
{
    // Only rgb24, yuyv with an even width, and mjpeg become types; other names are skipped.
    // Odd-width YUYV is skipped too, because YUYV packs two pixels into four bytes.
    for (const Format& f : spec.formats) {
        if (f.pixelFormat == "rgb24")
            types_.push_back(MakeVideoType(f.width, f.height, 24, 0, f.fps));
        else if (f.pixelFormat == "yuyv" && f.width % 2 == 0)
            types_.push_back(MakeVideoType(f.width, f.height, 16, FOURCC_YUY2, f.fps));
        else if (f.pixelFormat == "mjpeg")
            types_.push_back(MakeVideoType(f.width, f.height, 24, FOURCC_MJPG, f.fps));
    }
    // The first listed type is the default format until SetFormat chooses another.
    if (!types_.empty())
        current_ = types_[0];
}

// Frame k of a scene in a camera's YUYV or Motion-JPEG encoding.
std::vector<uint8_t> EncodeScene(const std::string& scene, const ::BITMAPINFOHEADER& h, uint64_t frame,
                                 LONG brightness)
{
    const int width = h.biWidth, height = h.biHeight;
    const uint32_t stride = DibStride(width, 24);
    std::vector<uint8_t> dib(size_t(stride) * size_t(height));
    // The scene is drawn as a bottom-up 24-bit DIB, the same way the uncompressed path delivers
    // it.
    RenderScene(scene, width, height, frame, brightness, dib.data(), stride);
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    // Rows are read from the bottom up to form a top-down image. Each pixel's three bytes are
    // reversed, because DIB pixels are stored blue first.
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = dib.data() + size_t(height - 1 - y) * stride;
        uint8_t* d = rgb.data() + size_t(y) * size_t(width) * 3;
        for (int x = 0; x < width; ++x, s += 3, d += 3)
            d[0] = s[2], d[1] = s[1], d[2] = s[0];
    }
    // Any compression other than YUY2 is encoded as Motion-JPEG.
    const uint32_t pixelFormat = h.biCompression == FOURCC_YUY2 ? v4l2::kPixelYuyv : v4l2::kPixelMjpeg;
    return v4l2::encodeFrame(pixelFormat, rgb.data(), width, height);
}

HRESULT CameraPin::FillBuffer(IMediaSample* pSample)
{
    ControlImpl& hook = camera_->Hook();
    const DeviceSpec& spec = camera_->Spec();
    // After failAfter frames, or once a test marks the device vanished, the device is reported
    // lost and the thread waits here until Stop, so no further frame is sent. The S_FALSE then
    // ends the thread without an end of stream, since the stop is already requested.
    if ((spec.failAfter >= 0 && int64_t(frame_) >= spec.failAfter) || hook.Vanished()) {
        camera_->NotifyEvent(EC_DEVICE_LOST, 0, 0);
        while (WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(50))) {
        }
        return S_FALSE;
    }
    VIDEOINFOHEADER vih;
    {
        std::lock_guard lock(formatLock_);
        // The header is copied under the lock, so SetFormat cannot change it halfway through a
        // frame.
        vih = *current_.VideoInfo();
    }
    // AvgTimePerFrame is in 100-nanosecond units, so 333333 gives a period of 33333300 ns; a zero
    // interval is raised to 1 first.
    const auto period = std::chrono::nanoseconds(std::max<int64_t>(vih.AvgTimePerFrame, 1) * 100);

    // Absolute deadlines; a camera that fell behind (a stall, a slow
    // consumer) starts again from now rather than bursting.
    bool stalled = false;
    // While the device is stalled, a stop request is checked every 2 ms.
    while (hook.Stalled()) {
        stalled = true;
        if (!WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(2)))
            return S_FALSE;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!scheduled_) {
        nextDue_ = now;
        scheduled_ = true;
    }
    // When the schedule is more than a period late, or has just left a stall, it restarts at now.
    // With 33.3 ms frames, a consumer 50 ms late gets its next frame at once and then one every
    // 33.3 ms, with no burst of catch-up frames.
    if (stalled || nextDue_ + period < now)
        nextDue_ = now;
    // The phase offset shifts each deadline but is never added to nextDue_, so it does not
    // accumulate from frame to frame.
    const auto due = nextDue_ + std::chrono::nanoseconds(hook.Phase());
    if (!WaitUntil(due))
        return S_FALSE;
    // The next deadline advances from the previous deadline rather than from now, so the average
    // rate does not drift.
    nextDue_ += period;

    BYTE* data = nullptr;
    pSample->GetPointer(&data);
    const uint32_t stride = DibStride(vih.bmiHeader.biWidth, 24);
    const uint32_t size = stride * uint32_t(vih.bmiHeader.biHeight);
    // Brightness stays 0 if no setting is stored, and is passed to the renderer with each frame.
    Setting brightness{0, 0};
    hook.Get(VideoProcAmp_Brightness, &brightness);
    if (vih.bmiHeader.biCompression != 0) {
        // YUYV and Motion-JPEG: the scene encoded as a camera sends it.
        const std::vector<uint8_t> frame = EncodeScene(hook.Scene(spec.scene), vih.bmiHeader, frame_, brightness.value);
        // An empty encoded frame, or one larger than the sample's buffer, fails the stream with
        // E_UNEXPECTED, which the streaming loop reports as EC_ERRORABORT.
        if (frame.empty() || LONG(frame.size()) > pSample->GetSize())
            return E_UNEXPECTED;
        std::memcpy(data, frame.data(), frame.size());
        pSample->SetActualDataLength(LONG(frame.size()));
    } else {
        if (LONG(size) > pSample->GetSize())
            return E_UNEXPECTED;
        RenderScene(hook.Scene(spec.scene), vih.bmiHeader.biWidth, vih.bmiHeader.biHeight, frame_, brightness.value,
                    data, stride);
        pSample->SetActualDataLength(LONG(size));
    }
    // Stamps come from the frame number, not from the clock: frame 3 at 333333 spans 999999 to
    // 1333332.
    REFERENCE_TIME start = REFERENCE_TIME(frame_) * vih.AvgTimePerFrame, end = start + vih.AvgTimePerFrame;
    pSample->SetTime(&start, &end);
    int64_t stamp = 0;
    // The counter stamp records when the frame was produced, and due records when it was
    // scheduled.
    win32::QueryPerformanceCounter(&stamp);
    // The steady clock and the performance counter are the same monotonic clock.
    hook.Record(frame_, stamp, std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count());
    ++frame_;
    return S_OK;
}

}  // namespace

}  // namespace dshow::synthetic

namespace dshow {

void RegisterSyntheticCameras()
{
    // The lister runs on every ListCaptureDevices call, so the variable is read afresh each time;
    // when it is unset, no synthetic device is listed.
    RegisterCaptureSources(
        "synthetic",
        [] {
            std::vector<CaptureDevice> devices;
            const char* text = std::getenv("TX_SYNTHETIC_CAMERAS");
            if (!text)
                return devices;
            int index = 0;
            for (const synthetic::DeviceSpec& spec : synthetic::ParseDevices(text)) {
                CaptureDevice d;
                d.friendlyName = spec.name;
                // Paths number devices by their position among the parsed entries, so reordering
                // the variable changes them.
                d.devicePath = L"synthetic:" + std::to_wstring(index++);
                // The spec is captured by value, so the device can still be created after the
                // listing that produced it is gone.
                d.create = [spec](IBaseFilter** ppFilter) -> HRESULT {
                    if (!ppFilter)
                        return E_POINTER;
                    *ppFilter = nullptr;
                    // A busy device fails creation without building a filter.
                    if (spec.busy)
                        return HRESULT_ERROR_BUSY;
                    auto* filter = new synthetic::CameraFilter(spec);
                    return filter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(ppFilter));
                };
                devices.push_back(std::move(d));
            }
            return devices;
        },
        CaptureSourceKind::Synthetic);
}

}  // namespace dshow
