// Version information read from the "txversion" section of an ELF program.
//
// The section holds the magic text, then NUL-terminated key and value texts
// in turn, ending with an empty key. The caller's copy (GetFileVersionInfoA)
// puts the translations first as binary pairs so that the translation query
// can answer with 16-bit values, as the version resource does, and records
// the size of the text it holds: every query reads within that text, also
// when a damaged block lacks its final empty key.
#include "mfc/version.h"

#include <cstring>
#include <fstream>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace mfc {
namespace {

constexpr char kCopyMagic[16] = "TXVERSIONCOPY1";
constexpr size_t kCopyHeaderSize = 28;  // magic, translation count, text offset, text size
constexpr const char* kTranslationKey = "\\VarFileInfo\\Translation";

template <class T>
T readLe(const std::vector<char>& bytes, size_t offset)
{
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<T>(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
    return value;
}

// The bytes of the named section of a little-endian ELF file; empty when
// the file, its headers or the section are missing or malformed.
std::vector<char> readSection(const char* fileName, const char* sectionName)
{
    std::ifstream file(fileName, std::ios::binary | std::ios::ate);
    if (!file)
        return {};
    // One read of the whole file: program files run to many megabytes.
    const std::streamoff length = file.tellg();
    if (length <= 0)
        return {};
    std::vector<char> bytes(static_cast<size_t>(length));
    file.seekg(0);
    if (!file.read(bytes.data(), length))
        return {};
    if (bytes.size() < 64 || std::memcmp(bytes.data(), "\x7f" "ELF", 4) != 0 || bytes[5] != 1)
        return {};
    const bool is64 = bytes[4] == 2;
    const uint64_t shoff = is64 ? readLe<uint64_t>(bytes, 0x28) : readLe<uint32_t>(bytes, 0x20);
    const uint16_t shentsize = readLe<uint16_t>(bytes, is64 ? 0x3A : 0x2E);
    const uint16_t shnum = readLe<uint16_t>(bytes, is64 ? 0x3C : 0x30);
    const uint16_t shstrndx = readLe<uint16_t>(bytes, is64 ? 0x3E : 0x32);
    if (shentsize < (is64 ? 64u : 40u) || shstrndx >= shnum || shoff > bytes.size() ||
        static_cast<uint64_t>(shnum) * shentsize > bytes.size() - shoff)
        return {};
    auto header = [&](uint16_t index, uint64_t& nameOffset, uint64_t& offset, uint64_t& size) {
        const size_t at = static_cast<size_t>(shoff + static_cast<uint64_t>(index) * shentsize);
        nameOffset = readLe<uint32_t>(bytes, at);
        offset = is64 ? readLe<uint64_t>(bytes, at + 24) : readLe<uint32_t>(bytes, at + 16);
        size = is64 ? readLe<uint64_t>(bytes, at + 32) : readLe<uint32_t>(bytes, at + 20);
        return offset <= bytes.size() && size <= bytes.size() - offset;
    };
    uint64_t namesName, namesOffset, namesSize;
    if (!header(shstrndx, namesName, namesOffset, namesSize))
        return {};
    const size_t wanted = std::strlen(sectionName);
    for (uint16_t i = 0; i < shnum; ++i) {
        uint64_t name, offset, size;
        if (!header(i, name, offset, size) || name + wanted >= namesSize)
            continue;
        const char* candidate = bytes.data() + namesOffset + name;
        if (std::strncmp(candidate, sectionName, wanted + 1) == 0)
            return std::vector<char>(bytes.begin() + static_cast<ptrdiff_t>(offset),
                                     bytes.begin() + static_cast<ptrdiff_t>(offset + size));
    }
    return {};
}

// Translations "llllcccc" separated by spaces, as binary pairs.
std::vector<uint16_t> parseTranslations(const std::string& text)
{
    std::vector<uint16_t> pairs;
    size_t i = 0;
    while (i + 8 <= text.size()) {
        const std::string item = text.substr(i, 8);
        char* end = nullptr;
        const unsigned long value = std::strtoul(item.c_str(), &end, 16);
        if (end != item.c_str() + 8)
            break;
        pairs.push_back(static_cast<uint16_t>(value >> 16));
        pairs.push_back(static_cast<uint16_t>(value & 0xFFFF));
        i += 9;
    }
    return pairs;
}

// The key/value texts of a section; false when it is not a version block.
bool forEachEntry(const char* text, size_t size,
                  const std::function<bool(const char* key, const char* value)>& visit)
{
    const size_t magicLength = std::strlen(kVersionBlockMagic) + 1;
    if (size < magicLength || std::memcmp(text, kVersionBlockMagic, magicLength) != 0 || text[size - 1] != '\0')
        return false;
    size_t at = magicLength;
    while (at < size && text[at] != '\0') {
        const char* key = text + at;
        at += std::strlen(key) + 1;
        if (at >= size)
            return false;
        const char* value = text + at;
        at += std::strlen(value) + 1;
        if (!visit(key, value))
            break;
    }
    return true;
}

std::vector<uint16_t> translationsOf(const std::vector<char>& section)
{
    std::vector<uint16_t> pairs;
    forEachEntry(section.data(), section.size(), [&](const char* key, const char* value) {
        if (strcasecmp(key, kTranslationKey) == 0) {
            pairs = parseTranslations(value);
            return false;
        }
        return true;
    });
    return pairs;
}

}  // namespace

DWORD GetModuleFileNameA(void*, char* buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    std::vector<char> path(4096);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) {
        buffer[0] = '\0';
        return 0;
    }
    const DWORD copied = static_cast<DWORD>(std::min<size_t>(static_cast<size_t>(length), size - 1));
    std::memcpy(buffer, path.data(), copied);
    buffer[copied] = '\0';
    return copied;
}

DWORD GetFileVersionInfoSizeA(const char* fileName, DWORD* handle)
{
    if (handle)
        *handle = 0;
    if (!fileName)
        return 0;
    const std::vector<char> section = readSection(fileName, kVersionSectionName);
    if (section.empty() || !forEachEntry(section.data(), section.size(), [](const char*, const char*) { return true; }))
        return 0;
    return static_cast<DWORD>(kCopyHeaderSize + translationsOf(section).size() * 2 + section.size());
}

BOOL GetFileVersionInfoA(const char* fileName, DWORD, DWORD size, void* data)
{
    if (!fileName || !data)
        return FALSE;
    const std::vector<char> section = readSection(fileName, kVersionSectionName);
    if (section.empty() || !forEachEntry(section.data(), section.size(), [](const char*, const char*) { return true; }))
        return FALSE;
    const std::vector<uint16_t> pairs = translationsOf(section);
    const size_t textOffset = kCopyHeaderSize + pairs.size() * 2;
    if (size < textOffset + section.size())
        return FALSE;
    auto* out = static_cast<char*>(data);
    std::memcpy(out, kCopyMagic, sizeof kCopyMagic);
    const uint32_t count = static_cast<uint32_t>(pairs.size() / 2);
    const uint32_t offset = static_cast<uint32_t>(textOffset);
    const uint32_t textSize = static_cast<uint32_t>(section.size());
    std::memcpy(out + 16, &count, 4);
    std::memcpy(out + 20, &offset, 4);
    std::memcpy(out + 24, &textSize, 4);
    if (!pairs.empty())  // a block without translations has no pairs to copy
        std::memcpy(out + kCopyHeaderSize, pairs.data(), pairs.size() * 2);
    std::memcpy(out + textOffset, section.data(), section.size());
    return TRUE;
}

BOOL VerQueryValueA(const void* data, const char* subBlock, void** value, UINT* length)
{
    if (!data || !subBlock || !value || !length)
        return FALSE;
    const auto* in = static_cast<const char*>(data);
    if (std::memcmp(in, kCopyMagic, sizeof kCopyMagic) != 0)
        return FALSE;
    uint32_t count, offset, textSize;
    std::memcpy(&count, in + 16, 4);
    std::memcpy(&offset, in + 20, 4);
    std::memcpy(&textSize, in + 24, 4);
    if (strcasecmp(subBlock, kTranslationKey) == 0) {
        if (count == 0)
            return FALSE;
        *value = const_cast<char*>(in + kCopyHeaderSize);
        *length = count * 4;
        return TRUE;
    }
    bool found = false;
    forEachEntry(in + offset, textSize, [&](const char* key, const char* entry) {
        if (strcasecmp(key, subBlock) != 0)
            return true;
        *value = const_cast<char*>(entry);
        *length = static_cast<UINT>(std::strlen(entry) + 1);
        found = true;
        return false;
    });
    return found ? TRUE : FALSE;
}

}  // namespace mfc
