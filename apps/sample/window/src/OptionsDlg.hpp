// OptionsDlg.hpp - the modal dialog that shows and changes the program's
// settings: colours, thresholds and generalisation in globals, five
// parameters in the engine. OK saves, Cancel leaves them, Reset restores
// every default at once.
#pragma once

#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/spinctrl.h>

class EngineParameters;

class OptionsDlg : public wxDialog {
public:
    // engine: whose parameters the dialog shows; null for the program's engine.
    OptionsDlg(wxWindow* parent, const wxString& title, EngineParameters* engine = nullptr);

    void Load();
    void Save();

    // The settings store <-> the globals and the engine (no dialog).
    static void ReadConfig();
    static void WriteConfig();

    wxSpinCtrl* GetMatchingThreshold() const { return matchingThreshold; }
    wxSpinCtrl* GetGeneralizationThreshold() const { return generalizationThreshold; }
    wxCheckBox* GetEnhanceMask() const { return enhanceMask; }
    wxCheckBox* GetUseTracking() const { return useTracking; }
    wxCheckBox* GetUseGeneralization() const { return useGeneralization; }
    wxCheckBox* GetAutoThreshold() const { return autoThreshold; }
    wxComboBox* GetRecognitionSpeed() const { return recognitionSpeed; }
    wxComboBox* GetTransformType() const { return transformType; }
    wxComboBox* GetLearningMode() const { return learningMode; }
    wxColourPickerCtrl* GetActiveColour() const { return activeColour; }
    wxColourPickerCtrl* GetInactiveColour() const { return inactiveColour; }

private:
    void CreateControls();
    void LoadCombo(wxComboBox* combo, int parameterId);
    void SaveCombo(wxComboBox* combo, int parameterId);

    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnReset(wxCommandEvent& event);

    EngineParameters& engine;
    wxSpinCtrl* matchingThreshold = nullptr;
    wxCheckBox* enhanceMask = nullptr;
    wxComboBox* recognitionSpeed = nullptr;
    wxCheckBox* useTracking = nullptr;
    wxComboBox* transformType = nullptr;
    wxComboBox* learningMode = nullptr;
    wxCheckBox* useGeneralization = nullptr;
    wxCheckBox* autoThreshold = nullptr;
    wxSpinCtrl* generalizationThreshold = nullptr;
    wxColourPickerCtrl* activeColour = nullptr;
    wxColourPickerCtrl* inactiveColour = nullptr;

    wxDECLARE_EVENT_TABLE();
};
