// Filters built into the platform layer that register themselves here:
// capture-device providers, converters and file sources. Each one adds its
// registration call below (its sources live beside this file).
#include "dshow/file_source.h"
#include "dshow/registry.h"

namespace dshow {

void RegisterBuiltInSources()
{
    RegisterFileSourceFilters();
}

}  // namespace dshow
