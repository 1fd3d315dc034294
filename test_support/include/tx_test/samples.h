// The sample pictures and videos of Debian's opencv-doc package, which tests
// and benchmarks read as real data; tests skip themselves when one is absent.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace tx::test {

inline std::string samplePath(const std::string& name)
{
    return std::string(TX_TEST_DATA_DIR) + "/" + name;
}

inline bool haveSample(const std::string& name)
{
    return std::filesystem::exists(samplePath(name));
}

// The names of the samples that end in ending, sorted.
inline std::vector<std::string> samplesEndingIn(const std::string& ending)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(TX_TEST_DATA_DIR, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

#if defined(TX_TEST_SOURCE_DIR)
// A committed fixture of the library under test (its tests/fixtures/ folder).
inline std::string fixturePath(const std::string& name)
{
    return std::string(TX_TEST_SOURCE_DIR) + "/tests/fixtures/" + name;
}
#endif

}  // namespace tx::test

// Skips the running test when a sample is not installed.
#define TX_REQUIRE_SAMPLE(name)                                      \
    do {                                                             \
        if (!::tx::test::haveSample(name))                           \
            GTEST_SKIP() << "sample " << (name) << " is not installed"; \
    } while (0)
