// The filter graph manager: the filter list, connection (direct or through
// one registered converter), rendering to a null renderer, state changes and
// the event queue. The video window is inert: it keeps what it is told.
//
// Stop stops the source filters (those without input pins) first; their
// streaming threads are joined there, so after Stop no sample is delivered.
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "dshow/guids.h"
#include "dshow/registry.h"
#include "enumerators.h"
#include "graph_objects.h"
#include "pin_helpers.h"

namespace dshow {

namespace {

class FilterGraph final : public CUnknown,
                          public IGraphBuilder,
                          public IMediaControl,
                          public IMediaEventEx,
                          public IMediaEventSink,
                          public IVideoWindow {
public:
    DECLARE_IUNKNOWN

    ~FilterGraph() override
    {
        // Filters are detached from the graph before Stop runs, and Stop still reaches them
        // because filters_ is not yet cleared; pins are disconnected only after every filter has
        // stopped, so no streaming thread is still sending into a pin being torn down.
        GuardDestruction();
        std::lock_guard lock(lock_);
        for (auto& e : filters_)
            e.filter->JoinFilterGraph(nullptr, nullptr);
        Stop();
        for (auto& e : filters_)
            for (auto& pin : FilterPins(e.filter.get()))
                pin->Disconnect();
        filters_.clear();
    }

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        // IFilterGraph and IGraphBuilder share one interface pointer; IMediaEvent likewise
        // resolves to the IMediaEventEx pointer.
        if (riid == IID_IGraphBuilder || riid == IID_IFilterGraph)
            return GetInterface(static_cast<IGraphBuilder*>(this), ppv);
        if (riid == IID_IMediaControl)
            return GetInterface(static_cast<IMediaControl*>(this), ppv);
        if (riid == IID_IMediaEventEx || riid == IID_IMediaEvent)
            return GetInterface(static_cast<IMediaEventEx*>(this), ppv);
        if (riid == IID_IMediaEventSink)
            return GetInterface(static_cast<IMediaEventSink*>(this), ppv);
        if (riid == IID_IVideoWindow)
            return GetInterface(static_cast<IVideoWindow*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    // ------------------------------------------------------------ IFilterGraph

    HRESULT AddFilter(IBaseFilter* pFilter, LPCWSTR name) override
    {
        if (!pFilter)
            return E_POINTER;
        std::lock_guard lock(lock_);
        // Adding the same object twice is refused outright rather than renamed.
        if (find(pFilter) != filters_.end())
            return VFW_E_DUPLICATE_NAME;
        // The name is made unique by appending a counter to the base name. Each try rebuilds it
        // from the original base, so suffixes never stack. Example: if "Filter" and "Filter 0001"
        // are taken, the loop yields "Filter 0002".
        std::wstring unique = name && *name ? name : L"Filter";
        HRESULT result = S_OK;
        for (int n = 1; nameTaken(unique); ++n) {
            wchar_t suffix[16];
            std::swprintf(suffix, 16, L" %04d", n);
            unique = std::wstring(name && *name ? name : L"Filter") + suffix;
            // Renaming still succeeds, but the caller gets the duplicate-name success code instead
            // of S_OK.
            result = HRESULT(0x0004022Du);  // VFW_S_DUPLICATE_NAME
        }
        // The filter joins before it is listed, so a refused join leaves filters_ unchanged.
        HRESULT hr = pFilter->JoinFilterGraph(static_cast<IGraphBuilder*>(this), unique.c_str());
        if (FAILED(hr))
            return hr;
        filters_.push_back({ComPtr<IBaseFilter>(pFilter), unique});
        // A filter added to a paused or running graph is brought to the same state at once; the
        // result of that Run or Pause is not checked.
        if (state_ != State_Stopped)
            state_ == State_Running ? pFilter->Run(0) : pFilter->Pause();
        return result;
    }

    HRESULT RemoveFilter(IBaseFilter* pFilter) override
    {
        if (!pFilter)
            return E_POINTER;
        // This reference keeps the filter alive after it leaves filters_, so the stop and
        // disconnect below can run outside lock_.
        ComPtr<IBaseFilter> keep;
        {
            std::lock_guard lock(lock_);
            auto it = find(pFilter);
            if (it == filters_.end())
                return VFW_E_NOT_FOUND;
            keep = it->filter;
            filters_.erase(it);
        }
        keep->Stop();
        for (auto& pin : FilterPins(keep.get())) {
            ComPtr<IPin> other;
            // Both ends of each connection are broken, so no filter left in the graph keeps a link
            // to the removed one.
            if (SUCCEEDED(pin->ConnectedTo(other.put())) && other)
                other->Disconnect();
            pin->Disconnect();
        }
        keep->JoinFilterGraph(nullptr, nullptr);
        return S_OK;
    }

    HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** ppFilter) override
    {
        if (!name || !ppFilter)
            return E_POINTER;
        *ppFilter = nullptr;
        std::lock_guard lock(lock_);
        for (auto& e : filters_) {
            if (e.name == name) {
                *ppFilter = e.filter.get();
                // The returned pointer carries its own reference, which the caller must release.
                e.filter->AddRef();
                return S_OK;
            }
        }
        return VFW_E_NOT_FOUND;
    }

    HRESULT ConnectDirect(IPin* pOut, IPin* pIn, const AM_MEDIA_TYPE* pmt) override
    {
        if (!pOut || !pIn)
            return E_POINTER;
        // Both pins must belong to filters listed in this graph; no converter is tried here.
        if (!inGraph(pOut) || !inGraph(pIn))
            return VFW_E_NOT_IN_GRAPH;
        return pOut->Connect(pIn, pmt);
    }

    HRESULT Disconnect(IPin* pPin) override { return pPin ? pPin->Disconnect() : E_POINTER; }

    // ----------------------------------------------------------- IGraphBuilder

    HRESULT Connect(IPin* pOut, IPin* pIn) override
    {
        if (!pOut || !pIn)
            return E_POINTER;
        if (PinDirection(pOut) != PINDIR_OUTPUT || PinDirection(pIn) != PINDIR_INPUT)
            return VFW_E_INVALID_DIRECTION;
        // state() takes lock_ only briefly; this check is not held for the rest of the connection.
        if (state() != State_Stopped)
            return VFW_E_NOT_STOPPED;
        HRESULT hr = ConnectDirect(pOut, pIn, nullptr);
        // Failures that no converter could fix are returned at once; any other failure goes on to
        // the converters.
        if (SUCCEEDED(hr) || hr == VFW_E_ALREADY_CONNECTED || hr == VFW_E_NOT_IN_GRAPH)
            return hr;
        // Converters are tried one at a time, in registration order, and only a single converter
        // is ever inserted between the two pins, never a chain. The first converter whose input
        // takes pOut and whose output reaches pIn wins.
        for (const Converter& c : RegisteredConverters()) {
            ComPtr<IBaseFilter> converter;
            if (FAILED(c.create(converter.put())) || !converter)
                continue;
            if (FAILED(AddFilter(converter.get(), c.name.c_str())))
                continue;
            ComPtr<IPin> convIn = FirstFreePin(converter.get(), PINDIR_INPUT);
            ComPtr<IPin> convOut = FirstFreePin(converter.get(), PINDIR_OUTPUT);
            if (convIn && convOut && SUCCEEDED(pOut->Connect(convIn.get(), nullptr))) {
                if (SUCCEEDED(convOut->Connect(pIn, nullptr)))
                    return S_OK;
                // Only the upstream half succeeded, so it is undone before the converter is
                // removed; otherwise pOut would stay tied to a discarded filter.
                pOut->Disconnect();
                convIn->Disconnect();
            }
            RemoveFilter(converter.get());
        }
        return VFW_E_CANNOT_CONNECT;
    }

    HRESULT Render(IPin* pOut) override
    {
        if (!pOut)
            return E_POINTER;
        if (PinDirection(pOut) != PINDIR_OUTPUT)
            return VFW_E_INVALID_DIRECTION;
        if (PinConnected(pOut))
            return VFW_E_ALREADY_CONNECTED;
        ComPtr<IBaseFilter> owner = PinFilter(pOut);
        std::vector<ComPtr<IBaseFilter>> candidates;
        {
            // The candidate list is copied under the lock. Connect below may add converter filters
            // to filters_, which would invalidate iterators into it.
            std::lock_guard lock(lock_);
            for (auto& e : filters_)
                if (e.filter.get() != owner.get())
                    candidates.push_back(e.filter);
        }
        // Filters already in the graph first: only those without outputs
        // (renderers), so that rendering never feeds back upstream.
        for (auto& f : candidates) {
            if (FirstFreePin(f.get(), PINDIR_OUTPUT) || hasPin(f.get(), PINDIR_OUTPUT))
                continue;
            if (ComPtr<IPin> in = FirstFreePin(f.get(), PINDIR_INPUT))
                if (SUCCEEDED(Connect(pOut, in.get())))
                    return S_OK;
        }
        // If no filter already in the graph accepts the pin, a fresh null renderer is created and
        // joined under a fixed name.
        ComPtr<IBaseFilter> renderer;
        HRESULT hr = CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                      renderer.putVoid());
        if (FAILED(hr))
            return hr;
        if (FAILED(hr = AddFilter(renderer.get(), L"Null Renderer")))
            return hr;
        ComPtr<IPin> in = FirstFreePin(renderer.get(), PINDIR_INPUT);
        hr = in ? Connect(pOut, in.get()) : E_UNEXPECTED;
        if (FAILED(hr)) {
            // The added renderer is removed again, and the specific failure is folded into
            // VFW_E_CANNOT_RENDER.
            RemoveFilter(renderer.get());
            return VFW_E_CANNOT_RENDER;
        }
        return S_OK;
    }

    HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR filterName, IBaseFilter** ppFilter) override
    {
        if (!file || !ppFilter)
            return E_POINTER;
        *ppFilter = nullptr;
        ComPtr<IBaseFilter> source;
        HRESULT hr = CreateFileSource(file, source.put());
        if (FAILED(hr))
            return hr;
        // With no filter name given, the file path becomes the filter's name. On failure the
        // ComPtr releases the created source.
        if (FAILED(hr = AddFilter(source.get(), filterName ? filterName : file)))
            return hr;
        *ppFilter = source.detach();
        return S_OK;
    }

    // ----------------------------------------------------------- IMediaControl

    HRESULT Run() override
    {
        std::lock_guard lock(lock_);
        if (state_ == State_Running)
            return S_OK;
        // A stopped graph is paused first, so every filter goes Stopped, Paused, Running. From
        // Paused it goes straight to Run. lock_ is recursive, so the nested Pause can take it
        // again.
        if (state_ == State_Stopped) {
            HRESULT hr = Pause();
            if (FAILED(hr))
                return hr;
        }
        // Every filter receives start time 0.
        HRESULT hr = changeEachOrStop([](IBaseFilter* f) { return f->Run(0); });
        if (SUCCEEDED(hr))
            state_ = State_Running;
        return hr;
    }

    HRESULT Pause() override
    {
        std::lock_guard lock(lock_);
        // Pause is accepted from any state, including Running.
        HRESULT hr = changeEachOrStop([](IBaseFilter* f) { return f->Pause(); });
        if (SUCCEEDED(hr))
            state_ = State_Paused;
        return hr;
    }

    HRESULT Stop() override
    {
        std::lock_guard lock(lock_);
        HRESULT result = S_OK;
        // Every filter is told to stop even after one fails, and the first failure is the one
        // returned. state_ becomes Stopped regardless.
        for (auto& f : ordered(true)) {
            HRESULT hr = f->Stop();
            if (FAILED(hr) && SUCCEEDED(result))
                result = hr;
        }
        state_ = State_Stopped;
        return result;
    }

    // The timeout is ignored: the stored state is returned at once, never an intermediate one.
    HRESULT GetState(LONG, OAFilterState* pState) override
    {
        if (!pState)
            return E_POINTER;
        *pState = state();
        return S_OK;
    }

    HRESULT StopWhenReady() override { return Stop(); }

    // ------------------------------------------------------------- IMediaEvent

    HRESULT GetEvent(LONG* pCode, LONG_PTR* pParam1, LONG_PTR* pParam2, LONG msTimeout) override
    {
        if (!pCode || !pParam1 || !pParam2)
            return E_POINTER;
        std::unique_lock lock(eventLock_);
        // The wait returns early as soon as an event is queued; a zero timeout only checks the
        // queue. An empty queue at the deadline gives E_ABORT.
        if (!eventsChanged_.wait_for(lock, timeout(msTimeout), [this] { return !events_.empty(); }))
            return E_ABORT;
        const Event e = events_.front();
        events_.pop_front();
        *pCode = e.code;
        *pParam1 = e.p1;
        *pParam2 = e.p2;
        return S_OK;
    }

    HRESULT WaitForCompletion(LONG msTimeout, LONG* pCode) override
    {
        if (!pCode)
            return E_POINTER;
        std::unique_lock lock(eventLock_);
        auto done = [this] {
            for (auto& e : events_)
                if (e.code == EC_COMPLETE || e.code == EC_ERRORABORT || e.code == EC_USERABORT)
                    return true;
            return false;
        };
        // Every event is scanned, so a completion event behind others still ends the wait.
        if (!eventsChanged_.wait_for(lock, timeout(msTimeout), done)) {
            *pCode = 0;
            return E_ABORT;
        }
        // Only the first completion-type event is removed. Other events, and any later completion
        // events, stay queued for GetEvent.
        for (auto it = events_.begin(); it != events_.end(); ++it) {
            if (it->code == EC_COMPLETE || it->code == EC_ERRORABORT || it->code == EC_USERABORT) {
                *pCode = it->code;
                events_.erase(it);
                break;
            }
        }
        return S_OK;
    }

    HRESULT CancelDefaultHandling(LONG) override { return S_OK; }
    // Events are read with GetEvent: no window is told of them.
    HRESULT SetNotifyWindow(OAHWND, LONG, LONG_PTR) override { return S_OK; }
    HRESULT SetNotifyFlags(LONG) override { return S_OK; }

    HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override
    {
        {
            std::lock_guard lock(eventLock_);
            // The queue holds at most kMaxEvents; when it is full the oldest event is dropped to
            // make room.
            if (events_.size() >= kMaxEvents)
                events_.pop_front();
            events_.push_back({code, param1, param2});
        }
        // Waiters are woken after eventLock_ is released, so they can take it at once.
        eventsChanged_.notify_all();
        return S_OK;
    }

    // ------------------------------------------------------------ IVideoWindow

    // Nothing is drawn: only the style is kept, for the caller that reads it back.
    HRESULT put_Owner(OAHWND) override { return S_OK; }
    HRESULT put_Visible(LONG) override { return S_OK; }
    HRESULT put_MessageDrain(OAHWND) override { return S_OK; }
    HRESULT put_WindowStyle(LONG style) override { style_ = style; return S_OK; }
    HRESULT get_WindowStyle(LONG* p) override { return p ? (*p = style_, S_OK) : E_POINTER; }
    HRESULT SetWindowPosition(LONG, LONG, LONG, LONG) override { return S_OK; }

protected:
    // The IGraphBuilder pointer serves as the object's identity.
    IUnknown* UnknownInterface() override { return static_cast<IGraphBuilder*>(this); }

private:
    struct Entry {
        ComPtr<IBaseFilter> filter;
        std::wstring name;
    };
    struct Event {
        LONG code;
        LONG_PTR p1, p2;
    };
    static constexpr size_t kMaxEvents = 256;

    static std::chrono::milliseconds timeout(LONG ms)
    {
        // A negative timeout is treated as a one-year wait: -1 becomes 31,536,000,000 ms.
        return std::chrono::milliseconds(ms < 0 ? 365LL * 24 * 3600 * 1000 : ms);
    }

    // Takes lock_ itself, so it is safe to call from both locked and unlocked paths.
    FILTER_STATE state()
    {
        std::lock_guard lock(lock_);
        return state_;
    }

    std::vector<Entry>::iterator find(IBaseFilter* f)
    {
        return std::find_if(filters_.begin(), filters_.end(), [f](const Entry& e) { return e.filter.get() == f; });
    }

    bool nameTaken(const std::wstring& name) const
    {
        return std::any_of(filters_.begin(), filters_.end(), [&](const Entry& e) { return e.name == name; });
    }

    // The pin's owner is looked up before lock_ is taken.
    bool inGraph(IPin* pin)
    {
        ComPtr<IBaseFilter> f = PinFilter(pin);
        std::lock_guard lock(lock_);
        return f && find(f.get()) != filters_.end();
    }

    static bool hasPin(IBaseFilter* f, PIN_DIRECTION dir)
    {
        for (auto& pin : FilterPins(f))
            if (PinDirection(pin.get()) == dir)
                return true;
        return false;
    }

    // Sources first when stopping (their threads end there), last otherwise.
    std::vector<ComPtr<IBaseFilter>> ordered(bool sourcesFirst)
    {
        std::vector<ComPtr<IBaseFilter>> sources, others;
        for (auto& e : filters_)
            (hasPin(e.filter.get(), PINDIR_INPUT) ? others : sources).push_back(e.filter);
        auto& first = sourcesFirst ? sources : others;
        auto& second = sourcesFirst ? others : sources;
        first.insert(first.end(), second.begin(), second.end());
        return first;
    }

    // Every filter, sources last, through one state change; the first failure
    // stops the graph and is returned.
    template <class Change>
    HRESULT changeEachOrStop(Change change)
    {
        for (auto& f : ordered(false)) {
            HRESULT hr = change(f.get());
            if (FAILED(hr)) {
                // Stop covers the whole graph, including filters already changed; it also sets
                // state_ to Stopped, so the caller's state update is skipped.
                Stop();
                return hr;
            }
        }
        return S_OK;
    }

    // Recursive, because Run calls Pause and a failed change calls Stop while the lock is already
    // held.
    std::recursive_mutex lock_;
    std::vector<Entry> filters_;
    FILTER_STATE state_ = State_Stopped;

    // The event queue has its own lock, so Notify from streaming threads never waits on lock_,
    // which state changes may hold.
    std::mutex eventLock_;
    std::condition_variable eventsChanged_;
    std::deque<Event> events_;

    // Atomic, because the window-style accessors run without any lock.
    std::atomic<LONG> style_{0};
};

}  // namespace

HRESULT CreateFilterGraph(REFIID riid, void** ppv)
{
    return CreateAs<FilterGraph>(riid, ppv);
}

}  // namespace dshow
