// A camera grabber for the capturer's tests, given through SetGrabberFactory:
// device -> ProxyTransform "RAWPTcapt" -> null renderer, delivering every
// 24-bit sample as a frame record over the sample buffer, stamped with the
// performance counter, as the camera grabber does.
#pragma once

#include <cstdio>
#include <string>

#include "camera/components.h"
#include "camera/proxy_transform.h"
#include "camera/simple_enumerator.h"
#include "dshow/dshow.h"
#include "frame_description.h"
#include "win32/sync.h"

namespace testing_grabber {

using namespace dshow;

// Open builds source, then ProxyTransform, then null renderer in a DirectShow graph. Start, Stop,
// Pause and Resume drive its IMediaControl, and sampleProc hands each 24-bit sample to the
// callback given to Open. Release deletes the object outright, and the destructor tears the graph
// down.
class TestGrabber final : public IVideoGrabber2,
                          public IBCommonObj,
                          public IVideoGrabber2Utilities,
                          public IVideoGrabber2Properties,
                          public IVideoGrabber2Capabilities {
public:
    TestGrabber() : enumerator_("IVideoGrabber2", "2.0", {"IVideoGrabber2"}) {}
    ~TestGrabber() override { close(); }

    // The factory argument is ignored.
    static IBCommonObj* Create(void*) { return new TestGrabber(); }

    const char* GetName() override { return "IVideoGrabber2"; }
    const char* GetVersion() override { return "2.0"; }
    const char* GetErrorText(int) override { return kGrabberErrorText; }
    const char* GetLastErrorText() override { return kGrabberErrorText; }
    int GetLastError() override { return 0; }

    // Names match exactly and by case. A null name compares as an empty string and gives nullptr.
    // "Enumerator" returns the enumerator member, not this object.
    void* QueryInterface(const char* name) override
    {
        const std::string n = name ? name : "";
        if (n == "IVideoGrabber2")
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
    void Release() override { delete this; }

    // The format index and the argument after the channel are ignored: this opens by size and rate
    // like Open.
    int OpenWithFormatIndex(int device, int channel, int, float rate, int width, int height,
                            IVideoCallback* callback) override
    {
        return Open(device, channel, rate, width, height, callback);
    }

    // Returns -1 for no device, no stream configuration, no format of the size or no capture pin.
    // Returns -2 when the device cannot be bound, the failing HRESULT from Connect or Render, or
    // 0.
    int Open(int device, int, float rate, int width, int height, IVideoCallback* callback) override
    {
        ComPtr<IMoniker> moniker = monikerAt(device);
        if (!moniker)
            return -1;
        // block_ is filled before the proxy gets &block_ as its context, so the first sample
        // already finds the callback.
        block_.callback = callback;
        block_.device = device;
        if (FAILED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, source_.putVoid())))
            return -2;
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph_.putVoid());
        CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                         builder_.putVoid());
        builder_->SetFiltergraph(graph_.get());
        wchar_t name[32];
        std::swprintf(name, 32, L"Video Source %d", device);
        graph_->AddFilter(source_.get(), name);
        ComPtr<IAMStreamConfig> config;
        if (FAILED(builder_->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source_.get(),
                                           IID_IAMStreamConfig, config.putVoid())))
            return -1;
        int count = 0, size = 0;
        config->GetNumberOfCapabilities(&count, &size);
        bool set = false;
        // The first capability with the requested width and height is tried, whatever its pixel
        // format. The rate becomes AvgTimePerFrame in 100 ns units: 30 per second gives 10000000 /
        // 30, or 333333. A rate of zero or less leaves it 0. A failed SetFormat moves on to later
        // entries.
        for (int i = 0; i < count && !set; ++i) {
            AM_MEDIA_TYPE* mt = nullptr;
            VIDEO_STREAM_CONFIG_CAPS caps;
            if (config->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps)) != S_OK)
                continue;
            auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
            if (vih->bmiHeader.biWidth == width && vih->bmiHeader.biHeight == height) {
                vih->AvgTimePerFrame = rate > 0 ? REFERENCE_TIME(10000000.0 / rate) : 0;
                set = SUCCEEDED(config->SetFormat(mt));
            }
            // Each capability's media type is freed whether or not it matched.
            DeleteMediaType(mt);
        }
        if (!set)
            return -1;
        graph_->QueryInterface(IID_IMediaControl, control_.putVoid());
        // proxy_ keeps the class pointer for SetSampleCallback. proxyFilter_ holds the interface
        // the graph works with.
        proxy_ = new ProxyTransform();
        proxyFilter_ = static_cast<IBaseFilter*>(proxy_);
        proxy_->SetSampleCallback(&TestGrabber::sampleProc, nullptr, &block_);
        graph_->AddFilter(proxyFilter_.get(), L"RAWPTcapt");
        ComPtr<IPin> capture;
        if (FAILED(builder_->FindPin(source_.get(), PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, FALSE, 0,
                                     capture.put())))
            return -1;
        ComPtr<IPin> proxyIn, proxyOut;
        proxyFilter_->FindPin(L"XForm In", proxyIn.put());
        proxyFilter_->FindPin(L"XForm Out", proxyOut.put());
        // IGraphBuilder::Connect may add intermediate filters, so a source offering YUY2 or
        // Motion-JPEG can still reach the proxy's RGB24-only input.
        HRESULT hr = graph_->Connect(capture.get(), proxyIn.get());
        if (FAILED(hr))
            return hr;
        ComPtr<IBaseFilter> renderer;
        // The null renderer is added first, so Render can end the output there.
        CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, renderer.putVoid());
        graph_->AddFilter(renderer.get(), L"NULL renderer");
        hr = graph_->Render(proxyOut.get());
        return FAILED(hr) ? hr : 0;
    }

    // Before Open there is no control, and Start gives -2, while Pause and Resume give 0.
    int Start() override { return control_ ? control_->Run() : -2; }
    int Stop() override
    {
        if (control_)
            control_->Stop();
        return 0;
    }
    int Pause() override { return control_ ? control_->Pause() : 0; }
    int Resume() override { return control_ ? control_->Run() : 0; }

    int64_t GetPerformanceCounter() override
    {
        int64_t v = 0;
        win32::QueryPerformanceCounter(&v);
        return v;
    }
    int64_t GetPerformanceFrequency() override
    {
        int64_t v = 0;
        win32::QueryPerformanceFrequency(&v);
        return v;
    }
    IFrameImageData* NewFrame() override { return new FrameImageData(); }
    // Only a zero low byte calls CoInitialize. The result is 1 only when that call fails with a
    // negative HRESULT; otherwise it is 0.
    int InitializeCom(int flag) override { return (flag & 0xff) == 0 && win32::CoInitialize(nullptr) < 0 ? 1 : 0; }
    // The same low-byte test keeps the uninitialize paired with InitializeCom.
    int UninitializeCom(int flag) override
    {
        if ((flag & 0xff) == 0)
            win32::CoUninitialize();
        return 0;
    }

    // Ids 1 to 10 map to IAMVideoProcAmp properties 0 to 9 (id minus one). Any other id, and any
    // failure of the query or of Set, still returns 0. Only a missing source gives -1.
    int SetCameraProperty(int, int id, int value, int flags) override
    {
        if (!source_)
            return -1;
        if (id >= 1 && id <= 10) {
            ComPtr<IAMVideoProcAmp> amp;
            if (SUCCEEDED(source_->QueryInterface(IID_IAMVideoProcAmp, amp.putVoid())))
                amp->Set(id - 1, value, flags);
        }
        return 0;
    }
    // The outputs are written only when the id is in 1 to 10 and both the query and Get succeed.
    // Otherwise, for example with id 11, they keep whatever the caller held.
    int GetCameraProperty(int, int id, int* pValue, int* pFlags) override
    {
        if (!source_)
            return -1;
        if (id >= 1 && id <= 10) {
            ComPtr<IAMVideoProcAmp> amp;
            LONG v = 0, f = 0;
            if (SUCCEEDED(source_->QueryInterface(IID_IAMVideoProcAmp, amp.putVoid())) &&
                SUCCEEDED(amp->Get(id - 1, &v, &f))) {
                *pValue = v;
                *pFlags = f;
            }
        }
        return 0;
    }
    // Nothing is written to the outputs.
    int GetCameraPropertyRange(int, int, int*, int*, int*, int*, int*) override { return source_ ? 0 : -1; }
    int Reserved9(int) override { return 0; }
    int Reserved10(int, int) override { return 0; }

    // Probes index after index, each probe enumerating the devices afresh, until one is missing.
    int GetDeviceCount() override
    {
        int n = 0;
        while (monikerAt(n))
            ++n;
        return n;
    }
    // The record has one channel, named from the device's FriendlyName, and one format per stream
    // capability. The rate is 10000000 / AvgTimePerFrame, so 333333 gives about 30.0, and a zero
    // time gives 0. The returned record is newly allocated for the caller.
    IMultipletCapabilities* GetDeviceCapabilities(int device) override
    {
        ComPtr<IMoniker> moniker = monikerAt(device);
        ComPtr<IBaseFilter> filter;
        if (!moniker || FAILED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.putVoid())))
            return nullptr;
        ComPtr<IPropertyBag> bag;
        moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.putVoid());
        VARIANT v;
        VariantInit(&v);
        bag->Read(L"FriendlyName", &v, nullptr);
        auto* caps = new MultipletCapabilities(1, L"Camera Multiplet");
        caps->SetChannelName(0, v.bstrVal);
        VariantClear(&v);
        ComPtr<ICaptureGraphBuilder2> builder;
        CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                         builder.putVoid());
        ComPtr<IAMStreamConfig> config;
        if (SUCCEEDED(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, filter.get(),
                                             IID_IAMStreamConfig, config.putVoid()))) {
            int count = 0, size = 0;
            config->GetNumberOfCapabilities(&count, &size);
            caps->SetFormatCount(0, count);
            for (int i = 0; i < count; ++i) {
                AM_MEDIA_TYPE* mt = nullptr;
                VIDEO_STREAM_CONFIG_CAPS c;
                config->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&c));
                auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
                caps->SetFormat(0, i, vih->AvgTimePerFrame > 0 ? float(1e7 / double(vih->AvgTimePerFrame)) : 0.f,
                                vih->bmiHeader.biWidth, vih->bmiHeader.biHeight, vih->bmiHeader.biBitCount,
                                int(vih->bmiHeader.biCompression), vih->bmiHeader.biPlanes);
                DeleteMediaType(mt);
            }
        }
        return caps;
    }

    IBaseFilter* Source() { return source_.get(); }

private:
    struct CallbackBlock {
        IVideoCallback* callback = nullptr;
        int64_t device = -1;
    };

    // A negative index, or an enumerator result other than S_OK (S_FALSE when the category has no
    // devices), gives an empty pointer. Otherwise it skips to index and takes the next moniker.
    static ComPtr<IMoniker> monikerAt(int index)
    {
        ComPtr<ICreateDevEnum> devEnum;
        CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                         devEnum.putVoid());
        ComPtr<IEnumMoniker> monikers;
        if (index < 0 || devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.put(), 0) != S_OK)
            return {};
        if (index > 0 && monikers->Skip(ULONG(index)) != S_OK)
            return {};
        IMoniker* m = nullptr;
        if (monikers->Next(1, &m, nullptr) != S_OK)
            return {};
        return ComPtr<IMoniker>::attach(m);
    }

    // Runs on the graph's streaming thread. Samples that are not 24-bit are dropped. The frame
    // lives on the stack only for the OnFrame call and is stamped with the counter at delivery.
    static void sampleProc(ProxySample* sample, void* context)
    {
        auto* block = static_cast<CallbackBlock*>(context);
        const ::BITMAPINFOHEADER& h = sample->Header->bmiHeader;
        if (h.biBitCount != 24)
            return;
        FrameImageData frame;
        DescribeSample(&frame, *sample, block->device);
        int64_t now = 0, frequency = 0;
        win32::QueryPerformanceCounter(&now);
        win32::QueryPerformanceFrequency(&frequency);
        frame.SetTimeStamp(now);
        frame.SetFrequency(frequency);
        block->callback->OnFrame(&frame);
    }

    // Stopping first ensures no sampleProc call is still using block_ or the callback while the
    // graph is released.
    void close()
    {
        if (control_)
            control_->Stop();
        control_.reset();
        proxyFilter_.reset();
        // proxy_ is only cleared: the filter's lifetime rests on proxyFilter_ and the graph.
        proxy_ = nullptr;
        builder_.reset();
        graph_.reset();
        source_.reset();
    }

    BSimpleEnumerator enumerator_;
    // Its address is the proxy's callback context, valid for as long as the grabber exists.
    CallbackBlock block_;
    ComPtr<IBaseFilter> source_;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<ICaptureGraphBuilder2> builder_;
    ComPtr<IMediaControl> control_;
    ProxyTransform* proxy_ = nullptr;
    ComPtr<IBaseFilter> proxyFilter_;
};

}  // namespace testing_grabber
