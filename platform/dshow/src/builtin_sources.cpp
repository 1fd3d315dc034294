// Filters built into the platform layer that register themselves here:
// capture-device providers, converters and file sources. Each one adds its
// registration call below (its sources live beside this file).
#include "dshow/registry.h"

namespace dshow {

void RegisterV4l2Cameras();      // v4l2_source.cpp
void RegisterFrameConverters();  // frame_converters.cpp

void RegisterBuiltInSources()
{
    RegisterV4l2Cameras();
    RegisterFrameConverters();
}

}  // namespace dshow
