// The wizard sheet of the shell: menu 128, icon 128, the two system-menu
// items (kept as a model), the title from the active page, and the menu
// commands (About; Options needs the engine and does nothing here).
#pragma once

#include "mfc/property_sheet.h"

namespace demo {

class ShellSheet : public mfc::CPropertySheet {
public:
    ShellSheet();

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(mfc::WPARAM wParam, mfc::LPARAM lParam) override;

private:
    mfc::CMenu menu;
};

}  // namespace demo
