// CameraConfigurationDialog.hpp - before live capture: one of the cameras
// the camera manager found and one of that camera's capture formats. Cameras
// and formats are read from the manager whenever needed, never kept. It
// opens at the size its opener gives and grows only when texts need more.
#pragma once

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listbox.h>

#include "CsmCameraManager.h"

class CameraConfigurationDialog : public wxDialog {
public:
    CameraConfigurationDialog(wxWindow* parent, const wxString& title, const wxSize& size);

    // Refills the format list for the chosen camera and selects its current
    // format (the last equal item), else the first.
    void FillConfigurationList();

    // The chosen camera and a copy of the chosen format; false when either
    // choice is missing.
    bool GetConfiguration(CsmCamera* camera, CsmCameraFormat* format);

    wxChoice* GetCameraChoice() const { return cameraChoice; }
    wxListBox* GetConfigurationList() const { return configurationList; }

    // "%dx%d @ %.2f fps".
    static wxString FormatText(const CsmCameraFormat& format);

private:
    void GrowToFitTexts();
    void OnCameraChosen(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    wxChoice* cameraChoice = nullptr;
    wxListBox* configurationList = nullptr;

    wxDECLARE_EVENT_TABLE();
};
