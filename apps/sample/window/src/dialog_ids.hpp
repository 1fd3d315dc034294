// dialog_ids.hpp - the button ids the program's dialogs share, and how a
// dialog ends: modal or shown on its own, ShowModal's caller reads the code.
#pragma once

#include <wx/dialog.h>

enum DialogId {
    ID_DIALOG_OK = 5100,
    ID_DIALOG_CANCEL = 5101,
    ID_DIALOG_RESET = 5111,
};

inline void FinishDialog(wxDialog& dialog, int code)
{
    dialog.SetReturnCode(code);
    if (dialog.IsModal())
        dialog.EndModal(code);
    else
        dialog.Hide();
}
