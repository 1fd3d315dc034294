// Small ELF files for the version-block reader: a 64-bit little-endian file
// whose only sections are the section names and the version section, holding
// whatever bytes the test or fuzz input gives.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mfc/version.h"

namespace mfc_fixture {

inline void putLe(std::vector<uint8_t>& out, size_t at, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

inline std::vector<uint8_t> elfWithVersionSection(const uint8_t* section, size_t size)
{
    const std::string names = std::string("\0.shstrtab\0", 11) + mfc::kVersionSectionName + '\0';
    const size_t namesAt = 64, sectionAt = namesAt + names.size();
    const size_t headersAt = (sectionAt + size + 7) & ~size_t(7);
    std::vector<uint8_t> out(headersAt + 3 * 64, 0);
    std::memcpy(out.data(), "\x7f" "ELF\x02\x01\x01", 7);
    putLe(out, 0x28, headersAt, 8);  // section headers: a null one, the names, the block
    putLe(out, 0x3A, 64, 2);
    putLe(out, 0x3C, 3, 2);
    putLe(out, 0x3E, 1, 2);
    std::memcpy(out.data() + namesAt, names.data(), names.size());
    if (size > 0)
        std::memcpy(out.data() + sectionAt, section, size);
    const size_t namesHeader = headersAt + 64, blockHeader = headersAt + 128;
    putLe(out, namesHeader, 1, 4);
    putLe(out, namesHeader + 24, namesAt, 8);
    putLe(out, namesHeader + 32, names.size(), 8);
    putLe(out, blockHeader, 11, 4);
    putLe(out, blockHeader + 24, sectionAt, 8);
    putLe(out, blockHeader + 32, size, 8);
    return out;
}

}  // namespace mfc_fixture
