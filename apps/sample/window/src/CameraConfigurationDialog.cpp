/*
 * Lets the user pick one camera from the camera manager and one of that camera's capture formats.
 * The constructor lays out a two-column grid (label, control) with OK and Cancel below it. It then
 * asks the manager for each camera's name, skipping any camera whose lookup or name read fails,
 * and selects the first name. FillConfigurationList runs at construction and on every camera
 * choice: it lists the chosen camera's formats and selects the one equal to its current format.
 * GetConfiguration turns both selections back into a camera and a format by asking the manager
 * again, so the dialog itself holds no camera or format data.
 */
#include "CameraConfigurationDialog.hpp"

#include <string>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "CheckResult.h"
#include "dialog_ids.hpp"

namespace {

// The event table sends choice events from ID_CAMERA_CHOICE to OnCameraChosen; the list's id has
// no handler of its own.
enum ControlId { ID_CAMERA_CHOICE = 0, ID_CONFIGURATION_LIST = 1 };
constexpr int kBorder = 5;

// Only width, height and frame rate are compared, and the frame rate is compared exactly, with no
// tolerance.
bool SameFormat(const CsmCameraFormat& a, const CsmCameraFormat& b)
{
    return a.Width == b.Width && a.Height == b.Height && a.FrameRate == b.FrameRate;
}

// The manager's format array, freed once read; empty until a call filled it.
class FormatArray {
public:
    // The destructor runs on every return path of the function owning the array, so early returns
    // need no free of their own.
    ~FormatArray() { TxFree(formats); }
    CsmCameraFormat* formats = nullptr;
    int count = 0;
};

}  // namespace

wxBEGIN_EVENT_TABLE(CameraConfigurationDialog, wxDialog)
    EVT_CHOICE(ID_CAMERA_CHOICE, CameraConfigurationDialog::OnCameraChosen)
    EVT_BUTTON(ID_DIALOG_OK, CameraConfigurationDialog::OnOK)
    EVT_BUTTON(ID_DIALOG_CANCEL, CameraConfigurationDialog::OnCancel)
wxEND_EVENT_TABLE()

CameraConfigurationDialog::CameraConfigurationDialog(wxWindow* parent, const wxString& title, const wxSize& size)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, size)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    // Two columns. Column 1 (the controls) and row 1 (the configuration list) take any extra
    // space, so a larger dialog widens the choice and the list and lengthens the list.
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    grid->AddGrowableCol(1);
    grid->AddGrowableRow(1);
    cameraChoice = new wxChoice(this, ID_CAMERA_CHOICE);
    configurationList = new wxListBox(this, ID_CONFIGURATION_LIST, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                      wxLB_SINGLE);
    grid->Add(new wxStaticText(this, wxID_ANY, "Camera:"), 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    grid->Add(cameraChoice, 1, wxEXPAND | wxALL, kBorder);
    grid->Add(new wxStaticText(this, wxID_ANY, "Configuration:"), 0, wxALL, kBorder);
    grid->Add(configurationList, 1, wxEXPAND | wxALL, kBorder);
    top->Add(grid, 1, wxEXPAND);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, ID_DIALOG_OK, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxALL, kBorder);
    buttons->Add(new wxButton(this, ID_DIALOG_CANCEL, "Cancel"), 0, wxALL, kBorder);
    top->Add(buttons, 0, wxALIGN_RIGHT);
    // OK is the affirmative button and Escape is mapped to Cancel, so the keyboard reaches the
    // same handlers as the buttons.
    SetAffirmativeId(ID_DIALOG_OK);
    SetEscapeId(ID_DIALOG_CANCEL);
    SetSizer(top);
    Layout();

    const char* function = "CameraConfigurationDialog::CameraConfigurationDialog";
    int count = 0;
    // count starts at 0, so the loop adds nothing unless the manager writes a count.
    QV_CHECK_RESULT(function, CsmGetCameraCount(&count));
    for (int i = 0; i < count; ++i) {
        CsmCamera camera = nullptr;
        const TxResultCode result = CsmGetCamera(i, &camera);
        QV_CHECK_RESULT(function, result);
        if (result < 0)
            continue;
        // With a null buffer, CsmCameraGetName returns the name's length, and a negative result
        // means failure. The second call fills a buffer one wide character longer, the extra place
        // being for the terminator, which resize then drops. For example, a length of 6 gives a
        // buffer of 7 that is cut back to 6.
        const TxResultCode length = CsmCameraGetName(camera, nullptr);
        QV_CHECK_RESULT(function, length);
        if (length < 0)
            continue;
        std::wstring name(static_cast<size_t>(length) + 1, L'\0');
        const TxResultCode named = CsmCameraGetName(camera, name.data());
        QV_CHECK_RESULT(function, named);
        if (named < 0)
            continue;
        name.resize(static_cast<size_t>(length));
        cameraChoice->Append(wxString(name));
    }
    // With no camera at all, nothing is selected and FillConfigurationList returns with an empty
    // list.
    if (cameraChoice->GetCount() > 0)
        cameraChoice->SetSelection(0);
    FillConfigurationList();
}

wxString CameraConfigurationDialog::FormatText(const CsmCameraFormat& format)
{
    return wxString::Format("%dx%d @ %.2f fps", format.Width, format.Height, static_cast<double>(format.FrameRate));
}

void CameraConfigurationDialog::FillConfigurationList()
{
    const char* function = "CameraConfigurationDialog::FillConfigurationList";
    configurationList->Clear();
    const int chosen = cameraChoice->GetSelection();
    if (chosen == wxNOT_FOUND)
        return;
    CsmCamera camera = nullptr;
    QV_CHECK_RESULT(function, CsmGetCamera(chosen, &camera));
    CsmCameraFormat current{};
    // A failed read of the current format is remembered, so no item is matched against the zeroed
    // value in current.
    const TxResultCode currentRead = CsmCameraGetFormat(camera, &current);
    QV_CHECK_RESULT(function, currentRead);
    // The array stays null and empty unless the manager filled it.
    FormatArray array;
    QV_CHECK_RESULT(function, CsmCameraGetFormats(camera, &array.count, &array.formats));
    // A call that left the pointer null counts as zero formats, whatever count it wrote.
    if (array.formats == nullptr)
        array.count = 0;
    // select ends at the last index that matches the current format, or stays at 0. For example,
    // formats A, B, B with current format B give select 2.
    int select = 0;
    for (int i = 0; i < array.count; ++i) {
        configurationList->Append(FormatText(array.formats[i]));
        if (currentRead >= 0 && SameFormat(array.formats[i], current))
            select = i;
    }
    if (array.count > 0)
        configurationList->SetSelection(select);
    // New item texts may be wider than the controls, so the dialog is refitted after every fill.
    GrowToFitTexts();
}

void CameraConfigurationDialog::GrowToFitTexts()
{
    // The dialog keeps its given size unless a camera name or a format text
    // would be cut off in it; then it grows to show them whole.
    configurationList->InvalidateBestSize();
    // Best sizes are cached, so they are invalidated first to reflect the new items before
    // becoming the minimum sizes.
    configurationList->SetMinSize(configurationList->GetBestSize());
    cameraChoice->InvalidateBestSize();
    cameraChoice->SetMinSize(cameraChoice->GetBestSize());
    // IncTo grows each dimension only where the best size is larger. A 400x300 dialog with a best
    // size of 450x250 becomes 450x300.
    wxSize size = GetSize();
    size.IncTo(GetBestSize());
    SetSize(size);
    Layout();
}

bool CameraConfigurationDialog::GetConfiguration(CsmCamera* camera, CsmCameraFormat* format)
{
    const int chosenCamera = cameraChoice->GetSelection();
    const int chosenFormat = configurationList->GetSelection();
    if (chosenCamera == wxNOT_FOUND || chosenFormat == wxNOT_FOUND)
        return false;
    const char* function = "CameraConfigurationDialog::GetConfiguration";
    CsmCamera found = nullptr;
    // The camera is looked up again by its index instead of being kept from FillConfigurationList.
    TxResultCode result = CsmGetCamera(chosenCamera, &found);
    QV_CHECK_RESULT(function, result);
    if (result < 0)
        return false;
    FormatArray array;
    result = CsmCameraGetFormats(found, &array.count, &array.formats);
    QV_CHECK_RESULT(function, result);
    // The manager's list may have changed since it was shown.
    if (result < 0 || array.formats == nullptr || chosenFormat >= array.count)
        return false;
    *camera = found;
    *format = array.formats[chosenFormat];
    return true;
}

void CameraConfigurationDialog::OnCameraChosen(wxCommandEvent&)
{
    // Choosing another camera rebuilds the whole format list and reselects that camera's current
    // format.
    FillConfigurationList();
}

void CameraConfigurationDialog::OnOK(wxCommandEvent&)
{
    // Nothing is read here; the caller reads the choices afterwards through GetConfiguration.
    FinishDialog(*this, wxID_OK);
}

void CameraConfigurationDialog::OnCancel(wxCommandEvent&)
{
    FinishDialog(*this, wxID_CANCEL);
}
