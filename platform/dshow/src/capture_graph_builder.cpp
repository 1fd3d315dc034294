// The capture graph builder: finds pins by direction, category and major
// type, and finds interfaces on a capture pin or its filter.
#include "dshow/guids.h"
#include "graph_objects.h"
#include "pin_helpers.h"

namespace dshow {

namespace {

// The builder only keeps the graph it is given and answers pin and interface lookups. No shown
// method here connects or renders anything.
class CaptureGraphBuilder final : public CUnknown, public ICaptureGraphBuilder2 {
public:
    DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        // Only ICaptureGraphBuilder2 is answered here. Every other IID, IUnknown included, goes to
        // the base.
        if (ppv && riid == IID_ICaptureGraphBuilder2)
            return GetInterface(static_cast<ICaptureGraphBuilder2*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    HRESULT SetFiltergraph(IGraphBuilder* pGraph) override
    {
        if (!pGraph)
            return E_POINTER;
        // The graph can be set only once. A second call fails with E_UNEXPECTED, even when it
        // passes the same graph.
        if (graph_)
            return E_UNEXPECTED;
        graph_ = pGraph;
        return S_OK;
    }

    HRESULT FindInterface(const GUID* pCategory, const GUID* pType, IBaseFilter* pFilter, REFIID riid,
                          void** ppv) override
    {
        if (!pFilter || !ppv)
            return E_POINTER;
        *ppv = nullptr;
        // When a category or major type is given, the first matching output pin is asked first.
        // The filter is the fallback when no pin matches or the pin lacks the interface. With
        // neither given, only the filter is asked.
        if (pCategory || pType) {
            ComPtr<IPin> pin;
            if (SUCCEEDED(FindPin(pFilter, PINDIR_OUTPUT, pCategory, pType, FALSE, 0, pin.put())) &&
                SUCCEEDED(pin->QueryInterface(riid, ppv)))
                return S_OK;
        }
        return pFilter->QueryInterface(riid, ppv);
    }

    HRESULT FindPin(IUnknown* pSource, PIN_DIRECTION dir, const GUID* pCategory, const GUID* pType,
                    BOOL unconnected, int num, IPin** ppPin) override
    {
        if (!pSource || !ppPin)
            return E_POINTER;
        *ppPin = nullptr;
        ComPtr<IBaseFilter> filter;
        // The source may be a filter or a single pin. A lone pin is tested against the same
        // criteria and can only be found when num is 0.
        if (FAILED(pSource->QueryInterface(IID_IBaseFilter, filter.putVoid()))) {
            ComPtr<IPin> pin;
            if (FAILED(pSource->QueryInterface(IID_IPin, pin.putVoid())))
                return E_NOINTERFACE;
            if (num == 0 && matches(pin.get(), dir, pCategory, pType, unconnected)) {
                *ppPin = pin.detach();
                return S_OK;
            }
            return E_FAIL;
        }
        for (auto& pin : FilterPins(filter.get())) {
            // num counts down over matching pins only, and the post-decrement tests before it
            // decreases. Example: num 1 fails on the first match (1 != 0, num becomes 0) and
            // succeeds on the second.
            if (matches(pin.get(), dir, pCategory, pType, unconnected) && num-- == 0) {
                *ppPin = pin.detach();
                return S_OK;
            }
        }
        return E_FAIL;
    }

protected:
    IUnknown* UnknownInterface() override { return static_cast<ICaptureGraphBuilder2*>(this); }

private:
    static bool matches(IPin* pin, PIN_DIRECTION dir, const GUID* pCategory, const GUID* pType, BOOL unconnected)
    {
        if (PinDirection(pin) != dir)
            return false;
        if (pCategory) {
            GUID category{};
            // Any result other than S_OK from QueryCategory, S_FALSE included, counts as no match.
            if (pin->QueryCategory(&category) != S_OK || category != *pCategory)
                return false;
        }
        if (pType && !PinHasMajorType(pin, *pType))
            return false;
        // With unconnected TRUE only pins not yet connected qualify. With FALSE, connected and
        // unconnected pins both do.
        return !unconnected || !PinConnected(pin);
    }

    ComPtr<IGraphBuilder> graph_;
};

}  // namespace

HRESULT CreateCaptureGraphBuilder(REFIID riid, void** ppv)
{
    return CreateAs<CaptureGraphBuilder>(riid, ppv);
}

}  // namespace dshow
