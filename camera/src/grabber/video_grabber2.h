// The camera grabber: lists the video-input devices, describes their
// formats, opens one device in a graph of its own (device -> converter when
// needed -> ProxyTransform -> null renderer), exposes its properties and
// hands every 24-bit frame to an IVideoCallback on the streaming thread.
#pragma once

#include "camera/components.h"
#include "camera/proxy_transform.h"
#include "camera/simple_enumerator.h"
#include "dshow/dshow.h"

class VideoGrabber2 final : public IVideoGrabber2,
                            public IBCommonObj,
                            public IVideoGrabber2Utilities,
                            public IVideoGrabber2Properties,
                            public IVideoGrabber2Capabilities {
public:
    // Throws -1 when the device enumerator cannot be created.
    VideoGrabber2();
    ~VideoGrabber2() override;
    VideoGrabber2(const VideoGrabber2&) = delete;
    VideoGrabber2& operator=(const VideoGrabber2&) = delete;

    // IBCommon (the same answers through every interface)
    const char* GetName() override { return "IVideoGrabber2"; }
    const char* GetVersion() override { return "2.0"; }
    const char* GetErrorText(int) override { return kGrabberErrorText; }
    const char* GetLastErrorText() override { return kGrabberErrorText; }
    int GetLastError() override { return 0; }

    // IBCommonObj
    void* QueryInterface(const char* name) override;
    void Release() override { delete this; }

    // IVideoGrabber2
    int OpenWithFormatIndex(int device, int channel, int formatIndex, float rate, int width, int height,
                            IVideoCallback* callback) override;
    int Open(int device, int channel, float rate, int width, int height, IVideoCallback* callback) override;
    int Start() override;
    int Stop() override;
    int Pause() override;
    int Resume() override;

    // IVideoGrabber2Utilities
    int64_t GetPerformanceCounter() override;
    int64_t GetPerformanceFrequency() override;
    IFrameImageData* NewFrame() override;
    int InitializeCom(int flag) override;
    int UninitializeCom(int flag) override;

    // IVideoGrabber2Properties
    int SetCameraProperty(int channel, int id, int value, int flags) override;
    int GetCameraProperty(int channel, int id, int* pValue, int* pFlags) override;
    int GetCameraPropertyRange(int channel, int id, int* pMin, int* pMax, int* pStep, int* pDefault,
                               int* pFlags) override;
    int Reserved9(int) override { return 0; }
    int Reserved10(int, int) override { return 0; }

    // IVideoGrabber2Capabilities
    int GetDeviceCount() override;
    IMultipletCapabilities* GetDeviceCapabilities(int device) override;

    // The block the proxy hands to the sample procedure.
    struct CallbackBlock {
        IVideoCallback* callback = nullptr;
        int64_t device = -1;
    };

private:
    enum class FormatChoice { ByRate, ByIndex };
    int openDevice(int device, FormatChoice choice, int formatIndex, float rate, int width, int height,
                   IVideoCallback* callback);
    int buildGraph(int device);
    void close();
    void removeDownstream(dshow::IBaseFilter* filter);

    int32_t device_ = -1;
    dshow::ComPtr<dshow::IBaseFilter> source_;
    dshow::ComPtr<dshow::IBaseFilter> demultiplexer_;
    dshow::ComPtr<dshow::IAMVideoProcAmp> procAmp_;
    dshow::ComPtr<dshow::IAMCameraControl> cameraControl_;
    dshow::ComPtr<IProxyTransform> proxy_;
    dshow::ComPtr<dshow::IGraphBuilder> graph_;
    dshow::ComPtr<dshow::ICaptureGraphBuilder2> builder_;
    dshow::ComPtr<dshow::IMediaControl> control_;
    dshow::ComPtr<dshow::IVideoWindow> window_;
    CallbackBlock block_;
    BSimpleEnumerator enumerator_;
};
