// The camera grabber over the capture-device layer.
//
// One device list serves every grabber of the process: it is built by the
// first grabber and released by the last. A device is opened by at most one
// grabber at a time. The format is chosen among the device's capabilities of
// the requested size whose rate range holds the requested rate (so a size
// offered at 30 as Motion-JPEG and at 10 as YUYV opens at 30), preferring
// the highest bit count, then the lowest compression code; the device must
// confirm size and rate when read back.
#include "video_grabber2.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "first_pin.h"
#include "frame_description.h"
#include "win32/sync.h"

using namespace dshow;

namespace {

// One record per device of the shared list.
struct VideoGrabberDevice {
    // Set by openDevice only after the device has opened and confirmed its format, and cleared by
    // close. It blocks a second open and lets the capability listing mark the current format.
    int32_t inUse = 0;
    // The sample procedure and its context reach the proxy when the graph is built; the context is
    // the opening grabber's callback block.
    SampleProc procedure = nullptr;
    void* context = nullptr;
    // Width through compression hold the request until openDevice reads the device's actual format
    // back into them.
    int32_t width = 0;
    int32_t height = 0;
    float rate = 0;
    int32_t bitCount = 0;
    int32_t compression = 0;
};

struct SharedDevices {
    // The number of live grabbers: the first initializes COM, and the last releases the list and
    // uninitializes COM.
    int instances = 0;
    ComPtr<ICreateDevEnum> deviceEnumerator;
    ComPtr<IEnumMoniker> classEnumerator;
    // monikers and records are filled together, so one device index selects both.
    std::vector<ComPtr<IMoniker>> monikers;
    std::vector<VideoGrabberDevice> records;

    // Clears the records and monikers before releasing the enumerators that produced them.
    void release()
    {
        records.clear();
        monikers.clear();
        classEnumerator.reset();
        deviceEnumerator.reset();
    }
    ~SharedDevices() { release(); }
};

SharedDevices& shared()
{
    // A function-local static, built on first use and destroyed at process exit.
    static SharedDevices devices;
    return devices;
}

constexpr float kRateTolerance = 0.01f;

// REFERENCE_TIME counts 100-nanosecond units, so 333,333 per frame gives 30.0 frames per second;
// zero or negative gives 0.
float rateOf(REFERENCE_TIME avgTimePerFrame)
{
    return avgTimePerFrame > 0 ? float(1e7 / double(avgTimePerFrame)) : 0.0f;
}

// Builds the shared list; -1 when the enumerator cannot be created.
int ensureDeviceList()
{
    // Each stage runs only when its result is missing, so the list built by the first grabber is
    // kept until the last grabber releases it.
    SharedDevices& s = shared();
    if (!s.deviceEnumerator &&
        FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                s.deviceEnumerator.putVoid())))
        return -1;
    if (!s.classEnumerator) {
        const HRESULT hr =
            s.deviceEnumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, s.classEnumerator.put(), 0);
        if (hr == S_FALSE)
            return 0;  // no devices: the list stays empty
        if (FAILED(hr))
            return -1;
    }
    if (s.records.empty() && s.classEnumerator) {
        IMoniker* m = nullptr;
        while (s.classEnumerator->Next(1, &m, nullptr) == S_OK) {
            // attach takes over the reference Next returned, and every moniker gets an empty
            // record at the same index.
            s.monikers.push_back(ComPtr<IMoniker>::attach(m));
            s.records.emplace_back();
        }
    }
    return 0;
}

bool inRange(int device)
{
    return device >= 0 && device < int(shared().records.size());
}

// The sample procedure: every 24-bit frame becomes a frame record over the
// sample's buffer, handed synchronously to the callback.
void deliverSample(ProxySample* sample, void* context)
{
    auto* block = static_cast<VideoGrabber2::CallbackBlock*>(context);
    const ::BITMAPINFOHEADER& h = sample->Header->bmiHeader;
    // Frames of other bit counts, and samples arriving with no callback, are dropped.
    if (h.biBitCount != 24 || !block->callback)
        return;
    // The record lives on this thread's stack and points into the sample buffer, so it and its
    // data are valid only during OnFrame; a callback that keeps the frame must copy the pixels.
    FrameImageData frame;
    DescribeSample(&frame, *sample, block->device);
    // The time stamp is the performance counter at delivery, stored with its frequency in the form
    // FrameTimeMicroseconds converts.
    int64_t now = 0, frequency = 0;
    win32::QueryPerformanceCounter(&now);
    win32::QueryPerformanceFrequency(&frequency);
    frame.SetTimeStamp(now);
    frame.SetFrequency(frequency);
    block->callback->OnFrame(&frame);
}

}  // namespace

IBCommonObj* CreateVideoGrabber2()
{
    return new VideoGrabber2();
}

VideoGrabber2::VideoGrabber2()
    : enumerator_("IVideoGrabber2", "2.0",
                  {"IVideoGrabber2", "IVideoGrabber2Properties", "IVideoGrabber2Capabilities", "IVideoGrabber2Utilities"})
{
    SharedDevices& s = shared();
    // COM is initialized here only by the first grabber and uninitialized by the last.
    if (s.instances == 0)
        win32::CoInitialize(nullptr);
    ++s.instances;
    // On failure the count and COM are rolled back before the throw, so a failed construction
    // leaves the shared state as it found it.
    if (ensureDeviceList() < 0) {
        if (--s.instances == 0) {
            s.release();
            win32::CoUninitialize();
        }
        throw -1;
    }
}

VideoGrabber2::~VideoGrabber2()
{
    // close stops and dismantles this grabber's graph and frees its device before the shared count
    // drops.
    close();
    SharedDevices& s = shared();
    if (--s.instances == 0) {
        s.release();
        win32::CoUninitialize();
    }
}

void* VideoGrabber2::QueryInterface(const char* name)
{
    // Each name maps to this object cast to that interface; Enumerator gives the embedded
    // enumerator object.
    return BFindInterface(name, {{"IVideoGrabber2", static_cast<IVideoGrabber2*>(this)},
                                 {"IVideoGrabber2Properties", static_cast<IVideoGrabber2Properties*>(this)},
                                 {"IVideoGrabber2Capabilities", static_cast<IVideoGrabber2Capabilities*>(this)},
                                 {"IVideoGrabber2Utilities", static_cast<IVideoGrabber2Utilities*>(this)},
                                 {"Enumerator", static_cast<IBEnumerator*>(&enumerator_)}});
}

// ------------------------------------------------------------ capabilities

int VideoGrabber2::GetDeviceCount()
{
    return int(shared().records.size());
}

// Returns a new capability record, owned by the caller, with one channel named after the device.
// It binds its own filter instance, so it works whether or not the device is open.
IMultipletCapabilities* VideoGrabber2::GetDeviceCapabilities(int device)
{
    SharedDevices& s = shared();
    if (!inRange(device))
        return nullptr;
    IMoniker* moniker = s.monikers[size_t(device)].get();
    ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.putVoid())))
        return nullptr;
    VARIANT name;
    VariantInit(&name);
    // Without a friendly name no record is made.
    if (FAILED(bag->Read(L"FriendlyName", &name, nullptr)))
        return nullptr;
    ComPtr<IBaseFilter> filter;
    if (FAILED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.putVoid()))) {
        VariantClear(&name);
        return nullptr;
    }
    ComPtr<IAMStreamConfig> config;
    ComPtr<IEnumPins> pins;
    if (SUCCEEDED(filter->EnumPins(pins.put()))) {
        IPin* pin = nullptr;
        // The first pin that answers IAMStreamConfig supplies the capabilities.
        while (!config && pins->Next(1, &pin, nullptr) == S_OK) {
            auto p = ComPtr<IPin>::attach(pin);
            p->QueryInterface(IID_IAMStreamConfig, config.putVoid());
        }
    }
    auto* caps = new MultipletCapabilities(1, L"Camera Multiplet");
    caps->SetChannelName(0, name.bstrVal);
    VariantClear(&name);
    int count = 0, size = 0;
    // A device without stream capabilities yields a record with no formats, not null.
    if (!config || FAILED(config->GetNumberOfCapabilities(&count, &size)) || count < 1) {
        caps->SetFormatCount(0, 0);
        return caps;
    }
    struct Listed {
        float rate;
        int width, height, bitCount, compression, planes;
    };
    std::vector<Listed> listed;
    const VideoGrabberDevice& record = s.records[size_t(device)];
    // The index, within the listed formats, of the one matching the open device's confirmed
    // format; -1 when the device is not open or nothing matches.
    int current = -1;
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* mt = nullptr;
        VIDEO_STREAM_CONFIG_CAPS scc{};
        // A capability that fails to read is left out, as is any format that is neither VideoInfo
        // nor a transport stream. Listed indices can therefore differ from the device's own
        // capability indices.
        if (config->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&scc)) != S_OK || !mt)
            continue;
        if (mt->formattype == FORMAT_VideoInfo && mt->cbFormat >= sizeof(VIDEOINFOHEADER) && mt->pbFormat) {
            const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
            const Listed f{rateOf(vih->AvgTimePerFrame), vih->bmiHeader.biWidth, vih->bmiHeader.biHeight,
                           vih->bmiHeader.biBitCount, int(vih->bmiHeader.biCompression), vih->bmiHeader.biPlanes};
            // Rates are compared within tolerance because the record's rate comes from a converted
            // frame interval.
            if (record.inUse && record.width == f.width && record.height == f.height &&
                record.bitCount == f.bitCount && record.compression == f.compression &&
                std::fabs(record.rate - f.rate) < kRateTolerance)
                current = int(listed.size());
            listed.push_back(f);
        } else if (mt->majortype == MEDIATYPE_Stream && mt->subtype == MEDIASUBTYPE_MPEG2_TRANSPORT_STRIDE) {
            listed.push_back({24.9f, 1440, 1080, 24, 0, 1});  // an HDV camera
        }
        // Each media type from GetStreamCaps is freed once its values are copied.
        DeleteMediaType(mt);
    }
    caps->SetFormatCount(0, int(listed.size()));
    for (size_t i = 0; i < listed.size(); ++i) {
        const Listed& f = listed[i];
        caps->SetFormat(0, int(i), f.rate, f.width, f.height, f.bitCount, f.compression, f.planes);
    }
    // current is set only when record.inUse, so InUse is marked only for a device that is open.
    if (current >= 0) {
        caps->Channel(0)->CurrentFormat = current;
        caps->Channel(0)->InUse = 1;
    }
    return caps;
}

// ------------------------------------------------------------------ opening

int VideoGrabber2::Open(int device, int, float rate, int width, int height, IVideoCallback* callback)
{
    return openDevice(device, FormatChoice::ByRate, -1, rate, width, height, callback);
}

int VideoGrabber2::OpenWithFormatIndex(int device, int, int formatIndex, float rate, int width, int height,
                                       IVideoCallback* callback)
{
    // The format index counts the device's capabilities as GetStreamCaps numbers them.
    return openDevice(device, FormatChoice::ByIndex, formatIndex, rate, width, height, callback);
}

int VideoGrabber2::openDevice(int device, FormatChoice choice, int formatIndex, float rate, int width, int height,
                              IVideoCallback* callback)
{
    SharedDevices& s = shared();
    // Fails when the index is out of range, when any grabber has this device open, or when this
    // grabber already holds a source.
    if (!inRange(device) || s.records[size_t(device)].inUse || source_)
        return -1;
    VideoGrabberDevice& record = s.records[size_t(device)];
    device_ = device;
    block_.callback = callback;
    block_.device = device;
    // The request is stored first; the read-back below overwrites it with what the device reports.
    record.width = width;
    record.height = height;
    record.rate = rate;
    record.procedure = &deliverSample;
    record.context = &block_;

    // The graph and the capture builder are made together. A failure of either releases both
    // through close and returns the failing HRESULT.
    if (!graph_) {
        HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                      graph_.putVoid());
        if (SUCCEEDED(hr))
            hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                                  builder_.putVoid());
        if (SUCCEEDED(hr))
            hr = builder_->SetFiltergraph(graph_.get());
        if (FAILED(hr)) {
            close();
            return hr;
        }
    }
    // Binds a fresh filter instance for the device; -2 when it cannot be bound.
    if (FAILED(s.monikers[size_t(device)]->BindToObject(nullptr, nullptr, IID_IBaseFilter, source_.putVoid()))) {
        close();
        return -2;
    }
    wchar_t name[32];
    // Names the filter after the device index, for example Video Source 0.
    std::swprintf(name, 32, L"Video Source %d", device);
    graph_->AddFilter(source_.get(), name);

    ComPtr<IAMStreamConfig> config;
    builder_->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source_.get(), IID_IAMStreamConfig,
                            config.putVoid());
    if (config) {
        int count = 0, size = 0;
        config->GetNumberOfCapabilities(&count, &size);
        AM_MEDIA_TYPE* taken = nullptr;
        // By index, the capability is taken as offered, with its own frame interval.
        if (choice == FormatChoice::ByIndex) {
            VIDEO_STREAM_CONFIG_CAPS scc{};
            if (formatIndex >= 0 && formatIndex < count)
                config->GetStreamCaps(formatIndex, &taken, reinterpret_cast<BYTE*>(&scc));
        } else {
            int highestBits = 0;
            // Starts above any compression code, so the first matching capability is taken.
            uint32_t takenCompression = 0x7FFFFFFF;
            for (int i = 0; i < count; ++i) {
                AM_MEDIA_TYPE* mt = nullptr;
                VIDEO_STREAM_CONFIG_CAPS scc{};
                if (config->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&scc)) != S_OK || !mt)
                    continue;
                const auto* vih = mt->formattype == FORMAT_VideoInfo && mt->cbFormat >= sizeof(VIDEOINFOHEADER)
                                      ? reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat)
                                      : nullptr;
                // The rate range of the capability must hold the request.
                const float fastest = rateOf(scc.MinFrameInterval > 0 ? scc.MinFrameInterval
                                                                      : (vih ? vih->AvgTimePerFrame : 0));
                // MinFrameInterval bounds the fastest rate and MaxFrameInterval the slowest, and a
                // zero interval falls back to the capability's average interval. Example:
                // intervals of 333,333 and 1,000,000 give 30 and 10, so a request of 25 fits.
                const float slowest = rateOf(scc.MaxFrameInterval > 0 ? scc.MaxFrameInterval
                                                                      : (vih ? vih->AvgTimePerFrame : 0));
                const bool rateFits = rate <= fastest + kRateTolerance && rate >= slowest - kRateTolerance;
                // Only VideoInfo capabilities of exactly the requested width and height qualify.
                if (vih && vih->bmiHeader.biWidth == width && vih->bmiHeader.biHeight == height && rateFits &&
                    vih->bmiHeader.biBitCount >= highestBits) {
                    highestBits = vih->bmiHeader.biBitCount;
                    if (vih->bmiHeader.biCompression < takenCompression) {
                        takenCompression = vih->bmiHeader.biCompression;
                        DeleteMediaType(taken);
                        // taken takes ownership and mt is cleared, so the delete below leaves the
                        // kept type alone; a replaced type is deleted just above.
                        taken = mt;
                        mt = nullptr;
                    }
                }
                DeleteMediaType(mt);
            }
            if (taken) {
                auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(taken->pbFormat);
                // The requested rate becomes the frame interval: 30 gives 333,333 units of 100
                // nanoseconds, and a rate of 0 or less gives 0.
                vih->AvgTimePerFrame = rate > 0 ? REFERENCE_TIME(1e7 / double(rate)) : 0;
            }
        }
        if (taken) {
            config->SetFormat(taken);
            DeleteMediaType(taken);
        }
        // The device's current format is read back into the record, whatever SetFormat did.
        AM_MEDIA_TYPE* current = nullptr;
        if (SUCCEEDED(config->GetFormat(&current)) && current) {
            if (current->formattype == FORMAT_VideoInfo && current->cbFormat >= sizeof(VIDEOINFOHEADER)) {
                const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(current->pbFormat);
                record.width = vih->bmiHeader.biWidth;
                record.height = vih->bmiHeader.biHeight;
                record.bitCount = vih->bmiHeader.biBitCount;
                record.compression = int32_t(vih->bmiHeader.biCompression);
                record.rate = rateOf(vih->AvgTimePerFrame);
            }
            DeleteMediaType(current);
        }
    }
    // Width and height must match exactly for both choices. The rate must match exactly by index
    // but only within tolerance by rate: a request of 30 passes when the device reports 333,333.
    const bool confirmed = record.width == width && record.height == height &&
                           (choice == FormatChoice::ByIndex ? record.rate == rate
                                                            : std::fabs(record.rate - rate) < kRateTolerance);
    if (!confirmed) {
        close();
        return -1;
    }
    // The control is obtained once per graph and kept for Start, Stop, Pause and Resume.
    if (!control_)
        graph_->QueryInterface(IID_IMediaControl, control_.putVoid());
    // The graph is built before the device is marked in use, so a failure leaves the device free.
    const int built = buildGraph(device);
    if (built < 0) {
        close();
        return built;
    }
    // built is 0 here, since buildGraph returns either a negative code or 0.
    record.inUse = 1;
    return built;
}

// Wires source, proxy and a null renderer. The proxy's sample callback gets the record's procedure
// and context, so deliverSample sees every sample that passes the proxy.
int VideoGrabber2::buildGraph(int device)
{
    VideoGrabberDevice& record = shared().records[size_t(device)];
    auto* proxy = new ProxyTransform();
    ComPtr<IBaseFilter> proxyFilter;
    proxy->NonDelegatingQueryInterface(IID_IBaseFilter, proxyFilter.putVoid());
    proxy->NonDelegatingQueryInterface(IID_IProxyTransform, proxy_.putVoid());
    proxy_->SetSampleCallback(record.procedure, nullptr, record.context);
    graph_->QueryInterface(IID_IVideoWindow, window_.putVoid());

    ComPtr<IPin> source;
    // A 1440 x 1080 format is treated as the HDV transport stream and never reaches the proxy.
    if (record.width == 1440 && record.height == 1080) {
        // HDV: the transport stream needs the system's MPEG-2 demultiplexer,
        // which this platform does not provide; its creation fails here.
        HRESULT hr = CoCreateInstance(CLSID_MPEG2Demultiplexer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                      demultiplexer_.putVoid());
        if (FAILED(hr))
            return hr;
        return -1;
    }
    HRESULT hr = graph_->AddFilter(proxyFilter.get(), L"Script processing");
    if (FAILED(hr))
        return hr;
    // The capture output pin is sought as video first, then as a stream.
    if (FAILED(builder_->FindPin(source_.get(), PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, FALSE, 0,
                                 source.put())))
        builder_->FindPin(source_.get(), PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Stream, FALSE, 0,
                          source.put());
    ComPtr<IPin> proxyIn = firstPin(proxyFilter.get(), PINDIR_INPUT);
    ComPtr<IPin> proxyOut = firstPin(proxyFilter.get(), PINDIR_OUTPUT);
    if (!source || !proxyIn || !proxyOut)
        return 0;
    // Intelligent connect: a converter reaches the proxy's 24-bit input.
    hr = graph_->Connect(source.get(), proxyIn.get());
    if (FAILED(hr))
        return hr;
    // The null renderer is added before Render, which tries filters already in the graph first, so
    // the proxy's output ends there.
    ComPtr<IBaseFilter> renderer;
    hr = CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, renderer.putVoid());
    if (FAILED(hr))
        return hr;
    hr = graph_->AddFilter(renderer.get(), L"NULL renderer");
    if (FAILED(hr))
        return hr;
    hr = graph_->Render(proxyOut.get());
    return FAILED(hr) ? hr : 0;
}

// ---------------------------------------------------------------- running

int VideoGrabber2::Start()
{
    // -2 when no graph was opened; -1 when the proxy or its output pin is missing.
    if (!control_)
        return -2;
    ComPtr<IBaseFilter> proxyFilter;
    if (!proxy_ || FAILED(proxy_->QueryInterface(IID_IBaseFilter, proxyFilter.putVoid())) ||
        !firstPin(proxyFilter.get(), PINDIR_OUTPUT))
        return -1;
    // The property interfaces are fetched at each start and released at each stop, so camera
    // properties work only while running.
    builder_->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source_.get(), IID_IAMVideoProcAmp,
                            procAmp_.putVoid());
    builder_->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source_.get(), IID_IAMCameraControl,
                            cameraControl_.putVoid());
    return control_->Run();
}

int VideoGrabber2::Stop()
{
    if (!control_)
        return 0;
    // Releasing these first makes every property call return -1 from here on.
    procAmp_.reset();
    cameraControl_.reset();
    OAFilterState state = State_Stopped;
    control_->GetState(0, &state);
    if (state != State_Stopped) {
        // Synchronous: once it returns no sample procedure runs.
        control_->StopWhenReady();
        // The video window is hidden and detached from any owner before its interface is dropped.
        if (window_) {
            window_->put_Visible(0);
            window_->put_Owner(0);
            window_->put_MessageDrain(0);
        }
        window_.reset();
    }
    return 0;
}

int VideoGrabber2::Pause()
{
    OAFilterState state = State_Stopped;
    // Pauses only a graph that is not stopped; a stopped graph stays stopped.
    if (control_ && SUCCEEDED(control_->GetState(0, &state)) && state != State_Stopped)
        control_->Pause();
    return 0;
}

int VideoGrabber2::Resume()
{
    OAFilterState state = State_Running;
    if (control_ && SUCCEEDED(control_->GetState(0, &state)) && state == State_Stopped)
        return control_->Run();
    return 0;
}

// Removes every filter downstream of filter, depth first: each follower is emptied of its own
// followers before its link is broken and it is removed. The filter itself stays.
void VideoGrabber2::removeDownstream(IBaseFilter* filter)
{
    ComPtr<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(pins.put())))
        return;
    // Output pins are collected first, so the graph is changed only after the enumeration is done.
    std::vector<ComPtr<IPin>> outputs;
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        auto p = ComPtr<IPin>::attach(pin);
        PIN_DIRECTION d;
        if (SUCCEEDED(p->QueryDirection(&d)) && d == PINDIR_OUTPUT)
            outputs.push_back(p);
    }
    for (const ComPtr<IPin>& out : outputs) {
        ComPtr<IPin> in;
        if (FAILED(out->ConnectedTo(in.put())) || !in)
            continue;
        PIN_INFO info{};
        in->QueryPinInfo(&info);
        // attach takes over the filter reference that QueryPinInfo placed in the pin info.
        ComPtr<IBaseFilter> downstream = ComPtr<IBaseFilter>::attach(info.pFilter);
        removeDownstream(downstream.get());
        graph_->Disconnect(out.get());
        graph_->Disconnect(in.get());
        graph_->RemoveFilter(downstream.get());
    }
}

// Called on every failed open and from the destructor. Each step checks what exists, so a partly
// opened grabber is dismantled as far as it got.
void VideoGrabber2::close()
{
    // Stopping first means no sample procedure runs while filters are removed.
    if (device_ >= 0)
        Stop();
    if (graph_ && source_)
        removeDownstream(source_.get());
    if (graph_ && source_)
        graph_->RemoveFilter(source_.get());
    control_.reset();
    proxy_.reset();
    demultiplexer_.reset();
    window_.reset();
    builder_.reset();
    graph_.reset();
    source_.reset();
    // device_ is set only after openDevice's checks pass, so this clears only the mark of a device
    // this grabber took.
    if (inRange(device_))
        shared().records[size_t(device_)].inUse = 0;
    device_ = -1;
}

// -------------------------------------------------------------- properties

int VideoGrabber2::SetCameraProperty(int, int id, int value, int flags)
{
    // Both interfaces are needed for any property, so a device lacking either refuses all of them;
    // they exist only between Start and Stop.
    if (!procAmp_ || !cameraControl_)
        return -1;
    // Ids 1 to 10 select video processing properties 0 to 9, and ids 4096 to 4102 select camera
    // controls 0 to 6; id 4097, for example, is camera control 1. Other ids are ignored, and the
    // device's result is not reported.
    if (id >= 1 && id <= 10)
        procAmp_->Set(id - 1, value, flags);
    else if (id >= 4096 && id <= 4102)
        cameraControl_->Set(id - 4096, value, flags);
    return 0;
}

int VideoGrabber2::GetCameraProperty(int, int id, int* pValue, int* pFlags)
{
    if (!procAmp_ || !cameraControl_)
        return -1;
    // A control the device lacks reads as 0 and no flags, never as garbage.
    LONG value = 0, flags = 0;
    // An unknown id returns 0 without touching the outputs.
    if (id >= 1 && id <= 10)
        procAmp_->Get(id - 1, &value, &flags);
    else if (id >= 4096 && id <= 4102)
        cameraControl_->Get(id - 4096, &value, &flags);
    else
        return 0;
    if (pValue)
        *pValue = value;
    if (pFlags)
        *pFlags = flags;
    return 0;
}

int VideoGrabber2::GetCameraPropertyRange(int, int id, int* pMin, int* pMax, int* pStep, int* pDefault, int* pFlags)
{
    if (!procAmp_ || !cameraControl_)
        return -1;
    // Filled in the order min, max, step, default, flags, matching outs below; entries the device
    // does not fill stay 0.
    LONG v[5] = {};
    if (id >= 1 && id <= 10)
        procAmp_->GetRange(id - 1, &v[0], &v[1], &v[2], &v[3], &v[4]);
    else if (id >= 4096 && id <= 4102)
        cameraControl_->GetRange(id - 4096, &v[0], &v[1], &v[2], &v[3], &v[4]);
    else
        return 0;
    int* outs[5] = {pMin, pMax, pStep, pDefault, pFlags};
    for (int i = 0; i < 5; ++i)
        if (outs[i])
            *outs[i] = v[i];
    return 0;
}

// --------------------------------------------------------------- utilities

int64_t VideoGrabber2::GetPerformanceCounter()
{
    int64_t v = 0;
    win32::QueryPerformanceCounter(&v);
    return v;
}

int64_t VideoGrabber2::GetPerformanceFrequency()
{
    int64_t v = 0;
    win32::QueryPerformanceFrequency(&v);
    return v;
}

IFrameImageData* VideoGrabber2::NewFrame()
{
    return new FrameImageData();
}

int VideoGrabber2::InitializeCom(int flag)
{
    // COM is initialized only when the low byte is 0. 1 reports a failing HRESULT, while S_FALSE
    // for an already initialized thread counts as success.
    if ((flag & 0xff) == 0)
        return win32::CoInitialize(nullptr) < 0 ? 1 : 0;
    return 0;
}

int VideoGrabber2::UninitializeCom(int flag)
{
    // The same low-byte rule applies, so calls pair with InitializeCom.
    if ((flag & 0xff) == 0)
        win32::CoUninitialize();
    return 0;
}
