#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "registry/settings_store.h"

namespace {

namespace fs = std::filesystem;

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("TX_TEST_TMPDIR");
        // One folder per test: ctest runs tests of this program side by side.
        root = (base != nullptr ? fs::path(base) : fs::temp_directory_path()) / "registry-home" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        fs::create_directories(root);
        setenv("HOME", root.c_str(), 1);
    }
    fs::path root;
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

}  // namespace
