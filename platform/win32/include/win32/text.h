// Stands in for the Win32 code-page converters (MultiByteToWideChar,
// WideCharToMultiByte) with our own locale-independent codecs.
//
// Wide text is wchar_t, one UTF-32 code unit here. A surrogate pair met in wide
// input (text that came from UTF-16) is combined into one code point; invalid
// input becomes U+FFFD, as the system converters do with flags 0. The "ANSI code
// page" of this platform is UTF-8. Byte formats defined as UTF-16 go through the
// explicit UTF-16LE helpers so files stay compatible with ones written elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace win32 {

constexpr unsigned kCodePageAnsi = 0;
constexpr unsigned kCodePageUtf8 = 65001;

constexpr wchar_t kReplacementChar = 0xFFFD;

// Decodes UTF-8 bytes; writes to dst when it is not null and returns the number
// of wide units produced. Each maximal invalid subsequence gives one U+FFFD.
std::size_t Utf8ToWide(const char* src, std::size_t srcLength, wchar_t* dst);
std::wstring Utf8ToWide(std::string_view src);

// Encodes wide text as UTF-8; writes to dst when it is not null and returns the
// number of bytes produced. Lone surrogates and values past U+10FFFF give U+FFFD.
std::size_t WideToUtf8(const wchar_t* src, std::size_t srcLength, char* dst);
std::string WideToUtf8(const wchar_t* src);
std::string WideToUtf8(std::wstring_view src);

// True when every byte sequence is well-formed UTF-8 (no replacement needed).
bool IsWellFormedUtf8(std::string_view src);
// True when every unit is a code point outside the surrogate range. A name
// that must stay distinct from every other (a file name) needs this: a lone
// surrogate would become U+FFFD, and a surrogate pair the code point it
// encodes, so two different wide names would reach one file.
bool IsWellFormedWide(std::wstring_view src);

// The code-page forms: both code pages are UTF-8 on this platform.
std::wstring MultiByteToWide(unsigned codePage, std::string_view src);
std::string WideToMultiByte(unsigned codePage, std::wstring_view src);

// UTF-16LE bytes for wide text: code points above U+FFFF become surrogate pairs;
// surrogate values already in the text are kept so that names round-trip.
std::vector<uint8_t> WideToUtf16Le(std::wstring_view src);
// Wide text from UTF-16LE bytes (an odd last byte is ignored); pairs are combined.
std::wstring Utf16LeToWide(const uint8_t* bytes, std::size_t byteCount);

}  // namespace win32
