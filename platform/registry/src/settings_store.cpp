#include "registry/settings_store.h"

#include <wx/filename.h>
#include <wx/utils.h>

namespace registry {
namespace {

// An XDG base folder: the variable when it holds an absolute path, else the
// fallback below the home folder (the XDG rule for unset or relative values).
wxString BaseFolder(const char* variable, const wxString& fallbackBelowHome)
{
    wxString value;
    if (wxGetEnv(variable, &value) && wxFileName(value).IsAbsolute())
        return value;
    wxString home;
    if (!wxGetEnv("HOME", &home) || home.empty())
        home = wxGetHomeDir();
    return home + wxFILE_SEP_PATH + fallbackBelowHome;
}

}  // namespace

wxString SettingsFolder(const wxString& applicationName)
{
    return BaseFolder("XDG_CONFIG_HOME", ".config") + wxFILE_SEP_PATH + applicationName;
}

wxString SettingsFilePath(const wxString& applicationName)
{
    return SettingsFolder(applicationName) + wxFILE_SEP_PATH + applicationName + ".conf";
}

wxString DataFolder(const wxString& applicationName)
{
    return BaseFolder("XDG_DATA_HOME", ".local/share") + wxFILE_SEP_PATH + applicationName;
}

std::unique_ptr<wxFileConfig> OpenSettingsStore(const wxString& applicationName)
{
    const wxString path = SettingsFilePath(applicationName);
    // wxFileConfig writes its file only on Flush (or destruction) and then makes
    // it with the folder missing fails: make the folder now, quietly.
    wxFileName::Mkdir(SettingsFolder(applicationName), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    // The file is always written in UTF-8 and is read as such: were its
    // encoding guessed from its first bytes (a UTF-16 mark), it would be
    // written back in a form that the next start reads differently. Bytes
    // that are not UTF-8 are carried through unchanged (as private-use
    // characters), so that writing never meets a character it cannot encode
    // and other lines keep their bytes. A line the parser objects to (an empty
    // key) is a damaged file, not a fault of the program: the toolkit's
    // assertions stay quiet while it is read.
    struct QuietAssertions {
        wxAssertHandler_t previous = wxSetAssertHandler(nullptr);
        ~QuietAssertions() { wxSetAssertHandler(previous); }
    } quiet;
    auto store = std::make_unique<wxFileConfig>(applicationName, wxEmptyString, path, wxEmptyString,
                                                wxCONFIG_USE_LOCAL_FILE,
                                                wxMBConvUTF8(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA));
    // Keys are flat: no groups, and no environment-variable expansion of texts.
    store->SetExpandEnvVars(false);
    return store;
}

}  // namespace registry
