// Stands in for an application's key in the registry (HKEY_CURRENT_USER\Software\<name>):
// a flat configuration file per application in the user's configuration
// folder, $XDG_CONFIG_HOME/<name>/<name>.conf (~/.config when the variable is
// unset or not absolute). Values are stored under flat keys, numbers and flags
// as integers and texts as they are.
#pragma once

#include <memory>

#include <wx/fileconf.h>
#include <wx/string.h>

namespace registry {

// The folder of the application's configuration file (not created).
wxString SettingsFolder(const wxString& applicationName);
// The full path of the application's configuration file.
wxString SettingsFilePath(const wxString& applicationName);

// Opens the application's settings: existing values are read, a missing file
// gives an empty store. The folder is made here (wxFileConfig does not make
// it); the file is written on Flush.
std::unique_ptr<wxFileConfig> OpenSettingsStore(const wxString& applicationName);

// The user's data folder for an application, $XDG_DATA_HOME/<name>
// (~/.local/share when the variable is unset or not absolute); not created.
wxString DataFolder(const wxString& applicationName);

}  // namespace registry
