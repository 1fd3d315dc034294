// Test support: synthetic cameras for one test, and a capturer that opens
// them through the registered camera grabber, as a program does.
#pragma once

#include <cstdlib>
#include <memory>

#include "camera/components.h"

// Sets TX_SYNTHETIC_CAMERAS for the lifetime of the object.
struct SyntheticCameras {
    explicit SyntheticCameras(const char* value) { setenv("TX_SYNTHETIC_CAMERAS", value, 1); }
    ~SyntheticCameras() { unsetenv("TX_SYNTHETIC_CAMERAS"); }
};

struct ObjectRelease {
    void operator()(IBCommonObj* o) const { o->Release(); }
};
using ObjectPtr = std::unique_ptr<IBCommonObj, ObjectRelease>;

struct TestCapturer {
    ObjectPtr object{BCreateObject("Capturer2")};
    ICapturer2* capturer = static_cast<ICapturer2*>(object->QueryInterface("ICapturer2"));

    ICapturer2* operator->() const { return capturer; }
};
