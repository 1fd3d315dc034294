// The platform layer first: it declares TRUE and FALSE, which wx would define.
#include "vfw/vfw.h"

#include "capture_choosers.hpp"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "CameraConfigurationDialog.hpp"

CompressorChooserDialog::CompressorChooserDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Video Compression", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE, "compressordlg")
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    fullFrames = new wxRadioButton(this, wxID_ANY, "Full Frames (Uncompressed)", wxDefaultPosition,
                                   wxDefaultSize, wxRB_GROUP);
    motionJpeg = new wxRadioButton(this, wxID_ANY, "Motion JPEG");
    sizer->Add(fullFrames, 0, wxALL, 8);
    sizer->Add(motionJpeg, 0, wxLEFT | wxRIGHT, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "Quality:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    // The quality ranges from 0 to 100 and starts at 75.
    quality = new wxSpinCtrl(this, wxID_ANY, "75", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0, 100, 75);
    row->Add(quality, 0);
    sizer->Add(row, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    // The start state matches the buttons: uncompressed is chosen, so the quality is off until
    // Motion JPEG is picked.
    fullFrames->SetValue(true);
    quality->Enable(false);
    // The quality belongs to Motion JPEG only.
    auto follow = [this](wxCommandEvent&) { quality->Enable(motionJpeg->GetValue()); };
    fullFrames->Bind(wxEVT_RADIOBUTTON, follow);
    motionJpeg->Bind(wxEVT_RADIOBUTTON, follow);
    // The answer is kept whether the dialog runs modally or not.
    for (const int id : {wxID_OK, wxID_CANCEL})
        Bind(
            wxEVT_BUTTON,
            [this](wxCommandEvent& event) {
                // Storing the code first lets a caller read it even when EndDialog does not end a
                // modal loop.
                SetReturnCode(event.GetId());
                EndDialog(event.GetId());
            },
            id);
    SetSizerAndFit(sizer);
    Centre();
}

bool CompressorChooserDialog::MotionJpegChosen() const
{
    return motionJpeg->GetValue();
}

int CompressorChooserDialog::GetQuality() const
{
    return quality->GetValue();
}

bool CameraDialogChooser::ChooseCamera(wxWindow* parent, CsmCamera* camera, CsmCameraFormat* format)
{
    CameraConfigurationDialog dialog(parent, "Camera Configuration", wxSize(246, 193));
    if (dialog.ShowModal() != wxID_OK)
        return false;
    // The caller's camera and format are filled only after OK, and the dialog's own answer is
    // returned.
    return dialog.GetConfiguration(camera, format);
}

namespace {

// Matches the compressor-choice callback of the video library; only the window handle and the
// COMPVARS are used.
BOOL ChooseCompressor(void*, HWND hwnd, uint32_t, const void*, COMPVARS* pc, const wchar_t*)
{
    CompressorChooserDialog dialog(reinterpret_cast<wxWindow*>(hwnd));
    if (dialog.ShowModal() != wxID_OK)
        return 0;
    if (dialog.MotionJpegChosen()) {
        pc->fccHandler = ICHANDLER_MJPG;
        // The dialog's 0 to 100 is scaled by 100, so a quality of 75 becomes 7500.
        pc->lQ = dialog.GetQuality() * 100;  // the compressor's scale is 0 to 10000
    } else {
        pc->fccHandler = ICHANDLER_DIB;
    }
    // Returns 1 for a choice made and 0 for a cancel.
    return 1;
}

// Lives for the whole program, because its address is handed to SetCameraConfigurationChooser and
// stays in use after this returns.
CameraDialogChooser g_cameraDialog;

}  // namespace

void InstallCaptureChoosers()
{
    SetCameraConfigurationChooser(&g_cameraDialog);
    // No context pointer is passed, as ChooseCompressor ignores its first argument.
    ICSetCompressorChooser(&ChooseCompressor, nullptr);
}
