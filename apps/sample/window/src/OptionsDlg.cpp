/*
 * Builds the options dialog and moves settings between its controls, a set of globals and an
 * EngineParameters. CreateControls lays out three captioned groups through the Group helper, then
 * the buttons. Load fills the controls from the globals and the engine, and Save writes them back.
 * OK runs Save before closing, and Reset restores the defaults through OptionsConfig and runs Load
 * again. Each combo item carries its engine value as client data, so loading matches by value and
 * saving sends the chosen item's value.
 */
#include "OptionsDlg.hpp"

#include <optional>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "CheckResult.h"
#include "Options.h"
#include "QVEngine.h"
#include "dialog_ids.hpp"
#include "draw_colours.hpp"
#include "engine_parameters.hpp"

namespace {

// The text shown in a combo item and the engine value it stands for.
struct ComboItem {
    const char* text;
    int value;
};

// The array order sets the item order in the combo. The value, not the item's position, is what
// goes to the engine.
const ComboItem kSpeedItems[] = {{"Low", 0}, {"High", 256}};
// "Pespective" is the item text users of earlier versions know.
const ComboItem kTransformItems[] = {{"Auto", 0}, {"Pespective", 1}, {"Affine", 2}, {"Similarity", 3}};
const ComboItem kLearningItems[] = {{"LowProfile", 0}, {"HighProfile", 1}, {"HighProfileEx", 2}};

constexpr int kGridBorder = 2;
constexpr int kGroupBorder = 5;

// The array is taken by reference so that N is deduced. Each value is kept in the item's
// client-data pointer through intptr_t, and ItemValue reads it back the same way.
template <size_t N>
wxComboBox* MakeCombo(wxWindow* parent, const ComboItem (&items)[N])
{
    auto* combo = new wxComboBox(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                 wxCB_READONLY);
    for (const ComboItem& item : items)
        combo->Append(item.text, reinterpret_cast<void*>(static_cast<intptr_t>(item.value)));
    return combo;
}

// index must be a valid item of combo.
int ItemValue(wxComboBox* combo, int index)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(combo->GetClientData(static_cast<unsigned>(index))));
}

// Only red, green and blue are kept; the colour's alpha is dropped.
ShapeColor ToShapeColor(const wxColour& colour)
{
    return ShapeColor{colour.Red(), colour.Green(), colour.Blue()};
}

// A labelled group whose rows are label | control.
class Group {
public:
    // Column 1 of the grid grows, so controls line up after right-aligned labels. Callers add box,
    // which holds the grid, to the dialog's sizer.
    Group(wxWindow* parent, const wxString& caption)
        : box(new wxStaticBoxSizer(wxVERTICAL, parent, caption)), grid(new wxFlexGridSizer(2, 0, 0))
    {
        grid->AddGrowableCol(1);
        box->Add(grid, 1, wxEXPAND);
    }
    template <typename Control>
    Control* Row(const wxString& label, Control* control)
    {
        // Labels are children of the box's static box, like the controls created with Parent() as
        // their parent.
        grid->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, label), 0,
                  wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, kGridBorder);
        grid->Add(control, 0, wxALIGN_CENTER_VERTICAL | wxALL, kGridBorder);
        return control;
    }
    wxWindow* Parent() const { return box->GetStaticBox(); }
    wxStaticBoxSizer* box;
    wxFlexGridSizer* grid;
};

}  // namespace

wxBEGIN_EVENT_TABLE(OptionsDlg, wxDialog)
    EVT_BUTTON(ID_DIALOG_OK, OptionsDlg::OnOK)
    EVT_BUTTON(ID_DIALOG_CANCEL, OptionsDlg::OnCancel)
    EVT_BUTTON(ID_DIALOG_RESET, OptionsDlg::OnReset)
wxEND_EVENT_TABLE()

OptionsDlg::OptionsDlg(wxWindow* parent, const wxString& title, EngineParameters* engineParameters)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
      engine(engineParameters != nullptr ? *engineParameters : ProgramEngineParameters())
{
    // engine is bound in the initialiser list to the given parameters, or to
    // ProgramEngineParameters() when none is given. The controls must exist before Load fills
    // them.
    CreateControls();
    Load();
}

void OptionsDlg::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);

    Group general(this, "General");
    // Both spin controls range from 0 to kMaxThreshold and start at kDefaultThreshold until Load
    // overwrites them.
    auto spin = [](wxWindow* parent) {
        return new wxSpinCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0,
                              kMaxThreshold, kDefaultThreshold);
    };
    matchingThreshold = general.Row("Matching threshold:", spin(general.Parent()));
    enhanceMask = general.Row("Enable mask enhancements:", new wxCheckBox(general.Parent(), wxID_ANY, wxEmptyString));
    recognitionSpeed = general.Row("Recognition speed:", MakeCombo(general.Parent(), kSpeedItems));
    useTracking = general.Row("Use tracking:", new wxCheckBox(general.Parent(), wxID_ANY, wxEmptyString));
    transformType = general.Row("Transform type:", MakeCombo(general.Parent(), kTransformItems));
    learningMode = general.Row("Learning mode:", MakeCombo(general.Parent(), kLearningItems));
    top->Add(general.box, 0, wxEXPAND | wxALL, kGroupBorder);

    Group generalization(this, "Generalization");
    useGeneralization = generalization.Row("Use generalization:",
                                           new wxCheckBox(generalization.Parent(), wxID_ANY, wxEmptyString));
    autoThreshold = generalization.Row("Auto threshold:",
                                       new wxCheckBox(generalization.Parent(), wxID_ANY, wxEmptyString));
    generalizationThreshold = generalization.Row("Generalization threshold:", spin(generalization.Parent()));
    top->Add(generalization.box, 0, wxEXPAND | wxALL, kGroupBorder);

    Group colours(this, "Colors");
    activeColour = colours.Row("Active shape color:", new wxColourPickerCtrl(colours.Parent(), wxID_ANY));
    inactiveColour = colours.Row("Inactive shape color:", new wxColourPickerCtrl(colours.Parent(), wxID_ANY));
    top->Add(colours.box, 0, wxEXPAND | wxALL, kGroupBorder);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, ID_DIALOG_OK, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxALL, kGroupBorder);
    buttons->Add(new wxButton(this, ID_DIALOG_CANCEL, "Cancel"), 0, wxALL, kGroupBorder);
    buttons->Add(new wxButton(this, ID_DIALOG_RESET, "Reset"), 0, wxALL, kGroupBorder);
    top->Add(buttons, 0, wxALIGN_RIGHT);

    SetAffirmativeId(ID_DIALOG_OK);
    // The close box and Escape act as Cancel.
    SetEscapeId(ID_DIALOG_CANCEL);
    // The dialog takes the size its contents need.
    SetSizerAndFit(top);
}

void OptionsDlg::LoadCombo(wxComboBox* combo, int parameterId)
{
    // A value the engine would not tell, or one no item carries, selects
    // nothing, so OK leaves that parameter alone.
    int32_t value = 0;
    // current stays empty when the engine read fails, which keeps a failed read apart from a real
    // value of 0.
    std::optional<int32_t> current;
    if (engine.Get(parameterId, &value) >= 0)
        current = value;
    combo->SetSelection(wxNOT_FOUND);
    // With no value, the loop does not run and the selection stays cleared.
    for (unsigned i = 0; current && i < combo->GetCount(); ++i) {
        if (ItemValue(combo, static_cast<int>(i)) == *current) {
            combo->SetSelection(static_cast<int>(i));
            break;
        }
    }
}

void OptionsDlg::Load()
{
    activeColour->SetColour(ToWxColour(g_activeShapeColor));
    inactiveColour->SetColour(ToWxColour(g_inactiveShapeColor));
    matchingThreshold->SetValue(g_matchingThreshold);
    generalizationThreshold->SetValue(g_generalizationThreshold);
    useGeneralization->SetValue(g_useGeneralization);
    autoThreshold->SetValue(g_autoGenThreshold);
    int32_t flag = 0;
    // A failed read shows the box unchecked, and Save later writes 0 for it.
    enhanceMask->SetValue(engine.Get(QV_ENHANCE_MASK, &flag) >= 0 && flag != 0);
    flag = 0;
    useTracking->SetValue(engine.Get(QV_USE_TRACKING, &flag) >= 0 && flag != 0);
    LoadCombo(recognitionSpeed, QV_REC_SPEED);
    LoadCombo(transformType, QV_REC_TRANSFORM_TYPE);
    LoadCombo(learningMode, QV_LRN_MODE);
}

void OptionsDlg::SaveCombo(wxComboBox* combo, int parameterId)
{
    const int selection = combo->GetSelection();
    // With nothing selected, the engine parameter is left as it was.
    if (selection != wxNOT_FOUND)
        QV_CHECK_RESULT("OptionsDlg::Save", engine.Set(parameterId, ItemValue(combo, selection)));
}

void OptionsDlg::Save()
{
    // The globals are written first, then the engine. A failed engine Set goes to QV_CHECK_RESULT,
    // and the globals stay changed.
    g_activeShapeColor = ToShapeColor(activeColour->GetColour());
    g_inactiveShapeColor = ToShapeColor(inactiveColour->GetColour());
    g_matchingThreshold = matchingThreshold->GetValue();
    g_generalizationThreshold = generalizationThreshold->GetValue();
    g_useGeneralization = useGeneralization->GetValue();
    g_autoGenThreshold = autoThreshold->GetValue();
    QV_CHECK_RESULT("OptionsDlg::Save", engine.Set(QV_ENHANCE_MASK, enhanceMask->GetValue() ? 1 : 0));
    QV_CHECK_RESULT("OptionsDlg::Save", engine.Set(QV_USE_TRACKING, useTracking->GetValue() ? 1 : 0));
    SaveCombo(recognitionSpeed, QV_REC_SPEED);
    SaveCombo(transformType, QV_REC_TRANSFORM_TYPE);
    SaveCombo(learningMode, QV_LRN_MODE);
}

void OptionsDlg::ReadConfig()
{
    // The settings-store work is OptionsConfig's; the dialog only forwards to it.
    OptionsConfig::ReadConfig();
}

void OptionsDlg::WriteConfig()
{
    OptionsConfig::WriteConfig();
}

void OptionsDlg::OnOK(wxCommandEvent&)
{
    // Save runs before the dialog closes, so the new values are in place when ShowModal returns.
    Save();
    FinishDialog(*this, wxID_OK);
}

void OptionsDlg::OnCancel(wxCommandEvent&)
{
    FinishDialog(*this, wxID_CANCEL);
}

void OptionsDlg::OnReset(wxCommandEvent&)
{
    // Applied at once: a Cancel afterwards keeps the defaults.
    OptionsConfig::Reset();
    // Load reads the globals and the engine again, so the controls show what Reset left there.
    Load();
}
