// CDialog: templates laid out in dialog units, control notifications,
// modal runs.
#include "mfc/dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "mfc/controls.h"

namespace mfc {

// Binds the control to the dialog item with the same id, and only while the control has no window
// yet, so that repeated data exchanges do not subclass it again. A null exchange does nothing.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control)
{
    if (pDX && !control.IsWindow())
        control.SubclassDlgItem(static_cast<UINT>(id), pDX->m_pDlgWnd);
}

wxFont DialogFont()
{
    // The templates are drawn for an 8-point sans face.
    return gdi::CreatePointFont(80, "Sans");
}

wxSize DialogBaseUnits()
{
    // As the dialog manager measures its font: the average width of the
    // letters (rounded to the nearest pixel) and the height of a line.
    static wxSize units;
    // The units are measured once and kept in the static for the whole process, with a zero width
    // meaning not measured yet. A font so small that the rounded width comes out as zero would be
    // measured again on every call.
    if (units.x == 0) {
        wxScreenDC dc;
        dc.SetFont(DialogFont());
        const wxSize letters = dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        // The 52 letters give twice the average width over 26. For example, 312 pixels gives 312 /
        // 26 = 12, and (12 + 1) / 2 = 6, which is the average of 6 rounded to the nearest pixel.
        units = wxSize((letters.GetWidth() / 26 + 1) / 2, dc.GetCharHeight());
    }
    return units;
}

// A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the base
// height, each rounded to the nearest pixel. With units of 6 by 13, x = 10 gives (60 + 2) / 4 = 15
// and y = 10 gives (130 + 4) / 8 = 16.
wxRect DialogUnitsToPixels(int x, int y, int cx, int cy)
{
    const wxSize units = DialogBaseUnits();
    auto px = [&](int v) { return (v * units.GetWidth() + 2) / 4; };
    auto py = [&](int v) { return (v * units.GetHeight() + 4) / 8; };
    const int left = px(x), top = py(y);
    // The size is the difference of the converted edges, not a converted size on its own.
    // Rectangles that touch in dialog units therefore still touch in pixels after rounding.
    return wxRect(left, top, px(x + cx) - left, py(y + cy) - top);
}

CDialog::CDialog(UINT templateId, CWnd* parent) : m_parent(parent), m_templateId(templateId) {}

CDialog::~CDialog() = default;

// Looks the template up in the resource table on every call. It gives null when no dialog has this
// id.
const DialogTemplate* CDialog::GetTemplate() const { return FindDialogTemplate(m_templateId); }

// Handlers are keyed by the pair of control id and notification code. Registering the same pair
// again replaces the earlier handler.
void CDialog::OnControl(int id, int code, std::function<void()> handler)
{
    m_controlHandlers[{id, code}] = std::move(handler);
}

// A registered handler for the pair wins over the built-in OK and Cancel handling. FALSE reports
// that nothing here took the command.
BOOL CDialog::OnCommand(WPARAM wParam, LPARAM)
{
    const int id = LOWORD(wParam);
    // The high word is read back as a signed 16-bit value, so a code packed from a negative value,
    // such as NM_CUSTOMDRAW, matches the key it was registered under.
    const int code = static_cast<int16_t>(HIWORD(wParam));
    auto it = m_controlHandlers.find({id, code});
    if (it != m_controlHandlers.end()) {
        it->second();
        return TRUE;
    }
    if (code == BN_CLICKED && id == IDOK) {
        OnOK();
        return TRUE;
    }
    if (code == BN_CLICKED && id == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

// The flag reaches DoDataExchange through the exchange object: FALSE fills the controls from the
// members, TRUE reads them back. No failure is reported; the result is always TRUE.
BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return TRUE;
}

BOOL CDialog::OnInitDialog()
{
    // Runs after createControls in CreateOn, so the exchange finds the controls already made.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // The controls are read into the members before the dialog ends. The result of UpdateData is
    // not checked.
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// m_modal is set only while DoModal's ShowModal runs. Outside it, for instance on a page built
// with CreateOn, this does nothing.
void CDialog::EndDialog(int result)
{
    if (m_modal)
        m_modal->EndModal(result);
}

namespace {

// GTK draws the mark of a check box or radio button at a size of its own and
// complains on standard error whenever the control is given less height than
// it needs; Windows centres the mark and the text in the template's
// rectangle. So a rectangle too low for the toolkit grows about its middle.
void GrowToItsBestHeight(wxWindow* control, const wxRect& r)
{
    // Example: a best height of 17 for a rectangle at y 40 with height 10 moves the control up by
    // (17 - 10) / 2 = 3 to y 37 and gives it height 17, keeping the middle where it was.
    const int best = control->GetBestSize().GetHeight();
    if (best > r.GetHeight())
        control->SetSize(r.GetX(), r.GetY() - (best - r.GetHeight()) / 2, r.GetWidth(), best);
}

}  // namespace

// Creates one toolkit control for each template entry, in template order. Every control event is
// turned into a WM_COMMAND sent to this window, so OnCommand and the registered handlers see the
// same id and code pairs as on Windows.
void CDialog::createControls(wxWindow* container, const DialogTemplate& dialog)
{
    // SendMessage runs the handler before the toolkit event handler returns.
    auto notify = [this](int id, int code) { SendMessage(WM_COMMAND, MAKEWPARAM(id, code), 0); };
    // Only the first radio button of the whole template starts a group on its own; any later one
    // starts a group only with WS_GROUP.
    bool firstRadio = true;
    for (const DialogControl& c : dialog.controls) {
        const wxRect r = DialogUnitsToPixels(c.x, c.y, c.cx, c.cy);
        // A negative template id lets the toolkit pick an id of its own.
        const int id = c.id < 0 ? wxID_ANY : c.id;
        const wxString text = wxString::FromUTF8(c.text ? c.text : "");
        wxWindow* w = nullptr;
        switch (c.kind) {
        case ControlKind::Static: {
            long align = wxALIGN_LEFT;
            // Only centred and right-aligned statics are told apart; every other static type is
            // laid out left-aligned.
            if ((c.style & SS_TYPEMASK) == SS_CENTER)
                align = wxALIGN_CENTER_HORIZONTAL;
            else if ((c.style & SS_TYPEMASK) == SS_RIGHT)
                align = wxALIGN_RIGHT;
            auto* label = new wxStaticText(container, id, text, r.GetPosition(), r.GetSize(),
                                           align | wxST_NO_AUTORESIZE);
            // Text is wrapped to the template width unless the style asks for vertical centring.
            if (!(c.style & SS_CENTERIMAGE))
                label->Wrap(r.GetWidth());
            w = label;
            break;
        }
        // A picture is a plain window, sunken or borderless, that carries the template text as its
        // label; nothing is drawn into it here.
        case ControlKind::Picture:
            w = new wxWindow(container, id, r.GetPosition(), r.GetSize(),
                             (c.style & SS_SUNKEN) ? wxBORDER_SUNKEN : wxBORDER_NONE);
            w->SetLabel(text);
            break;
        case ControlKind::Icon: {
            // The first character of the text is skipped and the rest read as a number, so "#12"
            // asks for icon 12. Missing text gives 0. An unknown icon leaves a bare bitmap of the
            // rectangle's size.
            const PictureResource* icon = FindIcon(static_cast<UINT>(std::atoi(c.text ? c.text + 1 : "0")));
            wxBitmap bitmap = icon ? RenderPicture(*icon, r.GetWidth(), r.GetHeight(),
                                                   container->GetBackgroundColour())
                                   : wxBitmap(r.GetWidth(), r.GetHeight());
            w = new wxStaticBitmap(container, id, bitmap, r.GetPosition(), r.GetSize());
            break;
        }
        case ControlKind::EtchedLine:
            w = new wxStaticLine(container, id, r.GetPosition(), r.GetSize(),
                                 c.cx >= c.cy ? wxLI_HORIZONTAL : wxLI_VERTICAL);
            break;
        case ControlKind::GroupBox:
            w = new wxStaticBox(container, id, text, r.GetPosition(), r.GetSize());
            break;
        case ControlKind::Button: {
            auto* button = new wxButton(container, id, text, r.GetPosition(), r.GetSize());
            if (c.style & BS_DEFPUSHBUTTON)
                button->SetDefault();
            button->Bind(wxEVT_BUTTON, [notify, id](wxCommandEvent&) { notify(id, BN_CLICKED); });
            w = button;
            break;
        }
        case ControlKind::CheckBox: {
            auto* box = new wxCheckBox(container, id, text, r.GetPosition(), r.GetSize());
            GrowToItsBestHeight(box, r);
            // Check boxes, like radio buttons, report BN_CLICKED, as push buttons do.
            box->Bind(wxEVT_CHECKBOX, [notify, id](wxCommandEvent&) { notify(id, BN_CLICKED); });
            w = box;
            break;
        }
        case ControlKind::RadioButton: {
            // A wxRB_GROUP button ends the group before it, so the buttons up to the next WS_GROUP
            // act as one set.
            const long group = (firstRadio || (c.style & WS_GROUP)) ? wxRB_GROUP : 0;
            firstRadio = false;
            auto* radio = new wxRadioButton(container, id, text, r.GetPosition(), r.GetSize(), group);
            GrowToItsBestHeight(radio, r);
            radio->Bind(wxEVT_RADIOBUTTON, [notify, id](wxCommandEvent&) { notify(id, BN_CLICKED); });
            w = radio;
            break;
        }
        case ControlKind::Edit: {
            long style = 0;
            if (c.style & ES_MULTILINE)
                style |= wxTE_MULTILINE;
            if (c.style & ES_READONLY)
                style |= wxTE_READONLY;
            auto* edit = new wxTextCtrl(container, id, text, r.GetPosition(), r.GetSize(), style);
            // With ES_NUMBER, the validator's digit filter accepts digits only.
            if (c.style & ES_NUMBER)
                edit->SetValidator(wxTextValidator(wxFILTER_DIGITS));
            edit->Bind(wxEVT_TEXT, [notify, id](wxCommandEvent&) { notify(id, EN_CHANGE); });
            w = edit;
            break;
        }
        case ControlKind::ListBox: {
            auto* list = new wxListBox(container, id, r.GetPosition(), r.GetSize(), 0, nullptr,
                                       wxLB_SINGLE | ((c.style & WS_VSCROLL) ? wxLB_ALWAYS_SB : 0));
            list->Bind(wxEVT_LISTBOX, [notify, id](wxCommandEvent&) { notify(id, LBN_SELCHANGE); });
            w = list;
            break;
        }
        case ControlKind::Trackbar: {
            // The range is fixed at 0 to 100. A move is reported as NM_CUSTOMDRAW, the same code
            // CreateOn posts once for each trackbar.
            auto* slider = new wxSlider(container, id, 0, 0, 100, r.GetPosition(), r.GetSize(), wxSL_HORIZONTAL);
            slider->Bind(wxEVT_SLIDER, [notify, id](wxCommandEvent&) { notify(id, NM_CUSTOMDRAW); });
            w = slider;
            break;
        }
        case ControlKind::Animation:
            w = new AnimationWindow(container, id, r, c.style);
            break;
        case ControlKind::ReportList:
            w = new wxListCtrl(container, id, r.GetPosition(), r.GetSize(), wxLC_REPORT | wxBORDER_SUNKEN);
            break;
        }
        // w stays null only for a kind the switch does not handle. Such an entry gets no style
        // bits and no disabling.
        if (w) {
            SetWindowStyleBits(w, c.style);
            if (c.style & WS_DISABLED)
                w->Disable();
        }
    }
}

// Fails when the template is unknown or the container is null. The font and background are set
// before the controls are made so that they take them on. Attach comes before createControls
// because each control notifies through this window, and OnInitDialog comes after the controls
// exist.
BOOL CDialog::CreateOn(wxWindow* container)
{
    const DialogTemplate* dialog = GetTemplate();
    if (!dialog || !container)
        return FALSE;
    container->SetFont(DialogFont());
    container->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    SetWindowStyleBits(container, dialog->style);
    Attach(container);
    createControls(container, *dialog);
    OnInitDialog();
    // Trackbars tell their position once when first shown, as their first
    // custom-draw notification does.
    for (const DialogControl& c : dialog->controls)
        if (c.kind == ControlKind::Trackbar)
            PostMessage(WM_COMMAND, MAKEWPARAM(c.id, NM_CUSTOMDRAW), 0);
    return TRUE;
}

// Gives -1 when the template is unknown. The toolkit dialog lives on the stack for the duration of
// ShowModal; its client area is the template's size converted from dialog units.
INT_PTR CDialog::DoModal()
{
    const DialogTemplate* dialog = GetTemplate();
    if (!dialog)
        return -1;
    wxWindow* parent = m_parent ? m_parent->GetWxWindow() : nullptr;
    long style = wxCAPTION;
    if (dialog->style & WS_SYSMENU)
        style |= wxSYSTEM_MENU | wxCLOSE_BOX;
    wxDialog window(parent, wxID_ANY, wxString::FromUTF8(dialog->title), wxDefaultPosition, wxDefaultSize, style);
    window.SetFont(DialogFont());
    window.SetClientSize(DialogUnitsToPixels(0, 0, dialog->cx, dialog->cy).GetSize());
    // Without Skip, the toolkit's own close does not run. The close box therefore acts like
    // Cancel, and the window stays open unless OnCancel ends the dialog.
    window.Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
    m_modal = &window;
    // The controls live on a panel filling the dialog: a dialog stretches a
    // sole child over its client area, which must not happen to a control.
    auto* panel = new wxPanel(&window);
    panel->SetFont(DialogFont());
    panel->SetSize(window.GetClientSize());
    CreateOn(panel);
    // Escape presses Cancel, or OK in a dialog without Cancel: the toolkit
    // knows only its own ids for these buttons unless it is told.
    window.SetEscapeId(dynamic_cast<wxButton*>(window.FindWindow(IDCANCEL)) ? IDCANCEL : IDOK);
    window.CentreOnScreen();
    const int result = window.ShowModal();
    // m_modal is cleared as soon as ShowModal returns, so a later EndDialog is ignored. The panel
    // and its controls go with the stack window when this method returns.
    m_modal = nullptr;
    Detach();
    return result;
}

}  // namespace mfc
