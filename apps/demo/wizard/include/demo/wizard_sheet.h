// demo/wizard_sheet.h - the wizard sheet (menu 128, icon 128, the two
// system-menu items, no buttons of its own) and the menu command handlers.
#pragma once

#include "demo/callbacks.h"
#include "demo/settings_record.h"
#include "mfc/menu.h"
#include "mfc/property_sheet.h"

namespace demo {

class CCommandManager {
public:
    virtual ~CCommandManager() = default;
    // Nonzero when the command was handled.
    virtual BOOL HandleCommand(mfc::WPARAM wParam, mfc::LPARAM lParam) = 0;
};

// Options (only once the engine exists) and About.
class CWizardCommandManager : public CCommandManager {
public:
    BOOL HandleCommand(mfc::WPARAM wParam, mfc::LPARAM lParam) override;

    SettingsRecord* settings = nullptr;
    int32_t engineReady = 0;
    // Options runs the settings sheet; until it exists, this stands for it.
    std::function<void(SettingsRecord&)> runOptions;
};

class CWizardSheet : public mfc::CPropertySheet {
public:
    CWizardSheet();

    mfc::CMenu menu;
    // Invoked when the sheet window goes (stops and frees the player).
    CCallback* destroyCallback = nullptr;
    CCommandManager* commandManager = nullptr;
    int32_t lastPageIndex = -1;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(mfc::WPARAM wParam, mfc::LPARAM lParam) override;
    void OnDestroy() override;
};

}  // namespace demo
