// The events the capture thread posts to its receiver: an error (its result
// and default text), a frame, or the end of the capture. A frame event owns
// its image: whoever handles it only borrows the picture, and the image is
// freed with the last copy of the event, so a frame still queued when the
// receiver goes away is not lost. Every event carries the generation of the
// capture that posted it, so that the receiver can drop the late events of a
// capture it has already finished.
#pragma once

#include <memory>

#include <wx/event.h>

#include "TxImages.h"

enum CaptureEventId { ID_CAPTURE_ERROR = 7000, ID_CAPTURE_FRAME = 7001, ID_CAPTURE_FINISHED = 7002 };

class CaptureEvent : public wxThreadEvent {
public:
    CaptureEvent(int id = 0, unsigned generation = 0);

    wxEvent* Clone() const override { return new CaptureEvent(*this); }

    // The frame of an ID_CAPTURE_FRAME event, owned by the event.
    TxImage* GetImage() const { return image.get(); }
    void SetImage(TxImage* frame);
    unsigned GetGeneration() const { return generation; }

private:
    std::shared_ptr<TxImage> image;
    unsigned generation = 0;
};

wxDECLARE_EVENT(EVT_FRAME_CAPTURER, CaptureEvent);

typedef void (wxEvtHandler::*CaptureEventFunction)(CaptureEvent&);
#define CaptureEventHandler(func) wxEVENT_HANDLER_CAST(CaptureEventFunction, func)
#define EVT_FRAME_CAPTURE(func) wx__DECLARE_EVT0(EVT_FRAME_CAPTURER, CaptureEventHandler(func))
