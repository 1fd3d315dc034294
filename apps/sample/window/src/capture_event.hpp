// capture_event.hpp - the events a capture thread posts to the main frame.
#pragma once

#include "CaptureEvent.h"
