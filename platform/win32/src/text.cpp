// UTF-8, UTF-32 (wchar_t) and UTF-16LE codecs, independent of the process locale.
#include "win32/text.h"

namespace win32 {
namespace {

// Converts among UTF-8 bytes, wide text holding one code point per wchar_t, and UTF-16LE bytes.
// decodeUtf8 and decodeWide walk their input and pass each resulting unit to a callback, which the
// counted converters use either to count or to store. The string forms of those converters run
// them twice, first with a null destination to size the result, then to fill it. The leadInfo
// table drives both UTF-8 decoding and IsWellFormedUtf8.
bool isHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Length of the sequence a lead byte starts, and the allowed range of the
// second byte, following the well-formed UTF-8 table (no overlongs, no
// surrogates, nothing past U+10FFFF). 0 means the byte cannot start a sequence.
struct LeadInfo {
    int length;
    uint8_t secondLow;
    uint8_t secondHigh;
};

LeadInfo leadInfo(uint8_t b)
{
    if (b < 0x80) return {1, 0, 0};
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    // E0 needs a second byte from A0 up: E0 9F BF would be the overlong U+07FF.
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return {3, 0x80, 0xBF};
    // ED stops at 9F so surrogates cannot be encoded: ED A0 80 would be U+D800.
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    // F4 stops at 8F: F4 8F BF BF is U+10FFFF, while F4 90 80 80 would be U+110000.
    if (b == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

template <class Emit>
void decodeUtf8(const uint8_t* s, std::size_t n, Emit emit)
{
    std::size_t i = 0;
    while (i < n) {
        const uint8_t b = s[i];
        const LeadInfo info = leadInfo(b);
        if (info.length == 1) {
            emit(b);
            ++i;
            continue;
        }
        if (info.length == 0) {
            emit(kReplacementChar);
            ++i;
            continue;
        }
        // The lead byte keeps its low 7 - length payload bits: for length 3, 0xFF >> 4 is 0x0F.
        uint32_t cp = b & (0xFF >> (info.length + 1));
        int taken = 1;
        bool ok = true;
        for (; taken < info.length; ++taken) {
            if (i + taken >= n) {
                ok = false;
                break;
            }
            const uint8_t c = s[i + taken];
            const uint8_t low = taken == 1 ? info.secondLow : 0x80;
            const uint8_t high = taken == 1 ? info.secondHigh : 0xBF;
            if (c < low || c > high) {
                ok = false;
                break;
            }
            // Each continuation adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
            cp = (cp << 6) | (c & 0x3F);
        }
        // A broken sequence is replaced as one unit: the bytes that were valid
        // so far (the maximal subpart) give a single U+FFFD.
        emit(ok ? static_cast<wchar_t>(cp) : kReplacementChar);
        // On failure taken indexes the offending byte, which then starts the next sequence: E2 82
        // 41 gives one U+FFFD, then 'A'.
        i += taken;
    }
}

// Appends the UTF-8 bytes of one code point; returns how many.
int encodeUtf8(uint32_t cp, char* out)
{
    // With a null out only the length is computed; callers pass at most U+10FFFF, so four bytes
    // suffice.
    if (cp < 0x80) {
        if (out) out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        if (out) {
            out[0] = static_cast<char>(0xC0 | (cp >> 6));
            out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        }
        return 2;
    }
    if (cp < 0x10000) {
        if (out) {
            out[0] = static_cast<char>(0xE0 | (cp >> 12));
            out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        }
        return 3;
    }
    if (out) {
        out[0] = static_cast<char>(0xF0 | (cp >> 18));
        out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return 4;
}

// Walks wide text as code points: pairs are combined, lone surrogates and
// values that are not code points become U+FFFD.
template <class Emit>
void decodeWide(const wchar_t* s, std::size_t n, Emit emit)
{
    for (std::size_t i = 0; i < n; ++i) {
        const uint32_t c = static_cast<uint32_t>(s[i]);
        // D83D followed by DE00 combines to 0x10000 + (0x3D << 10) + 0x200 = U+1F600; a high
        // surrogate not followed by a low one is replaced alone.
        if (isHighSurrogate(c) && i + 1 < n && isLowSurrogate(static_cast<uint32_t>(s[i + 1]))) {
            const uint32_t low = static_cast<uint32_t>(s[i + 1]);
            emit(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
            ++i;
        } else if (isHighSurrogate(c) || isLowSurrogate(c) || c > 0x10FFFF) {
            emit(static_cast<uint32_t>(kReplacementChar));
        } else {
            emit(c);
        }
    }
}

}  // namespace

std::size_t Utf8ToWide(const char* src, std::size_t srcLength, wchar_t* dst)
{
    std::size_t count = 0;
    decodeUtf8(reinterpret_cast<const uint8_t*>(src), srcLength, [&](wchar_t c) {
        if (dst) dst[count] = c;
        ++count;
    });
    return count;
}

std::wstring Utf8ToWide(std::string_view src)
{
    // The counting pass sizes the string exactly, so the filling pass writes no more than it
    // holds.
    std::wstring out(Utf8ToWide(src.data(), src.size(), nullptr), L'\0');
    Utf8ToWide(src.data(), src.size(), out.data());
    return out;
}

std::size_t WideToUtf8(const wchar_t* src, std::size_t srcLength, char* dst)
{
    std::size_t count = 0;
    decodeWide(src, srcLength, [&](uint32_t cp) { count += encodeUtf8(cp, dst ? dst + count : nullptr); });
    return count;
}

std::string WideToUtf8(std::wstring_view src)
{
    std::string out(WideToUtf8(src.data(), src.size(), nullptr), '\0');
    WideToUtf8(src.data(), src.size(), out.data());
    return out;
}

std::string WideToUtf8(const wchar_t* src)
{
    return src ? WideToUtf8(std::wstring_view(src)) : std::string();
}

bool IsWellFormedUtf8(std::string_view src)
{
    const auto* s = reinterpret_cast<const uint8_t*>(src.data());
    const std::size_t n = src.size();
    for (std::size_t i = 0; i < n;) {
        const LeadInfo info = leadInfo(s[i]);
        // The full length is checked before any continuation byte is read, so a truncated final
        // sequence fails without reading past n.
        if (info.length == 0 || i + info.length > n)
            return false;
        for (int taken = 1; taken < info.length; ++taken) {
            const uint8_t c = s[i + taken];
            const uint8_t low = taken == 1 ? info.secondLow : 0x80;
            const uint8_t high = taken == 1 ? info.secondHigh : 0xBF;
            if (c < low || c > high)
                return false;
        }
        i += info.length;
    }
    return true;
}

bool IsWellFormedWide(std::wstring_view src)
{
    for (wchar_t w : src) {
        const uint32_t c = static_cast<uint32_t>(w);
        if (isHighSurrogate(c) || isLowSurrogate(c) || c > 0x10FFFF)
            return false;
    }
    return true;
}

std::wstring MultiByteToWide(unsigned, std::string_view src)
{
    return Utf8ToWide(src);
}

std::string WideToMultiByte(unsigned, std::wstring_view src)
{
    return WideToUtf8(src);
}

std::vector<uint8_t> WideToUtf16Le(std::wstring_view src)
{
    std::vector<uint8_t> out;
    // Two bytes per unit at least; each code point above U+FFFF takes four.
    out.reserve(src.size() * 2);
    auto unit = [&](uint32_t u) {
        out.push_back(static_cast<uint8_t>(u & 0xFF));
        out.push_back(static_cast<uint8_t>(u >> 8));
    };
    for (wchar_t w : src) {
        const uint32_t c = static_cast<uint32_t>(w);
        if (c > 0x10FFFF) {
            unit(kReplacementChar);
        } else if (c >= 0x10000) {
            // U+1F600 gives 0xF600 after subtracting 0x10000, so the units are D83D and DE00.
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);  // surrogate values are kept as they are
        }
    }
    return out;
}

std::wstring Utf16LeToWide(const uint8_t* bytes, std::size_t byteCount)
{
    std::wstring out;
    const std::size_t units = byteCount / 2;
    out.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        // Low byte first: bytes 3D D8 read as 0xD83D.
        const uint32_t u = bytes[2 * i] | (bytes[2 * i + 1] << 8);
        // A high surrogate at the end or before a non-low unit is stored as it stands, like a lone
        // low surrogate, so surrogate values round-trip.
        if (isHighSurrogate(u) && i + 1 < units) {
            const uint32_t next = bytes[2 * i + 2] | (bytes[2 * i + 3] << 8);
            if (isLowSurrogate(next)) {
                out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00)));
                ++i;
                continue;
            }
        }
        out.push_back(static_cast<wchar_t>(u));
    }
    return out;
}

}  // namespace win32
