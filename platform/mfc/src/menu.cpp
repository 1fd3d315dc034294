// Menus from templates, and their wx menu bars.
#include "mfc/menu.h"

#include <wx/menu.h>

#include "mfc/resources.h"

namespace mfc {

// Builds two levels. Each entry at depth 0 opens a popup, and every deeper entry becomes an item
// of the latest popup, at whatever depth. Entries before the first popup are dropped, and an entry
// without text is a separator. An unknown id returns FALSE and leaves the old items in place.
BOOL CMenu::LoadMenu(UINT resourceId)
{
    const MenuTemplate* menu = FindMenu(resourceId);
    if (!menu)
        return FALSE;
    m_items.clear();
    for (const MenuEntry& entry : menu->entries) {
        if (entry.depth == 0) {
            m_items.push_back(MenuItem{MF_POPUP, 0, entry.text, {}});
        } else if (!m_items.empty()) {
            const UINT flags = entry.text ? MF_STRING : MF_SEPARATOR;
            m_items.back().items.push_back(MenuItem{flags, entry.id, entry.text ? entry.text : "", {}});
        }
    }
    return TRUE;
}

BOOL CMenu::AppendMenu(UINT flags, UINT id, const std::string& text)
{
    m_items.push_back(MenuItem{flags, id, text, {}});
    return TRUE;
}

BOOL CMenu::DestroyMenu()
{
    m_items.clear();
    return TRUE;
}

// Items get consecutive toolkit ids starting at kFirstMenuItemId, counted across all popups and
// skipping separators. commands[i] holds the command of id kFirstMenuItemId + i; the third text
// item overall, for example, gets kFirstMenuItemId + 2. The caller owns the returned bar.
wxMenuBar* CMenu::CreateMenuBar(std::vector<UINT>& commands) const
{
    commands.clear();
    auto* bar = new wxMenuBar();
    for (const MenuItem& popup : m_items) {
        // The flags are compared whole, so a top-level item that is not exactly MF_POPUP gets no
        // menu.
        if (popup.flags != MF_POPUP)
            continue;
        auto* menu = new wxMenu();
        for (const MenuItem& item : popup.items) {
            if (item.flags & MF_SEPARATOR)
                menu->AppendSeparator();
            else {
                menu->Append(kFirstMenuItemId + static_cast<int>(commands.size()), wxString::FromUTF8(item.text));
                commands.push_back(item.id);
            }
        }
        bar->Append(menu, wxString::FromUTF8(popup.text));
    }
    return bar;
}

}  // namespace mfc
