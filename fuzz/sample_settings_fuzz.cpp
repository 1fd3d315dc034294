// Reads arbitrary bytes as QVSample's settings file, the way the program
// does at start: the store opened over the file, the options and the window's
// own keys read, then written back. The written file must give the options
// back as they were written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include <wx/confbase.h>
#include <wx/debug.h>
#include <wx/init.h>
#include <wx/log.h>

#include "CheckResult.h"
#include "Globals.h"
#include "Options.h"
#include "registry/settings_store.h"
#include "scratch_folder.hpp"

namespace {

// An assertion of the toolkit on the way is a finding like a crash.
void abortOnAssertion(const wxString&, int, const wxString&, const wxString&, const wxString&)
{
    std::abort();
}

class Silent final : public ResultReporter {
public:
    void ReportResult(const wxString&) override {}
};

struct Snapshot {
    ShapeColor active, inactive;
    int32_t threshold, generalizationThreshold;
    bool useGeneralization, autoGenThreshold;
    bool operator==(const Snapshot&) const = default;
};

Snapshot current()
{
    return {g_activeShapeColor, g_inactiveShapeColor, g_matchingThreshold, g_generalizationThreshold,
            g_useGeneralization, g_autoGenThreshold};
}

// The settings live in the process's scratch folder.
std::string settingsFile()
{
    static const std::string file = [] {
        setenv("XDG_CONFIG_HOME", FuzzScratchFolder().c_str(), 1);
        return std::string(wxString(registry::SettingsFilePath("QVSample")).utf8_str());
    }();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static wxInitializer wx;
    static Silent silent;
    static const bool ready = [] {
        SetResultReporter(&silent);
        wxSetAssertHandler(&abortOnAssertion);
        return QVEngineCreate(&g_hEngine) == TX_OK;
    }();
    if (!ready)
        std::abort();
    wxLogNull quiet;
    const std::string file = settingsFile();
    {
        // The folder exists once the store has been opened the first time.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (!out) {
            OpenConfig();
            CloseConfig();
            out.open(file, std::ios::binary | std::ios::trunc);
        }
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    OptionsConfig::Reset();  // each input starts from the defaults
    OpenConfig();
    OptionsConfig::ReadConfig();
    bool showHowTo = true;
    g_config->Read("ShowHowToHelp", &showHowTo, true);
    const Snapshot read = current();
    OptionsConfig::WriteConfig();
    CloseConfig();

    OpenConfig();
    OptionsConfig::Reset();
    OptionsConfig::ReadConfig();
    const Snapshot back = current();
    CloseConfig();
    if (!(back == read))
        std::abort();  // the options did not survive their own file
    return 0;
}
