// A grabber without a graph: tests decide what Open and Start answer, which
// formats the devices list, and deliver frames themselves through the
// callback the capturer gave. The capturer's other tests use the camera
// grabber over synthetic or scripted devices; this one is for what a real
// grabber cannot be made to do on cue (failing Open or Start, refusing its
// interface, frames with chosen stamps, sizes and device indexes).
#pragma once

#include <string>
#include <vector>

#include "camera/components.h"
#include "camera/simple_enumerator.h"
#include "win32/sync.h"

// One format a fake device lists; GetDeviceCapabilities copies rate, width and height into a
// format entry at 24 bits, in the order the formats are listed.
struct FakeFormat {
    float rate;
    int width, height;
};

// Shared by the test and every FakeGrabber made from it: the grabbers read the answers from it and
// write their records into it, but never own or free it, so it has to outlive them. One setup can
// serve several grabbers, and their records then land in the same vectors.
struct FakeSetup {
    // Open returns any negative value as it stands and records nothing; zero or a positive value
    // lets Open succeed with 0.
    int openResult = 0;
    // Returned unchanged by Start after the start is counted, so a failing Start still shows up in
    // started.
    int startResult = 0;
    // Used both as the device count and as the upper bound GetDeviceCapabilities checks; with 0,
    // no device index gets capabilities.
    int devices = 4;
    std::vector<FakeFormat> formats{{30.f, 320, 240}, {0.f, 640, 480}};  // the second listed at rate 0
    // When false, only "IVideoGrabber2" is refused by QueryInterface; the utilities, properties,
    // capabilities and enumerator are still answered.
    bool usable = true;
    // Filled by the grabbers.
    std::vector<IVideoCallback*> callbacks;
    // Kept in step with callbacks: callbacks[i] is the one passed by the open of device opened[i],
    // so a test can deliver a frame through the callback of a chosen device.
    std::vector<int> opened;  // device of each open, in order
    int started = 0, stopped = 0;
    int propertyCalls = 0;
};

class FakeGrabber final : public IVideoGrabber2,
                          public IBCommonObj,
                          public IVideoGrabber2Utilities,
                          public IVideoGrabber2Properties,
                          public IVideoGrabber2Capabilities {
public:
    explicit FakeGrabber(FakeSetup* setup) : setup_(setup), enumerator_("IVideoGrabber2", "2.0", {"IVideoGrabber2"}) {}

    // Factory with an untyped argument, which must point to a FakeSetup; the object it returns is
    // the caller's to free through Release.
    static IBCommonObj* Create(void* setup) { return new FakeGrabber(static_cast<FakeSetup*>(setup)); }

    const char* GetName() override { return "IVideoGrabber2"; }
    const char* GetVersion() override { return "2.0"; }
    // Both error texts ignore the code and return the same constant.
    const char* GetErrorText(int) override { return kGrabberErrorText; }
    const char* GetLastErrorText() override { return kGrabberErrorText; }
    int GetLastError() override { return 0; }

    void* QueryInterface(const char* name) override
    {
        // A null name becomes the empty string, which matches nothing, so it gets nullptr.
        const std::string n = name ? name : "";
        // Each answer is cast to the base it names, so the pointer returned is that base's
        // subobject and not the same address for every interface.
        if (n == "IVideoGrabber2" && setup_->usable)
            return static_cast<IVideoGrabber2*>(this);
        if (n == "IVideoGrabber2Utilities")
            return static_cast<IVideoGrabber2Utilities*>(this);
        if (n == "IVideoGrabber2Properties")
            return static_cast<IVideoGrabber2Properties*>(this);
        if (n == "IVideoGrabber2Capabilities")
            return static_cast<IVideoGrabber2Capabilities*>(this);
        if (n == "Enumerator")
            return static_cast<IBEnumerator*>(&enumerator_);
        return nullptr;
    }
    // Deletes the whole grabber, so every pointer QueryInterface gave out dangles afterwards; the
    // setup is left as it is.
    void Release() override { delete this; }

    // The format index is dropped and the rest forwarded; Open also ignores channel, rate and
    // size, so any index or format opens alike.
    int OpenWithFormatIndex(int device, int channel, int, float rate, int width, int height,
                            IVideoCallback* callback) override
    {
        return Open(device, channel, rate, width, height, callback);
    }
    int Open(int device, int, float, int, int, IVideoCallback* callback) override
    {
        if (setup_->openResult < 0)
            return setup_->openResult;
        // Recorded only on success, so a failing Open leaves callbacks and opened unchanged.
        setup_->callbacks.push_back(callback);
        setup_->opened.push_back(device);
        return 0;
    }
    int Start() override
    {
        ++setup_->started;
        return setup_->startResult;
    }
    int Stop() override
    {
        ++setup_->stopped;
        return 0;
    }
    int Pause() override { return 0; }
    int Resume() override { return 0; }

    int64_t GetPerformanceCounter() override { return 0; }
    int64_t GetPerformanceFrequency() override { return 1; }
    IFrameImageData* NewFrame() override { return new FrameImageData(); }
    // The && short-circuits: CoInitialize is called only when the low byte of flag is zero, and 1
    // comes back only if that call returned a negative result; any other flag returns 0 without
    // calling it.
    int InitializeCom(int flag) override { return (flag & 0xff) == 0 && win32::CoInitialize(nullptr) < 0 ? 1 : 0; }
    int UninitializeCom(int flag) override
    {
        // Mirrors the low-byte test of InitializeCom so that initialize and uninitialize calls
        // pair up for the same flag.
        if ((flag & 0xff) == 0)
            win32::CoUninitialize();
        return 0;
    }

    // Comma expression: the call is counted and 0 returned.
    int SetCameraProperty(int, int, int, int) override { return ++setup_->propertyCalls, 0; }
    // Writes 7 and flag 1 through the pointers without checking them, so both must be non-null;
    // this call is counted too.
    int GetCameraProperty(int, int, int* v, int* f) override { return ++setup_->propertyCalls, *v = 7, *f = 1, 0; }
    // Returns 5 without writing any output and without counting a property call.
    int GetCameraPropertyRange(int, int, int*, int*, int*, int*, int*) override { return 5; }
    int Reserved9(int) override { return 0; }
    int Reserved10(int, int) override { return 0; }

    int GetDeviceCount() override { return setup_->devices; }
    // Builds a new capabilities object on every call, with one channel listing the setup's formats
    // in order; the caller has to release it.
    IMultipletCapabilities* GetDeviceCapabilities(int device) override
    {
        if (device < 0 || device >= setup_->devices)
            return nullptr;
        auto* caps = new MultipletCapabilities(1, L"Camera Multiplet");
        caps->SetChannelName(0, L"Fake");
        caps->SetFormatCount(0, int(setup_->formats.size()));
        for (size_t i = 0; i < setup_->formats.size(); ++i) {
            const FakeFormat& f = setup_->formats[i];
            caps->SetFormat(0, int(i), f.rate, f.width, f.height, 24, 0, 1);
        }
        return caps;
    }

private:
    FakeSetup* setup_;
    // Returned by QueryInterface for "Enumerator" as a pointer into this object, so it lives
    // exactly as long as the grabber.
    BSimpleEnumerator enumerator_;
};

// A grabbed frame as a grabber builds it: bottom-up BGR over caller memory.
struct GrabbedFrame {
    // The frame's data pointer is set to this buffer, so the frame is usable only while the
    // GrabbedFrame lives and pixels is not resized.
    std::vector<uint8_t> pixels;
    FrameImageData frame;

    // The default frequency of 10^9 makes stamp a count of nanoseconds; device is written into the
    // frame as its device index.
    GrabbedFrame(int width, int height, int64_t device, int64_t stamp, int64_t frequency = 1000000000)
    {
        FramePlane plane{};
        plane.Width = uint16_t(width);
        plane.Height = uint16_t(height);
        // Rows are rounded up to a multiple of 4 bytes: width 5 gives 15 bytes, (15 + 3) & ~3 =
        // 16, and so padding 1.
        plane.Stride = uint16_t((3 * width + 3) & ~3);
        plane.Padding = uint16_t(plane.Stride - 3 * width);
        plane.BitCount = 24;
        plane.One = 1;
        plane.Planes = 1;
        // Stride times rows: 5 x 3 gives 16 x 3 = 48 bytes.
        plane.Size = uint32_t(plane.Stride) * plane.Height;
        plane.XPelsPerMeter = plane.YPelsPerMeter = 3780;
        pixels.assign(plane.Size, 0);
        // A byte pattern (i * 7 + 3, truncated to 8 bits) rather than zeros, so neighbouring bytes
        // differ and a copied or shifted image can be told apart.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 7 + 3);
        frame.SetPlane(&plane, 0);
        frame.SetPlaneCount(1);
        frame.SetData(pixels.data());
        frame.SetDataSize(int32_t(plane.Size));
        frame.SetDeviceIndex(device);
        frame.SetTimeStamp(stamp);
        frame.SetFrequency(frequency);
    }
};

// Reads the current performance counter so tests can stamp frames near now; v stays 0 if the call
// writes nothing.
inline int64_t NowStamp()
{
    int64_t v = 0;
    win32::QueryPerformanceCounter(&v);
    return v;
}
