/*
 * Checks the core's wide-string helpers, its UTF-8 conversions, its module record and its SSE2
 * probe through their C entry points. Outputs are seeded with sentinels (99, 42, '#', a 0x7F fill,
 * a pointer of 1) so that a write, or the lack of one, shows up. Null is passed for each argument
 * in turn to pin the null-argument codes. The functions that write into a caller's buffer are also
 * called with a null buffer, and then they return the size they would write.
 */
#include <gtest/gtest.h>

#include <string>

#include "TxCore.h"

namespace {

TEST(WideStrings, LengthAndCopy)
{
    // 99 is a sentinel: the TX_OK call on the empty string must overwrite it with 0.
    uint32_t length = 99;
    EXPECT_EQ(TxStringGetLengthW(nullptr, &length), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxStringGetLengthW(L"abc", nullptr), TX_ERROR_NULL_ARGUMENT);
    ASSERT_EQ(TxStringGetLengthW(L"", &length), TX_OK);
    EXPECT_EQ(length, 0u);
    // é is one wchar_t, so the length counts code units: 5, not the six bytes the word takes in
    // UTF-8.
    ASSERT_EQ(TxStringGetLengthW(L"h\u00e9llo", &length), TX_OK);
    EXPECT_EQ(length, 5u);

    EXPECT_EQ(TxStringCopyW(nullptr, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxStringCopyW(L"hello", nullptr), 5);  // measures
    // The copy is five letters long, so the terminator must land at index 5 and the '#' at index 6
    // must stay untouched.
    wchar_t buffer[8] = {L'#', L'#', L'#', L'#', L'#', L'#', L'#', L'#'};
    EXPECT_EQ(TxStringCopyW(L"hello", buffer), TX_OK);  // 0, not the length
    EXPECT_EQ(std::wstring(buffer), L"hello");
    EXPECT_EQ(buffer[6], L'#');
}

struct CompareCase {
    std::wstring a, b;
    int expected;
};

TEST(WideStrings, CompareByUnsignedCodePoint)
{
    // Units compare as unsigned numbers and the sign is reduced to -1, 0 or 1, so 0xD800 sorts
    // after 'A'.
    const CompareCase cases[] = {
        {L"abc", L"abd", -1},
        {L"abd", L"abc", 1},
        {L"ab", L"abc", -1},  // a proper prefix is smaller
        {L"abc", L"ab", 1},
        {L"abc", L"abc", 0},
        {L"", L"", 0},
        {std::wstring(1, wchar_t(0xD800)), L"A", 1},
        {std::wstring(1, wchar_t(0x10FFFF)), std::wstring(1, wchar_t(0xFFFF)), 1},
        // Negative as a signed wchar_t, still the larger unit.
        {std::wstring(1, static_cast<wchar_t>(0x80000000u)), L"z", 1},
    };
    for (const CompareCase& c : cases) {
        // 42 is never a valid answer, so a call that returns TX_OK without writing fails the
        // check.
        int result = 42;
        ASSERT_EQ(TxStringCompareW(c.a.c_str(), c.b.c_str(), &result), TX_OK);
        EXPECT_EQ(result, c.expected);
    }
    int result = 0;
    EXPECT_EQ(TxStringCompareW(nullptr, L"a", &result), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxStringCompareW(L"a", nullptr, &result), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxStringCompareW(L"a", L"a", nullptr), TX_ERROR_NULL_ARGUMENT);
}

TEST(Utf8Conversion, WideToUtf8MeasuresThenWrites)
{
    EXPECT_EQ(TxStringWToUtf8(nullptr, nullptr), TX_ERROR_NULL_ARGUMENT);

    // The '#' shows that even an empty conversion writes its terminator.
    char empty[2] = {'#', '#'};
    EXPECT_EQ(TxStringWToUtf8(L"", nullptr), 0);
    EXPECT_EQ(TxStringWToUtf8(L"", empty), 0);
    EXPECT_EQ(empty[0], '\0');

    EXPECT_EQ(TxStringWToUtf8(L"\u00e9", nullptr), 2);
    // A pair from UTF-16 text becomes one four-byte character.
    const wchar_t pair[] = {0xD83D, 0xDE00, L'!', 0};
    char out[8] = {};
    ASSERT_EQ(TxStringWToUtf8(pair, out), 5);
    EXPECT_EQ(std::string(out), "\xF0\x9F\x98\x80!");
}

TEST(Utf8Conversion, Utf8ToNewWide)
{
    wchar_t* wide = reinterpret_cast<wchar_t*>(1);
    EXPECT_EQ(TxStringAToNewW("x", nullptr), TX_ERROR_NULL_ARGUMENT);
    ASSERT_EQ(TxStringAToNewW(nullptr, &wide), TX_OK);
    EXPECT_EQ(wide, nullptr);

    ASSERT_EQ(TxStringAToNewW("\xC3\xA9", &wide), 1);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::wstring(wide), L"\u00e9");
    TxFree(wide);

    ASSERT_EQ(TxStringAToNewW("", &wide), 0);
    EXPECT_EQ(std::wstring(wide), L"");
    TxFree(wide);

    // The literal is split because "\x80b" would read b as one more hex digit. The result 4 counts
    // a, one unit for the four-byte sequence, b, and one unit for the invalid 0xFF, which is
    // replaced rather than refused.
    ASSERT_EQ(TxStringAToNewW("a\xF0\x9F\x98\x80" "b\xFF", &wide), 4);
    EXPECT_EQ(std::wstring(wide), (std::wstring{L'a', wchar_t(0x1F600), L'b', wchar_t(0xFFFD)}));
    TxFree(wide);
}

TEST(ModuleInfo, CoreFillsItsRecord)
{
    TxModuleInfoW info;
    // The 0x7F fill leaves no zero byte, so Notice only ends within 64 units if the call wrote a
    // terminator.
    std::fill_n(reinterpret_cast<char*>(&info), sizeof info, char(0x7F));
    ASSERT_EQ(TxCoreGetInfoW(&info), TX_OK);
    EXPECT_EQ(std::wstring(info.Title), L"Tarvenic Core 2.4");
    EXPECT_EQ(std::wstring(info.Product), L"Tarvenic Core");
    EXPECT_EQ(std::wstring(info.Company), L"Tarvenic");
    EXPECT_LT(std::wstring(info.Notice).size(), 64u);
    EXPECT_EQ(info.VersionMajor, 2);
    EXPECT_EQ(info.VersionMinor, 4);
    EXPECT_EQ(info.VersionBuild, 2);
    EXPECT_EQ(info.VersionRevision, 1);
}

TEST(ProcessorCheck, AnswersYesOnThisMachineAndNoWhenForced)
{
    // The repeated call checks that the answer is stable. The 0 after setenv shows the variable is
    // read on each call. The final unsetenv gives later tests the real answer.
    unsetenv("TX_TEST_NO_SSE2");
    EXPECT_EQ(TxCpuHasSse2(), 1);
    EXPECT_EQ(TxCpuHasSse2(), 1);
    setenv("TX_TEST_NO_SSE2", "1", 1);
    EXPECT_EQ(TxCpuHasSse2(), 0);
    unsetenv("TX_TEST_NO_SSE2");
}

}  // namespace
