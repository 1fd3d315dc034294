// capture_event.hpp - the events a capture thread posts to the main frame.
#pragma once

#include <wx/event.h>

wxDECLARE_EVENT(EVT_FRAME_CAPTURER, wxCommandEvent);

enum CaptureEventId { ID_CAPTURE_ERROR = 7000, ID_CAPTURE_FRAME = 7001, ID_CAPTURE_FINISHED = 7002 };
