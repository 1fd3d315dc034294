// The component classes of the capture module known to the factories.
#pragma once

#include "camera/components.h"

// A new Capturer2.
IBCommonObj* CreateCapturer2();
// Registers the classes that other parts of the capture area list in
// registered_classes.cpp; called once by the factories.
void RegisterBuiltInClasses();
