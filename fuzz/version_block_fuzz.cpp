// Reads arbitrary bytes as a program file's version block, the way the
// About dialog asks for it: the size, the copy, the translations and the
// texts of every translation. An input that is not an ELF file is taken as
// the contents of the block's section and placed in a small ELF file, so
// that most inputs reach the block's reader rather than stop at the file's
// headers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "elf_fixture.h"
#include "mfc/version.h"
#include "scratch_folder.hpp"

namespace {

const std::string& scratchFile()
{
    static const std::string path = (FuzzScratchFolder() / "program").string();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const bool isElf = size >= 4 && std::memcmp(data, "\x7f" "ELF", 4) == 0;
    const std::vector<uint8_t> file =
        isElf ? std::vector<uint8_t>(data, data + size) : mfc_fixture::elfWithVersionSection(data, size);
    const std::string& path = scratchFile();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        std::abort();
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);

    mfc::DWORD handle = 0;
    const mfc::DWORD blockSize = mfc::GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (blockSize == 0)
        return 0;
    // Exactly the size asked for, so that a read past the block is a read
    // past the allocation.
    std::vector<char> block(blockSize);
    if (!mfc::GetFileVersionInfoA(path.c_str(), handle, blockSize, block.data()))
        return 0;
    void* value = nullptr;
    mfc::UINT length = 0;
    if (!mfc::VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length))
        return 0;
    std::vector<uint16_t> pairs(length / 2);
    std::memcpy(pairs.data(), value, pairs.size() * 2);
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
        for (const char* name : {"FileDescription", "FileVersion", "LegalCopyright"}) {
            char key[96];
            std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\%s", pairs[i], pairs[i + 1], name);
            if (mfc::VerQueryValueA(block.data(), key, &value, &length) && length > 0) {
                const char* text = static_cast<const char*>(value);
                if (text < block.data() || text + length > block.data() + block.size() || text[length - 1] != '\0')
                    std::abort();  // an answer must lie inside the block, terminated
            }
        }
    }
    return 0;
}
