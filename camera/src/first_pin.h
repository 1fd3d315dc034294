// Finding a filter's pin by direction, for wiring the capture graphs.
#pragma once

#include "dshow/dshow.h"

// The filter's first pin that faces the given way; empty when the filter is
// null or has none.
dshow::ComPtr<dshow::IPin> firstPin(dshow::IBaseFilter* filter, dshow::PIN_DIRECTION direction);
