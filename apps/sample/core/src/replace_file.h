// Replacing a file whole through a temporary file beside it, and clearing
// away the temporary files that writers killed during a save left behind.
//
// A temporary file is named "<file>.tmp-<host>-<process id>-<number>": the
// writer's machine and process are in its name, so that a later start can
// tell a file whose writer is gone (removed) from one that another instance
// is writing at that moment, here or on another machine sharing the folder
// (kept).
#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>

namespace replace_file {

// Puts bytes in place of the file at path so that the file always holds
// either its old or its new contents: a temporary file beside it is written
// and synchronised, then renamed over it. The folder is made when missing.
// The temporary file is removed on any failure.
bool ReplaceFile(const wxString& path, const std::vector<uint8_t>& bytes);

// Removes the temporary files of path that this machine's processes left
// and whose process is gone; returns how many were removed.
int RemoveStaleTemporaryFiles(const wxString& path);

}  // namespace replace_file
