#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <wx/debug.h>
#include <wx/init.h>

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

}  // namespace
