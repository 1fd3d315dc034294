/*
 * Builds the wizard sheet. The system menu gains minimize and restore items, and the sheet takes
 * its menu and icon from IDR_MAINFRAME before the base sheet initialises. The About command
 * collects version information and shows the about dialog; every other command goes to the base
 * sheet.
 */
#include "shell_sheet.h"

#include "demo/about_dlg.h"
#include "demo/resource_ids.h"

namespace demo {

ShellSheet::ShellSheet() { SetWizardMode(); }

BOOL ShellSheet::OnInitDialog()
{
    mfc::CMenu* systemMenu = GetSystemMenu(FALSE);
    systemMenu->AppendMenu(mfc::MF_STRING, mfc::SC_MINIMIZE, mfc::LoadStringText(IDS_MINIMIZE));
    systemMenu->AppendMenu(mfc::MF_STRING, mfc::SC_RESTORE, mfc::LoadStringText(IDS_RESTORE));
    menu.LoadMenu(IDR_MAINFRAME);
    SetMenu(&menu);
    SetIcon(IDR_MAINFRAME);
    return mfc::CPropertySheet::OnInitDialog();
}

BOOL ShellSheet::OnCommand(mfc::WPARAM wParam, mfc::LPARAM lParam)
{
    // LOWORD of wParam holds the command id, and TRUE marks the command as handled.
    if (mfc::LOWORD(wParam) == static_cast<int>(ID_APP_ABOUT)) {
        AboutDlg about;
        about.CollectVersionInfo();
        about.DoModal();
        return TRUE;
    }
    return mfc::CPropertySheet::OnCommand(wParam, lParam);
}

}  // namespace demo
