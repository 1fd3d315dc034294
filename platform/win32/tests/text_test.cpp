/*
 * Table tests for the win32 text conversions: UTF-8 to wide and back, well-formedness checks for
 * both forms, UTF-16LE byte conversion, and code-page conversion. The tables treat a wchar_t as
 * holding a whole code point, so U+1F600 is a single wide character. Each case names itself in the
 * failure message.
 */
#include <gtest/gtest.h>

#include <string>

#include "win32/text.h"

namespace {

// Every rejected input shows up in the expected output as this replacement character.
constexpr wchar_t R = win32::kReplacementChar;

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::wstring expected;
};

TEST(Utf8Decode, TableOfValidAndBrokenInput)
{
    // Overlong forms, surrogate code points and values past U+10FFFF give one R per byte. A
    // sequence cut short gives a single R for the whole truncated prefix, and decoding resumes at
    // the next byte, as in "\xE2\x82" "A" becoming R then A. Stray continuation or invalid bytes
    // each give one R.
    const DecodeCase cases[] = {
        {"ascii", "Az~", L"Az~"},
        {"two bytes", "\xC3\xA9", L"\u00e9"},
        {"three bytes", "\xE2\x82\xAC", L"\u20ac"},
        {"four bytes", "\xF0\x9F\x98\x80", std::wstring(1, wchar_t(0x1F600))},
        {"largest code point", "\xF4\x8F\xBF\xBF", std::wstring(1, wchar_t(0x10FFFF))},
        {"overlong two", "\xC0\x80", {R, R}},
        {"overlong three", "\xE0\x80\x80", {R, R, R}},
        {"overlong four", "\xF0\x80\x80\x80", {R, R, R, R}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"truncated three at end", "\xE2\x82", {R}},
        {"truncated then ascii", "\xE2\x82" "A", {R, L'A'}},
        {"truncated four", "\xF0\x9F\x98", {R}},
        {"lone continuation", "\x80", {R}},
        {"two continuations", "a\x80\xBF" "b", {L'a', R, R, L'b'}},
        {"surrogate code point", "\xED\xA0\x80", {R, R, R}},
        {"invalid bytes", "\xFE\xFF", {R, R}},
        {"empty", "", L""},
    };
    for (const DecodeCase& c : cases) {
        EXPECT_EQ(win32::Utf8ToWide(c.bytes), c.expected) << c.name;
        // The pointer-and-length overload with a null output returns the number of wide characters
        // needed, which must equal the decoded string's length.
        EXPECT_EQ(win32::Utf8ToWide(c.bytes.data(), c.bytes.size(), nullptr), c.expected.size()) << c.name;
    }
}

struct EncodeCase {
    const char* name;
    std::wstring wide;
    std::string expected;
};

TEST(Utf8Encode, PairsCombineAndLoneSurrogatesAreReplaced)
{
    // A high surrogate followed by a low one combines into one four-byte sequence. A lone or
    // reversed surrogate, a value above U+10FFFF or a negative value each become EF BF BD, the
    // UTF-8 form of U+FFFD.
    const EncodeCase cases[] = {
        {"ascii", L"abc", "abc"},
        {"bmp", L"\u00e9\u20ac", "\xC3\xA9\xE2\x82\xAC"},
        {"code point", std::wstring(1, wchar_t(0x1F600)), "\xF0\x9F\x98\x80"},
        {"pair", {wchar_t(0xD83D), wchar_t(0xDE00)}, "\xF0\x9F\x98\x80"},
        {"lone high", {wchar_t(0xD83D), L'x'}, "\xEF\xBF\xBDx"},
        {"lone low", {wchar_t(0xDE00)}, "\xEF\xBF\xBD"},
        {"reversed pair", {wchar_t(0xDE00), wchar_t(0xD83D)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"not a code point", {wchar_t(0x110000)}, "\xEF\xBF\xBD"},
        {"negative", {static_cast<wchar_t>(-5)}, "\xEF\xBF\xBD"},
    };
    for (const EncodeCase& c : cases)
        EXPECT_EQ(win32::WideToUtf8(std::wstring_view(c.wide)), c.expected) << c.name;
}

TEST(WellFormed, Utf8AndWideTextThatNeedsNoReplacement)
{
    // A U+FFFD written out in UTF-8 counts as well formed; only byte sequences that decoding would
    // replace fail.
    const struct {
        const char* name;
        std::string bytes;
        bool wellFormed;
    } narrow[] = {
        {"ascii", "abc", true},
        {"empty", "", true},
        {"four bytes", "\xF0\x9F\x98\x80", true},
        {"U+FFFD spelt out", "\xEF\xBF\xBD", true},
        {"latin-1 byte", "caf\xE9", false},
        {"truncated at end", "a\xE2\x82", false},
        {"overlong", "\xC0\x80", false},
        {"surrogate code point", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"lone continuation", "\x80", false},
    };
    for (const auto& c : narrow)
        EXPECT_EQ(win32::IsWellFormedUtf8(c.bytes), c.wellFormed) << c.name;

    // In wide text, surrogates are not code points, so even a correctly ordered pair is not well
    // formed, unlike a single wchar_t holding U+1F600.
    const struct {
        const char* name;
        std::wstring text;
        bool wellFormed;
    } wide[] = {
        {"ascii", L"abc", true},
        {"code point", std::wstring(1, wchar_t(0x1F600)), true},
        {"U+FFFD", std::wstring(1, R), true},
        {"lone high", {wchar_t(0xD83D), L'x'}, false},
        {"lone low", {wchar_t(0xDE00)}, false},
        {"pair", {wchar_t(0xD83D), wchar_t(0xDE00)}, false},
        {"not a code point", {wchar_t(0x110000)}, false},
    };
    for (const auto& c : wide)
        EXPECT_EQ(win32::IsWellFormedWide(c.text), c.wellFormed) << c.name;
}

TEST(Utf16Le, RoundTripsAndBytesAreLittleEndian)
{
    // U+1F600 is written as the pair 3D D8 00 DE, while the lone 0xD800 passes through unreplaced
    // as 00 D8 and decodes back to itself, so the whole string round-trips.
    const std::wstring text = {L'A', wchar_t(0x00E9), wchar_t(0x1F600), wchar_t(0xD800), L'z'};
    const std::vector<uint8_t> bytes = win32::WideToUtf16Le(text);
    const std::vector<uint8_t> expected = {0x41, 0x00, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE,
                                           0x00, 0xD8, 0x7A, 0x00};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(win32::Utf16LeToWide(bytes.data(), bytes.size()), text);
    // An odd trailing byte is not half a character.
    std::vector<uint8_t> odd = bytes;
    // The extra byte is dropped, leaving the decoded text unchanged.
    odd.push_back(0x41);
    EXPECT_EQ(win32::Utf16LeToWide(odd.data(), odd.size()), text);
}

TEST(CodePages, AnsiIsUtf8Here)
{
    // The ANSI code page decodes as UTF-8, so C3 A9 gives U+00E9.
    EXPECT_EQ(win32::MultiByteToWide(win32::kCodePageAnsi, "\xC3\xA9"), L"\u00e9");
    EXPECT_EQ(win32::WideToMultiByte(win32::kCodePageUtf8, L"\u00e9"), "\xC3\xA9");
}

}  // namespace
