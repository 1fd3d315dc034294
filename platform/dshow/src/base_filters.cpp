// Samples, the allocator, pins and the generic filter.
#include <cstring>
#include <cwchar>

#include "dshow/base_filters.h"
#include "dshow/guids.h"
#include "enumerators.h"

namespace dshow {

// ------------------------------------------------------------------ samples

CMediaSample::CMediaSample(CMemAllocator* allocator, LONG size)
    : allocator_(allocator),
      buffer_(size_t(size > 0 ? size : 1)),
      data_(buffer_.data()),
      size_(LONG(buffer_.size())),
      actual_(size)
{
}

// Wraps memory the caller owns: with no allocator, Release never hands the sample back or frees
// it, so its lifetime rests with whoever made it; a negative size becomes 0, and the actual length
// starts at the whole buffer.
CMediaSample::CMediaSample(BYTE* borrowed, LONG size)
    : allocator_(nullptr), data_(borrowed), size_(size > 0 ? size : 0), actual_(size_)
{
}

HRESULT CMediaSample::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // IUnknown and IMediaSample answer the same pointer, so the sample's identity is its
    // IMediaSample.
    if (riid == IID_IUnknown || riid == IID_IMediaSample)
        return GetInterface(static_cast<IMediaSample*>(this), ppv);
    return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef()
{
    return ++refCount_;
}

// At zero references an allocator sample goes back through ReturnSample, which either pools or
// deletes it; a borrowed sample is left alone.
ULONG CMediaSample::Release()
{
    const ULONG left = --refCount_;
    if (left == 0 && allocator_)
        allocator_->ReturnSample(this);
    return left;
}

HRESULT CMediaSample::GetPointer(BYTE** ppBuffer)
{
    if (!ppBuffer)
        return E_POINTER;
    *ppBuffer = data_;
    return S_OK;
}

HRESULT CMediaSample::GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd)
{
    if (!pStart || !pEnd)
        return E_POINTER;
    // Times stay unset from GetBuffer until SetTime is given a start.
    if (!timeValid_)
        return HRESULT(0x80040249u);  // VFW_E_SAMPLE_TIME_NOT_SET
    *pStart = start_;
    *pEnd = end_;
    return S_OK;
}

// A null start marks the time unset; a null end makes the interval one unit long, e.g. start
// 400000 gives end 400001.
HRESULT CMediaSample::SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd)
{
    timeValid_ = pStart != nullptr;
    if (pStart)
        start_ = *pStart;
    end_ = pEnd ? *pEnd : start_ + 1;
    return S_OK;
}

HRESULT CMediaSample::SetActualDataLength(LONG length)
{
    // The valid range is 0 to the buffer size inclusive, so a length may shrink the data but never
    // exceed the allocation.
    if (length < 0 || length > GetSize())
        return E_INVALIDARG;
    actual_ = length;
    return S_OK;
}

HRESULT CMemAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv && riid == IID_IMemAllocator)
        return GetInterface(static_cast<IMemAllocator*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// The request is stored with at least one buffer and an alignment of at least 1 (cBuffers 0
// becomes 1). Pooled free samples are deleted so later GetBuffer calls make samples of the new
// size; samples still in use are dropped in ReturnSample when their size no longer matches.
HRESULT CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual)
{
    if (!pRequest || !pActual)
        return E_POINTER;
    if (pRequest->cbBuffer < 0 || pRequest->cBuffers < 0)
        return E_INVALIDARG;
    std::lock_guard lock(lock_);
    props_ = *pRequest;
    if (props_.cBuffers < 1)
        props_.cBuffers = 1;
    if (props_.cbAlign < 1)
        props_.cbAlign = 1;
    for (CMediaSample* s : free_)
        delete s;
    free_.clear();
    *pActual = props_;
    return S_OK;
}

HRESULT CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps)
{
    if (!pProps)
        return E_POINTER;
    std::lock_guard lock(lock_);
    *pProps = props_;
    return S_OK;
}

// Commit and Decommit only switch whether GetBuffer hands out samples; no memory is made or freed
// here.
HRESULT CMemAllocator::Commit()
{
    std::lock_guard lock(lock_);
    committed_ = true;
    return S_OK;
}

HRESULT CMemAllocator::Decommit()
{
    std::lock_guard lock(lock_);
    committed_ = false;
    return S_OK;
}

// Takes the most recently returned free sample, or makes a new one of cbBuffer bytes (at least 1).
// Each sample handed out resets its actual length to the full size and clears its time, and holds
// one reference on the allocator until ReturnSample drops it, so the allocator outlives every
// sample in use.
HRESULT CMemAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*, DWORD)
{
    if (!ppBuffer)
        return E_POINTER;
    *ppBuffer = nullptr;
    CMediaSample* sample = nullptr;
    {
        std::lock_guard lock(lock_);
        if (!committed_)
            return HRESULT(0x80040211u);  // VFW_E_NOT_COMMITTED
        if (!free_.empty()) {
            sample = free_.back();
            free_.pop_back();
        }
    }
    if (!sample) {
        try {
            sample = new CMediaSample(this, props_.cbBuffer);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    sample->actual_ = sample->GetSize();
    sample->timeValid_ = false;
    NonDelegatingAddRef();  // a sample in use keeps its allocator
    sample->AddRef();
    *ppBuffer = sample;
    return S_OK;
}

// A sample is pooled only when its size equals the current buffer size (a cbBuffer of 0 means 1
// byte, as the sample constructor makes) and the pool holds fewer than cBuffers. After a change
// from 1000 to 2000 bytes, a returning 1000-byte sample is deleted.
void CMemAllocator::ReturnSample(CMediaSample* sample)
{
    {
        std::lock_guard lock(lock_);
        if (sample->GetSize() == (props_.cbBuffer > 0 ? props_.cbBuffer : 1) &&
            free_.size() < size_t(props_.cBuffers))
            free_.push_back(sample);
        else
            delete sample;
    }
    NonDelegatingRelease();
}

// Only pooled samples remain to delete, since a sample in use still holds a reference on the
// allocator.
CMemAllocator::~CMemAllocator()
{
    for (CMediaSample* s : free_)
        delete s;
}

// --------------------------------------------------------------------- pins

CBasePin::CBasePin(CBaseFilter* filter, const wchar_t* name, PIN_DIRECTION dir)
    : filter_(filter), name_(name ? name : L""), dir_(dir)
{
}

CBasePin::~CBasePin()
{
    if (connected_)
        connected_->Release();
}

HRESULT CBasePin::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // IPin and IUnknown are answered separately: IUnknown comes from PinUnknown rather than the
    // IPin pointer.
    if (riid == IID_IPin)
        return GetInterface(static_cast<IPin*>(this), ppv);
    if (riid == IID_IUnknown)
        return GetInterface(PinUnknown(), ppv);
    return E_NOINTERFACE;
}

// A pin has no count of its own; its references are the owning filter's, so a pin keeps its filter
// alive.
ULONG CBasePin::AddRef()
{
    return filter_->NonDelegatingAddRef();
}

ULONG CBasePin::Release()
{
    return filter_->NonDelegatingRelease();
}

// Order matters: our own check, then the receiver's acceptance, then our side records the peer,
// the type and CompleteConnect. If either of the last two fails, both sides are disconnected and
// the type reset, so no half connection remains.
HRESULT CBasePin::TryMediaType(IPin* pReceivePin, const CMediaType& mt)
{
    if (CheckMediaType(&mt) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    HRESULT hr = pReceivePin->ReceiveConnection(this, &mt);
    if (FAILED(hr))
        return hr;
    connected_ = pReceivePin;
    connected_->AddRef();
    hr = SetMediaType(&mt);
    if (SUCCEEDED(hr))
        hr = CompleteConnect(pReceivePin);
    if (FAILED(hr)) {
        pReceivePin->Disconnect();
        BreakConnect();
        connected_->Release();
        connected_ = nullptr;
        mt_ = CMediaType();
        return hr;
    }
    return S_OK;
}

// A pin connects once, and only while its filter is stopped.
HRESULT CBasePin::ConnectableNow() const
{
    if (connected_)
        return VFW_E_ALREADY_CONNECTED;
    return filter_->State() == State_Stopped ? S_OK : VFW_E_NOT_STOPPED;
}

// Runs under the filter lock and only from an output to an input. A complete type (major type,
// format type and format block) is tried alone; otherwise pmt acts as a partial filter over the
// candidates.
HRESULT CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt)
{
    if (!pReceivePin)
        return E_POINTER;
    std::lock_guard lock(filter_->FilterLock());
    if (HRESULT hr = ConnectableNow(); hr != S_OK)
        return hr;
    PIN_DIRECTION otherDir;
    if (dir_ != PINDIR_OUTPUT || FAILED(pReceivePin->QueryDirection(&otherDir)) || otherDir != PINDIR_INPUT)
        return VFW_E_INVALID_DIRECTION;

    // A complete type is tried as it is.
    if (pmt && pmt->majortype != GUID_NULL && pmt->formattype != GUID_NULL && pmt->pbFormat)
        return SUCCEEDED(TryMediaType(pReceivePin, CMediaType(*pmt))) ? S_OK : VFW_E_NO_ACCEPTABLE_TYPES;

    HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
    // Our own preferred types, then the receiver's.
    for (int i = 0;; ++i) {
        CMediaType mt;
        if (GetMediaType(i, &mt) != S_OK)
            break;
        if (pmt && !mt.MatchesPartial(*pmt))
            continue;
        if (SUCCEEDED(last = TryMediaType(pReceivePin, mt)))
            return S_OK;
    }
    // Each type from the receiver's enumerator is copied and then freed with DeleteMediaType, as
    // the enumerator contract requires.
    ComPtr<IEnumMediaTypes> types;
    if (SUCCEEDED(pReceivePin->EnumMediaTypes(types.put())) && types) {
        AM_MEDIA_TYPE* p = nullptr;
        while (types->Next(1, &p, nullptr) == S_OK) {
            CMediaType mt(*p);
            DeleteMediaType(p);
            if (pmt && !mt.MatchesPartial(*pmt))
                continue;
            if (SUCCEEDED(last = TryMediaType(pReceivePin, mt)))
                return S_OK;
        }
    }
    return VFW_E_NO_ACCEPTABLE_TYPES;
}

// The input side accepts or refuses without calling back; on refusal it undoes its own state and
// returns the failure, which the connecting pin's TryMediaType then reports.
HRESULT CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt)
{
    if (!pConnector || !pmt)
        return E_POINTER;
    std::lock_guard lock(filter_->FilterLock());
    if (HRESULT hr = ConnectableNow(); hr != S_OK)
        return hr;
    if (dir_ != PINDIR_INPUT)
        return VFW_E_INVALID_DIRECTION;
    const CMediaType mt(*pmt);
    if (CheckMediaType(&mt) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    connected_ = pConnector;
    connected_->AddRef();
    HRESULT hr = SetMediaType(&mt);
    if (SUCCEEDED(hr))
        hr = CompleteConnect(pConnector);
    if (FAILED(hr)) {
        BreakConnect();
        connected_->Release();
        connected_ = nullptr;
        mt_ = CMediaType();
    }
    return hr;
}

// Undoes only this side: S_FALSE when free, and refused unless the filter is stopped. The peer
// must be disconnected separately.
HRESULT CBasePin::Disconnect()
{
    std::lock_guard lock(filter_->FilterLock());
    if (!connected_)
        return S_FALSE;
    if (filter_->State() != State_Stopped)
        return VFW_E_NOT_STOPPED;
    BreakConnect();
    connected_->Release();
    connected_ = nullptr;
    mt_ = CMediaType();
    return S_OK;
}

// On a free pin null is written along with VFW_E_NOT_CONNECTED; a connected peer is returned with
// an added reference.
HRESULT CBasePin::ConnectedTo(IPin** ppPin)
{
    if (!ppPin)
        return E_POINTER;
    std::lock_guard lock(filter_->FilterLock());
    *ppPin = connected_;
    if (!connected_)
        return VFW_E_NOT_CONNECTED;
    connected_->AddRef();
    return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt)
{
    if (!pmt)
        return E_POINTER;
    std::lock_guard lock(filter_->FilterLock());
    // An empty type is still copied out so the caller's record is defined and safe to free.
    if (!connected_) {
        CMediaType empty;
        CopyMediaType(pmt, &empty);
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(pmt, &mt_);
}

// The name is cut to 127 characters plus a terminator; the filter comes with a reference the
// caller releases.
HRESULT CBasePin::QueryPinInfo(PIN_INFO* pInfo)
{
    if (!pInfo)
        return E_POINTER;
    pInfo->pFilter = filter_;
    filter_->AddRef();
    pInfo->dir = dir_;
    std::wcsncpy(pInfo->achName, name_.c_str(), MAX_PIN_NAME - 1);
    pInfo->achName[MAX_PIN_NAME - 1] = 0;
    return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* pDir)
{
    if (!pDir)
        return E_POINTER;
    *pDir = dir_;
    return S_OK;
}

// A refused type gives S_FALSE, not a failure code.
HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt)
{
    if (!pmt)
        return E_POINTER;
    const CMediaType mt(*pmt);
    return CheckMediaType(&mt) == S_OK ? S_OK : S_FALSE;
}

// A snapshot of GetMediaType at this moment, starting at index 0 and stopping at the first index
// that is not S_OK.
HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    std::vector<CMediaType> types;
    for (int i = 0;; ++i) {
        CMediaType mt;
        if (GetMediaType(i, &mt) != S_OK)
            break;
        types.push_back(mt);
    }
    return CreateMediaTypeEnum(std::move(types), ppEnum);
}

// The base pin has no category; FindPin and FindInterface only match pins that override this.
HRESULT CBasePin::QueryCategory(GUID* pCategory)
{
    return pCategory ? E_NOTIMPL : E_POINTER;
}

// The base pin offers no types, so Connect falls back to the receiver's list.
HRESULT CBasePin::GetMediaType(int position, CMediaType*)
{
    return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

HRESULT CBasePin::SetMediaType(const CMediaType* pmt)
{
    mt_ = *pmt;
    return S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin*)
{
    return S_OK;
}

HRESULT CBasePin::BreakConnect()
{
    return S_OK;
}

CBaseInputPin::CBaseInputPin(CBaseFilter* filter, const wchar_t* name) : CBasePin(filter, name, PINDIR_INPUT) {}

HRESULT CBaseInputPin::QueryInterface(REFIID riid, void** ppv)
{
    // Input pins add IMemInputPin on top of the IPin answers.
    if (ppv && riid == IID_IMemInputPin)
        return GetInterface(static_cast<IMemInputPin*>(this), ppv);
    return CBasePin::QueryInterface(riid, ppv);
}

// Made on first request and kept, so each call returns the same allocator with an added reference,
// until NotifyAllocator replaces it.
HRESULT CBaseInputPin::GetAllocator(IMemAllocator** ppAllocator)
{
    if (!ppAllocator)
        return E_POINTER;
    if (!allocator_) {
        auto* a = new CMemAllocator();
        a->NonDelegatingQueryInterface(IID_IMemAllocator, allocator_.putVoid());
    }
    *ppAllocator = allocator_.get();
    allocator_->AddRef();
    return S_OK;
}

// Adopts whatever allocator the upstream pin settled on; the read-only flag is not kept.
HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL)
{
    allocator_ = pAllocator;
    return S_OK;
}

// The base only refuses samples while stopped; a derived pin does the actual processing.
HRESULT CBaseInputPin::Receive(IMediaSample* pSample)
{
    if (!pSample)
        return E_POINTER;
    return filter_->State() == State_Stopped ? VFW_E_WRONG_STATE : S_OK;
}

CBaseOutputPin::CBaseOutputPin(CBaseFilter* filter, const wchar_t* name) : CBasePin(filter, name, PINDIR_OUTPUT) {}

// Uses the receiver's allocator, or a new one when it offers none. DecideBufferSize fills the
// request; properties grow only when the request is larger, e.g. current 1 buffer of 0 bytes
// against a request of 4 of 460800 calls SetProperties. The receiver is then told, and the
// allocator committed, without which GetBuffer fails.
HRESULT CBaseOutputPin::CompleteConnect(IPin* pReceivePin)
{
    ComPtr<IMemInputPin> input;
    if (FAILED(pReceivePin->QueryInterface(IID_IMemInputPin, input.putVoid())))
        return E_NOINTERFACE;
    ComPtr<IMemAllocator> allocator;
    if (FAILED(input->GetAllocator(allocator.put())) || !allocator) {
        auto* a = new CMemAllocator();
        a->NonDelegatingQueryInterface(IID_IMemAllocator, allocator.putVoid());
    }
    ALLOCATOR_PROPERTIES request{0, 0, 0, 0};
    HRESULT hr = DecideBufferSize(allocator.get(), &request);
    if (FAILED(hr))
        return hr;
    ALLOCATOR_PROPERTIES actual{};
    allocator->GetProperties(&actual);
    if (request.cbBuffer > actual.cbBuffer || request.cBuffers > actual.cBuffers) {
        if (FAILED(hr = allocator->SetProperties(&request, &actual)))
            return hr;
    }
    input->NotifyAllocator(allocator.get(), FALSE);
    allocator->Commit();
    input_ = input;
    allocator_ = allocator;
    return S_OK;
}

// Decommitting first makes any later GetDeliveryBuffer on a stale allocator fail instead of
// handing out samples.
HRESULT CBaseOutputPin::BreakConnect()
{
    if (allocator_)
        allocator_->Decommit();
    input_.reset();
    allocator_.reset();
    return S_OK;
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample)
{
    if (!ppSample)
        return E_POINTER;
    if (!allocator_)
        return VFW_E_NO_ALLOCATOR;
    return allocator_->GetBuffer(ppSample, nullptr, nullptr, 0);
}

// The receiver's Receive runs synchronously on the caller's thread, usually the streaming thread.
HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample)
{
    if (!input_)
        return VFW_E_NOT_CONNECTED;
    return input_->Receive(pSample);
}

// End of stream goes through the connected IPin, not the memory input.
HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    if (!connected_)
        return VFW_E_NOT_CONNECTED;
    return connected_->EndOfStream();
}

// ------------------------------------------------------------------ filters

CBaseFilter::CBaseFilter(const CLSID&) {}

HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    // IBaseFilter derives from IMediaFilter, so one pointer answers both.
    if (ppv && (riid == IID_IBaseFilter || riid == IID_IMediaFilter))
        return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseFilter::Stop()
{
    std::lock_guard lock(lock_);
    HRESULT result = S_OK;
    // The state changes before the pins go inactive; every connected pin is visited, and the first
    // failure is the one reported.
    if (state_ != State_Stopped) {
        state_ = State_Stopped;
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Inactive();
                if (FAILED(hr) && SUCCEEDED(result))
                    result = hr;
            }
        }
    }
    return result;
}

HRESULT CBaseFilter::Pause()
{
    std::lock_guard lock(lock_);
    // From stopped, connected pins become active; on a failure the pins before it are made
    // inactive again and the state stays stopped. From running, only the state changes to paused.
    if (state_ == State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Active();
                if (FAILED(hr)) {
                    for (int j = 0; j < i; ++j)
                        if (GetPin(j) && GetPin(j)->IsConnected())
                            GetPin(j)->Inactive();
                    return hr;
                }
            }
        }
    }
    state_ = State_Paused;
    return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME start)
{
    std::lock_guard lock(lock_);
    if (state_ == State_Stopped) {
        HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    // Each connected pin gets the start time; a pin that fails ends the loop with the state
    // already running.
    if (state_ != State_Running) {
        state_ = State_Running;
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Run(start);
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    return S_OK;
}

// The timeout is ignored: state changes here finish before returning.
HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* pState)
{
    if (!pState)
        return E_POINTER;
    *pState = state_;
    return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** ppEnum)
{
    std::vector<ComPtr<IPin>> pins;
    for (int i = 0; i < GetPinCount(); ++i)
        if (CBasePin* pin = GetPin(i))
            pins.emplace_back(static_cast<IPin*>(pin));
    return CreatePinEnum(std::move(pins), ppEnum);
}

// Matches the pin name exactly and returns the pin with a reference.
HRESULT CBaseFilter::FindPin(LPCWSTR id, IPin** ppPin)
{
    if (!id || !ppPin)
        return E_POINTER;
    *ppPin = nullptr;
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* pin = GetPin(i);
        if (pin && pin->Name() == id) {
            *ppPin = pin;
            pin->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo)
{
    if (!pInfo)
        return E_POINTER;
    std::lock_guard lock(lock_);
    std::wcsncpy(pInfo->achName, name_.c_str(), MAX_FILTER_NAME - 1);
    pInfo->achName[MAX_FILTER_NAME - 1] = 0;
    pInfo->pGraph = graph_;
    if (pInfo->pGraph)
        pInfo->pGraph->AddRef();
    return S_OK;
}

// The graph is not referenced, since it owns the filter; a null name is stored as empty.
HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR name)
{
    std::lock_guard lock(lock_);
    graph_ = pGraph;
    name_ = name ? name : L"";
    return S_OK;
}

HRESULT CBaseFilter::NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2)
{
    // Without the filter lock: a streaming thread reports while Stop holds it.
    IFilterGraph* graph = graph_;
    // E_NOTIMPL when the filter is outside a graph or the graph has no event sink.
    if (!graph)
        return E_NOTIMPL;
    ComPtr<IMediaEventSink> sink;
    if (FAILED(graph->QueryInterface(IID_IMediaEventSink, sink.putVoid())))
        return E_NOTIMPL;
    return sink->Notify(code, param1, param2);
}

}  // namespace dshow
