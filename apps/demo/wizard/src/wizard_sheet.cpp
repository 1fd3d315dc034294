/*
 * Wizard frame window and its command routing. The sheet runs in wizard mode and adds its menu,
 * icon and system-menu entries before the base dialog setup. Each command goes to the optional
 * command manager first and then to the property sheet. destroyCallback is invoked with 0 when the
 * window is destroyed.
 */
#include "demo/wizard_sheet.h"

#include "TxCore.h"
#include "demo/about_dlg.h"
#include "demo/resource_ids.h"

namespace demo {

BOOL CWizardCommandManager::HandleCommand(mfc::WPARAM wParam, mfc::LPARAM)
{
    const auto command = static_cast<mfc::UINT>(mfc::LOWORD(wParam));
    if (command == ID_TOOLS_OPTIONS) {
        // Options stays unhandled until the engine is ready. Once it is ready, the command counts
        // as handled even if runOptions or settings is missing.
        if (engineReady == 0)
            return FALSE;
        if (runOptions && settings)
            runOptions(*settings);
        return TRUE;
    }
    if (command == ID_APP_ABOUT) {
        AboutDlg about;
        about.CollectVersionInfo();
        about.DoModal();
        return TRUE;
    }
    return FALSE;
}

CWizardSheet::CWizardSheet() { SetWizardMode(); }

BOOL CWizardSheet::OnInitDialog()
{
    // The layer's frame always has its caption, border and minimize box, and
    // no standard wizard buttons: nothing to add, hide or shrink away.
    mfc::CMenu* systemMenu = GetSystemMenu(FALSE);
    systemMenu->AppendMenu(mfc::MF_STRING, mfc::SC_MINIMIZE, mfc::LoadStringText(IDS_MINIMIZE));
    systemMenu->AppendMenu(mfc::MF_STRING, mfc::SC_RESTORE, mfc::LoadStringText(IDS_RESTORE));
    menu.LoadMenu(IDR_MAINFRAME);
    SetMenu(&menu);
    SetIcon(IDR_MAINFRAME);
    const BOOL result = mfc::CPropertySheet::OnInitDialog();
    if (TxCpuHasSse2() == 0 && lastPageIndex >= 0)
        SetActivePage(lastPageIndex);
    return result;
}

BOOL CWizardSheet::OnCommand(mfc::WPARAM wParam, mfc::LPARAM lParam)
{
    if (commandManager && commandManager->HandleCommand(wParam, lParam))
        return TRUE;
    return mfc::CPropertySheet::OnCommand(wParam, lParam);
}

void CWizardSheet::OnDestroy()
{
    if (destroyCallback)
        destroyCallback->Invoke(0);
}

}  // namespace demo
