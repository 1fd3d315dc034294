// demo/wizard_page.h - the base of every wizard page: its template, the
// sheet it belongs to, the wizard-button flags it posts when it becomes
// active, and the moves every page makes (Next, Exit). The sheet's own
// buttons are hidden; pages move it by pressing its buttons.
#pragma once

#include "mfc/property_sheet.h"

namespace demo {

class CWizardPage : public mfc::CPropertyPage {
public:
    explicit CWizardPage(mfc::UINT templateId);

    mfc::CPropertySheet* sheet = nullptr;
    // Posted with PSM_SETWIZBUTTONS; Next stays usable, since the pages
    // advance the sheet by pressing its Next button.
    uint32_t wizardButtons = mfc::PSWIZB_NEXT;
    int32_t pageIndex = -1;

    BOOL OnSetActive() override;

protected:
    BOOL OnInitDialog() override;
    // Presses the sheet's Next button; from the player thread this waits
    // until the GUI thread has switched pages.
    void PressNext();
    // The Exit button (control 1012): closes the wizard.
    void OnExit();
};

}  // namespace demo
