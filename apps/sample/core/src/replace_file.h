// Replacing a file whole through a temporary file beside it, clearing away
// the temporary files that writers killed during a save left behind, and
// moving a file aside without ever moving it over another.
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
// The temporary file is removed on any failure. A file the user may not
// write is left as it is (false). Where the folder lets no temporary file be
// made, a file the user may write is written over in place.
bool ReplaceFile(const wxString& path, const std::vector<uint8_t>& bytes);

// Removes the temporary files of path that this machine's processes left
// and whose process is gone; returns how many were removed.
int RemoveStaleTemporaryFiles(const wxString& path);

// Moves the file at path to the name aside or, when a file holds that name,
// to the first of "<aside>-2", "<aside>-3", ... that none holds: never over
// another file, even one that another process makes meanwhile. Returns the
// name it took, or an empty string when the file could not be moved.
wxString MoveToUnusedName(const wxString& path, const wxString& aside);

}  // namespace replace_file
