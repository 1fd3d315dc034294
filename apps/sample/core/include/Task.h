// An activity of the main frame: it takes each frame shown and returns the
// outlines to draw on it.
#pragma once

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
