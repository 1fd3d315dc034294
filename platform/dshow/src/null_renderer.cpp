// The null renderer: one input pin that accepts every type and drops every
// sample; the end of the stream is reported to the graph.
#include "dshow/base_filters.h"
#include "dshow/guids.h"
#include "graph_objects.h"

namespace dshow {

namespace {

class NullRendererPin final : public CBaseInputPin {
public:
    using CBaseInputPin::CBaseInputPin;
    HRESULT CheckMediaType(const CMediaType* pmt) override { return pmt->IsValid() ? S_OK : S_FALSE; }
    HRESULT EndOfStream() override { return filter_->NotifyEvent(EC_COMPLETE, S_OK, 0); }
};

class NullRenderer final : public CBaseFilter {
public:
    NullRenderer() : CBaseFilter(CLSID_NullRenderer), pin_(this, L"In") {}
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }

private:
    NullRendererPin pin_;
};

}  // namespace

HRESULT CreateNullRenderer(REFIID riid, void** ppv)
{
    return CreateAs<NullRenderer>(riid, ppv);
}

}  // namespace dshow
