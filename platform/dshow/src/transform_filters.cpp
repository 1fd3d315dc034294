// The copying and the in-place transform filters with their two pins.
#include <cstring>

#include "dshow/base_filters.h"
#include "dshow/guids.h"

namespace dshow {

CTransformInputPin::CTransformInputPin(CTransformFilter* filter, const wchar_t* name)
    : CBaseInputPin(filter, name), transform_(filter)
{
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* pmt)
{
    // Which input types are accepted is decided entirely by the filter's CheckInputType.
    return transform_->CheckInputType(pmt);
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* pmt)
{
    // The base pin records the type first; the filter is told only if that succeeded, so a failed
    // base call leaves the filter's type unchanged.
    HRESULT hr = CBasePin::SetMediaType(pmt);
    return SUCCEEDED(hr) ? transform_->SetMediaType(PINDIR_INPUT, pmt) : hr;
}

HRESULT CTransformInputPin::CompleteConnect(IPin* pReceivePin)
{
    return transform_->CompleteConnect(PINDIR_INPUT, pReceivePin);
}

HRESULT CTransformInputPin::BreakConnect()
{
    return transform_->BreakConnect(PINDIR_INPUT);
}

HRESULT CTransformInputPin::Receive(IMediaSample* pSample)
{
    HRESULT hr = CBaseInputPin::Receive(pSample);
    // Only S_OK from the base pin reaches the filter's Receive; any other result, including
    // success codes like S_FALSE, is returned without transforming the sample.
    return hr == S_OK ? transform_->Receive(pSample) : hr;
}

HRESULT CTransformInputPin::EndOfStream()
{
    CTransformOutputPin* out = transform_->OutputPin();
    // End of stream goes downstream only through a connected output; with no output connection it
    // is absorbed and reported as S_OK.
    return out->IsConnected() ? out->DeliverEndOfStream() : S_OK;
}

CTransformOutputPin::CTransformOutputPin(CTransformFilter* filter, const wchar_t* name)
    : CBaseOutputPin(filter, name), transform_(filter)
{
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* pmt)
{
    CTransformInputPin* in = transform_->InputPin();
    // The output's types are judged against the input's current type, so the output cannot connect
    // before the input.
    if (!in->IsConnected())
        return E_UNEXPECTED;
    return transform_->CheckTransform(&in->CurrentMediaType(), pmt);
}

HRESULT CTransformOutputPin::GetMediaType(int position, CMediaType* pmt)
{
    return transform_->GetMediaType(position, pmt);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* pmt)
{
    HRESULT hr = CBasePin::SetMediaType(pmt);
    return SUCCEEDED(hr) ? transform_->SetMediaType(PINDIR_OUTPUT, pmt) : hr;
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* pReceivePin)
{
    // Base completion runs first, and the filter's CompleteConnect for the output runs only if it
    // succeeded.
    HRESULT hr = CBaseOutputPin::CompleteConnect(pReceivePin);
    return SUCCEEDED(hr) ? transform_->CompleteConnect(PINDIR_OUTPUT, pReceivePin) : hr;
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pRequest)
{
    return transform_->DecideBufferSize(pAllocator, pRequest);
}

CTransformFilter::CTransformFilter(const CLSID& clsid)
    : CBaseFilter(clsid),
      input_(std::make_unique<CTransformInputPin>(this, L"XForm In")),
      output_(std::make_unique<CTransformOutputPin>(this, L"XForm Out"))
{
}

CTransformFilter::~CTransformFilter() = default;

CBasePin* CTransformFilter::GetPin(int n)
{
    // Pin 0 is the input and pin 1 the output; any other index gives nullptr.
    return n == 0 ? static_cast<CBasePin*>(input_.get()) : n == 1 ? static_cast<CBasePin*>(output_.get()) : nullptr;
}

HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*)
{
    // Filters that use the copying Receive must override this, or every sample fails with
    // E_UNEXPECTED.
    return E_UNEXPECTED;
}

HRESULT CTransformFilter::Receive(IMediaSample* pSample)
{
    // With no output connection the sample is accepted and discarded.
    if (!output_->IsConnected())
        return S_OK;
    ComPtr<IMediaSample> out;
    HRESULT hr = output_->GetDeliveryBuffer(out.put());
    if (FAILED(hr))
        return hr;
    hr = Transform(pSample, out.get());
    // S_FALSE from Transform skips delivery of the output buffer but still reports success
    // upstream.
    if (hr == S_FALSE)
        return S_OK;  // dropped
    if (FAILED(hr))
        return hr;
    return output_->Deliver(out.get());
}

HRESULT CTransInPlaceFilter::Receive(IMediaSample* pSample)
{
    // The in-place transform runs even when the output is unconnected, and the same sample is then
    // passed on.
    HRESULT hr = Transform(pSample);
    if (FAILED(hr))
        return hr;
    return output_->IsConnected() ? output_->Deliver(pSample) : S_OK;
}

HRESULT CTransInPlaceFilter::GetMediaType(int position, CMediaType* pmt)
{
    if (!input_->IsConnected())
        return E_UNEXPECTED;
    if (position < 0)
        return E_INVALIDARG;
    // Exactly one output type is offered, at position 0: a copy of the input's current type.
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    *pmt = input_->CurrentMediaType();
    return S_OK;
}

HRESULT CTransInPlaceFilter::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut)
{
    if (CheckInputType(mtIn) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The sample passes through unchanged, so the output type must equal the input type.
    return *mtIn == *mtOut ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTransInPlaceFilter::DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*)
{
    return input_->IsConnected() ? S_OK : E_UNEXPECTED;
}

}  // namespace dshow
