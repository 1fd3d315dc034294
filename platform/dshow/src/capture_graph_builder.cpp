// The capture graph builder: finds pins by direction, category and major
// type, finds interfaces on a capture pin or its filter, and renders streams.
#include "dshow/guids.h"
#include "graph_objects.h"
#include "pin_helpers.h"

namespace dshow {

namespace {

class CaptureGraphBuilder final : public CUnknown, public ICaptureGraphBuilder2 {
public:
    DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv && riid == IID_ICaptureGraphBuilder2)
            return GetInterface(static_cast<ICaptureGraphBuilder2*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    HRESULT SetFiltergraph(IGraphBuilder* pGraph) override
    {
        if (!pGraph)
            return E_POINTER;
        if (graph_)
            return E_UNEXPECTED;
        graph_ = pGraph;
        return S_OK;
    }

    HRESULT GetFiltergraph(IGraphBuilder** ppGraph) override
    {
        if (!ppGraph)
            return E_POINTER;
        *ppGraph = graph_.get();
        if (graph_)
            graph_->AddRef();
        return graph_ ? S_OK : E_UNEXPECTED;
    }

    HRESULT FindInterface(const GUID* pCategory, const GUID* pType, IBaseFilter* pFilter, REFIID riid,
                          void** ppv) override
    {
        if (!pFilter || !ppv)
            return E_POINTER;
        *ppv = nullptr;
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
            if (matches(pin.get(), dir, pCategory, pType, unconnected) && num-- == 0) {
                *ppPin = pin.detach();
                return S_OK;
            }
        }
        return E_FAIL;
    }

    HRESULT RenderStream(const GUID* pCategory, const GUID* pType, IUnknown* pSource, IBaseFilter* pIntermediate,
                         IBaseFilter* pSink) override
    {
        if (!pSource)
            return E_POINTER;
        if (!graph_)
            return E_UNEXPECTED;
        ComPtr<IPin> out;
        HRESULT hr = FindPin(pSource, PINDIR_OUTPUT, pCategory, pType, TRUE, 0, out.put());
        if (FAILED(hr))
            return hr;
        if (pIntermediate) {
            ComPtr<IPin> in = freePin(pIntermediate, PINDIR_INPUT);
            if (!in || FAILED(hr = graph_->Connect(out.get(), in.get())))
                return in ? hr : E_FAIL;
            out = freePin(pIntermediate, PINDIR_OUTPUT);
            if (!out)
                return S_OK;
        }
        if (pSink) {
            ComPtr<IPin> in = freePin(pSink, PINDIR_INPUT);
            return in ? graph_->Connect(out.get(), in.get()) : E_FAIL;
        }
        return graph_->Render(out.get());
    }

protected:
    IUnknown* UnknownInterface() override { return static_cast<ICaptureGraphBuilder2*>(this); }

private:
    static ComPtr<IPin> freePin(IBaseFilter* f, PIN_DIRECTION dir) { return FirstFreePin(f, dir); }

    static bool matches(IPin* pin, PIN_DIRECTION dir, const GUID* pCategory, const GUID* pType, BOOL unconnected)
    {
        if (PinDirection(pin) != dir)
            return false;
        if (pCategory) {
            GUID category{};
            if (pin->QueryCategory(&category) != S_OK || category != *pCategory)
                return false;
        }
        if (pType && !PinHasMajorType(pin, *pType))
            return false;
        return !unconnected || !PinConnected(pin);
    }

    ComPtr<IGraphBuilder> graph_;
};

}  // namespace

HRESULT CreateCaptureGraphBuilder(REFIID riid, void** ppv)
{
    auto* builder = new CaptureGraphBuilder();
    builder->NonDelegatingAddRef();
    HRESULT hr = builder->NonDelegatingQueryInterface(riid, ppv);
    builder->NonDelegatingRelease();
    return hr;
}

}  // namespace dshow
