// camera/proxy_transform.h - the in-place filter that every grabber graph
// puts between its source and a null renderer. It accepts uncompressed
// 24-bit RGB only, passes every sample on unchanged, and hands each sample's
// buffer and video header to the procedure the grabber set, on the streaming
// thread. Grabbers create it with new (it is never created by class id) and
// add it as "RAWPTcapt" (camera graphs) or "RAWPTfilecapt" (file graphs).
//
// The preview facility needs a second proxy created by class id, and no
// class id of this filter is registered: StartPreview answers S_OK with the
// preview left unready, and ShowPreview and StopPreview then do nothing.
#pragma once

#include <mutex>

#include "dshow/dshow.h"

struct ProxySample {
    dshow::BYTE* Buffer;                     // the sample's data
    const dshow::VIDEOINFOHEADER* Header;    // the input connection's format
    dshow::LONG Length;                      // the bytes the sample holds
};

typedef void (*SampleProc)(ProxySample* sample, void* context);

extern const dshow::IID IID_IProxyTransform;
extern const dshow::CLSID CLSID_ProxyTransform;
extern const dshow::CLSID CLSID_ProxyTransformPropertyPage;

struct IProxyTransform : dshow::IUnknown {
    // Stores procedure and context together; reports the previous procedure
    // when pPrevious is not null. S_OK.
    virtual dshow::HRESULT SetSampleCallback(SampleProc proc, SampleProc* pPrevious, void* context) = 0;  // 3
    virtual dshow::HRESULT SetSampleCallbackAgain(SampleProc proc, SampleProc* pPrevious, void* context) = 0;  // 4
    virtual dshow::HRESULT StartPreview() = 0;                                  // 5
    virtual dshow::HRESULT ShowPreview(dshow::OAHWND parent) = 0;               // 6
    virtual dshow::HRESULT StopPreview() = 0;                                   // 7
};

class ProxyTransform final : public dshow::CTransInPlaceFilter,
                             public IProxyTransform,
                             public dshow::ISpecifyPropertyPages {
public:
    ProxyTransform();
    ~ProxyTransform() override;

    DECLARE_IUNKNOWN
    dshow::HRESULT NonDelegatingQueryInterface(dshow::REFIID riid, void** ppv) override;

    dshow::HRESULT CheckInputType(const dshow::CMediaType* mtIn) override;
    dshow::HRESULT CheckTransform(const dshow::CMediaType* mtIn, const dshow::CMediaType* mtOut) override;
    dshow::HRESULT DecideBufferSize(dshow::IMemAllocator* pAllocator, dshow::ALLOCATOR_PROPERTIES* pRequest) override;
    dshow::HRESULT GetMediaType(int position, dshow::CMediaType* pmt) override;
    dshow::HRESULT Transform(dshow::IMediaSample* pSample) override;

    dshow::HRESULT SetSampleCallback(SampleProc proc, SampleProc* pPrevious, void* context) override;
    dshow::HRESULT SetSampleCallbackAgain(SampleProc proc, SampleProc* pPrevious, void* context) override;
    dshow::HRESULT StartPreview() override;
    dshow::HRESULT ShowPreview(dshow::OAHWND parent) override;
    dshow::HRESULT StopPreview() override;

    dshow::HRESULT GetPages(dshow::CAUUID* pPages) override;

    bool PreviewReady() const { return previewReady_; }
    bool Previewing() const { return previewing_; }

protected:
    dshow::IUnknown* UnknownInterface() override { return static_cast<dshow::IBaseFilter*>(this); }

private:
    bool buildPreview();
    void releasePreview();

    std::mutex procLock_;
    SampleProc proc_ = nullptr;
    void* context_ = nullptr;

    dshow::ComPtr<dshow::IBaseFilter> previewDevice_;
    dshow::ComPtr<IProxyTransform> previewProxy_;
    dshow::ComPtr<dshow::IGraphBuilder> previewGraph_;
    dshow::ComPtr<dshow::IMediaControl> previewControl_;
    dshow::ComPtr<dshow::IVideoWindow> previewWindow_;
    dshow::ComPtr<dshow::IFilterGraph> previewFilterGraph_;
    dshow::ComPtr<dshow::IMediaEventEx> previewEvents_;
    bool previewReady_ = false;
    bool previewing_ = false;
};
