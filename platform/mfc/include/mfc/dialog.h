// mfc/dialog.h - CDialog: a window built from a dialog template, its
// controls placed in dialog units, their notifications delivered as
// WM_COMMAND (id in the low word, notification code in the high word).
#pragma once

#include <functional>
#include <map>
#include <utility>

#include "mfc/resources.h"
#include "mfc/wnd.h"

class wxDialog;

namespace mfc {

// Notification codes delivered with WM_COMMAND.
constexpr int BN_CLICKED = 0;
constexpr int LBN_SELCHANGE = 1;
constexpr int EN_CHANGE = 0x300;
// A trackbar's position change; stands in for its custom-draw notification,
// which the dialog also fires once when it is first shown.
constexpr int NM_CUSTOMDRAW = -12;

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

// Binds control to the dialog's control id (see CWnd::SubclassDlgItem).
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

// Pixel rectangle of a template rectangle in dialog units: a horizontal unit
// is a quarter of the dialog font's average letter width, a vertical unit an
// eighth of its line height (GUI thread).
wxRect DialogUnitsToPixels(int x, int y, int cx, int cy);
wxSize DialogBaseUnits();
// The font every template is laid out in.
wxFont DialogFont();

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    UINT GetTemplateId() const { return m_templateId; }
    const DialogTemplate* GetTemplate() const;

    // Runs the dialog modally in a window of its own: IDOK, IDCANCEL or
    // what EndDialog was given; -1 when the template does not exist. Escape
    // presses the Cancel button (IDCANCEL), or OK (IDOK) when there is none.
    INT_PTR DoModal();
    void EndDialog(int result);

    // Builds the template's controls on container, which becomes this
    // window; then data exchange and OnInitDialog run. Used for modal
    // dialogs and for property pages.
    BOOL CreateOn(wxWindow* container);

    // Handler for a control's notification (ON_BN_CLICKED and the like).
    void OnControl(int id, int code, std::function<void()> handler);
    void OnClicked(int id, std::function<void()> handler) { OnControl(id, BN_CLICKED, std::move(handler)); }

    BOOL UpdateData(BOOL saveAndValidate = TRUE);

protected:
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange*) {}
    virtual void OnOK();
    virtual void OnCancel();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    CWnd* m_parent;

private:
    void createControls(wxWindow* container, const DialogTemplate& dialog);

    UINT m_templateId;
    wxDialog* m_modal = nullptr;
    std::map<std::pair<int, int>, std::function<void()>> m_controlHandlers;
};

}  // namespace mfc
