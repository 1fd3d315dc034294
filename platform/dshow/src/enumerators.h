// Snapshot enumerators over pins, media types and monikers.
#pragma once

#include <vector>

#include "dshow/interfaces.h"

namespace dshow {

// How a snapshot of COM objects hands an item out: it holds one reference per
// item and gives the caller a further one.
template <class Item>
struct HandOutReference {
    using Held = ComPtr<Item>;
    static Item* handOut(Held& item)
    {
        item->AddRef();
        return item.get();
    }
};

// A fixed list taken when the enumerator is made. HandOut says what the list
// holds and what Next gives the caller for one item (null when that fails,
// which ends the batch).
template <class Interface, class Item, class HandOut = HandOutReference<Item>>
class SnapshotEnum : public CUnknown, public Interface {
public:
    using Held = typename HandOut::Held;
    explicit SnapshotEnum(const IID& iid, std::vector<Held> items) : iid_(iid), items_(std::move(items)) {}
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
            out[n] = HandOut::handOut(items_[pos_++]);
            if (!out[n])
                break;
            ++n;
        }
        if (pFetched)
            *pFetched = n;
        return n == count ? S_OK : S_FALSE;
    }

protected:
    IUnknown* UnknownInterface() override { return static_cast<Interface*>(this); }
    const IID& iid_;
    std::vector<Held> items_;
    size_t pos_ = 0;
};

HRESULT CreatePinEnum(std::vector<ComPtr<IPin>> pins, IEnumPins** ppEnum);
HRESULT CreateMediaTypeEnum(std::vector<CMediaType> types, IEnumMediaTypes** ppEnum);

}  // namespace dshow
