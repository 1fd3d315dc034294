/*
 * Gives Task's hooks their default behaviour: keys go unhandled, closing is allowed, and
 * invalidating and reloading do nothing. It also shows one frame to a task and words the outcome.
 */
#include "Task.h"

#include "Globals.h"
#include "QVEngine.h"
#include "Selections.h"

bool Task::OnKeyDown(int)
{
    return false;
}

bool Task::OnClose(wxWindow*, bool)
{
    return true;
}

void Task::MarkInvalid() {}

void Task::Reload() {}

FrameOutlines ShowFrameToTask(Task& task, int index, TxImage* image)
{
    uint32_t width = 0;
    uint32_t height = 0;
    TxImageGetWidth(image, &width);
    TxImageGetHeight(image, &height);
    const int size[2] = {static_cast<int>(width), static_cast<int>(height)};
    // The tracking size is set before the task receives the image, so the recognition in
    // GetImageSelections uses this frame's size.
    QVRecSetTrackingImageSize(g_hEngine, size);
    task.SetCurrentImage(index, image);
    FrameOutlines outlines;
    outlines.selections = task.GetImageSelections();
    if (outlines.selections != nullptr && outlines.selections->GetCount() != 0)
        outlines.status = wxString::Format("Found %d object(s)", outlines.selections->GetCount());
    else
        outlines.status = "No objects found";
    return outlines;
}
