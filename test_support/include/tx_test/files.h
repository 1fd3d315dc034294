// Files tests make: a scratch folder of the test's own, unique to the run and
// removed when the test ends (the one place a test writes its files), and
// whole files as bytes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace tx::test {

using Bytes = std::vector<uint8_t>;

// $TX_TEST_TMPDIR (ctest sets it to the test's build folder), else the
// system's temporary folder.
inline std::filesystem::path scratchRoot()
{
    const char* root = std::getenv("TX_TEST_TMPDIR");
    return root != nullptr && *root != '\0' ? std::filesystem::path(root) : std::filesystem::temp_directory_path();
}

// The running test's name as a file-name prefix (parameterised names hold slashes).
inline std::string testFilePrefix()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string prefix = info != nullptr ? std::string(info->test_suite_name()) + "_" + info->name() + "_" : "";
    std::replace(prefix.begin(), prefix.end(), '/', '_');
    return prefix;
}

// ASCII text as a wide string.
inline std::wstring widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// A fresh folder, removed with everything in it when the test ends.
class TempDir {
public:
    TempDir()
    {
        std::random_device random;
        path_ = scratchRoot() / ("tx-" + testFilePrefix() + std::to_string(random()) + std::to_string(random()));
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
    std::wstring wfile(const std::string& name) const { return widen(file(name)); }

private:
    std::filesystem::path path_;
};

inline Bytes readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tx::test
