/*
 * Holds the engine handle, the settings store and the source names; OpenConfig points g_config at
 * the opened store, and CloseConfig flushes it and nulls g_config before destroying it.
 */
#include "Globals.h"

#include <memory>

#include <wx/fileconf.h>

#include "registry/settings_store.h"

HEngine g_hEngine = nullptr;
wxConfigBase* g_config = nullptr;

const wxString g_sourceNames[4] = {"Image File", "Directory", "Video File", "Camera"};

namespace {

constexpr const char* kApplicationName = "QVSample";

std::unique_ptr<wxFileConfig> g_store;

}  // namespace

void OpenConfig()
{
    g_store = registry::OpenSettingsStore(kApplicationName);
    g_config = g_store.get();
}

void CloseConfig()
{
    if (g_store)
        g_store->Flush();
    g_config = nullptr;
    g_store.reset();
}
