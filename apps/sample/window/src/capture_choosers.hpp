// capture_choosers.hpp - the dialogs a capture start shows: the camera and
// format, and the compressor of a recording (installed into the video
// library's compressor choice).
#pragma once

#include <wx/dialog.h>

#include "FrameCapturer.h"

class wxRadioButton;
class wxSpinCtrl;

// "Full Frames (Uncompressed)" or "Motion JPEG" with a quality of 0 to 100.
class CompressorChooserDialog : public wxDialog {
public:
    explicit CompressorChooserDialog(wxWindow* parent);
    bool MotionJpegChosen() const;
    int GetQuality() const;

    wxRadioButton* GetFullFramesButton() const { return fullFrames; }
    wxRadioButton* GetMotionJpegButton() const { return motionJpeg; }

private:
    wxRadioButton* fullFrames = nullptr;
    wxRadioButton* motionJpeg = nullptr;
    wxSpinCtrl* quality = nullptr;
};

// Shows CameraConfigurationDialog over the parent.
class CameraDialogChooser : public CameraConfigurationChooser {
public:
    bool ChooseCamera(wxWindow* parent, CsmCamera* camera, CsmCameraFormat* format) override;
};

// Installs the camera dialog and the compressor dialog for every capture start.
void InstallCaptureChoosers();
