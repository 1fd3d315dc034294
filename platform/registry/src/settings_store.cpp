#include "registry/settings_store.h"

#include <cstring>
#include <vector>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

namespace registry {
namespace {

// While it lives, the toolkit's reports about a key written twice in the
// file are dropped and every other report is held, then passed on in order
// to the log target of before. The parser reports a repeated key twice: a
// warning naming the line of the first (from its parse) and one from the
// entry as the later line becomes its line. They are told by where in the
// toolkit they come from (its parser's file and functions), not by their
// text, which may be translated. Nothing else is dropped: an unreadable file
// or a line without '=' still reaches the user.
class RepeatedKeyReports : public wxLog {
public:
    RepeatedKeyReports() : previous_(wxLog::SetActiveTarget(this)) {}
    ~RepeatedKeyReports() override
    {
        wxLog::SetActiveTarget(previous_);
        for (const Record& record : held_)
            wxLog::OnLog(record.level, record.message, record.info);
    }
    RepeatedKeyReports(const RepeatedKeyReports&) = delete;
    RepeatedKeyReports& operator=(const RepeatedKeyReports&) = delete;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo& info) override
    {
        if (!FromParser(info, "SetLine")) {
            held_.push_back({level, message, info});
            return;
        }
        if (!held_.empty() && held_.back().level == wxLOG_Warning && FromParser(held_.back().info, "Parse"))
            held_.pop_back();
    }

private:
    struct Record {
        wxLogLevel level;
        wxString message;
        wxLogRecordInfo info;
    };
    static bool FromParser(const wxLogRecordInfo& info, const char* function)
    {
        const char* file = info.filename != nullptr ? std::strrchr(info.filename, '/') : nullptr;
        return file != nullptr && std::strcmp(file, "/fileconf.cpp") == 0 && info.func != nullptr &&
               std::strcmp(info.func, function) == 0;
    }
    wxLog* previous_;
    std::vector<Record> held_;
};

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
    // assertions stay quiet while it is read. A key written twice (a hand
    // edit) takes the value of its last line, which is also the line the
    // store writes back, and is no reason for a box either.
    struct QuietAssertions {
        wxAssertHandler_t previous = wxSetAssertHandler(nullptr);
        ~QuietAssertions() { wxSetAssertHandler(previous); }
    } quiet;
    RepeatedKeyReports repeatedKeys;
    auto store = std::make_unique<wxFileConfig>(applicationName, wxEmptyString, path, wxEmptyString,
                                                wxCONFIG_USE_LOCAL_FILE,
                                                wxMBConvUTF8(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA));
    // Keys are flat: no groups, and no environment-variable expansion of texts.
    store->SetExpandEnvVars(false);
    return store;
}

}  // namespace registry
