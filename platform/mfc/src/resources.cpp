// Lookups in the program's resource tables.
#include "mfc/resources.h"

#include <algorithm>
#include <memory>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

namespace mfc {
namespace {

// Holds the set given to SetResources; every lookup reads it.
ResourceSet g_resources;

// A linear search; when ids repeat, the first entry with the id wins.
template <class T>
const T* findById(std::span<const T> table, UINT id)
{
    for (const T& entry : table)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

}  // namespace

void SetResources(const ResourceSet& resources) { g_resources = resources; }
const ResourceSet& Resources() { return g_resources; }

const DialogTemplate* FindDialogTemplate(UINT id) { return findById(g_resources.dialogs, id); }
const MenuTemplate* FindMenu(UINT id) { return findById(g_resources.menus, id); }
const PictureResource* FindIcon(UINT id) { return findById(g_resources.icons, id); }
const PictureResource* FindMetafile(UINT id) { return findById(g_resources.metafiles, id); }
const AnimationResource* FindAnimation(UINT id) { return findById(g_resources.animations, id); }

// A binary search, so the string table must be sorted by ascending id. It gives null when the id
// is missing.
const char* FindString(UINT id)
{
    const auto& table = g_resources.strings;
    auto it = std::lower_bound(table.begin(), table.end(), id,
                               [](const StringEntry& e, UINT value) { return e.id < value; });
    return (it != table.end() && it->id == id) ? it->text : nullptr;
}

// The bitmap is filled with the background and the picture drawn over it. Without a graphics
// context, only the background remains. The DC's scope closes before the return, so the bitmap is
// no longer selected into it.
wxBitmap RenderPicture(const PictureResource& picture, int width, int height, const wxColour& background)
{
    wxBitmap bitmap(width, height, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(background));
        dc.Clear();
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
        if (gc)
            picture.draw(*gc, width, height);
    }
    return bitmap;
}

}  // namespace mfc
