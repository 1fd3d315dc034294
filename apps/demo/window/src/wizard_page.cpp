/*
 * Base of the wizard's pages: each activation posts the page's wizardButtons to the sheet, the
 * Exit button presses the sheet's Cancel, and PressNext presses Next; every sheet call is skipped
 * while sheet is null.
 */
#include "demo/wizard_page.h"

#include "demo/resource_ids.h"

namespace demo {

CWizardPage::CWizardPage(mfc::UINT templateId) : mfc::CPropertyPage(templateId) {}

BOOL CWizardPage::OnSetActive()
{
    const BOOL result = mfc::CPropertyPage::OnSetActive();
    if (sheet)
        sheet->PostMessage(mfc::PSM_SETWIZBUTTONS, 0, static_cast<mfc::LPARAM>(wizardButtons));
    return result;
}

BOOL CWizardPage::OnInitDialog()
{
    const BOOL result = mfc::CPropertyPage::OnInitDialog();
    OnClicked(IDC_EXIT, [this] { OnExit(); });
    return result;
}

void CWizardPage::PressNext()
{
    if (sheet)
        sheet->SendMessage(mfc::PSM_PRESSBUTTON, mfc::PSBTN_NEXT, 0);
}

void CWizardPage::OnExit()
{
    if (sheet)
        sheet->SendMessage(mfc::PSM_PRESSBUTTON, mfc::PSBTN_CANCEL, 0);
}

}  // namespace demo
