// An activity of the main frame: it takes each frame shown and returns the
// outlines to draw on it.
#pragma once

#include <wx/string.h>

#include "TxImages.h"

class ImageSelections;
class wxWindow;

class Task {
public:
    virtual ~Task() = default;
    // A key the active tool did not handle (wx key code); true when handled.
    virtual bool OnKeyDown(int keyCode);
    // Whether the task may close; parent is the window dialogs are shown over,
    // ask whether to ask before saving.
    virtual bool OnClose(wxWindow* parent, bool ask);
    // The frame shown; the task keeps its own copy, the caller frees image.
    virtual void SetCurrentImage(int index, TxImage* image) = 0;
    virtual int GetCount() = 0;
    // The outlines of the current frame, owned by the task.
    virtual ImageSelections* GetImageSelections() = 0;
    virtual void MarkInvalid();
    virtual void Reload();
};

// What one frame through an activity gives: the outlines to draw and the
// status text a file frame shows ("Found %d object(s)" or "No objects
// found"); a live frame leaves the status bar alone and ignores the text.
struct FrameOutlines {
    // Owned by the task; null when the task has none for the frame.
    ImageSelections* selections = nullptr;
    wxString status;
};

// One frame through task, the same for file and camera frames: the engine is
// told the frame's size (tracking follows objects within it), the task takes
// the frame as frame index, and its outlines come back. Whoever holds the
// task's previous outlines lets them go first: the task may free them here.
FrameOutlines ShowFrameToTask(Task& task, int index, TxImage* image);
