// V4L2 cameras as capture sources: the scripted UVC webcam behind the device
// enumerator, its stream configuration and properties, and its frames
// reaching a 24-bit consumer through the inserted converters.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "dshow/dshow.h"
#include "synthetic/scenes.h"
#include "v4l2/frame_convert.h"
#include "v4l2/scripted_device.h"
#include "tx_test/eventually.h"

using namespace dshow;

namespace {

// Takes a new filter into a ComPtr through its non-delegating QueryInterface, so the returned
// pointer holds the reference that keeps it alive.
template <class T>
ComPtr<IBaseFilter> own(T* filter)
{
    ComPtr<IBaseFilter> p;
    filter->NonDelegatingQueryInterface(IID_IBaseFilter, p.putVoid());
    return p;
}

// First pin of the given direction, or an empty pointer; skipped pins are released by their
// ComPtr.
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

// Records the top-left pixel's red value of every 24-bit sample and, when it
// is given the picture the camera painted (top-down R, G, B), how many
// samples hold that picture within a tolerance everywhere but next to the
// red marker, whose edges the encodings blur.
class PixelProbe final : public CTransInPlaceFilter {
public:
    PixelProbe() : CTransInPlaceFilter(GUID_NULL) {}
    // Only uncompressed 24-bit RGB, so YUYV, MJPEG and NV12 cameras need a converter in front of
    // the probe.
    HRESULT CheckInputType(const CMediaType* mt) override
    {
        const VIDEOINFOHEADER* vih = mt->VideoInfo();
        return vih && vih->bmiHeader.biBitCount == 24 && vih->bmiHeader.biCompression == 0 ? S_OK : E_INVALIDARG;
    }
    HRESULT Transform(IMediaSample* sample) override
    {
        const VIDEOINFOHEADER* vih = InputPin()->CurrentMediaType().VideoInfo();
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const size_t stride = v4l2::bitmapStride(vih->bmiHeader.biWidth);
        const BYTE* topLeft = data + stride * size_t(vih->bmiHeader.biHeight - 1);  // bottom-up rows
        // Bytes are B, G, R, so index 2 is red; a pixel counts as the marker at R > 230 with G and
        // B below 30, which leaves slack for encodings that shift the pure 255, 0, 0.
        if (topLeft[2] > 230 && topLeft[1] < 30 && topLeft[0] < 30)
            ++red;
        // faithful is checked only when a picture was given, so probes without one leave it at 0.
        if (!painted.empty() && holdsPainted(data, vih->bmiHeader.biWidth, vih->bmiHeader.biHeight, stride))
            ++faithful;
        ++count;
        return S_OK;
    }
    // Top-down R, G, B, width * height * 3 bytes of the frame size under test.
    std::vector<uint8_t> painted;
    // Largest difference allowed per channel.
    int tolerance = 0;
    // Atomic because the streaming thread raises them while the test thread polls.
    std::atomic<int> count{0}, red{0}, faithful{0};

private:
    // Compares pixel by pixel and returns false at the first channel off by more than tolerance;
    // got[2 - c] turns the sample's B, G, R into the painted R, G, B order.
    bool holdsPainted(const BYTE* bgr, int width, int height, size_t stride) const
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The 20 x 20 corner skipped covers the 16 x 16 marker plus 4 pixels of blurred
                // edge.
                if (x < kMarkerMargin && y < kMarkerMargin)
                    continue;
                const BYTE* got = bgr + size_t(height - 1 - y) * stride + size_t(x) * 3;
                const uint8_t* want = painted.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
                for (int c = 0; c < 3; ++c)
                    if (std::abs(int(got[2 - c]) - int(want[c])) > tolerance)
                        return false;
            }
        return true;
    }
    static constexpr int kMarkerMargin = 20;
};

// Notes, for each sample leaving the camera, whether its bytes lie in one of
// the buffers the driver mapped (as opposed to a copy of them).
class DriverBufferProbe final : public CTransInPlaceFilter {
public:
    explicit DriverBufferProbe(std::function<bool(const BYTE*, size_t)> mapped)
        : CTransInPlaceFilter(GUID_NULL), mapped_(std::move(mapped))
    {
    }
    // Accepts any video type, since it sits right after the camera and sees the raw YUYV, MJPEG,
    // NV12 or RGB samples.
    HRESULT CheckInputType(const CMediaType* mt) override { return mt->VideoInfo() ? S_OK : E_INVALIDARG; }
    HRESULT Transform(IMediaSample* sample) override
    {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // Counts samples whose whole byte range lies in a buffer the driver has mapped at this
        // moment.
        if (mapped_(data, size_t(sample->GetActualDataLength())))
            ++inDriverBuffer;
        ++count;
        return S_OK;
    }
    std::atomic<int> count{0}, inDriverBuffer{0};

private:
    std::function<bool(const BYTE*, size_t)> mapped_;
};

// The scripted system with the buffers it maps on record.
class MappingRecorder final : public v4l2::Io {
public:
    // Forwards every call to the wrapped system; only the mmap and munmap results are recorded on
    // the way.
    explicit MappingRecorder(std::shared_ptr<v4l2::Io> io) : io_(std::move(io)) {}
    std::vector<std::string> listNodes() override { return io_->listNodes(); }
    int open(const std::string& path) override { return io_->open(path); }
    void close(int fd) override { io_->close(fd); }
    int ioctl(int fd, unsigned long request, void* arg) override { return io_->ioctl(fd, request, arg); }
    void* mmap(int fd, size_t length, int64_t offset) override
    {
        // Only non-null addresses are recorded, so a failed mapping leaves the list unchanged.
        void* address = io_->mmap(fd, length, offset);
        std::lock_guard lock(lock_);
        if (address)
            mappings_.push_back({static_cast<const BYTE*>(address), length});
        return address;
    }
    void munmap(void* address, size_t length) override
    {
        // The buffer is removed from the record by its address, so a sample pointing into a
        // released buffer no longer counts as mapped.
        io_->munmap(address, length);
        std::lock_guard lock(lock_);
        std::erase_if(mappings_, [address](const Mapping& m) { return m.first == address; });
    }
    int waitReadable(int fd, int stopFd) override { return io_->waitReadable(fd, stopFd); }

    // Whether [data, data + size) lies inside a buffer mapped now.
    bool holds(const BYTE* data, size_t size)
    {
        // Takes the same lock as mmap and munmap, so a check never sees the list halfway through a
        // change.
        std::lock_guard lock(lock_);
        const auto at = reinterpret_cast<uintptr_t>(data);
        for (const Mapping& m : mappings_) {
            const auto start = reinterpret_cast<uintptr_t>(m.first);
            // The whole range must fit in one mapping: a 100-byte sample at offset 50 of a
            // 120-byte buffer ends at 150 and does not count.
            if (at >= start && at + size <= start + m.second)
                return true;
        }
        return false;
    }

private:
    using Mapping = std::pair<const BYTE*, size_t>;
    std::shared_ptr<v4l2::Io> io_;
    std::mutex lock_;
    std::vector<Mapping> mappings_;
};

// A smooth picture (red across, green down, blue against both) with the red
// 16 x 16 marker top-left.
void paintGradient(uint8_t* pixels, int width, int height, uint64_t, int32_t, bool bgr)
{
    // bgr picks the byte order: red and blue swap places while green stays at 1. The frame number
    // and the other argument are ignored, so every frame is the same picture.
    const int r = bgr ? 2 : 0, b = bgr ? 0 : 2;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = pixels + (size_t(y) * size_t(width) + size_t(x)) * 3;
            const bool marker = x < 16 && y < 16;
            // Red runs from 40 at x = 0 to 220 at the right edge; for width 160, x = 79 gives 40 +
            // 180 * 79 / 159 = 129 with integer division.
            p[r] = marker ? 255 : uint8_t(40 + 180 * x / (width - 1));
            p[1] = marker ? 0 : uint8_t(40 + 180 * y / (height - 1));
            // Blue falls from 220 at the top-left to 130 at the bottom-right, where x + y equals
            // width + height - 2.
            p[b] = marker ? 0 : uint8_t(220 - 90 * (x + y) / (width + height - 2));
        }
}

class V4l2Source : public ::testing::Test {
protected:
    // Unset so enumeration lists the scripted nodes rather than synthetic cameras.
    void SetUp() override { unsetenv("TX_SYNTHETIC_CAMERAS"); }
    // Drops the system installed for the test.
    void TearDown() override { v4l2::setIoForTesting(nullptr); }

    // The scripted system is kept as io_ for its command log and wrapped in a MappingRecorder,
    // which is the one the camera code is given.
    void install(std::vector<v4l2::scripted::ScriptedNode> nodes)
    {
        io_ = std::make_shared<v4l2::scripted::ScriptedIo>(std::move(nodes));
        mappings_ = std::make_shared<MappingRecorder>(io_);
        v4l2::setIoForTesting(mappings_);
    }

    std::vector<std::wstring> names()
    {
        std::vector<std::wstring> result;
        for (const CaptureDevice& d : ListCaptureDevices())
            result.push_back(d.friendlyName);
        return result;
    }

    // An index past the list gives E_FAIL and an empty pointer without creating anything.
    ComPtr<IBaseFilter> bind(int index, HRESULT* pResult = nullptr)
    {
        ComPtr<IBaseFilter> filter;
        const std::vector<CaptureDevice> devices = ListCaptureDevices();
        HRESULT hr = index < int(devices.size()) ? devices[size_t(index)].create(filter.put()) : E_FAIL;
        if (pResult)
            *pResult = hr;
        return filter;
    }

    // The stream configuration is asked of the camera's output pin.
    ComPtr<IAMStreamConfig> configOf(IBaseFilter* camera)
    {
        ComPtr<IAMStreamConfig> config;
        pinOf(camera, PINDIR_OUTPUT)->QueryInterface(IID_IAMStreamConfig, config.putVoid());
        return config;
    }

    std::shared_ptr<v4l2::scripted::ScriptedIo> io_;
    std::shared_ptr<MappingRecorder> mappings_;
};

TEST_F(V4l2Source, EnumeratorListsCapturingNodesByCardName)
{
    // A second webcam that refuses to open, next to a metadata node: neither is listed, only the
    // working webcam by its card name.
    v4l2::scripted::ScriptedNode locked = v4l2::scripted::typicalUvcWebcam("/dev/video2", "Locked");
    locked.kind = v4l2::scripted::NodeKind::RefusesOpen;
    install({v4l2::scripted::typicalUvcWebcam(), v4l2::scripted::uvcMetadataNode(), locked});
    EXPECT_EQ(names(), std::vector<std::wstring>{L"HD Webcam C270"});
    setenv("TX_SYNTHETIC_CAMERAS", "Cam A", 1);  // synthetic cameras replace real ones
    EXPECT_EQ(names(), std::vector<std::wstring>{L"Cam A"});
    unsetenv("TX_SYNTHETIC_CAMERAS");
}

TEST_F(V4l2Source, StreamConfigurationSetsTheListedFraction)
{
    install({v4l2::scripted::typicalUvcWebcam()});
    ComPtr<IBaseFilter> camera = bind(0);
    ASSERT_TRUE(camera);
    ComPtr<IAMStreamConfig> config = configOf(camera.get());
    ASSERT_TRUE(config);
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    EXPECT_EQ(count, 10);
    AM_MEDIA_TYPE* mt = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    ASSERT_EQ(config->GetStreamCaps(4, &mt, reinterpret_cast<BYTE*>(&caps)), S_OK);  // YUYV 1280x720
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
    EXPECT_EQ(mt->subtype, MEDIASUBTYPE_YUY2);
    // YUYV stores 2 bytes per pixel, hence 16 bits.
    EXPECT_EQ(vih->bmiHeader.biBitCount, 16);
    EXPECT_EQ(vih->AvgTimePerFrame, 1000000);  // 10 fps, its highest
    // The capability spans the listed intervals: 1000000 (10 fps) to 2000000 (5 fps) in 100 ns
    // units.
    EXPECT_EQ(caps.MinFrameInterval, 1000000);
    EXPECT_EQ(caps.MaxFrameInterval, 2000000);  // 5 fps
    DeleteMediaType(mt);

    ASSERT_EQ(config->GetStreamCaps(9, &mt, reinterpret_cast<BYTE*>(&caps)), S_OK);  // MJPEG 1280x720
    vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
    EXPECT_EQ(mt->subtype, MEDIASUBTYPE_MJPG);
    vih->AvgTimePerFrame = 666666;  // 15 fps
    // Clearing the log isolates what SetFormat sends: the format first, then the frame interval as
    // a fraction.
    io_->clearLog();
    ASSERT_EQ(config->SetFormat(mt), S_OK);
    // 666666 units give 10000000 / 666666, just over 15 fps, which reaches the driver as 1/15.
    EXPECT_EQ(io_->log(), (std::vector<std::string>{"S_FMT MJPG 1280x720", "S_PARM 1/15"}));
    DeleteMediaType(mt);
    ASSERT_EQ(config->GetFormat(&mt), S_OK);
    vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
    EXPECT_EQ(vih->bmiHeader.biWidth, 1280);
    EXPECT_EQ(vih->bmiHeader.biCompression, FOURCC_MJPG);
    // Read back from the fraction: 10000000 / 15 = 666666.67, rounded to 666667.
    EXPECT_EQ(vih->AvgTimePerFrame, 666667);
    DeleteMediaType(mt);

    ComPtr<IAMVideoProcAmp> procAmp;
    ComPtr<IAMCameraControl> cameraControl;
    ASSERT_EQ(camera->QueryInterface(IID_IAMVideoProcAmp, procAmp.putVoid()), S_OK);
    ASSERT_EQ(camera->QueryInterface(IID_IAMCameraControl, cameraControl.putVoid()), S_OK);
    LONG value = 0, flags = 0;
    EXPECT_EQ(procAmp->Get(VideoProcAmp_Brightness, &value, &flags), S_OK);
    EXPECT_EQ(value, 128);
    EXPECT_EQ(procAmp->Get(VideoProcAmp_WhiteBalance, &value, &flags), S_OK);
    EXPECT_EQ(flags, VideoProcAmp_Flags_Auto);
    EXPECT_EQ(cameraControl->Set(CameraControl_Pan, 5, CameraControl_Flags_Manual), S_OK);
    EXPECT_EQ(cameraControl->Get(CameraControl_Pan, &value, &flags), S_OK);
    EXPECT_EQ(value, 5);
    // Hue and roll are not offered by the scripted webcam and report HRESULT_ERROR_NOT_FOUND.
    EXPECT_EQ(procAmp->Get(VideoProcAmp_Hue, &value, &flags), HRESULT_ERROR_NOT_FOUND);
    EXPECT_EQ(cameraControl->Get(CameraControl_Roll, &value, &flags), HRESULT_ERROR_NOT_FOUND);
}

// Source -> driver-buffer probe -> (converter) -> pixel probe -> null
// renderer, for each pixel format. The frames the converters decode are read
// in the driver's own buffers; raw RGB is reordered into the source's sample.
TEST_F(V4l2Source, FramesReachA24BitConsumerThroughTheConverters)
{
    struct Case {
        uint32_t pixelFormat;
        const wchar_t* converter;  // null: none needed
        int tolerance;             // of the decoded picture, per channel
        bool inDriverBuffer;       // the samples leaving the camera
    } cases[] = {
        {v4l2::kPixelYuyv, L"YUY2 to RGB24", 4, true},
        {v4l2::kPixelMjpeg, L"MJPEG decoder", 8, true},
        {v4l2::kPixelNv12, L"NV12 to RGB24", 4, true},
        {v4l2::kPixelRgb24, nullptr, 0, false},
    };
    constexpr int kWidth = 160, kHeight = 120;
    // Each case builds a fresh scripted webcam offering only this format at 160 x 120, with the
    // single interval 1/100.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixelFormat);
        v4l2::scripted::ScriptedNode node = v4l2::scripted::typicalUvcWebcam();
        v4l2::scripted::ScriptedFormat only;
        only.pixelFormat = c.pixelFormat;
        only.sizes = {v4l2::scripted::ScriptedSize{kWidth, kHeight, {{1, 100}}, {}, {}}};
        node.formats = {only};
        // The driver fills its buffers with paintGradient; the probe's reference is painted in R,
        // G, B order (bgr false), so a channel swap in any converter fails the comparison.
        node.painter = paintGradient;
        install({node});
        ComPtr<IBaseFilter> camera = bind(0);
        ASSERT_TRUE(camera);
        ComPtr<IGraphBuilder> graph;
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.putVoid());
        // The predicate holds its own copy of the shared MappingRecorder pointer, keeping the
        // recorder alive for as long as the probe can call it.
        auto* source = new DriverBufferProbe([m = mappings_](const BYTE* p, size_t n) { return m->holds(p, n); });
        ComPtr<IBaseFilter> sourceFilter = own(source);
        auto* probe = new PixelProbe();
        probe->painted.resize(size_t(kWidth) * kHeight * 3);
        paintGradient(probe->painted.data(), kWidth, kHeight, 0, 0, false);
        probe->tolerance = c.tolerance;
        ComPtr<IBaseFilter> probeFilter = own(probe);
        graph->AddFilter(camera.get(), L"Video Source 0");
        graph->AddFilter(sourceFilter.get(), L"Source probe");
        graph->AddFilter(probeFilter.get(), L"Probe");
        // The driver-buffer probe is connected straight to the camera so it sees the camera's own
        // samples; any converter goes between it and the pixel probe.
        ASSERT_EQ(graph->Connect(pinOf(camera.get(), PINDIR_OUTPUT).get(), pinOf(sourceFilter.get(), PINDIR_INPUT).get()),
                  S_OK);
        ASSERT_EQ(graph->Connect(pinOf(sourceFilter.get(), PINDIR_OUTPUT).get(),
                                 pinOf(probeFilter.get(), PINDIR_INPUT).get()),
                  S_OK);
        // Render adds the renderer after the pixel probe.
        ASSERT_EQ(graph->Render(pinOf(probeFilter.get(), PINDIR_OUTPUT).get()), S_OK);
        ComPtr<IBaseFilter> converter;
        // For RGB24 there is no converter to find and the check always passes.
        EXPECT_EQ(c.converter ? graph->FindFilterByName(c.converter, converter.put()) == S_OK : true, true);
        ComPtr<IMediaControl> control;
        graph->QueryInterface(IID_IMediaControl, control.putVoid());
        ASSERT_EQ(control->Run(), S_OK);
        // At 100 fps five frames take about 50 ms; the 60 s limit only serves slow machines.
        EXPECT_TRUE(tx::test::eventually([&] { return probe->count >= 5; }, std::chrono::seconds(60)));
        ASSERT_EQ(control->Stop(), S_OK);
        // Every sample keeps the marker top-left and matches the gradient, and the driver-buffer
        // probe saw the same count, so no sample was dropped or added between the two probes.
        EXPECT_EQ(probe->red.load(), probe->count.load());
        EXPECT_EQ(probe->faithful.load(), probe->count.load());
        EXPECT_EQ(source->count.load(), probe->count.load());
        // Converter formats are read in place from the mapped buffers; RGB24 samples are copies
        // and none lie in a mapping.
        EXPECT_EQ(source->inDriverBuffer.load(), c.inDriverBuffer ? source->count.load() : 0);
        const int after = probe->count;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(probe->count.load(), after);  // Stop is synchronous
        // Removes this case's system before the next case installs its own.
        v4l2::setIoForTesting(nullptr);
    }
}

TEST_F(V4l2Source, UnpluggedCameraStopsDeliveringAndStopsCleanly)
{
    v4l2::scripted::ScriptedNode node = v4l2::scripted::typicalUvcWebcam();
    // The camera stops after four frames; at 1/100 s per frame the 50 ms wait below spans five
    // more periods.
    node.failAfterFrames = 4;
    node.formats[0].sizes = {v4l2::scripted::ScriptedSize{160, 120, {{1, 100}}, {}, {}}};
    install({node});
    ComPtr<IBaseFilter> camera = bind(0);
    ASSERT_TRUE(camera);
    ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.putVoid());
    auto* probe = new PixelProbe();
    ComPtr<IBaseFilter> probeFilter = own(probe);
    graph->AddFilter(camera.get(), L"Video Source 0");
    graph->AddFilter(probeFilter.get(), L"Probe");
    ASSERT_EQ(graph->Connect(pinOf(camera.get(), PINDIR_OUTPUT).get(), pinOf(probeFilter.get(), PINDIR_INPUT).get()),
              S_OK);
    ComPtr<IMediaControl> control;
    graph->QueryInterface(IID_IMediaControl, control.putVoid());
    ASSERT_EQ(control->Run(), S_OK);
    EXPECT_TRUE(tx::test::eventually([&] { return probe->count >= 4; }, std::chrono::seconds(60)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a fifth would come now
    // Exactly four: no sample follows the failure.
    EXPECT_EQ(probe->count.load(), 4);
    // Stop still succeeds on a camera that has stopped delivering.
    EXPECT_EQ(control->Stop(), S_OK);
}

// The synthetic camera's YUYV and Motion-JPEG outputs decode to the same
// scene: the red marker stays top-left, in R.
TEST(SyntheticEncodings, YuyvAndMjpegKeepTheRedMarkerTopLeft)
{
    // Scenes must be registered before the synthetic cameras render them.
    scenes::RegisterWithCameras();
    // Three encodings of the same 160 x 120 scene at 100 fps; yuyv and mjpeg reach the 24-bit
    // probe only through a converter.
    for (const char* spec : {"Cam|yuyv:160x120@100", "Cam|mjpeg:160x120@100", "Cam|rgb24:160x120@100"}) {
        SCOPED_TRACE(spec);
        setenv("TX_SYNTHETIC_CAMERAS", spec, 1);
        ComPtr<IBaseFilter> camera;
        const std::vector<CaptureDevice> devices = ListCaptureDevices();
        // The variable names one camera, so exactly one device is listed.
        ASSERT_EQ(devices.size(), 1u);
        ASSERT_EQ(devices[0].create(camera.put()), S_OK);
        ComPtr<IGraphBuilder> graph;
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.putVoid());
        auto* probe = new PixelProbe();
        ComPtr<IBaseFilter> probeFilter = own(probe);
        graph->AddFilter(camera.get(), L"Video Source 0");
        graph->AddFilter(probeFilter.get(), L"Probe");
        ASSERT_EQ(graph->Connect(pinOf(camera.get(), PINDIR_OUTPUT).get(), pinOf(probeFilter.get(), PINDIR_INPUT).get()),
                  S_OK);
        ComPtr<IMediaControl> control;
        graph->QueryInterface(IID_IMediaControl, control.putVoid());
        ASSERT_EQ(control->Run(), S_OK);
        EXPECT_TRUE(tx::test::eventually([&] { return probe->count >= 3; }, std::chrono::seconds(60)));
        ASSERT_EQ(control->Stop(), S_OK);
        // red equal to count means no sample lost the marker's colour or position in decoding.
        EXPECT_EQ(probe->red.load(), probe->count.load());
        // Unset after each spec, so no variable outlives the test.
        unsetenv("TX_SYNTHETIC_CAMERAS");
    }
}

}  // namespace
