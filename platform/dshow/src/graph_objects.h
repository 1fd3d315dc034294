// Factories of the layer's own classes, registered as built-ins.
#pragma once

#include "dshow/com.h"

namespace dshow {

// A new Object handed out as the interface riid: the caller holds the only
// reference, or, when the object lacks that interface, it is gone again.
template <class Object>
HRESULT CreateAs(REFIID riid, void** ppv)
{
    auto* object = new Object();
    object->NonDelegatingAddRef();
    const HRESULT hr = object->NonDelegatingQueryInterface(riid, ppv);
    object->NonDelegatingRelease();
    return hr;
}

HRESULT CreateFilterGraph(REFIID riid, void** ppv);
HRESULT CreateCaptureGraphBuilder(REFIID riid, void** ppv);
HRESULT CreateSystemDeviceEnum(REFIID riid, void** ppv);
HRESULT CreateNullRenderer(REFIID riid, void** ppv);

}  // namespace dshow
