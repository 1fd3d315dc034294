#include "replace_file.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <wx/dir.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/process.h>
#include <wx/utils.h>

namespace replace_file {
namespace {

constexpr int kNameAttempts = 100;

// "<file name>.tmp-<host>-": what every temporary file of this machine for
// the file starts with.
wxString TemporaryPrefix(const wxString& path)
{
    return wxFileName(path).GetFullName() + ".tmp-" + wxGetHostName() + "-";
}

// The process id of a name "<prefix><id>-<number>"; false for any other name.
bool WriterOf(const wxString& name, const wxString& prefix, long* pid)
{
    wxString rest;
    if (!name.StartsWith(prefix, &rest))
        return false;
    const size_t dash = rest.find('-');
    if (dash == wxString::npos || dash == 0 || dash + 1 == rest.length())
        return false;
    const wxString id = rest.substr(0, dash), number = rest.substr(dash + 1);
    const auto digits = [](const wxString& text) { return text.find_first_not_of("0123456789") == wxString::npos; };
    unsigned long ignored = 0;
    return digits(id) && digits(number) && id.ToLong(pid) && *pid > 0 && number.ToULong(&ignored);
}

// Creates a temporary file beside path that did not exist before.
wxString CreateTemporary(const wxString& path, wxFile* file)
{
    static std::atomic<unsigned> counter{0};
    const wxString stem = wxFileName(path).GetPathWithSep() + TemporaryPrefix(path) +
                          wxString::Format("%lu-", wxGetProcessId());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const wxString name = stem + wxString::Format("%u", counter++);
        if (wxFileExists(name))
            continue;
        if (file->Create(name, false, wxS_DEFAULT))
            return name;
    }
    return wxString();
}

// Writes bytes over the file at path itself, for a folder where no
// temporary file can be made: cut to nothing first, so that a write cut off
// leaves a file that ends early (read as damaged), never old records behind
// new ones. Opened for reading and writing, which neither creates a file nor
// waits at a named pipe; anything but a regular file refuses the cut.
bool WriteInPlace(const wxString& path, const std::vector<uint8_t>& bytes)
{
    wxFile file;
    if (!file.Open(path, wxFile::read_write))
        return false;
    std::error_code error;
    std::filesystem::resize_file(path.fn_str().data(), 0, error);
    bool written = !error && file.Write(bytes.data(), bytes.size()) == bytes.size() && file.Flush();
    written = file.Close() && written;
    return written;
}

}  // namespace

bool ReplaceFile(const wxString& path, const std::vector<uint8_t>& bytes)
{
    const wxFileName name(path);
    // A file the user may not write (made read-only) is kept as it is,
    // though the folder would let a new file take its place.
    const bool exists = wxFileName::Exists(path);
    if (exists && !wxIsWritable(path))
        return false;
    if (!wxFileName::Mkdir(name.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
        return false;
    wxFile file;
    const wxString temporary = CreateTemporary(path, &file);
    if (temporary.empty())
        return exists && WriteInPlace(path, bytes);
    // The file keeps the mode of the file it replaces; a first file has the
    // mode any new file gets under the user's umask (the temporary file is
    // made like a new file, never with mkstemp's 0600, which would survive
    // the rename).
    wxStructStat existing;
    if (wxStat(path, &existing) == 0)
        wxFileName(temporary).SetPermissions(static_cast<int>(existing.st_mode & 07777));
    bool written = file.IsOpened() && file.Write(bytes.data(), bytes.size()) == bytes.size() && file.Flush();
    written = file.Close() && written;
    if (written && std::rename(temporary.fn_str(), path.fn_str()) == 0)
        return true;
    wxRemoveFile(temporary);
    return false;
}

int RemoveStaleTemporaryFiles(const wxString& path)
{
    const wxFileName file(path);
    wxDir folder(file.GetPath());
    if (!folder.IsOpened())
        return 0;
    const wxString prefix = TemporaryPrefix(path);
    std::vector<wxString> stale;
    wxString name;
    for (bool more = folder.GetFirst(&name, prefix + "*", wxDIR_FILES | wxDIR_HIDDEN); more;
         more = folder.GetNext(&name)) {
        long pid = 0;
        // A writer that still runs may be saving now; one that cannot be
        // asked (another user's) runs too.
        if (WriterOf(name, prefix, &pid) && !wxProcess::Exists(static_cast<int>(pid)))
            stale.push_back(file.GetPathWithSep() + name);
    }
    int removed = 0;
    for (const wxString& each : stale)
        removed += wxRemoveFile(each) ? 1 : 0;
    return removed;
}

wxString MoveToUnusedName(const wxString& path, const wxString& aside)
{
    namespace fs = std::filesystem;
    const fs::path from(path.fn_str().data());
    for (int attempt = 1; attempt <= kNameAttempts; ++attempt) {
        const wxString name = attempt == 1 ? aside : wxString::Format("%s-%d", aside, attempt);
        const fs::path to(name.fn_str().data());
        // A new link fails when the name is taken, where a rename would
        // replace the file that holds it.
        std::error_code error;
        fs::create_hard_link(from, to, error);
        if (!error) {
            fs::remove(from, error);
            return name;
        }
        if (error == std::errc::file_exists)
            continue;
        // A file system without links: a rename to a name that none holds now.
        if (fs::exists(to, error) || error)
            continue;
        fs::rename(from, to, error);
        return error ? wxString() : name;
    }
    return wxString();
}

}  // namespace replace_file
