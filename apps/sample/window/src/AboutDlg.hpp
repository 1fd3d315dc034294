// AboutDlg.hpp - the About box: the program's logo and title over a list of
// the program and each library module with its version and notice line, as
// the modules report them.
#pragma once

#include <wx/dialog.h>
#include <wx/listctrl.h>

#include "TxCore.h"

class AboutDlg : public wxDialog {
public:
    AboutDlg(wxWindow* parent, const wxString& title);

    void RefreshComponents();

    // A module's information call; its row shows what the call reports.
    using ModuleInfoCall = TxResultCode (*)(TxModuleInfoW* info);
    // Appends one module's row. A failed call leaves the title empty and
    // shows the result code in the version column (and goes to the result
    // check), so the row still says which position failed.
    static void AddModuleRow(wxListCtrl* list, ModuleInfoCall call);

    wxListCtrl* GetComponents() const { return components; }

    // The program's own row.
    static const wxString kProgramTitle;
    static const wxString kProgramNotice;

private:
    void OnOK(wxCommandEvent& event);

    wxListCtrl* components = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// The 230 x 80 logo at the top of the About box.
wxBitmap MakeAboutLogo();
