// Capturer2: opening, starting and stopping the cameras, frame arrival and
// conversion, synchronised sets, the capture thread.
#include "capturer2.h"

#include <cmath>
#include <cstring>

#include "TxCore.h"
#include "bgr_to_rgb.h"
#include "capture_timing.h"
#include "class_registry.h"

namespace {

// Bounds the camera count on every open path and the device numbers as well, because slotMap_
// holds exactly this many entries and is indexed directly by device number. It also limits
// searchPass to one wait handle per camera, at most 64.
constexpr int kMaxDevices = 64;
// The lowest rate IsUsableFrameRate accepts: 0.002 x 1000 x 0.5 gives e = 1, the smallest timing
// divisor CaptureTimingOf reaches without clamping.
constexpr float kMinFrameRate = 0.002f;
// joinThread waits at most this long for the thread's finished event before closing its handles.
constexpr win32::DWORD kStopThreadWaitMs = 5000;

// The capturer whose capture thread is the calling thread, if any.
thread_local const Capturer2* tCapturerOfThisThread = nullptr;

// Default grabber factory: the context argument is ignored, and SetGrabberFactory falls back to
// this when given a null factory.
IBCommonObj* createVideoGrabber(void*)
{
    return BCreateObject("VideoGrabber2");
}

template <class I>
I* interfaceOf(IBCommonObj* object, const char* name)
{
    // A null object yields null instead of a call, so a failed factory or a missing grabber slot
    // reads the same as a missing interface.
    return object ? static_cast<I*>(object->QueryInterface(name)) : nullptr;
}

// Asks the probe grabber through one of its interfaces: `failed` when making
// the grabber throws, `missing` when it lacks the interface.
template <class I, class Result, class Probe, class Ask>
Result askProbe(Probe probe, const char* name, Result failed, Result missing, Ask ask)
{
    IBCommonObj* p;
    // Only making the grabber is guarded: an exception thrown by `ask` itself is not caught here
    // and reaches the caller.
    try {
        p = probe();
    } catch (...) {
        return failed;
    }
    // A probe that returns null (an unusable grabber) passes through interfaceOf's null check and
    // also yields `missing`.
    auto* i = interfaceOf<I>(p, name);
    return i ? ask(i) : missing;
}

}  // namespace

bool IsUsableFrameRate(float rate)
{
    // NaN and infinities fail isfinite, and 0 or negative rates fail the minimum, so no timing
    // derived later divides by a clamped value on a normal path.
    return std::isfinite(rate) && rate >= kMinFrameRate;
}

IBCommonObj* CreateCapturer2()
{
    return new Capturer2();
}

Capturer2::Capturer2()
    : newFrameEvent_(win32::CreateEventW(true, false)),
      enumerator_("ICapturer2", "2.0", {"ICapturer2"}),
      factory_(&createVideoGrabber)
{
}

Capturer2::~Capturer2()
{
    // Close stops the grabbers and the thread first, so that nothing signals newFrameEvent_ after
    // its handle is closed.
    Close();
    win32::CloseHandle(newFrameEvent_);
}

void* Capturer2::QueryInterface(const char* name)
{
    void* found = BFindInterface(name, {{"ICapturer2", static_cast<ICapturer2*>(this)},
                                        {"ICapturer2Utilities", static_cast<ICapturer2Utilities*>(this)},
                                        {"Enumerator", static_cast<IBEnumerator*>(&enumerator_)}});
    // Every lookup records its outcome, so an unknown name leaves BERR_NOT_IMPLEMENTED in
    // lastError_.
    lastError_ = found ? BERR_OK : BERR_NOT_IMPLEMENTED;
    return found;
}

int64_t Capturer2::GetPerformanceCounter()
{
    int64_t value = 0;
    // The value stays 0 when the query does not fill it.
    win32::QueryPerformanceCounter(&value);
    return value;
}

int64_t Capturer2::GetPerformanceFrequency()
{
    int64_t value = 0;
    win32::QueryPerformanceFrequency(&value);
    return value;
}

// ------------------------------------------------------------------ opening

bool Capturer2::OpenWithFormatIndices(int count, const int* devices, const int* channels, const int* formatIndices,
                                      ICameraFrameProcessor* const* processors)
{
    // Argument errors are both recorded in lastError_ and thrown as the int code, like every open
    // path.
    if (count <= 0 || count > kMaxDevices || !devices || !channels || !formatIndices) {
        lastError_ = BERR_WRONG_PARAMETER;
        throw int(BERR_WRONG_PARAMETER);
    }
    // The capture rate starts at 15 and drops to the slowest format: formats at 30 and 7.5 give
    // 7.5, while formats all above 15 still give 15. It drives only the timing; each grabber gets
    // its own format's rate.
    float rate = 15.0f;
    std::vector<int> widths(count), heights(count);
    std::vector<float> rates(count);
    for (int i = 0; i < count; ++i) {
        IMultipletCapabilities* caps = GetDeviceCapabilities(devices[i]);
        if (!caps) {
            lastError_ = BERR_WRONG_PARAMETER;
            throw int(BERR_WRONG_PARAMETER);
        }
        const int channel = channels[i], format = formatIndices[i];
        // Short-circuit order matters: the channel is checked before its format count is asked
        // for, and size and rate are fetched only for a format in range; any nonzero return
        // refuses.
        const bool ok = channel >= 0 && channel < caps->GetChannelCount() && format >= 0 &&
                        format < caps->GetFormatCount(channel) &&
                        caps->GetFormatSize(channel, format, &widths[i], &heights[i]) == 0 &&
                        caps->GetFormatRate(channel, format, &rates[i]) == 0;
        // Released before the check, so a refused device still gives back its capabilities object.
        caps->Release();
        if (!ok) {
            lastError_ = BERR_WRONG_PARAMETER;
            throw int(BERR_WRONG_PARAMETER);
        }
        // std::fmin ignores a NaN operand, so a NaN format rate leaves the running minimum
        // unchanged; a rate of 0 makes the minimum 0, which openCameras then refuses.
        rate = std::fmin(rate, rates[i]);
    }
    return openCameras(count, devices, channels, formatIndices, rates.data(), rate, widths.data(), heights.data(),
                       processors);
}

bool Capturer2::Open(int count, const int* devices, float rate, const int* widths, const int* heights,
                     ICameraFrameProcessor* const* processors)
{
    // Null channels and format indices select the grabber's size-based Open, with channel 0 and
    // one common rate for all cameras.
    return openCameras(count, devices, nullptr, nullptr, nullptr, rate, widths, heights, processors);
}

bool Capturer2::OpenWithSizes(int count, const int* devices, float rate, const int* widths, const int* heights)
{
    return Open(count, devices, rate, widths, heights, nullptr);
}

bool Capturer2::OpenSameSize(int count, const int* devices, float rate, int width, int height)
{
    if (count <= 0 || count > kMaxDevices) {
        lastError_ = BERR_WRONG_PARAMETER;
        throw int(BERR_WRONG_PARAMETER);
    }
    // The one size is copied for every camera.
    std::vector<int> widths(count, width), heights(count, height);
    return OpenWithSizes(count, devices, rate, widths.data(), heights.data());
}

bool Capturer2::OpenFirstDevices(int count, float rate, int width, int height)
{
    if (count <= 0 || count > kMaxDevices) {
        lastError_ = BERR_WRONG_PARAMETER;
        throw int(BERR_WRONG_PARAMETER);
    }
    // Devices 0..count-1, one per camera slot in order.
    std::vector<int> devices(count);
    for (int i = 0; i < count; ++i)
        devices[i] = i;
    return OpenSameSize(count, devices.data(), rate, width, height);
}

bool Capturer2::OpenDefault(int count)
{
    // 1 frame per second gives e = 500, so a first wait of 2,000,000 / 500 = 4000 ms and a pass
    // wait of 2000 ms.
    return OpenFirstDevices(count, 1.0f, 320, 240);
}

// Opens every camera or none: a camera that fails closes everything and the
// failure is thrown. Devices must lie in 0..63 (the slot map's range) and the
// rate must be usable (a device format listed at rate 0 is refused here).
bool Capturer2::openCameras(int count, const int* devices, const int* channels, const int* formatIndices,
                            const float* formatRates, float rate, const int* widths, const int* heights,
                            ICameraFrameProcessor* const* processors)
{
    // The rate check lives here, so every public open path, including those with format indices,
    // goes through it.
    bool valid = count > 0 && count <= kMaxDevices && devices && widths && heights && IsUsableFrameRate(rate);
    for (int i = 0; valid && i < count; ++i)
        valid = devices[i] >= 0 && devices[i] < kMaxDevices;
    if (!valid) {
        lastError_ = BERR_WRONG_PARAMETER;
        throw int(BERR_WRONG_PARAMETER);
    }
    // An already opened capturer is fully closed before any of its state is overwritten.
    if (cameraCount_ > 0 || !grabbers_.empty())
        Close();

    rate_ = rate;
    devices_.assign(devices, devices + count);
    widths_.assign(widths, widths + count);
    heights_.assign(heights, heights + count);
    // With no table, every camera gets &ownProcessor_, so OnFrame hands frames to that processor
    // rather than to procs_ unless a later table sets entries to null.
    SetFrameProcessors(count, processors);
    queues_.assign(count, nullptr);
    grabbers_.assign(count, nullptr);
    // Every device number maps to -1 until its grabber is set up; OnFrame drops frames whose
    // device stays -1.
    slotMap_.assign(kMaxDevices, -1);
    openedCount_ = 0;
    // The count is set before any grabber opens, so a Close after a partial failure walks all
    // count queue entries.
    cameraCount_ = count;

    for (int i = 0; i < count; ++i) {
        // Each slot gets a queue even if its grabber fails; Close frees them all.
        queues_[i] = CreateFrameQueue();
        IBCommonObj* grabber = nullptr;
        try {
            // A throwing factory counts as a failed camera rather than escaping the loop.
            grabber = factory_(factoryContext_);
        } catch (...) {
            grabber = nullptr;
        }
        bool opened = false;
        if (BIsUsableGrabber(grabber)) {
            // The slot is mapped before the grabber opens; if the open then fails, the whole call
            // fails and Close clears the map.
            slotMap_[devices[i]] = i;
            try {
                auto* video = interfaceOf<IVideoGrabber2>(grabber, "IVideoGrabber2");
                const int result = formatIndices
                    ? video->OpenWithFormatIndex(devices[i], channels[i], formatIndices[i], formatRates[i],
                                                 widths[i], heights[i], this)
                    : video->Open(devices[i], 0, rate, widths[i], heights[i], this);
                // A negative result or any exception counts as a failure; a failed grabber is
                // released, not stored.
                opened = result >= 0;
            } catch (...) {
                opened = false;
            }
        }
        if (opened) {
            grabbers_[i] = grabber;
            ++openedCount_;
        } else if (grabber) {
            grabber->Release();
        }
    }
    // All or nothing: one failed camera closes every camera that did open, and BERR_FAILURE is
    // thrown.
    if (openedCount_ != count) {
        Close();
        lastError_ = BERR_FAILURE;
        throw int(BERR_FAILURE);
    }
    lastError_ = BERR_OK;
    // The bool methods return false on success and true on refusal (through fail).
    return false;
}

bool Capturer2::Close()
{
    // The capture thread's own procedure cannot close the capturer it runs
    // in: that would free the frames it was given.
    if (onCaptureThread())
        return fail(BERR_WRONG_STATE);
    if (thread_.running)
        StopThread();
    // Also a thread left running by a Stop called under it.
    joinThread();
    thread_.running = false;
    thread_.stoppedBySelf = false;
    if (started_)
        Stop();
    devices_.clear();
    widths_.clear();
    heights_.clear();
    slotMap_.clear();
    for (FrameQueue* q : queues_)
        FreeFrameQueue(q);
    queues_.clear();
    for (IBCommonObj* g : grabbers_)
        if (g)
            g->Release();
    grabbers_.clear();
    // The cached probe grabber goes too; the next device query makes a fresh one through the
    // current factory.
    if (probe_) {
        probe_->Release();
        probe_ = nullptr;
    }
    procs_.clear();
    procContexts_.clear();
    processors_.clear();
    // Clearing these lets the same tables be passed again after reopening.
    lastProcTable_ = lastProcessorTable_ = nullptr;
    openedCount_ = 0;
    lastError_ = BERR_OK;
    cameraCount_ = 0;
    return false;
}

bool Capturer2::SetGrabberFactory(GrabberFactoryProc factory, void* context)
{
    // A null factory restores the default; the choice applies to the next open and to the next
    // probe, since probe_ is cached until Close.
    factory_ = factory ? factory : &createVideoGrabber;
    factoryContext_ = context;
    return false;
}

int Capturer2::SetFrameProcs(int count, VideoFrameProc const* procs, void* const* contexts)
{
    // Procedures are fixed while capturing: OnFrame reads procs_ from the streaming thread without
    // a lock.
    if (started_)
        return lastError_ = BERR_WRONG_STATE;
    // The same table pointer as the last accepted one is refused, even if its contents changed.
    if (procs && procs == lastProcTable_)
        return lastError_ = BERR_WRONG_PARAMETER;
    if (count < 0 || (count > 0 && !procs))
        return lastError_ = BERR_WRONG_PARAMETER;
    procs_.assign(procs, procs + count);
    procContexts_.assign(count, nullptr);
    // Without contexts every procedure gets a null context.
    if (contexts)
        procContexts_.assign(contexts, contexts + count);
    lastProcTable_ = procs;
    return BERR_OK;
}

int Capturer2::SetFrameProcessors(int count, ICameraFrameProcessor* const* processors)
{
    if (started_)
        return lastError_ = BERR_WRONG_STATE;
    if (processors && processors == lastProcessorTable_)
        return lastError_ = BERR_WRONG_PARAMETER;
    if (count < 0)
        return lastError_ = BERR_WRONG_PARAMETER;
    // Processors take precedence in OnFrame: procs_ run only for a camera whose processors_ entry
    // is null.
    if (processors)
        processors_.assign(processors, processors + count);
    else
        processors_.assign(count, &ownProcessor_);
    lastProcessorTable_ = processors;
    return BERR_OK;
}

// ------------------------------------------------------------ properties

int Capturer2::SetCameraProperty(int camera, int channel, int id, int value, int flags)
{
    // `camera` is a slot index (0..count-1), not a device number; properties are only reachable
    // while capturing.
    if (!started_ || cameraCount_ == 0)
        return lastError_ = BERR_WRONG_STATE;
    if (camera < 0 || camera >= cameraCount_)
        return lastError_ = BERR_WRONG_PARAMETER;
    auto* props = interfaceOf<IVideoGrabber2Properties>(grabbers_[camera], "IVideoGrabber2Properties");
    // -1 when the grabber has no properties interface.
    return props ? props->SetCameraProperty(channel, id, value, flags) : -1;
}

int Capturer2::GetCameraProperty(int camera, int channel, int id, int* pValue, int* pFlags)
{
    if (!started_ || cameraCount_ == 0)
        return lastError_ = BERR_WRONG_STATE;
    if (camera < 0 || camera >= cameraCount_)
        return lastError_ = BERR_WRONG_PARAMETER;
    auto* props = interfaceOf<IVideoGrabber2Properties>(grabbers_[camera], "IVideoGrabber2Properties");
    return props ? props->GetCameraProperty(channel, id, pValue, pFlags) : -1;
}

int Capturer2::GetCameraPropertyRange(int camera, int channel, int id, int* pMin, int* pMax, int* pStep,
                                      int* pDefault, int* pFlags)
{
    if (!started_ || cameraCount_ == 0)
        return lastError_ = BERR_WRONG_STATE;
    if (camera < 0 || camera >= cameraCount_)
        return lastError_ = BERR_WRONG_PARAMETER;
    auto* props = interfaceOf<IVideoGrabber2Properties>(grabbers_[camera], "IVideoGrabber2Properties");
    return lastError_ = props ? props->GetCameraPropertyRange(channel, id, pMin, pMax, pStep, pDefault, pFlags) : -1;
}

// ---------------------------------------------------------------- devices

// The probe grabber answers device queries; made on first need. Null after
// a factory exception (*pResult 0) or for an unusable grabber (-1).
IBCommonObj* Capturer2::probe()
{
    if (probe_)
        return probe_;
    IBCommonObj* grabber = factory_(factoryContext_);  // may throw: callers catch
    if (!BIsUsableGrabber(grabber)) {
        if (grabber)
            grabber->Release();
        return nullptr;
    }
    probe_ = grabber;
    return probe_;
}

int Capturer2::GetDeviceCount()
{
    // A throwing factory gives 0 devices; an unusable grabber or one without the interface gives
    // -1.
    return askProbe<IVideoGrabber2Capabilities, int>([this] { return probe(); }, "IVideoGrabber2Capabilities", 0, -1,
                                                     [](auto* caps) { return caps->GetDeviceCount(); });
}

IMultipletCapabilities* Capturer2::GetDeviceCapabilities(int device)
{
    // Null in both failure cases; OpenWithFormatIndices turns a null result into
    // BERR_WRONG_PARAMETER.
    return askProbe<IVideoGrabber2Capabilities, IMultipletCapabilities*>(
        [this] { return probe(); }, "IVideoGrabber2Capabilities", nullptr, nullptr,
        [device](auto* caps) { return caps->GetDeviceCapabilities(device); });
}

int Capturer2::GrabberInitialize()
{
    return askProbe<IVideoGrabber2Utilities, int>([this] { return probe(); }, "IVideoGrabber2Utilities", 0, -1,
                                                  [](auto* utilities) { return utilities->InitializeCom(0); });
}

int Capturer2::GrabberUninitialize()
{
    return askProbe<IVideoGrabber2Utilities, int>([this] { return probe(); }, "IVideoGrabber2Utilities", 0, -1,
                                                  [](auto* utilities) { return utilities->UninitializeCom(0); });
}

// ------------------------------------------------------------ held frames

bool Capturer2::heldStateOk(int camera)
{
    // The caller may read a held set only while no capture thread runs: a set taken by the thread
    // belongs to its procedure.
    if (cameraCount_ == 0 || !holding_ || thread_.running) {
        lastError_ = BERR_WRONG_STATE;
        return false;
    }
    // A slot whose QueueTrim returned null is refused as a wrong parameter.
    if (camera < 0 || camera >= cameraCount_ || !heldFrames_[camera]) {
        lastError_ = BERR_WRONG_PARAMETER;
        return false;
    }
    return true;
}

FramePlane* Capturer2::GetPlane(int camera, int plane)
{
    if (!heldStateOk(camera))
        return nullptr;
    FramePlane* p = heldFrames_[camera]->GetPlane(plane);
    // The frame returns null for a plane it lacks.
    lastError_ = p ? BERR_OK : BERR_WRONG_PARAMETER;
    return p;
}

void* Capturer2::GetPlaneData(int camera, int plane)
{
    if (!heldStateOk(camera))
        return nullptr;
    IFrameImageData* frame = heldFrames_[camera];
    // The plane must exist in the frame and fit kFramePlaneCount.
    if (plane < 0 || plane >= frame->GetPlaneCount() || plane >= kFramePlaneCount) {
        lastError_ = BERR_WRONG_PARAMETER;
        return nullptr;
    }
    uint64_t offset = 0;
    // Planes lie back to back in one buffer: with planes 640 x 480 and 320 x 240 (stride x
    // height), plane 2 starts at 307,200 + 76,800 = 384,000 bytes.
    for (int i = 0; i < plane; ++i)
        offset += uint64_t(frame->GetPlane(i)->Stride) * frame->GetPlane(i)->Height;
    // Only the plane's start offset is checked against the data size.
    if (frame->GetDataSize() < 0 || uint64_t(frame->GetDataSize()) < offset) {
        lastError_ = BERR_TOTAL_FAILURE;
        return nullptr;
    }
    lastError_ = BERR_OK;
    return static_cast<uint8_t*>(frame->GetData()) + offset;
}

TxImage* Capturer2::GetImage(int camera, int plane)
{
    // GetPlaneData does the state and range checks; the image is the one Process made, null for a
    // frame copied unchanged.
    if (!GetPlaneData(camera, plane))
        return nullptr;
    return heldFrames_[camera]->GetImage();
}

void Capturer2::releaseHeld()
{
    for (IFrameImageData* f : heldFrames_)
        DiscardFrame(f);
    heldFrames_.clear();
    holding_ = false;
}

bool Capturer2::ReleaseFrames()
{
    // Public release: refused while the capture thread owns the sets.
    if (thread_.running || !holding_ || !started_)
        return fail(BERR_WRONG_STATE);
    releaseHeld();
    lastError_ = BERR_OK;
    return false;
}

// Used by the thread body after each procedure call, so it has no thread check; it returns true
// when nothing is held.
bool Capturer2::ReleaseHeldFrames()
{
    if (!holding_ || !started_)
        return true;
    releaseHeld();
    return false;
}

// --------------------------------------------------------- start and stop

bool Capturer2::Start()
{
    // Start is refused until Stop clears the started flag.
    if (started_)
        return fail(BERR_ONLY_ONCE);
    const int n = cameraCount_;
    for (int i = 0; i < n; ++i) {
        ICameraFrameProcessor* processor = i < int(processors_.size()) ? processors_[i] : nullptr;
        // Each camera's processor is started with its size before its grabber streams.
        if (processor)
            processor->Start(widths_[i], heights_[i]);
        auto* video = interfaceOf<IVideoGrabber2>(grabbers_[i], "IVideoGrabber2");
        if (!video || video->Start() < 0) {
            // A grabber that fails to start stops every grabber started before it.
            for (int j = 0; j < i; ++j)
                if (auto* v = interfaceOf<IVideoGrabber2>(grabbers_[j], "IVideoGrabber2"))
                    v->Stop();
            if (processor)
                processor->Stop();
            return fail(BERR_WRONG_PARAMETER);
        }
    }
    // Set only once every grabber runs; OnFrame drops frames until then.
    started_ = true;
    lastError_ = BERR_OK;
    return false;
}

bool Capturer2::Stop()
{
    if (!started_)
        return fail(BERR_WRONG_STATE);
    // Cleared first, so OnFrame calls entering from now on return at once; the in-flight count
    // covers those already past the check.
    started_ = false;
    for (int i = 0; i < cameraCount_; ++i) {
        if (auto* video = interfaceOf<IVideoGrabber2>(grabbers_[i], "IVideoGrabber2"))
            video->Stop();
        if (i < int(processors_.size()) && processors_[i])
            processors_[i]->Stop();
    }
    // A grabber whose Stop returns before its streaming thread has left
    // OnFrame must not see its queue freed: wait for those calls to end.
    while (framesInFlight_ > 0)
        win32::Sleep(1);
    // The held set belongs to the stopped capture: released here (the
    // public ReleaseHeldFrames refuses once the started flag is clear).
    if (holding_)
        releaseHeld();
    lastError_ = BERR_OK;
    return false;
}

// ---------------------------------------------------------- frame arrival

void Capturer2::OnFrame(IFrameImageData* grabbed)
{
    // Counted before the started flag is read, so that Stop, which clears
    // the flag first, waits for every call that saw it set.
    struct InFlight {
        std::atomic<int>& n;
        explicit InFlight(std::atomic<int>& c) : n(c) { ++n; }
        // The destructor decrements on every return path, including the early one below.
        ~InFlight() { --n; }
    } inFlight(framesInFlight_);
    if (!started_ || cameraCount_ == 0 || !grabbed)
        return;
    const int64_t device = grabbed->GetDeviceIndex();
    // Out-of-range or unmapped devices give -1 and the frame is dropped, though the new-frame
    // event below is still set.
    const int camera = device >= 0 && device < int64_t(slotMap_.size()) ? slotMap_[size_t(device)] : -1;
    if (camera >= 0 && camera < cameraCount_) {
        IFrameImageData* frame = grabbed->NewFrame();
        bool queue = false;
        ICameraFrameProcessor* processor = camera < int(processors_.size()) ? processors_[camera] : nullptr;
        VideoFrameProc proc = camera < int(procs_.size()) ? procs_[camera] : nullptr;
        // Keeping is signalled differently: a processor keeps the frame by returning false, a
        // procedure by returning 0.
        if (frame && processor)
            queue = !processor->Process(frame, grabbed);
        else if (frame && proc)
            queue = proc(frame, grabbed, procContexts_[camera]) == 0;
        if (queue)
            QueuePush(queues_[camera], frame);
        else
            DiscardFrame(frame);  // nobody took it
    }
    // Set for every call that passed the started check, so waiters wake and search again even when
    // nothing was queued.
    win32::SetEvent(newFrameEvent_);
}

bool Capturer2::Process(IFrameImageData* newFrame, IFrameImageData* grabbed)
{
    // True means the new frame is refused; OnFrame then discards it.
    if (!newFrame || !grabbed || !grabbed->GetPlane(0) || !grabbed->GetData() || grabbed->GetDataSize() <= 0)
        return true;
    const FramePlane plane = *grabbed->GetPlane(0);
    newFrame->SetPlane(&plane, 0);
    newFrame->CopyFrom(grabbed);
    const uint32_t frameBytes = uint32_t(plane.Stride) * plane.Height;
    // Conversion only for one 24-bit plane filling exactly stride x height: 640 x 480 with stride
    // 1920 gives 921,600 bytes, and 640 x 3 = 1920 fits the stride, so the frame is converted.
    const bool convert = grabbed->GetPlaneCount() == 1 && uint32_t(grabbed->GetDataSize()) == frameBytes &&
                         plane.BitCount == 24 && uint32_t(plane.Width) * 3 <= plane.Stride;
    // Only what the frame holds: stride x height when converted, the data
    // size when copied unchanged.
    const uint32_t size = convert ? frameBytes : uint32_t(grabbed->GetDataSize());
    void* data = nullptr;
    // On allocation failure the frame is left empty and not owning, then refused.
    if (TxAlloc(size, &data) != TX_OK || !data) {
        newFrame->SetData(nullptr);
        newFrame->SetDataSize(0);
        newFrame->SetOwnsData(false);
        return true;
    }
    newFrame->SetData(data);
    newFrame->SetDataSize(int32_t(size));
    // Cleared first so a frame copied unchanged carries no image.
    newFrame->SetImage(nullptr);
    if (convert) {
        ConvertBgrBottomUpToRgb(static_cast<const uint8_t*>(grabbed->GetData()), static_cast<uint8_t*>(data),
                                plane.Width, plane.Height, plane.Stride);
        TxImage* image = nullptr;
        // Pixels per meter times 0.0254 gives pixels per inch: 3780 becomes about 96.
        if (TxImageCreateWrapper(txpfRgb, plane.Width, plane.Height, plane.Stride,
                                 float(plane.XPelsPerMeter * 0.0254), float(plane.YPelsPerMeter * 0.0254), data, 0,
                                 &image) == TX_OK)
            newFrame->SetImage(image);
    } else {
        std::memcpy(data, grabbed->GetData(), size);
    }
    // Ownership is marked only once the buffer is filled.
    newFrame->SetOwnsData(true);
    return false;
}

int Capturer2::QueuedFrames(int camera)
{
    // -1 for an index outside the queues.
    return camera >= 0 && camera < int(queues_.size()) ? QueueCount(queues_[camera]) : -1;
}

IFrameImageData* Capturer2::HeldFrame(int camera)
{
    // Null while no set is held.
    return holding_ && camera >= 0 && camera < int(heldFrames_.size()) ? heldFrames_[camera] : nullptr;
}

// ------------------------------------------------------- synchronised sets

// One search of every queue around "now": a set when each holds a frame
// inside the window. Resets the new-frame event first, so a frame arriving
// during the search is waited for, not missed.
Capturer2::Grab Capturer2::searchPass(uint64_t now, uint64_t window)
{
    const int n = cameraCount_;
    std::vector<win32::HANDLE> searchDone(n);
    // Resetting here discards the signal of frames the pass is about to search.
    win32::ResetEvent(newFrameEvent_);
    for (int i = 0; i < n; ++i) {
        // Each queue searches on its own and signals its SearchDoneEvent; the wait below needs all
        // of them.
        QueueSearch(queues_[i], now, window);
        searchDone[i] = queues_[i]->SearchDoneEvent;
    }
    if (win32::WaitForMultipleObjects(win32::DWORD(n), searchDone.data(), true, CaptureTimingOf(rate_).passWaitMs) !=
        win32::WAIT_OBJECT_0)
        return Grab::SearchTimeout;
    bool all = true;
    for (int i = 0; i < n && all; ++i)
        all = QueueMatches(queues_[i]);
    if (all) {
        heldFrames_.assign(n, nullptr);
        for (int i = 0; i < n; ++i)
            heldFrames_[i] = QueueTrim(queues_[i]);
        holding_ = true;
        return Grab::Taken;
    }
    // No set: the marks must not pin frames until the next search.
    for (int i = 0; i < n; ++i)
        QueueClearMark(queues_[i]);
    return Grab::NoFrames;
}

// Passes until every queue holds a frame inside the window around "now".
// The loop is bounded: a camera that keeps streaming while another stalls
// would otherwise keep it alive for ever. A stop event ends it at once.
Capturer2::Grab Capturer2::grabSet(uint64_t window, win32::HANDLE stopEvent)
{
    const CaptureTiming t = CaptureTimingOf(rate_);
    win32::HANDLE waits[2] = {newFrameEvent_, stopEvent};
    const win32::DWORD waitCount = stopEvent ? 2 : 1;

    // Taken before the first wait, so the first pass searches around the moment the grab began.
    uint64_t now = NowMicroseconds();
    // Index 0 is a new frame, index 1 the stop event (present only when stopEvent is given).
    win32::DWORD w = win32::WaitForMultipleObjects(waitCount, waits, false, t.firstWaitMs);
    if (w == win32::WAIT_OBJECT_0 + 1)
        return Grab::Stopped;
    if (w != win32::WAIT_OBJECT_0)
        return Grab::NoFrames;
    // The passes get one more first wait after the first frame: at 15 frames per second e = 7500,
    // 2,000,000 / 7500 = 266 ms, so the deadline is 266,000 us on.
    const uint64_t deadline = NowMicroseconds() + uint64_t(t.firstWaitMs) * 1000;

    for (;;) {
        const Grab pass = searchPass(now, window);
        // Taken and SearchTimeout end the grab; only NoFrames tries again.
        if (pass != Grab::NoFrames)
            return pass;
        // A zero-timeout poll; being manual-reset, the stop event stays set for the loop in
        // threadBody.
        if (stopEvent && win32::WaitForSingleObject(stopEvent, 0) == win32::WAIT_OBJECT_0)
            return Grab::Stopped;
        // Each later pass is centred on the time it starts.
        now = NowMicroseconds();
        if (now >= deadline)
            return Grab::NoFrames;
        // Waits for the next frame before searching again.
        w = win32::WaitForMultipleObjects(waitCount, waits, false, t.firstWaitMs);
        if (w == win32::WAIT_OBJECT_0 + 1)
            return Grab::Stopped;
        if (w != win32::WAIT_OBJECT_0)
            return Grab::NoFrames;
    }
}

bool Capturer2::pullRefused()
{
    // While the capture thread is the consumer, the set it holds is its own:
    // the caller is refused for the state, not told it holds a set.
    if (!started_ || cameraCount_ == 0 || thread_.running)
        return fail(BERR_WRONG_STATE);
    // A held set must be released with ReleaseFrames before the next one is taken.
    if (holding_)
        return fail(BERR_ONLY_ONCE);
    return false;
}

bool Capturer2::report(Grab outcome)
{
    switch (outcome) {
    case Grab::Taken:
        lastError_ = BERR_OK;
        return false;
    case Grab::SearchTimeout:
        return fail(BERR_FAILURE);
    // Stopped, which only the thread's grabs produce, and NoFrames both report BERR_NO_FRAMES.
    default:
        return fail(BERR_NO_FRAMES);
    }
}

uint64_t Capturer2::pullWindow() const
{
    const CaptureTiming t = CaptureTimingOf(rate_);
    // At 15 frames per second (e = 7500) one camera gets 266,666 us, several get 133,333 us.
    return cameraCount_ > 1 ? t.windowSeveral : t.windowOne;
}

bool Capturer2::GrabFrames()
{
    if (pullRefused())
        return true;
    // Blocks until a set, the pass timeout or the deadline.
    return report(grabSet(pullWindow(), nullptr));
}

bool Capturer2::TakeFrames()
{
    if (pullRefused())
        return true;
    // One pass only: no wait for a first frame, though the searches can still take up to
    // passWaitMs.
    return report(searchPass(NowMicroseconds(), pullWindow()));
}

bool Capturer2::WaitForFrame(uint32_t timeoutMs)
{
    // The event stays set until a search pass resets it, so this may return at once for a frame
    // already seen.
    return win32::WaitForSingleObject(newFrameEvent_, timeoutMs) == win32::WAIT_OBJECT_0;
}

void Capturer2::WakeFrameWaiters()
{
    // Also wakes grabSet's wait, which then runs a pass.
    win32::SetEvent(newFrameEvent_);
}

// ------------------------------------------------------------------ thread

bool Capturer2::StartThreadWithCallback(ICapturer2Callback* callback)
{
    // The thread starts the capture itself, so a started capturer is refused.
    if (started_)
        return fail(BERR_WRONG_STATE);
    if (!callback)
        return fail(BERR_WRONG_PARAMETER);
    return startThread(nullptr, callback, nullptr);
}

bool Capturer2::StartThread(FrameSetProc proc, void* context)
{
    if (started_)
        return fail(BERR_WRONG_STATE);
    if (!proc)
        return fail(BERR_WRONG_PARAMETER);
    return startThread(proc, nullptr, context);
}

bool Capturer2::startThread(FrameSetProc proc, ICapturer2Callback* callback, void* context)
{
    // A thread handle left from an earlier run belongs to a thread that stopped itself; it is
    // joined before a new one begins.
    if (thread_.thread) {
        // A thread that stopped itself ends before a new one begins.
        if (onCaptureThread())
            return fail(BERR_WRONG_STATE);
        joinThread();
        thread_.running = false;
        thread_.stoppedBySelf = false;
    }
    thread_.context = context;
    thread_.owner = this;
    thread_.proc = proc;
    thread_.callback = callback;
    // Auto-reset: the single waiting thread consumes it.
    thread_.startEvent = win32::CreateEventW(false, false);
    // Manual reset: the body polls it between passes and its waits include
    // it, so a wait must not consume it.
    thread_.stopEvent = win32::CreateEventW(true, false);
    thread_.finishedEvent = win32::CreateEventW(false, false);
    // The body checks this after the start event: it stays false unless Start succeeds.
    thread_.running = false;
    // The thread is created before the capture starts; it waits on the start event, so no grab
    // runs before Start.
    thread_.thread = win32::CreateThread(&Capturer2::threadBody, this);
    auto closeEvents = [this] {
        win32::CloseHandle(thread_.startEvent);
        win32::CloseHandle(thread_.stopEvent);
        win32::CloseHandle(thread_.finishedEvent);
        thread_.startEvent = thread_.stopEvent = thread_.finishedEvent = nullptr;
    };
    if (!thread_.thread) {
        closeEvents();
        return fail(BERR_MEMORY);
    }
    // The callback learns the sizes and count before any frame set can reach it.
    if (callback)
        callback->Start(widths_.data(), heights_.data(), cameraCount_);
    if (Start()) {
        // Kept so the error of Start is the one reported after the cleanup.
        const int error = lastError_;
        if (callback)
            callback->Stop();
        // The thread sees the running flag clear and ends; it is joined here
        // rather than left behind.
        win32::SetEvent(thread_.startEvent);
        win32::CloseHandle(thread_.thread);
        thread_.thread = nullptr;
        closeEvents();
        lastError_ = error;
        return true;
    }
    // Set before the start event is signalled, so the thread reads true.
    thread_.running = true;
    win32::SetEvent(thread_.startEvent);
    lastError_ = BERR_OK;
    return false;
}

bool Capturer2::onCaptureThread() const
{
    // The thread-local pointer is set only inside threadBody, so this is true only on the thread
    // running this capturer's body.
    return tCapturerOfThisThread == this;
}

win32::DWORD Capturer2::threadBody(void* self)
{
    auto* c = static_cast<Capturer2*>(self);
    tCapturerOfThisThread = c;
    ThreadBlock& b = c->thread_;
    // Waits without limit; startThread always signals it, on success or failure.
    win32::WaitForSingleObject(b.startEvent, win32::INFINITE);
    if (b.running) {
        // Twenty frame periods: at 15 frames per second 10,000,000,000 / 7500 = 1,333,333 us.
        const uint64_t window = CaptureTimingOf(c->rate_).windowThread;
        while (win32::WaitForSingleObject(b.stopEvent, 0) != win32::WAIT_OBJECT_0) {
            // Stopped lets the loop condition see the event; NoFrames and SearchTimeout just try
            // again.
            if (c->grabSet(window, b.stopEvent) != Grab::Taken)
                continue;
            // One of proc and callback is non-null, as the public starts require.
            if (b.proc)
                b.proc(c->heldFrames_.data(), c->cameraCount_, b.context);
            else
                b.callback->OnFrames(c->heldFrames_.data(), c->cameraCount_);
            // The set is released before the next grab, which fills heldFrames_ again.
            c->ReleaseHeldFrames();
        }
        // Stopped from the procedure: the frames it was given are released,
        // so the capture can be stopped here, on the thread, now.
        if (b.stoppedBySelf)
            c->finishThreadStop();
    }
    // Cleared before the finished event, so a later thread reusing this OS thread cannot inherit
    // the mark.
    tCapturerOfThisThread = nullptr;
    // Auto-reset; joinThread is its only waiter.
    win32::SetEvent(b.finishedEvent);
    return 0;
}

void Capturer2::finishThreadStop()
{
    // Runs either on the thread itself after a self-stop or from StopThread after the join, never
    // while a procedure holds frames.
    Stop();
    if (thread_.callback)
        thread_.callback->Stop();
}

// Ends the capture thread from another thread: asks it to stop, waits for it
// (a body inside a slow procedure is joined all the same: stopping the cameras
// under it would free its frames) and closes its events.
void Capturer2::joinThread()
{
    // Nothing to join when no thread was created.
    if (!thread_.thread)
        return;
    win32::SetEvent(thread_.stopEvent);
    // Bounded by kStopThreadWaitMs; the handles are closed after it either way.
    win32::WaitForSingleObject(thread_.finishedEvent, kStopThreadWaitMs);
    win32::CloseHandle(thread_.thread);
    thread_.thread = nullptr;
    win32::CloseHandle(thread_.startEvent);
    win32::CloseHandle(thread_.stopEvent);
    win32::CloseHandle(thread_.finishedEvent);
    thread_.startEvent = thread_.stopEvent = thread_.finishedEvent = nullptr;
}

bool Capturer2::StopThread()
{
    // Refused with no running thread, or when the capture was stopped elsewhere without a
    // self-stop.
    if (!thread_.running || (!started_ && !thread_.stoppedBySelf))
        return fail(BERR_WRONG_STATE);
    if (onCaptureThread()) {
        // From the thread's own procedure, which cannot wait for itself: the
        // loop ends when the procedure returns, and the thread then stops the
        // capture. The thread is joined by the next StopThread, StartThread,
        // Close or the release.
        thread_.stoppedBySelf = true;
        win32::SetEvent(thread_.stopEvent);
        lastError_ = BERR_OK;
        return false;
    }
    joinThread();
    // After a self-stop the body already stopped the capture; otherwise it is stopped here, only
    // after the join, so no procedure still holds frames.
    if (!thread_.stoppedBySelf)
        finishThreadStop();
    thread_.stoppedBySelf = false;
    // Both flags reset so a new thread can be started.
    thread_.running = false;
    lastError_ = BERR_OK;
    return false;
}
