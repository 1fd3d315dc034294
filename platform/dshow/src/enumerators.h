// Snapshot enumerators over pins, media types, filters and monikers.
#pragma once

#include <vector>

#include "dshow/interfaces.h"

namespace dshow {

// Holds one reference per item; Next hands out further references.
template <class Interface, class Item>
class SnapshotEnum : public CUnknown, public Interface {
public:
    explicit SnapshotEnum(const IID& iid, std::vector<ComPtr<Item>> items) : iid_(iid), items_(std::move(items)) {}
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv && riid == iid_)
            return GetInterface(static_cast<Interface*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    HRESULT Next(ULONG count, Item** out, ULONG* pFetched) override
    {
        if (!out)
            return E_POINTER;
        ULONG n = 0;
        while (n < count && pos_ < items_.size()) {
            out[n] = items_[pos_++].get();
            out[n]->AddRef();
            ++n;
        }
        if (pFetched)
            *pFetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        pos_ += count;
        if (pos_ > items_.size()) {
            pos_ = items_.size();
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
    IUnknown* UnknownInterface() override { return static_cast<Interface*>(this); }
    const IID& iid_;
    std::vector<ComPtr<Item>> items_;
    size_t pos_ = 0;
};

HRESULT CreatePinEnum(std::vector<ComPtr<IPin>> pins, IEnumPins** ppEnum);
HRESULT CreateFilterEnum(std::vector<ComPtr<IBaseFilter>> filters, IEnumFilters** ppEnum);
HRESULT CreateMediaTypeEnum(std::vector<CMediaType> types, IEnumMediaTypes** ppEnum);

}  // namespace dshow
