// Factories of the layer's own classes, registered as built-ins.
#pragma once

#include "dshow/com.h"

namespace dshow {

HRESULT CreateFilterGraph(REFIID riid, void** ppv);
HRESULT CreateCaptureGraphBuilder(REFIID riid, void** ppv);
HRESULT CreateSystemDeviceEnum(REFIID riid, void** ppv);
HRESULT CreateNullRenderer(REFIID riid, void** ppv);
// Registers the synthetic cameras as a capture-source provider.
void RegisterSyntheticCameras();

}  // namespace dshow
