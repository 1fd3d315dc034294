// A scratch folder for tests that make files: a fresh folder under
// $TX_TEST_TMPDIR (set by ctest) or the system's temporary folder, removed
// with everything in it when the test ends.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

class TempDir {
public:
    TempDir()
    {
        const char* root = std::getenv("TX_TEST_TMPDIR");
        const std::filesystem::path base =
            root != nullptr && *root != '\0' ? std::filesystem::path(root) : std::filesystem::temp_directory_path();
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        std::random_device random;
        std::string name = std::string("tx-") + (test != nullptr ? test->name() : "test") + "-" +
                           std::to_string(random()) + std::to_string(random());
        std::replace(name.begin(), name.end(), '/', '_');  // parameterised test names hold slashes
        path_ = base / name;
        std::filesystem::create_directories(path_);
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // A file name inside the folder, narrow (bytes) and wide (ASCII names only).
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::wstring wfile(const std::string& name) const
    {
        const std::string narrow = file(name);
        return std::wstring(narrow.begin(), narrow.end());
    }

private:
    std::filesystem::path path_;
};
