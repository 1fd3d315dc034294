// dshow/base_filters.h - base classes for filters and pins: the generic
// filter, input and output pins, a memory allocator, the source filter, the
// copying transform and the in-place transform.
//
// Samples are pushed: a source's streaming thread fills a sample and delivers
// it synchronously through every downstream Receive, and a receiver is done
// with the sample's bytes when its Receive returns. A filter's pins share the
// filter's reference count. Stopping a filter that has a streaming thread
// joins that thread, so a graph's Stop is synchronous.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dshow/interfaces.h"

namespace dshow {

class CBaseFilter;

// ------------------------------------------------------------------ samples

class CMemAllocator;

class CMediaSample final : public IMediaSample {
public:
    CMediaSample(CMemAllocator* allocator, LONG size);
    // A sample over bytes that stay their owner's, for a source that holds a
    // buffer for one call only (a camera driver's mapped buffer) and delivers
    // it as it is rather than copied into a sample of its allocator. Delivery
    // is synchronous and no receiver keeps a sample past its Receive, so the
    // sample lives on the delivering thread's stack for that one delivery;
    // references counted meanwhile never free it.
    CMediaSample(BYTE* borrowed, LONG size);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetPointer(BYTE** ppBuffer) override;
    LONG GetSize() override { return size_; }
    HRESULT GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override;
    HRESULT SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override;
    // No receiver asks for these flags: they are accepted and not kept.
    HRESULT SetSyncPoint(BOOL) override { return S_OK; }
    HRESULT SetDiscontinuity(BOOL) override { return S_OK; }
    LONG GetActualDataLength() override { return actual_; }
    HRESULT SetActualDataLength(LONG length) override;

private:
    friend class CMemAllocator;
    CMemAllocator* allocator_;  // null for borrowed bytes
    std::atomic<ULONG> refCount_{0};
    std::vector<BYTE> buffer_;  // empty for borrowed bytes
    BYTE* data_;
    LONG size_;
    LONG actual_ = 0;
    REFERENCE_TIME start_ = 0, end_ = 0;
    bool timeValid_ = false;
};

// Hands out samples of cbBuffer bytes; a sample in use keeps the allocator.
class CMemAllocator final : public CUnknown, public IMemAllocator {
public:
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
    HRESULT Commit() override;
    HRESULT Decommit() override;
    HRESULT GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd, DWORD flags) override;

    void ReturnSample(CMediaSample* sample);
    ~CMemAllocator() override;

protected:
    IUnknown* UnknownInterface() override { return static_cast<IMemAllocator*>(this); }

private:
    std::mutex lock_;
    ALLOCATOR_PROPERTIES props_{1, 0, 1, 0};
    bool committed_ = false;
    std::vector<CMediaSample*> free_;
};

// -------------------------------------------------------------------- pins

class CBasePin : public IPin {
public:
    CBasePin(CBaseFilter* filter, const wchar_t* name, PIN_DIRECTION dir);
    virtual ~CBasePin();

    // IUnknown: the filter's count.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
    HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** ppPin) override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
    HRESULT QueryPinInfo(PIN_INFO* pInfo) override;
    HRESULT QueryDirection(PIN_DIRECTION* pDir) override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    HRESULT EndOfStream() override { return S_OK; }
    HRESULT QueryCategory(GUID* pCategory) override;

    // For derived pins.
    virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
    // Preferred types: S_OK, or VFW_S_NO_MORE_ITEMS past the last one.
    virtual HRESULT GetMediaType(int position, CMediaType* pmt);
    virtual HRESULT SetMediaType(const CMediaType* pmt);
    virtual HRESULT CompleteConnect(IPin* pReceivePin);
    virtual HRESULT BreakConnect();
    // State changes of the filter: Active on leaving Stopped, Run on
    // entering Running, Inactive on entering Stopped.
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Run(REFERENCE_TIME) { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }

    bool IsConnected() const { return connected_ != nullptr; }
    const CMediaType& CurrentMediaType() const { return mt_; }
    const std::wstring& Name() const { return name_; }

protected:
    virtual IUnknown* PinUnknown() { return static_cast<IPin*>(this); }
    HRESULT TryMediaType(IPin* pReceivePin, const CMediaType& mt);
    // Why the pin cannot connect now (connected already, filter not stopped), or S_OK.
    HRESULT ConnectableNow() const;

    CBaseFilter* filter_;
    std::wstring name_;
    PIN_DIRECTION dir_;
    IPin* connected_ = nullptr;  // referenced
    CMediaType mt_;
};

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(CBaseFilter* filter, const wchar_t* name);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return CBasePin::AddRef(); }
    ULONG Release() override { return CBasePin::Release(); }

    HRESULT GetAllocator(IMemAllocator** ppAllocator) override;
    HRESULT NotifyAllocator(IMemAllocator* pAllocator, BOOL readOnly) override;
    HRESULT Receive(IMediaSample* pSample) override;

protected:
    ComPtr<IMemAllocator> allocator_;
};

class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(CBaseFilter* filter, const wchar_t* name);

    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT BreakConnect() override;

    // Asks for the buffer count and size the pin needs.
    virtual HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pRequest) = 0;
    HRESULT GetDeliveryBuffer(IMediaSample** ppSample);
    // Hands the sample to the connected input pin (on the calling thread).
    HRESULT Deliver(IMediaSample* pSample);
    HRESULT DeliverEndOfStream();

protected:
    ComPtr<IMemInputPin> input_;
    ComPtr<IMemAllocator> allocator_;
};

// ------------------------------------------------------------------ filters

class CBaseFilter : public CUnknown, public IBaseFilter {
public:
    // The class id names the filter's kind where it is registered; the
    // filter itself does not keep it.
    explicit CBaseFilter(const CLSID& clsid);
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD msTimeout, FILTER_STATE* pState) override;
    HRESULT EnumPins(IEnumPins** ppEnum) override;
    HRESULT FindPin(LPCWSTR id, IPin** ppPin) override;
    HRESULT QueryFilterInfo(FILTER_INFO* pInfo) override;
    HRESULT JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR name) override;

    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int n) = 0;

    FILTER_STATE State() const { return state_; }
    // Guards state changes and connections of the filter and its pins.
    std::recursive_mutex& FilterLock() { return lock_; }
    // Reports an event to the graph, when the filter is in one.
    HRESULT NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2);

protected:
    IUnknown* UnknownInterface() override { return static_cast<IBaseFilter*>(this); }

    std::recursive_mutex lock_;  // state and connections
    std::atomic<FILTER_STATE> state_{State_Stopped};
    std::atomic<IFilterGraph*> graph_{nullptr};  // not referenced
    std::wstring name_;
};

// ------------------------------------------------------------------ sources

// A filter whose pins are CBasePin objects it owns.
class CSource : public CBaseFilter {
public:
    using CBaseFilter::CBaseFilter;
    int GetPinCount() override { return int(pins_.size()); }
    CBasePin* GetPin(int n) override { return n >= 0 && n < int(pins_.size()) ? pins_[n].get() : nullptr; }

protected:
    std::vector<std::unique_ptr<CBasePin>> pins_;
};

// --------------------------------------------------------------- transforms

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
public:
    CTransformInputPin(CTransformFilter* filter, const wchar_t* name);
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT BreakConnect() override;
    HRESULT Receive(IMediaSample* pSample) override;
    HRESULT EndOfStream() override;

private:
    CTransformFilter* transform_;
};

class CTransformOutputPin : public CBaseOutputPin {
public:
    CTransformOutputPin(CTransformFilter* filter, const wchar_t* name);
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int position, CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pRequest) override;

private:
    CTransformFilter* transform_;
};

// One input, one output; Receive copies each sample into a new output sample
// through Transform(in, out).
class CTransformFilter : public CBaseFilter {
public:
    explicit CTransformFilter(const CLSID& clsid);
    ~CTransformFilter() override;

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override;

    virtual HRESULT CheckInputType(const CMediaType* mtIn) = 0;
    virtual HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) = 0;
    virtual HRESULT GetMediaType(int position, CMediaType* pmt) = 0;
    virtual HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pRequest) = 0;
    virtual HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut);
    // Called for every sample arriving on the input (streaming thread).
    virtual HRESULT Receive(IMediaSample* pSample);
    virtual HRESULT SetMediaType(PIN_DIRECTION, const CMediaType*) { return S_OK; }
    virtual HRESULT CompleteConnect(PIN_DIRECTION, IPin*) { return S_OK; }
    virtual HRESULT BreakConnect(PIN_DIRECTION) { return S_OK; }

    CTransformInputPin* InputPin() { return input_.get(); }
    CTransformOutputPin* OutputPin() { return output_.get(); }

protected:
    std::unique_ptr<CTransformInputPin> input_;
    std::unique_ptr<CTransformOutputPin> output_;
};

// Passes each sample on unchanged after Transform(sample) has seen it.
class CTransInPlaceFilter : public CTransformFilter {
public:
    using CTransformFilter::CTransformFilter;
    virtual HRESULT Transform(IMediaSample* pSample) = 0;
    HRESULT Receive(IMediaSample* pSample) override;
    // Default: the input's type at position 0.
    HRESULT GetMediaType(int position, CMediaType* pmt) override;
    // Default: the input type passes CheckInputType and both types are equal.
    HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
    // Default: nothing more than the upstream's buffers.
    HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pRequest) override;

private:
    using CTransformFilter::Transform;
};

}  // namespace dshow
