// The proxy filter: type checks, the sample hand-over and the preview that
// stays unready while its class id is not registered.
#include "camera/proxy_transform.h"

#include <cstring>

#include "first_pin.h"
#include "win32/sync.h"

using namespace dshow;

// Fixed ids of this system; nothing outside it uses them.
const IID IID_IProxyTransform = {0x4b1e52a0u, 0x8c3d, 0x4f19, {0xa6, 0x2e, 0x51, 0x90, 0x7d, 0x13, 0xc4, 0x08}};
const CLSID CLSID_ProxyTransform = {0x4b1e52a1u, 0x8c3d, 0x4f19, {0xa6, 0x2e, 0x51, 0x90, 0x7d, 0x13, 0xc4, 0x08}};
const CLSID CLSID_ProxyTransformPropertyPage = {0x4b1e52a2u, 0x8c3d, 0x4f19,
                                                {0xa6, 0x2e, 0x51, 0x90, 0x7d, 0x13, 0xc4, 0x08}};

namespace {

// The window message that graph events are posted with to the preview's parent (see ShowPreview).
constexpr LONG kPreviewNotifyMessage = 1037;
constexpr LONG kWindowStyleMask = LONG(0xff3fffffu);  // without caption and border
// Or'd into the style so the video window becomes a child of its owner.
constexpr LONG kWindowStyleChild = 0x40000000;

}  // namespace

ProxyTransform::ProxyTransform() : CTransInPlaceFilter(CLSID_ProxyTransform) {}

// Tears down any preview graph still built, stopping it first.
ProxyTransform::~ProxyTransform()
{
    releasePreview();
}

// Answers its own two interfaces and leaves all others, IUnknown included, to the base class. A
// null ppv is refused first.
HRESULT ProxyTransform::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IProxyTransform)
        return GetInterface(static_cast<IProxyTransform*>(this), ppv);
    if (riid == IID_ISpecifyPropertyPages)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
}

// The bitmap header is read only from a block long enough to hold the whole
// video header: a short block is refused rather than read past its end.
HRESULT ProxyTransform::CheckInputType(const CMediaType* mtIn)
{
    if (!mtIn)
        return E_POINTER;
    const VIDEOINFOHEADER* vih = mtIn->VideoInfo();
    if (!vih)
        return E_INVALIDARG;
    // Only uncompressed 24-bit video is accepted (compression 0 is BI_RGB). For example, 32-bit or
    // YUY2 input gives E_INVALIDARG.
    return vih->bmiHeader.biBitCount == 24 && vih->bmiHeader.biCompression == 0 ? S_OK : E_INVALIDARG;
}

HRESULT ProxyTransform::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut)
{
    if (!mtIn || !mtOut)
        return E_POINTER;
    // The input is checked again so that `in` is known to have a video header before it is
    // compared.
    if (CheckInputType(mtIn) != S_OK)
        return E_INVALIDARG;
    const VIDEOINFOHEADER* in = mtIn->VideoInfo();
    const VIDEOINFOHEADER* out = mtOut->VideoInfo();
    if (!out)
        return E_INVALIDARG;
    // The output must carry a byte-identical bitmap header, since samples are passed on in place
    // with the same size and format.
    return std::memcmp(&in->bmiHeader, &out->bmiHeader, sizeof(::BITMAPINFOHEADER)) == 0 ? S_OK : E_INVALIDARG;
}

// The allocator's proposed properties are left untouched. This fails only while the input pin is
// unconnected.
HRESULT ProxyTransform::DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*)
{
    return input_->IsConnected() ? S_OK : E_UNEXPECTED;
}

HRESULT ProxyTransform::GetMediaType(int position, CMediaType* pmt)
{
    if (!input_->IsConnected())
        return E_UNEXPECTED;
    if (position < 0)
        return E_INVALIDARG;
    // Exactly one output type is offered, the input's current one. Position 0 gives it, and any
    // higher position ends the list.
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    if (!pmt)
        return E_POINTER;
    *pmt = input_->CurrentMediaType();
    return S_OK;
}

// The sample goes downstream unchanged. The callback only sees the buffer, the input's video
// header and the data length. S_OK comes back even with no callback, so the stream keeps flowing.
HRESULT ProxyTransform::Transform(IMediaSample* pSample)
{
    // Procedure and context are read as one pair: a procedure must never be
    // called with the context of another.
    SampleProc proc;
    void* context;
    {
        std::lock_guard lock(procLock_);
        proc = proc_;
        context = context_;
    }
    if (!proc || !pSample)
        return S_OK;
    BYTE* buffer = nullptr;
    pSample->GetPointer(&buffer);
    const VIDEOINFOHEADER* header = input_->CurrentMediaType().VideoInfo();
    ProxySample sample{buffer, header, pSample->GetActualDataLength()};
    // The call runs outside procLock_, so a callback may itself call SetSampleCallback without
    // deadlock. A pair read just before a swap can still run once.
    proc(&sample, context);
    return S_OK;
}

// Swaps the procedure and context under the lock Transform reads them with. A null proc turns the
// callback off. Only the previous procedure, not its context, goes to pPrevious.
HRESULT ProxyTransform::SetSampleCallback(SampleProc proc, SampleProc* pPrevious, void* context)
{
    std::lock_guard lock(procLock_);
    if (pPrevious)
        *pPrevious = proc_;
    proc_ = proc;
    context_ = context;
    return S_OK;
}

// Behaves exactly as SetSampleCallback.
HRESULT ProxyTransform::SetSampleCallbackAgain(SampleProc proc, SampleProc* pPrevious, void* context)
{
    return SetSampleCallback(proc, pPrevious, context);
}

HRESULT ProxyTransform::StartPreview()
{
    // A failed COM start leaves the preview unready. S_OK is returned on every path here.
    const bool comReady = win32::CoInitialize(nullptr) >= 0;
    // ShowPreview and StopPreview do nothing while this is false.
    previewReady_ = comReady && buildPreview();
    if (!previewReady_) {
        releasePreview();
        if (comReady)
            win32::CoUninitialize();  // nothing of the preview stays to need it
    }
    return S_OK;
}

// Step 1: the first video-input device and a second proxy by class id;
// step 2: a graph of the two. Any failure leaves nothing behind.
bool ProxyTransform::buildPreview()
{
    ComPtr<ICreateDevEnum> devEnum;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                devEnum.putVoid())))
        return false;
    ComPtr<IEnumMoniker> monikers;
    // S_FALSE, which an empty category returns, counts as failure like any code other than S_OK.
    if (devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.put(), 0) != S_OK)
        return false;
    IMoniker* first = nullptr;
    if (monikers->Next(1, &first, nullptr) != S_OK)
        return false;
    ComPtr<IMoniker> moniker = ComPtr<IMoniker>::attach(first);
    if (FAILED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, previewDevice_.putVoid())))
        return false;
    FILTER_INFO info{};
    // QueryFilterInfo adds a reference to the graph it names. That reference is dropped at once,
    // since only the call's success is used here.
    if (FAILED(previewDevice_->QueryFilterInfo(&info)))
        return false;
    if (info.pGraph)
        info.pGraph->Release();
    // The second proxy is created through COM by class id, so this fails while
    // CLSID_ProxyTransform is not registered, and the preview stays unready.
    if (FAILED(CoCreateInstance(CLSID_ProxyTransform, nullptr, CLSCTX_INPROC_SERVER, IID_IProxyTransform,
                                previewProxy_.putVoid())))
        return false;

    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                previewGraph_.putVoid())))
        return false;
    // These three are optional. A missing one only skips its part of ShowPreview and StopPreview.
    previewGraph_->QueryInterface(IID_IMediaControl, previewControl_.putVoid());
    previewGraph_->QueryInterface(IID_IMediaEventEx, previewEvents_.putVoid());
    previewGraph_->QueryInterface(IID_IVideoWindow, previewWindow_.putVoid());
    if (FAILED(previewGraph_->QueryInterface(IID_IFilterGraph, previewFilterGraph_.putVoid())))
        return true;
    ComPtr<IBaseFilter> proxyFilter;
    if (FAILED(previewProxy_->QueryInterface(IID_IBaseFilter, proxyFilter.putVoid())))
        return false;
    // The device's first output pin feeds the proxy's input. Rendering the proxy's output lets the
    // graph add the renderer that owns the video window.
    ComPtr<IPin> deviceOut = firstPin(previewDevice_.get(), PINDIR_OUTPUT);
    ComPtr<IPin> proxyIn = firstPin(proxyFilter.get(), PINDIR_INPUT);
    ComPtr<IPin> proxyOut = firstPin(proxyFilter.get(), PINDIR_OUTPUT);
    if (!deviceOut || !proxyIn || !proxyOut)
        return true;
    if (FAILED(previewGraph_->AddFilter(previewDevice_.get(), L"Video Source")) ||
        FAILED(previewGraph_->AddFilter(proxyFilter.get(), L"Script processing")) ||
        FAILED(previewGraph_->Connect(deviceOut.get(), proxyIn.get())) ||
        FAILED(previewGraph_->Render(proxyOut.get())))
        return false;
    AM_MEDIA_TYPE mt{};
    // cbFormat is checked first, so pbFormat is read only when it holds a whole VIDEOINFOHEADER.
    const bool ok = SUCCEEDED(proxyIn->ConnectionMediaType(&mt)) && mt.cbFormat >= sizeof(VIDEOINFOHEADER) &&
                    reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader.biBitCount == 24;
    // Frees the format block of the connection type, whether or not the check passed.
    FreeMediaType(mt);
    return ok;
}

// Stops the graph, then drops the graph's interfaces before the graph and the filters. Both flags
// end false until StartPreview succeeds again.
void ProxyTransform::releasePreview()
{
    if (previewControl_)
        previewControl_->Stop();
    previewEvents_.reset();
    previewWindow_.reset();
    previewFilterGraph_.reset();
    previewControl_.reset();
    previewGraph_.reset();
    previewProxy_.reset();
    previewDevice_.reset();
    previewReady_ = false;
    previewing_ = false;
}

// Makes the video window a borderless child of parent, sends its messages and the graph's events
// to parent, then runs the graph.
HRESULT ProxyTransform::ShowPreview(OAHWND parent)
{
    if (!previewReady_)
        return S_OK;
    if (previewWindow_)
        previewWindow_->put_Owner(parent);
    if (previewEvents_) {
        previewEvents_->SetNotifyWindow(parent, kPreviewNotifyMessage, 0);
        previewEvents_->SetNotifyFlags(0);
        // With default handling of EC_COMPLETE cancelled, the end of the stream reaches parent as
        // an event.
        previewEvents_->CancelDefaultHandling(EC_COMPLETE);
    }
    if (previewWindow_) {
        LONG style = 0;
        previewWindow_->get_WindowStyle(&style);
        previewWindow_->put_WindowStyle((style & kWindowStyleMask) | kWindowStyleChild);
        previewWindow_->put_MessageDrain(parent);
        previewWindow_->SetWindowPosition(0, 0, 0, 0);  // no client rectangle on this platform
    }
    if (previewControl_)
        previewControl_->Run();
    previewing_ = true;
    return S_OK;
}

HRESULT ProxyTransform::StopPreview()
{
    if (!previewReady_)
        return S_OK;
    // StopWhenReady lets the graph cue data before stopping. The window is hidden and detached
    // from parent, but the graph is kept for a later ShowPreview.
    if (previewControl_)
        previewControl_->StopWhenReady();
    if (previewWindow_) {
        previewWindow_->put_Visible(0);
        previewWindow_->put_Owner(0);
        previewWindow_->put_MessageDrain(0);
    }
    previewing_ = false;
    return S_OK;
}

HRESULT ProxyTransform::GetPages(CAUUID* pPages)
{
    if (!pPages)
        return E_POINTER;
    // Allocated with CoTaskMemAlloc because the caller of GetPages frees pElems with
    // CoTaskMemFree.
    pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pPages->pElems) {
        // Zeroed so the caller sees no pages to free.
        pPages->cElems = 0;
        return E_OUTOFMEMORY;
    }
    pPages->cElems = 1;
    pPages->pElems[0] = CLSID_ProxyTransformPropertyPage;
    return S_OK;
}
