// mfc/version.h - the version-information functions over the version block
// that the build places in a section of the program file (see
// cmake/VersionBlock.cmake). Any named program file can be read; the block's
// queries are those of the version resource:
//   "\VarFileInfo\Translation"            -> (language, code page) pairs, two
//                                            16-bit values each
//   "\StringFileInfo\llllcccc\<Name>"     -> the text, NUL-terminated
#pragma once

#include <cstdint>

#include "mfc/types.h"

namespace mfc {

using DWORD = uint32_t;

// The path of the running program into buffer (cut to size - 1 characters,
// always terminated); the length written, 0 on failure.
DWORD GetModuleFileNameA(void* module, char* buffer, DWORD size);

// Bytes needed for the file's version block; 0 when the file cannot be read
// or has no block.
DWORD GetFileVersionInfoSizeA(const char* fileName, DWORD* handle);
// Copies the block into data (size from GetFileVersionInfoSizeA).
BOOL GetFileVersionInfoA(const char* fileName, DWORD handle, DWORD size, void* data);
// Points *value into data at the answer to subBlock; *length counts the
// answer's bytes (texts: characters including the NUL). FALSE when absent.
BOOL VerQueryValueA(const void* data, const char* subBlock, void** value, UINT* length);

// Name of the section that holds the block, and the block's first bytes.
constexpr const char* kVersionSectionName = "txversion";
constexpr const char* kVersionBlockMagic = "TXVERSION1";

}  // namespace mfc
