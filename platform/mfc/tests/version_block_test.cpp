// The version-information functions over version blocks sound and damaged:
// every answer comes from inside the block the caller was given.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "elf_fixture.h"
#include "mfc/version.h"
#include "tx_test/files.h"

namespace {

using mfc::DWORD;

// Key prefix of the string values; the test entries and the bait both use it.
const std::string kPrefix = "\\StringFileInfo\\040904e4\\";

// Builds a block: the magic, then each key and value NUL-terminated; finalEmptyKey adds one more
// NUL as an empty key.
std::string block(const std::vector<std::pair<std::string, std::string>>& entries, bool finalEmptyKey)
{
    std::string text = std::string(mfc::kVersionBlockMagic) + '\0';
    for (const auto& [key, value] : entries)
        text += key + '\0' + value + '\0';
    if (finalEmptyKey)
        text += '\0';
    return text;
}

// The block's copy as the caller holds it, inside a larger buffer whose bytes
// past the copy hold an entry of their own: a reader that runs past the copy
// finds it.
struct Copy {
    // 0 when the block could not be read; otherwise the length given to GetFileVersionInfoA, which
    // bounds every answer.
    DWORD size = 0;
    std::vector<char> buffer;
};

Copy copyOf(const std::string& path)
{
    Copy copy;
    DWORD handle = 0;
    copy.size = mfc::GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (copy.size == 0)
        return copy;
    // The bait is appended right after the copy's size bytes and holds a Comments entry that only
    // a reader running past the copy can find.
    const std::string bait = kPrefix + "Comments" + '\0' + "past the block" + '\0' + '\0';
    copy.buffer.assign(copy.size, '\x7f');
    copy.buffer.insert(copy.buffer.end(), bait.begin(), bait.end());
    // A failed read sets size to 0, which the test compares with readable.
    if (!mfc::GetFileVersionInfoA(path.c_str(), handle, copy.size, copy.buffer.data()))
        copy.size = 0;
    return copy;
}

std::string query(Copy& copy, const std::string& key)
{
    void* value = nullptr;
    mfc::UINT length = 0;
    if (!mfc::VerQueryValueA(copy.buffer.data(), key.c_str(), &value, &length))
        return "(none)";
    const char* text = static_cast<const char*>(value);
    // Both ends of the answer must lie within the copy's first size bytes, so an answer taken from
    // the bait fails the second check.
    EXPECT_GE(text, copy.buffer.data());
    EXPECT_LE(text + length, copy.buffer.data() + copy.size) << key;
    // length is taken to count a terminating NUL, which is dropped here; a zero length gives an
    // empty string.
    return std::string(text, length > 0 ? length - 1 : 0);
}

TEST(VersionBlock, EveryAnswerComesFromInsideTheBlock)
{
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"\\VarFileInfo\\Translation", "040904e4"},
        {kPrefix + "FileVersion", "2, 0, 0, 0"},
        {kPrefix + "LegalCopyright", "(c) the authors"},
    };
    struct Case {
        const char* what;
        std::string section;
        bool readable;
    } cases[] = {
        {"sound", block(entries, true), true},
        {"without its final empty key", block(entries, false), true},
        {"last value not terminated", block(entries, false).substr(0, block(entries, false).size() - 1), false},
        {"key without value", std::string(mfc::kVersionBlockMagic) + '\0' + "\\VarFileInfo\\Translation" + '\0',
         false},
        {"magic alone", std::string(mfc::kVersionBlockMagic) + '\0', true},
    };
    tx::test::TempDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rewrites the same path, and trunc drops the previous case's bytes.
        const std::string path = folder.file("program");
        const std::vector<uint8_t> file = mfc_fixture::elfWithVersionSection(
            reinterpret_cast<const uint8_t*>(c.section.data()), c.section.size());
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        Copy copy = copyOf(path);
        // A damaged block must be refused whole: readable says whether GetFileVersionInfoSizeA and
        // GetFileVersionInfoA both succeed.
        ASSERT_EQ(copy.size != 0, c.readable);
        if (!c.readable)
            continue;
        // The "magic alone" section is the magic plus one NUL, so with a 4-character magic it is 5
        // bytes against a limit of 6, while every other readable case carries entries and is
        // longer.
        const bool hasEntries = c.section.size() > std::strlen(mfc::kVersionBlockMagic) + 2;
        EXPECT_EQ(query(copy, kPrefix + "FileVersion"), hasEntries ? "2, 0, 0, 0" : "(none)");
        EXPECT_EQ(query(copy, kPrefix + "LegalCopyright"), hasEntries ? "(c) the authors" : "(none)");
        // Comments exists only in the bait past the copy, so any answer here means the reader went
        // past size.
        EXPECT_EQ(query(copy, kPrefix + "Comments"), "(none)");
    }
}

}  // namespace
