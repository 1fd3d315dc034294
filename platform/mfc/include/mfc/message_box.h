// mfc/message_box.h - message boxes captioned with the application title.
#pragma once

#include <functional>

#include "mfc/types.h"

namespace mfc {

class CWnd;

// Shows a modal box and returns the button pressed (IDOK, IDYES, IDNO).
// Caption null: string AFX_IDS_APP_TITLE. Called from another thread, the
// box is shown by the GUI thread and the caller waits for the answer, as a
// box of a worker thread blocks that thread.
int ShowMessageBox(CWnd* owner, const char* text, const char* caption, UINT type);
int AfxMessageBox(const char* text, UINT type = MB_OK);

// Tests answer boxes without showing them: the hook sees text, caption and
// type and returns the button. Null restores the real boxes.
using MessageBoxHook = std::function<int(const char* text, const char* caption, UINT type)>;
void SetMessageBoxHook(MessageBoxHook hook);

}  // namespace mfc
