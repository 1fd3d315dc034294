// Reading a file of the user's data whole, whatever the user has put at its
// path: only a regular file is read, and nothing at the path can make the
// read wait (a named pipe's open would wait for a writer, a device's read
// need never end).
#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>

namespace registry {

// The bytes of the regular file at path (a link to one counts as one).
// False when the path holds none (nothing, a folder, a named pipe, a device,
// a socket) or the file cannot be read whole.
bool ReadRegularFile(const wxString& path, std::vector<uint8_t>* bytes);

}  // namespace registry
