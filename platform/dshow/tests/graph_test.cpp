// The capture-graph layer: records, class creation, device enumeration,
// connection with and without a converter, rendering, and a synchronous Stop.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "dshow/dshow.h"
#include "v4l2/synthetic_cameras.h"
#include "synthetic/scenes.h"
#include "v4l2/scripted_device.h"
#include "tx_test/eventually.h"

using namespace dshow;

namespace {

// Counts the samples passing an in-place filter; optionally sleeps in each.
class CountingFilter final : public CTransInPlaceFilter {
public:
    // delay defaults to zero; a nonzero delay keeps each Transform busy, so a Stop issued
    // mid-sample can be observed.
    explicit CountingFilter(std::chrono::milliseconds delay = {}) : CTransInPlaceFilter(GUID_NULL), delay_(delay) {}
    HRESULT CheckInputType(const CMediaType* mt) override
    {
        const VIDEOINFOHEADER* vih = mt->VideoInfo();
        return vih && vih->bmiHeader.biBitCount == 24 && vih->bmiHeader.biCompression == 0 ? S_OK : E_INVALIDARG;
    }
    HRESULT Transform(IMediaSample* sample) override
    {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        last.assign(data, data + sample->GetActualDataLength());
        // inside is true only during the delay; seeing it true after Stop returned would mean the
        // streaming thread was still in Transform.
        inside = true;
        std::this_thread::sleep_for(delay_);
        // count rises only after the sleep, so a sample counts once it has finished.
        ++count;
        inside = false;
        return S_OK;
    }
    std::atomic<int> count{0};
    std::atomic<bool> inside{false};
    std::vector<uint8_t> last;  // the latest sample (read once stopped)

private:
    std::chrono::milliseconds delay_;
};

// Accepts only 32-bit RGB: a 24-bit source reaches it only through a converter.
class Rgb32Sink final : public CBaseFilter {
public:
    // The pin is a member owned by this filter and GetPin hands out its address, so the sink has
    // exactly one input pin and no output.
    Rgb32Sink() : CBaseFilter(GUID_NULL), pin_(this) {}
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }

private:
    struct Pin final : CBaseInputPin {
        explicit Pin(CBaseFilter* f) : CBaseInputPin(f, L"In") {}
        HRESULT CheckMediaType(const CMediaType* mt) override
        {
            // S_FALSE declines the type without an error; a 24-bit source then connects only if a
            // converter is inserted (ConnectInsertsARegisteredConverter).
            return mt->VideoInfo() && mt->VideoInfo()->bmiHeader.biBitCount == 32 ? S_OK : S_FALSE;
        }
    } pin_;
};

// 24 -> 32 bits, the converter registered for the test.
class Rgb24To32 final : public CTransformFilter {
public:
    Rgb24To32() : CTransformFilter(GUID_NULL) {}
    HRESULT CheckInputType(const CMediaType* mt) override
    {
        return mt->VideoInfo() && mt->VideoInfo()->bmiHeader.biBitCount == 24 ? S_OK : E_INVALIDARG;
    }
    HRESULT CheckTransform(const CMediaType*, const CMediaType* out) override
    {
        return out->VideoInfo() && out->VideoInfo()->bmiHeader.biBitCount == 32 ? S_OK : E_INVALIDARG;
    }
    // Offers one output type at position 0: the input's width and height at 32 bits and 30 fps;
    // any later position ends the list. For the 64 x 48 camera below this is a 64 x 48 RGB32 type.
    HRESULT GetMediaType(int position, CMediaType* pmt) override
    {
        if (position != 0)
            return VFW_S_NO_MORE_ITEMS;
        const auto& in = input_->CurrentMediaType().VideoInfo()->bmiHeader;
        *pmt = MakeVideoType(in.biWidth, in.biHeight, 32, 0, 30);
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES* request) override
    {
        request->cBuffers = 1;
        // A single buffer sized by the output type's sample size, enough for one whole 32-bit
        // frame.
        request->cbBuffer = LONG(output_->CurrentMediaType().lSampleSize);
        return S_OK;
    }
    // Writes nothing into the output sample; only the converter's insertion is under test.
    HRESULT Transform(IMediaSample*, IMediaSample*) override { return S_OK; }
};

// Takes a new filter into a ComPtr through its non-delegating QueryInterface, so the returned
// pointer holds the reference that keeps the filter alive.
template <class T>
ComPtr<IBaseFilter> own(T* filter)
{
    ComPtr<IBaseFilter> p;
    filter->NonDelegatingQueryInterface(IID_IBaseFilter, p.putVoid());
    return p;
}

// Returns the first pin of the given direction, or an empty pointer; each skipped pin's reference
// is released by its ComPtr.
ComPtr<IPin> pinOf(IBaseFilter* f, PIN_DIRECTION dir)
{
    ComPtr<IEnumPins> e;
    f->EnumPins(e.put());
    IPin* pin = nullptr;
    while (e->Next(1, &pin, nullptr) == S_OK) {
        auto p = ComPtr<IPin>::attach(pin);
        PIN_DIRECTION d;
        p->QueryDirection(&d);
        if (d == dir)
            return p;
    }
    return {};
}

// Synthetic cameras showing the scenes, or (null) the real devices of a
// scripted system without video nodes, whatever cameras this machine has.
struct Env {
    // Scenes are registered and the variable set before any enumeration; the scripted system with
    // no nodes takes the place of the real V4L2 devices.
    explicit Env(const char* value)
    {
        scenes::RegisterWithCameras();
        // Overwrites any value left by an earlier Env.
        value ? setenv("TX_SYNTHETIC_CAMERAS", value, 1) : unsetenv("TX_SYNTHETIC_CAMERAS");
        v4l2::setIoForTesting(std::make_shared<v4l2::scripted::ScriptedIo>(std::vector<v4l2::scripted::ScriptedNode>{}));
    }
    // Undoes both settings, so later tests see neither synthetic cameras nor the scripted system.
    ~Env()
    {
        unsetenv("TX_SYNTHETIC_CAMERAS");
        v4l2::setIoForTesting(nullptr);
    }
};

// Lists friendly names in enumeration order; an enumerator result other than S_OK (S_FALSE for an
// empty category) gives an empty list.
std::vector<std::wstring> deviceNames()
{
    std::vector<std::wstring> names;
    ComPtr<ICreateDevEnum> devEnum;
    EXPECT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                               devEnum.putVoid()), S_OK);
    ComPtr<IEnumMoniker> monikers;
    if (devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.put(), 0) != S_OK)
        return names;
    IMoniker* m = nullptr;
    while (monikers->Next(1, &m, nullptr) == S_OK) {
        auto moniker = ComPtr<IMoniker>::attach(m);
        ComPtr<IPropertyBag> bag;
        EXPECT_EQ(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.putVoid()), S_OK);
        VARIANT v;
        VariantInit(&v);
        EXPECT_EQ(bag->Read(L"FriendlyName", &v, nullptr), S_OK);
        // The BSTR is copied into the wstring before VariantClear frees it.
        names.push_back(v.bstrVal);
        VariantClear(&v);
    }
    return names;
}

// Skips index monikers and binds the next; *pResult receives the BindToObject result, and a failed
// bind returns an empty pointer, as BusyCameraFailsToBind checks.
ComPtr<IBaseFilter> bindDevice(int index, HRESULT* pResult = nullptr)
{
    ComPtr<ICreateDevEnum> devEnum;
    CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum, devEnum.putVoid());
    ComPtr<IEnumMoniker> monikers;
    devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.put(), 0);
    monikers->Skip(ULONG(index));
    IMoniker* m = nullptr;
    EXPECT_EQ(monikers->Next(1, &m, nullptr), S_OK);
    auto moniker = ComPtr<IMoniker>::attach(m);
    ComPtr<IBaseFilter> filter;
    HRESULT hr = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.putVoid());
    if (pResult)
        *pResult = hr;
    return filter;
}

}  // namespace

TEST(Records, FixedWidths)
{
    // The records must match the standard layout byte for byte: two 16-byte RECTs, two 4-byte
    // rates, the 8-byte frame time and the 40-byte bitmap header make 88.
    EXPECT_EQ(sizeof(VIDEOINFOHEADER), 88u);
    EXPECT_EQ(sizeof(::BITMAPINFOHEADER), 40u);
    // 641 pixels take 1923 bytes, padded to 1924; at 30 fps the frame time is 10000000 / 30 =
    // 333333 units of 100 ns.
    const CMediaType mt = MakeVideoType(641, 480, 24, 0, 30);
    ASSERT_NE(mt.VideoInfo(), nullptr);
    EXPECT_EQ(mt.VideoInfo()->bmiHeader.biSizeImage, 1924u * 480u);  // rows padded to 4 bytes
    EXPECT_EQ(mt.VideoInfo()->AvgTimePerFrame, 333333);
    EXPECT_EQ(mt.subtype, MEDIASUBTYPE_RGB24);
}

// Rates come from files' headers and can be anything: the frame time and the
// bit rate are clamped to what their fields hold, never converted past them.
TEST(Records, RatesFromHostileHeadersAreClamped)
{
    struct Case {
        int width, height;
        double fps;
        REFERENCE_TIME frameTime;
        uint32_t bitRate;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The bit rate is width * height * 24 * fps: 640 * 480 * 24 * 30 = 221184000. At 1e-15 fps the
    // frame time 10^7 / fps is held at 9.0e18 and the rate rounds to 0; at 10^6 fps the rate
    // passes 2^32 - 1 and is held there. At 2147483647 fps the frame time is under one unit, so 0.
    // NaN and negative rates give 0 for both.
    const Case cases[] = {
        {640, 480, 30, 333333, 221184000u},
        {640, 480, 1e-15, REFERENCE_TIME(9.0e18), 0u},       // 10^22 units
        {640, 480, 0.5, 20000000, 3686400u},
        {640, 480, 1e6, 10, 0xFFFFFFFFu},                     // 7.4 * 10^12 bits per second
        {16000, 16000, 2147483647.0, 0, 0xFFFFFFFFu},
        {640, 480, nan, 0, 0u},
        {640, 480, -5, 0, 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        const CMediaType mt = MakeVideoType(c.width, c.height, 24, 0, c.fps);
        ASSERT_NE(mt.VideoInfo(), nullptr);
        EXPECT_EQ(mt.VideoInfo()->AvgTimePerFrame, c.frameTime);
        EXPECT_EQ(mt.VideoInfo()->dwBitRate, c.bitRate);
    }
}

TEST(Classes, UnregisteredClassFailsCreation)
{
    // The MPEG-2 demultiplexer is not registered here, so creation reports REGDB_E_CLASSNOTREG;
    // the graph itself is, offers IMediaControl and refuses an unrelated interface with
    // E_NOINTERFACE.
    ComPtr<IBaseFilter> demux;
    EXPECT_EQ(CoCreateInstance(CLSID_MPEG2Demultiplexer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               demux.putVoid()), REGDB_E_CLASSNOTREG);
    ComPtr<IGraphBuilder> graph;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.putVoid()),
              S_OK);
    ComPtr<IMediaControl> control;
    EXPECT_EQ(graph->QueryInterface(IID_IMediaControl, control.putVoid()), S_OK);
    ComPtr<ICreateDevEnum> wrong;
    EXPECT_EQ(graph->QueryInterface(IID_ICreateDevEnum, wrong.putVoid()), E_NOINTERFACE);
}

TEST(Devices, EnumeratorListsSyntheticCamerasByVariable)
{
    // Cameras are separated by ';' and the fields of one camera by '|'; the first field is the
    // name, trimmed of spaces. Format and option fields add no camera, and a busy camera is still
    // listed.
    struct Case {
        const char* value;
        std::vector<std::wstring> names;
    } cases[] = {
        {nullptr, {}},  // the scripted system has no camera
        {"", {}},
        {"Cam A|rgb24:640x480@30|rgb24:320x240@15;Cam B|busy", {L"Cam A", L"Cam B"}},
        {" Left ; Right |scene=bars", {L"Left", L"Right"}},
    };
    for (const auto& c : cases) {
        // Env is built and destroyed per case, so no variable carries into the next enumeration.
        Env env(c.value);
        EXPECT_EQ(deviceNames(), c.names) << (c.value ? c.value : "(unset)");
    }
}

TEST(Devices, BusyCameraFailsToBind)
{
    Env env("Cam A;Cam B|busy");
    HRESULT hr = S_OK;
    // bindDevice returns an empty pointer when binding fails, so its truth value is the bind's
    // success.
    EXPECT_TRUE(bindDevice(0, &hr));
    EXPECT_EQ(hr, S_OK);
    EXPECT_FALSE(bindDevice(1, &hr));
    EXPECT_EQ(hr, HRESULT_ERROR_BUSY);
}

TEST(Devices, StreamConfigListsAndSetsFormats)
{
    // Formats are offered in the order given, so capability 1 is rgb24 320 x 240 at 15 fps.
    Env env("Cam A|rgb24:640x480@30|rgb24:320x240@15|yuyv:640x480@30");
    ComPtr<IBaseFilter> camera = bindDevice(0);
    ComPtr<ICaptureGraphBuilder2> builder;
    ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                               builder.putVoid()), S_OK);
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.get(), IID_IAMStreamConfig,
                                     config.putVoid()), S_OK);
    int count = 0, size = 0;
    config->GetNumberOfCapabilities(&count, &size);
    EXPECT_EQ(count, 3);  // the two RGB formats and the YUYV one
    AM_MEDIA_TYPE* mt = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps;
    ASSERT_EQ(config->GetStreamCaps(1, &mt, reinterpret_cast<BYTE*>(&caps)), S_OK);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
    EXPECT_EQ(vih->bmiHeader.biWidth, 320);
    // Frame times are in 100 ns units: 10000000 / 10 = 1000000 is 10 fps, below the offered 15;
    // 10000000 / 60 = 166666 is 60 fps, above it.
    vih->AvgTimePerFrame = 10000000 / 10;  // slower than offered: accepted
    EXPECT_EQ(config->SetFormat(mt), S_OK);
    vih->AvgTimePerFrame = 10000000 / 60;  // faster: refused
    EXPECT_EQ(config->SetFormat(mt), VFW_E_INVALIDMEDIATYPE);
    DeleteMediaType(mt);
    // The refused SetFormat leaves the accepted 10 fps format in place.
    ASSERT_EQ(config->GetFormat(&mt), S_OK);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat)->AvgTimePerFrame, 1000000);
    DeleteMediaType(mt);

    ComPtr<IAMVideoProcAmp> procAmp;
    ComPtr<IAMCameraControl> cameraControl;
    ASSERT_EQ(camera->QueryInterface(IID_IAMVideoProcAmp, procAmp.putVoid()), S_OK);
    ASSERT_EQ(camera->QueryInterface(IID_IAMCameraControl, cameraControl.putVoid()), S_OK);
    LONG value = 0, flags = 0;
    EXPECT_EQ(procAmp->Get(VideoProcAmp_Gain, &value, &flags), S_OK);
    EXPECT_EQ(flags, VideoProcAmp_Flags_Auto);
    EXPECT_EQ(cameraControl->Get(CameraControl_Exposure, &value, &flags), S_OK);
    EXPECT_EQ(value, -6);
    EXPECT_EQ(cameraControl->Set(CameraControl_Exposure, -3, CameraControl_Flags_Manual), S_OK);
    EXPECT_EQ(cameraControl->Get(CameraControl_Exposure, &value, &flags), S_OK);
    EXPECT_EQ(value, -3);
    EXPECT_EQ(flags, CameraControl_Flags_Manual);
    // Settings belong to the device: put exposure back for later runs.
    EXPECT_EQ(cameraControl->Set(CameraControl_Exposure, -6, CameraControl_Flags_Manual), S_OK);
    // Switching to automatic keeps the manual value: the 0 passed here is not stored, and Get
    // still reports -6.
    EXPECT_EQ(cameraControl->Set(CameraControl_Exposure, 0, CameraControl_Flags_Auto), S_OK);
    EXPECT_EQ(cameraControl->Get(CameraControl_Exposure, &value, &flags), S_OK);
    EXPECT_EQ(value, -6);
    EXPECT_EQ(flags, CameraControl_Flags_Auto);
    // 500 lies outside the brightness range and is refused; hue is not offered at all and reports
    // HRESULT_ERROR_NOT_FOUND rather than a range error.
    EXPECT_EQ(procAmp->Set(VideoProcAmp_Brightness, 500, VideoProcAmp_Flags_Manual), E_INVALIDARG);
    EXPECT_EQ(procAmp->Get(VideoProcAmp_Hue, &value, &flags), HRESULT_ERROR_NOT_FOUND);
}

TEST(Graph, SyntheticSourceThroughTransformToNullRendererStopsSynchronously)
{
    // At 200 fps a frame comes every 5 ms and the counter sleeps 3 ms in each, so the streaming
    // thread is inside Transform most of the time and Stop is likely to arrive mid-sample.
    Env env("Fast|rgb24:160x120@200");
    ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.putVoid());
    ComPtr<IBaseFilter> camera = bindDevice(0);
    auto* counter = new CountingFilter(std::chrono::milliseconds(3));
    ComPtr<IBaseFilter> counting = own(counter);
    ASSERT_EQ(graph->AddFilter(camera.get(), L"Video Source 0"), S_OK);
    ASSERT_EQ(graph->AddFilter(counting.get(), L"Counter"), S_OK);

    ComPtr<ICaptureGraphBuilder2> builder;
    CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                     builder.putVoid());
    builder->SetFiltergraph(graph.get());
    ComPtr<IPin> capture;
    ASSERT_EQ(builder->FindPin(camera.get(), PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, FALSE, 0,
                               capture.put()), S_OK);
    // The output cannot be connected before the input has a type.
    EXPECT_TRUE(FAILED(graph->Render(pinOf(counting.get(), PINDIR_OUTPUT).get())));
    ASSERT_EQ(graph->Connect(capture.get(), pinOf(counting.get(), PINDIR_INPUT).get()), S_OK);
    // Render completes the counter's output with a Null Renderer, which is then found by name.
    ASSERT_EQ(graph->Render(pinOf(counting.get(), PINDIR_OUTPUT).get()), S_OK);
    ComPtr<IBaseFilter> renderer;
    EXPECT_EQ(graph->FindFilterByName(L"Null Renderer", renderer.put()), S_OK);
    ComPtr<IBaseFilter> found;
    EXPECT_EQ(graph->FindFilterByName(L"Counter", found.put()), S_OK);
    // The lookup by name returns the very filter that was added.
    EXPECT_EQ(found.get(), counting.get());

    ComPtr<IMediaControl> control;
    graph->QueryInterface(IID_IMediaControl, control.putVoid());
    ASSERT_EQ(control->Run(), S_OK);
    OAFilterState state = -1;
    control->GetState(0, &state);
    EXPECT_EQ(state, State_Running);
    // Up to 60 s for five samples, so a slow machine only slows the test.
    EXPECT_TRUE(tx::test::eventually([&] { return counter->count >= 5; }, std::chrono::seconds(60)));
    ASSERT_EQ(control->Stop(), S_OK);
    // inside false right after Stop shows that Stop waited for the Transform in progress.
    EXPECT_FALSE(counter->inside);
    const int after = counter->count;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Nothing is counted in the 50 ms after Stop, ten periods of this camera.
    EXPECT_EQ(counter->count.load(), after);
    // Removal also takes the filter out of the name lookup.
    EXPECT_EQ(graph->RemoveFilter(counting.get()), S_OK);
    EXPECT_EQ(graph->FindFilterByName(L"Counter", found.put()), VFW_E_NOT_FOUND);
}

TEST(Graph, ConnectInsertsARegisteredConverter)
{
    Env env("Cam|rgb24:64x48@30");
    ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.putVoid());
    ComPtr<IBaseFilter> camera = bindDevice(0);
    ComPtr<IBaseFilter> sink = own(new Rgb32Sink());
    graph->AddFilter(camera.get(), L"Source");
    graph->AddFilter(sink.get(), L"Sink");
    ComPtr<IPin> out = pinOf(camera.get(), PINDIR_OUTPUT), in = pinOf(sink.get(), PINDIR_INPUT);
    // The sink refuses 24-bit and no converter is registered yet, so the direct connection fails.
    EXPECT_EQ(graph->Connect(out.get(), in.get()), VFW_E_CANNOT_CONNECT);
    // The factory hands back a new converter holding the reference taken by own, detached so the
    // caller owns it.
    RegisterConverter(L"Test 24 to 32", [](IBaseFilter** pp) {
        *pp = own(new Rgb24To32()).detach();
        return S_OK;
    });
    // With the factory registered, Connect inserts the converter between the two pins under its
    // registered name.
    EXPECT_EQ(graph->Connect(out.get(), in.get()), S_OK);
    ComPtr<IBaseFilter> converter;
    EXPECT_EQ(graph->FindFilterByName(L"Test 24 to 32", converter.put()), S_OK);
    RegisterConverter(L"Test 24 to 32", [](IBaseFilter**) { return E_FAIL; });
}

TEST(Graph, CameraVanishesAfterKFramesAndTheHookSwitchesScenes)
{
    // fail-after=5 makes the camera deliver five frames and then report the device lost.
    Env env("Short|rgb24:64x48@200|fail-after=5");
    ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.putVoid());
    ComPtr<IBaseFilter> camera = bindDevice(0);
    auto* counter = new CountingFilter();
    ComPtr<IBaseFilter> counting = own(counter);
    graph->AddFilter(camera.get(), L"Source");
    graph->AddFilter(counting.get(), L"Counter");
    ASSERT_EQ(graph->Connect(pinOf(camera.get(), PINDIR_OUTPUT).get(), pinOf(counting.get(), PINDIR_INPUT).get()),
              S_OK);
    ASSERT_EQ(graph->Render(pinOf(counting.get(), PINDIR_OUTPUT).get()), S_OK);
    ComPtr<IMediaControl> control;
    graph->QueryInterface(IID_IMediaControl, control.putVoid());
    ComPtr<IMediaEventEx> events;
    graph->QueryInterface(IID_IMediaEventEx, events.putVoid());
    // The hook is looked up by camera name and outlives this graph, so its emissions are cleared
    // first and its scene is set back to bars at the end.
    auto& hook = v4l2::synthetic::ControlFor(L"Short");
    hook.ClearEmissions();
    const std::string scene = "image:" + std::string(TX_TEST_DATA_DIR) + "/box.png";
    hook.SetScene(scene);
    // DibStride(64, 24) is 192 bytes (64 * 3, already a multiple of 4), so want holds 192 * 48 =
    // 9216 bytes.
    std::vector<uint8_t> want(DibStride(64, 24) * 48);
    scenes::RenderScene(scene, 64, 48, 4, 0, want.data(), DibStride(64, 24));  // the still is read once, here
    ASSERT_EQ(control->Run(), S_OK);
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // Waits up to 60000 ms for the first graph event, which must be the device loss.
    ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 60000), S_OK);
    EXPECT_EQ(code, EC_DEVICE_LOST);
    // The pause lets a sixth sample, if one were sent, reach the counter before the count is
    // checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(counter->count.load(), 5);
    const auto emitted = hook.Emissions();
    ASSERT_EQ(emitted.size(), 5u);
    for (size_t i = 0; i < emitted.size(); ++i) {
        // Frames are numbered from 0 in emission order.
        EXPECT_EQ(emitted[i].frame, i);
        // Never before its deadline; deadlines a period apart (a camera that
        // fell more than a period behind starts again later, never earlier).
        EXPECT_GE(emitted[i].stamp, emitted[i].due) << i;
        if (i > 0) {
            EXPECT_GE(emitted[i].due - emitted[i - 1].due, 5000000) << i;
        }
    }
    // Stopped before reading last, which the streaming thread writes.
    control->Stop();
    // The switched scene was emitted: the last sample is frame 4 of the still.
    EXPECT_EQ(counter->last, want);
    // Resets the shared hook for later tests.
    hook.SetScene("bars");
}
