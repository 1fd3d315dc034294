/*
 * Walks the filter's pins in enumeration order and returns the first whose reported direction
 * matches; a pin whose direction query fails is skipped.
 */
#include "first_pin.h"

using namespace dshow;

ComPtr<IPin> firstPin(IBaseFilter* filter, PIN_DIRECTION direction)
{
    ComPtr<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(pins.put())))
        return {};
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        auto owned = ComPtr<IPin>::attach(pin);
        PIN_DIRECTION d;
        if (SUCCEEDED(owned->QueryDirection(&d)) && d == direction)
            return owned;
    }
    return {};
}
