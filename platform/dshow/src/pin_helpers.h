// Small walks over a filter's pins, shared by the graph and the builder.
#pragma once

#include <vector>

#include "dshow/interfaces.h"

namespace dshow {

std::vector<ComPtr<IPin>> FilterPins(IBaseFilter* filter);
PIN_DIRECTION PinDirection(IPin* pin);
bool PinConnected(IPin* pin);
// The first pin of the direction that is not connected, or null.
ComPtr<IPin> FirstFreePin(IBaseFilter* filter, PIN_DIRECTION dir);
// The filter that owns the pin.
ComPtr<IBaseFilter> PinFilter(IPin* pin);
// True when the pin's connection type or one of its preferred types has this major type.
bool PinHasMajorType(IPin* pin, const GUID& major);

}  // namespace dshow
