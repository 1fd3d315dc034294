// mfc/menu.h - menus as a model of items. A menu loaded from a template
// becomes a frame's menu bar (CPropertySheet::SetMenu); the system menu of a
// window is kept as a model only, since GTK gives programs no system menu to
// extend: its items are stored and can be read back, but are not shown.
#pragma once

#include <string>
#include <vector>

#include "mfc/types.h"

class wxMenuBar;

namespace mfc {

struct MenuItem {
    UINT flags;  // MF_STRING, MF_POPUP, MF_SEPARATOR
    UINT id;     // command id; unused for popups
    std::string text;
    std::vector<MenuItem> items;  // of a popup
};

class CMenu {
public:
    BOOL LoadMenu(UINT resourceId);
    BOOL AppendMenu(UINT flags, UINT id = 0, const std::string& text = std::string());
    BOOL DestroyMenu();
    int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
    const std::vector<MenuItem>& Items() const { return m_items; }
    // The popups as a wx menu bar. wx takes item ids below 0x7FFF only, so
    // item i gets kFirstMenuItemId + i and commands[i] keeps its command id.
    static constexpr int kFirstMenuItemId = 0x6000;
    wxMenuBar* CreateMenuBar(std::vector<UINT>& commands) const;

private:
    std::vector<MenuItem> m_items;
};

}  // namespace mfc
