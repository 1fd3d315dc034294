/*
 * Defines the event type that capture threads post to the main frame.
 */
#include "capture_event.hpp"

wxDEFINE_EVENT(EVT_FRAME_CAPTURER, wxCommandEvent);
