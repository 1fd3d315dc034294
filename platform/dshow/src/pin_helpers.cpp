/*
 * Walks a filter's pins and a pin's media types through their interfaces, for callers that need a
 * free pin of one direction or a pin that carries a given major type. Each helper returns owned
 * references in ComPtr. A failed call gives an empty or false result, never an error code.
 */
#include "pin_helpers.h"

namespace dshow {

std::vector<ComPtr<IPin>> FilterPins(IBaseFilter* filter)
{
    std::vector<ComPtr<IPin>> pins;
    ComPtr<IEnumPins> e;
    if (!filter || FAILED(filter->EnumPins(e.put())) || !e)
        return pins;
    IPin* pin = nullptr;
    // Next hands out a pin that already holds a reference, and attach adopts it without adding
    // another.
    while (e->Next(1, &pin, nullptr) == S_OK)
        pins.push_back(ComPtr<IPin>::attach(pin));
    return pins;
}

PIN_DIRECTION PinDirection(IPin* pin)
{
    // A pin whose direction query fails counts as an input pin.
    PIN_DIRECTION dir = PINDIR_INPUT;
    pin->QueryDirection(&dir);
    return dir;
}

bool PinConnected(IPin* pin)
{
    ComPtr<IPin> other;
    return SUCCEEDED(pin->ConnectedTo(other.put())) && other;
}

ComPtr<IPin> FirstFreePin(IBaseFilter* filter, PIN_DIRECTION dir)
{
    for (auto& pin : FilterPins(filter))
        if (PinDirection(pin.get()) == dir && !PinConnected(pin.get()))
            return pin;
    return {};
}

ComPtr<IBaseFilter> PinFilter(IPin* pin)
{
    PIN_INFO info{};
    if (!pin || FAILED(pin->QueryPinInfo(&info)))
        return {};
    // QueryPinInfo returns the filter with a reference, which is adopted here rather than added
    // to.
    return ComPtr<IBaseFilter>::attach(info.pFilter);
}

bool PinHasMajorType(IPin* pin, const GUID& major)
{
    AM_MEDIA_TYPE mt{};
    // The record starts zeroed, so freeing it after a failed query does nothing before falling
    // back to the pin's preferred types.
    if (SUCCEEDED(pin->ConnectionMediaType(&mt))) {
        const bool match = mt.majortype == major;
        FreeMediaType(mt);
        return match;
    }
    FreeMediaType(mt);
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(types.put())) || !types)
        return false;
    AM_MEDIA_TYPE* p = nullptr;
    bool match = false;
    while (!match && types->Next(1, &p, nullptr) == S_OK) {
        match = p->majortype == major;
        DeleteMediaType(p);
    }
    return match;
}

}  // namespace dshow
