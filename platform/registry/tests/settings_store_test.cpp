#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <wx/debug.h>
#include <wx/init.h>
#include <wx/log.h>

#include "registry/settings_store.h"
#include "tx_test/files.h"

namespace {

namespace fs = std::filesystem;

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("HOME", root.c_str(), 1); }
    tx::test::TempDir home;
    const fs::path& root = home.path();
};

TEST_F(SettingsStoreTest, FoldersFollowTheXdgVariablesAndTheirFallbacks)
{
    setenv("XDG_CONFIG_HOME", (root / "cfg").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "dat").c_str(), 1);
    EXPECT_EQ(registry::SettingsFilePath("App"), (root / "cfg" / "App" / "App.conf").string());
    EXPECT_EQ(registry::DataFolder("App"), (root / "dat" / "App").string());
    // Unset or relative values fall back to the folders below the home.
    unsetenv("XDG_CONFIG_HOME");
    setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(registry::SettingsFilePath("App"), (root / ".config" / "App" / "App.conf").string());
    EXPECT_EQ(registry::DataFolder("App"), (root / ".local/share" / "App").string());
}

TEST_F(SettingsStoreTest, ValuesSurviveFlushAndReopen)
{
    setenv("XDG_CONFIG_HOME", (root / "cfg").c_str(), 1);
    {
        auto store = registry::OpenSettingsStore("App");
        store->Write("Number", 42L);
        store->Write("Text", "$HOME stays as written");
        ASSERT_TRUE(store->Flush());
    }
    ASSERT_TRUE(fs::exists(root / "cfg" / "App" / "App.conf"));
    auto store = registry::OpenSettingsStore("App");
    EXPECT_EQ(store->ReadLong("Number", 0), 42);
    EXPECT_EQ(store->Read("Text", ""), "$HOME stays as written");
}

int g_assertions = 0;

void countAssertion(const wxString&, int, const wxString&, const wxString&, const wxString&)
{
    ++g_assertions;
}

// Files damaged or written by something else open without the toolkit's
// assertions, and what the program writes into them reads back the same.
TEST_F(SettingsStoreTest, DamagedFilesOpenQuietlyAndKeepWhatIsWritten)
{
    wxInitializer wx;  // as in the program, whose application object is up
    setenv("XDG_CONFIG_HOME", (root / "cfg").c_str(), 1);
    const fs::path file = root / "cfg" / "App" / "App.conf";
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"plain", "Number=7\nOther=1\n"},
        {"a line with an empty key", "=x\nNumber=7\n"},
        {"a UTF-16 mark", std::string("\xFF\xFE", 2) + "Szta=0\nNumber=7\nOther=1\n"},
        {"not UTF-8", "\xC3\x28=1\nNumber=7\n"},
        {"an encoded surrogate", "Text=\xED\xA0\x80\nNumber=7\n"},
    };
    const wxAssertHandler_t previous = wxSetAssertHandler(&countAssertion);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_assertions = 0;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        {
            auto store = registry::OpenSettingsStore("App");
            store->Write("Number", 45L);
            ASSERT_TRUE(store->Flush());
        }
        auto store = registry::OpenSettingsStore("App");
        EXPECT_EQ(store->ReadLong("Number", 0), 45);
        EXPECT_EQ(g_assertions, 0);
    }
    wxSetAssertHandler(previous);
}

// The toolkit's log as a list: every record that reaches it.
class RecordingLog : public wxLog {
public:
    RecordingLog() : previous(wxLog::SetActiveTarget(this)) {}
    ~RecordingLog() override { wxLog::SetActiveTarget(previous); }
    std::vector<std::string> messages;

protected:
    void DoLogRecord(wxLogLevel, const wxString& message, const wxLogRecordInfo&) override
    {
        messages.push_back(message.ToStdString());
    }

private:
    wxLog* previous;
};

// A key written twice by hand takes the value of its last line, and the
// toolkit's log hears nothing of it; what the program writes to that key goes
// to that last line, so it is what the next start reads. Other faults of the
// file still reach the log, in their order.
TEST_F(SettingsStoreTest, ARepeatedKeyTakesItsLastValueAndOnlyOtherFaultsAreLogged)
{
    wxInitializer wx;
    setenv("XDG_CONFIG_HOME", (root / "cfg").c_str(), 1);
    const fs::path file = root / "cfg" / "App" / "App.conf";
    struct Case {
        const char* what;
        std::string text;
        const char* key;
        long last;
        std::vector<std::string> logged;  // the start of each message that reaches the log
    } cases[] = {
        {"twice", "Number=1\nOther=5\nNumber=2\n", "Number", 2, {}},
        {"three times", "Number=1\nNumber=2\nNumber=3\n", "Number", 3, {}},
        {"in a group", "[Group]\nNumber=1\nNumber=4\n", "Group/Number", 4, {}},
        {"beside a line without '='", "Number=1\nno equals sign\nNumber=6\n", "Number", 6,
         {"file '" + file.string() + "', line 2: '=' expected."}},
        {"beside an unclosed group", "Number=1\n[Group\nNumber=7\n", "Number", 7,
         {"file '" + file.string() + "': unexpected character"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        RecordingLog log;
        {
            auto store = registry::OpenSettingsStore("App");
            EXPECT_EQ(store->ReadLong(c.key, 0), c.last);
            store->Write(c.key, 40L);
            ASSERT_TRUE(store->Flush());
        }
        ASSERT_EQ(log.messages.size(), c.logged.size());
        for (size_t i = 0; i < c.logged.size(); ++i)
            EXPECT_EQ(log.messages[i].substr(0, c.logged[i].size()), c.logged[i]) << log.messages[i];
        log.messages.clear();
        auto store = registry::OpenSettingsStore("App");
        EXPECT_EQ(store->ReadLong(c.key, 0), 40);
    }
}

}  // namespace
