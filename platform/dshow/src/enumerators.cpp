#include "enumerators.h"

#include "dshow/guids.h"

namespace dshow {

HRESULT CreatePinEnum(std::vector<ComPtr<IPin>> pins, IEnumPins** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    auto* e = new SnapshotEnum<IEnumPins, IPin>(IID_IEnumPins, std::move(pins));
    return e->NonDelegatingQueryInterface(IID_IEnumPins, reinterpret_cast<void**>(ppEnum));
}

HRESULT CreateFilterEnum(std::vector<ComPtr<IBaseFilter>> filters, IEnumFilters** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    auto* e = new SnapshotEnum<IEnumFilters, IBaseFilter>(IID_IEnumFilters, std::move(filters));
    return e->NonDelegatingQueryInterface(IID_IEnumFilters, reinterpret_cast<void**>(ppEnum));
}

namespace {

class MediaTypeEnum final : public CUnknown, public IEnumMediaTypes {
public:
    explicit MediaTypeEnum(std::vector<CMediaType> types) : types_(std::move(types)) {}
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv && riid == IID_IEnumMediaTypes)
            return GetInterface(static_cast<IEnumMediaTypes*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    HRESULT Next(ULONG count, AM_MEDIA_TYPE** out, ULONG* pFetched) override
    {
        if (!out)
            return E_POINTER;
        ULONG n = 0;
        while (n < count && pos_ < types_.size()) {
            out[n] = CreateMediaType(&types_[pos_++]);
            if (!out[n])
                break;
            ++n;
        }
        if (pFetched)
            *pFetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        pos_ += count;
        if (pos_ > types_.size()) {
            pos_ = types_.size();
            return S_FALSE;
        }
        return S_OK;
    }
    HRESULT Reset() override
    {
        pos_ = 0;
        return S_OK;
    }

protected:
    IUnknown* UnknownInterface() override { return static_cast<IEnumMediaTypes*>(this); }

private:
    std::vector<CMediaType> types_;
    size_t pos_ = 0;
};

}  // namespace

HRESULT CreateMediaTypeEnum(std::vector<CMediaType> types, IEnumMediaTypes** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    auto* e = new MediaTypeEnum(std::move(types));
    return e->NonDelegatingQueryInterface(IID_IEnumMediaTypes, reinterpret_cast<void**>(ppEnum));
}

}  // namespace dshow
