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

namespace {

// A media-type snapshot holds the types themselves; Next gives the caller a
// copy it frees with DeleteMediaType.
struct HandOutMediaTypeCopy {
    using Held = CMediaType;
    static AM_MEDIA_TYPE* handOut(Held& type) { return CreateMediaType(&type); }
};

}  // namespace

HRESULT CreateMediaTypeEnum(std::vector<CMediaType> types, IEnumMediaTypes** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    auto* e = new SnapshotEnum<IEnumMediaTypes, AM_MEDIA_TYPE, HandOutMediaTypeCopy>(IID_IEnumMediaTypes,
                                                                                    std::move(types));
    return e->NonDelegatingQueryInterface(IID_IEnumMediaTypes, reinterpret_cast<void**>(ppEnum));
}

}  // namespace dshow
