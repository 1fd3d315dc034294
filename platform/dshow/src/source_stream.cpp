// The source pin's streaming thread: it exists from Active to Inactive and
// produces samples only while the filter runs. Inactive joins it, so once a
// filter has stopped none of its samples is still travelling downstream.
#include "dshow/base_filters.h"

namespace dshow {

CSourceStream::CSourceStream(CBaseFilter* filter, const wchar_t* name) : CBaseOutputPin(filter, name) {}

CSourceStream::~CSourceStream()
{
    Inactive();
}

HRESULT CSourceStream::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pRequest)
{
    if (!pAllocator || !pRequest)
        return E_POINTER;
    LONG size = LONG(mt_.lSampleSize);
    if (const VIDEOINFOHEADER* vih = mt_.VideoInfo(); vih && vih->bmiHeader.biSizeImage)
        size = std::max<LONG>(size, LONG(vih->bmiHeader.biSizeImage));
    pRequest->cBuffers = std::max<LONG>(pRequest->cBuffers, 1);
    pRequest->cbBuffer = std::max<LONG>(pRequest->cbBuffer, size > 0 ? size : 1);
    return S_OK;
}

HRESULT CSourceStream::Active()
{
    std::lock_guard lock(threadLock_);
    if (thread_.joinable())
        return S_OK;
    stop_ = false;
    try {
        thread_ = std::thread(&CSourceStream::ThreadBody, this);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CSourceStream::Run(REFERENCE_TIME)
{
    // The filter's state is already Running: wake the thread to see it.
    { std::lock_guard lock(threadLock_); }
    threadChanged_.notify_all();
    return S_OK;
}

HRESULT CSourceStream::Inactive()
{
    std::thread thread;
    {
        std::lock_guard lock(threadLock_);
        stop_ = true;
        thread.swap(thread_);
    }
    threadChanged_.notify_all();
    if (thread.joinable()) {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();  // stopped from its own sample path: it ends after this sample
        else
            thread.join();
    }
    return S_OK;
}

bool CSourceStream::StopRequested()
{
    std::lock_guard lock(threadLock_);
    return stop_;
}

bool CSourceStream::WaitUntil(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(threadLock_);
    for (;;) {
        if (stop_)
            return false;
        if (filter_->State() != State_Running) {
            threadChanged_.wait_for(lock, std::chrono::milliseconds(20));
            continue;
        }
        if (threadChanged_.wait_until(lock, deadline) == std::cv_status::timeout && !stop_ &&
            filter_->State() == State_Running)
            return true;
    }
}

void CSourceStream::ThreadBody()
{
    OnThreadCreate();
    for (;;) {
        {
            std::unique_lock lock(threadLock_);
            while (!stop_ && filter_->State() != State_Running)
                threadChanged_.wait_for(lock, std::chrono::milliseconds(20));
            if (stop_)
                break;
        }
        ComPtr<IMediaSample> sample;
        if (FAILED(GetDeliveryBuffer(sample.put())))
            break;
        HRESULT hr = FillBuffer(sample.get());
        if (StopRequested())
            break;
        if (hr == S_OK) {
            Deliver(sample.get());
        } else {
            sample.reset();
            if (hr == S_FALSE)
                DeliverEndOfStream();
            else
                filter_->NotifyEvent(EC_ERRORABORT, hr, 0);
            // The stream has ended: wait for Stop.
            std::unique_lock lock(threadLock_);
            threadChanged_.wait(lock, [this] { return stop_; });
            break;
        }
    }
}

}  // namespace dshow
