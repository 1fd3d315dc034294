/*
 * A wizard page that, once its dialog is set up, fills its text control with the SSE2 support
 * line, showing the Ok string only when TxCpuHasSse2 returns exactly 1 and No otherwise.
 */
#include "demo/system_requirements.h"

#include "TxCore.h"
#include "demo/resource_ids.h"

namespace demo {

CSystemRequirements::CSystemRequirements() : CWizardPage(IDD_REQUIREMENTS) {}

void CSystemRequirements::DoDataExchange(mfc::CDataExchange* pDX)
{
    CWizardPage::DoDataExchange(pDX);
    mfc::DDX_Control(pDX, IDC_HEADING, heading);
    mfc::DDX_Control(pDX, IDC_TEXT, text);
}

BOOL CSystemRequirements::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    const mfc::CString answer = mfc::LoadStringText(TxCpuHasSse2() == 1 ? IDS_OK : IDS_NO);
    mfc::CString shown;
    shown.FormatId(IDS_SSE2_SUPPORT, answer.c_str());
    text.SetWindowText(shown);
    return TRUE;
}

}  // namespace demo
