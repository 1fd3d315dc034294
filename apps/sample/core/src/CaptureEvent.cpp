/*
 * Capture events carry their capturer's generation; an attached frame is freed with TxImageFree.
 */
#include "CaptureEvent.h"

wxDEFINE_EVENT(EVT_FRAME_CAPTURER, CaptureEvent);

CaptureEvent::CaptureEvent(int id, unsigned generation)
    : wxThreadEvent(EVT_FRAME_CAPTURER, id), generation(generation)
{
}

void CaptureEvent::SetImage(TxImage* frame)
{
    image.reset(frame, [](TxImage* p) { TxImageFree(p); });
}
