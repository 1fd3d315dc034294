/*
 * Supplies pictures for learning and recognition from three sources: a chosen list of files, every
 * matching picture under a folder, and a single video file chosen by path. Each loader is filled
 * by Choose, which asks through the prompt layer, and prepared by Open; GetCount, LoadFrame and
 * GetName then address its pictures by index. The two file loaders share the index checks and
 * picture loading of the helpers at the top. The folder loader gathers its list with a tree walk
 * that matches names against the readable image formats.
 */
#include "ImageLoader.h"

#include <cstdio>

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/tokenzr.h>

#include "CheckResult.h"
#include "Prompt.h"
#include "image_format_list.h"

namespace {

// wxFileDialog and wxDirDialog style bits, by value: this layer has no windows.
constexpr long kFdOpen = 0x0001;
constexpr long kFdFileMustExist = 0x0010;
constexpr long kFdMultiple = 0x0020;
constexpr long kFdChangeDir = 0x0080;
constexpr long kDdChangeDir = 0x0100;

// A picture refused for its size is reported on the standard error with
// the way to lift the limit; the message box only says that it failed.
void ReportPixelLimit(const wxString& file)
{
    // Returns silently when either size query fails or the picture is within the limit, so only a
    // refusal for size is printed. The product is taken in 64 bits because, for example, 70000 x
    // 70000 is 4,900,000,000, which overflows 32 bits.
    uint32_t width = 0, height = 0;
    uint64_t limit = 0;
    if (TxImageGetSizeFromFileW(file.wc_str(), nullptr, &width, &height) < 0 || TxImageGetMaxPixels(&limit) < 0 ||
        uint64_t(width) * height <= limit)
        return;
    std::fprintf(stderr,
                 "Picture \"%s\" not loaded: %u x %u pixels, more than the %llu that TX_MAX_IMAGE_PIXELS allows "
                 "(set it higher to load the picture)\n",
                 file.utf8_str().data(), width, height, static_cast<unsigned long long>(limit));
}

// Gives null for an index outside the list or for a picture that fails to load; otherwise the
// caller receives the image the library created.
TxImage* LoadImageFile(const wxArrayString& files, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= files.size())
        return nullptr;
    const wxString& file = files[static_cast<size_t>(index)];
    TxImage* image = nullptr;
    if (TxImageCreateFromFileW(file.wc_str(), nullptr, &image) < 0) {
        ReportPixelLimit(file);
        return nullptr;
    }
    return image;
}

wxString FileName(const wxArrayString& files, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= files.size())
        return wxString();
    return files[static_cast<size_t>(index)];
}

// Collects the files of a folder tree whose names match one of the patterns.
// wx matches wildcards with regard to case on this system, so the tree is
// walked with "*" and the names are compared here, in lower case. Folder links
// are not followed (wxDIR_NO_FOLLOW), so a link loop cannot trap the walk.
class DirTraverser final : public wxDirTraverser {
public:
    DirTraverser(wxArrayString* files_, const wxArrayString& patterns_) : files(files_)
    {
        for (const wxString& pattern : patterns_)
            patterns.push_back(pattern.Lower());
    }

    wxDirTraverseResult OnFile(const wxString& path) override
    {
        // Only the lowered file name is matched, so "Photo.PNG" in any folder matches the pattern
        // "*.png"; the first matching pattern adds the path once.
        const wxString name = wxFileName(path).GetFullName().Lower();
        for (const wxString& pattern : patterns)
            if (wxMatchWild(pattern, name, false)) {
                files->push_back(path);
                break;
            }
        return wxDIR_CONTINUE;
    }

    wxDirTraverseResult OnDir(const wxString&) override { return wxDIR_CONTINUE; }

private:
    wxArrayString* files;
    wxArrayString patterns;
};

}  // namespace

// The base loader has no names: every index gives an empty string.
wxString ImageLoader::GetName(int)
{
    return wxString();
}

// ------------------------------------------------------------ ImageFileLoader

ImageFileLoader::ImageFileLoader(const wxArrayString& files_) : files(files_) {}

// Builds a dialog filter with a combined entry first, one entry per readable format, then all
// files. With PNG "*.png" and JPEG "*.jpg;*.jpeg" it gives "All supported
// Files|*.png;*.jpg;*.jpeg|PNG Files (*.png)|*.png|JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg|All
// files (*.*)|*.*".
wxString ImageFileLoader::GetFilterString()
{
    const auto formats = image_format_list::ReadableFormats([](int result, int line) {
        CheckResult(L".\\ImageFileLoader", "ImageFileLoader::GetFilterString", result, line);
    });
    wxString result;
    wxString patterns;
    for (const auto& format : formats) {
        if (!result.empty()) {
            result += "|";
            patterns += ";";
        }
        result += wxString::Format("%s Files (%s)|%s", format.name, format.filter, format.filter);
        patterns += format.filter;
    }
    // With no readable format, an empty filter is returned rather than one holding only the
    // all-files entry.
    if (patterns.empty())
        return wxString();
    return wxString::Format("All supported Files|%s|", patterns) + result + "|All files (*.*)|*.*";
}

bool ImageFileLoader::Choose(wxWindow* parent)
{
    FileChoice choice;
    choice.message = "Choose image(s) for learning/recognition";
    choice.wildcard = GetFilterString();
    choice.style = kFdOpen | kFdFileMustExist | kFdMultiple | kFdChangeDir;
    choice.name = "filedlg";
    wxArrayString paths;
    // A cancelled dialog keeps the earlier list.
    if (!GetPrompt().ChooseFiles(parent, choice, &paths))
        return false;
    files = paths;
    return true;
}

bool ImageFileLoader::Open()
{
    return !files.empty();
}

int ImageFileLoader::GetCount()
{
    return static_cast<int>(files.size());
}

TxImage* ImageFileLoader::LoadFrame(int index)
{
    return LoadImageFile(files, index);
}

wxString ImageFileLoader::GetName(int index)
{
    return FileName(files, index);
}

// ------------------------------------------------------- ImageDirectoryLoader

ImageDirectoryLoader::ImageDirectoryLoader(const wxString& directory_) : directory(directory_) {}

wxString ImageDirectoryLoader::GetFilePatterns()
{
    wxString patterns;
    for (const auto& format : image_format_list::ReadableFormats(nullptr)) {
        if (!patterns.empty())
            patterns += ";";
        patterns += format.filter;
    }
    return patterns;
}

bool ImageDirectoryLoader::Choose(wxWindow* parent)
{
    DirectoryChoice choice;
    choice.message = "Choose a directory with image(s) for learning/recognition";
    choice.style = kDdChangeDir;
    choice.name = "wxDirCtrl";
    wxString path;
    if (!GetPrompt().ChooseDirectory(parent, choice, &path))
        return false;
    directory = path;
    return true;
}

bool ImageDirectoryLoader::Open()
{
    wxLogNull quiet;  // unreadable subfolders are skipped, not shown
    files.clear();
    wxFileName folder = wxFileName::DirName(directory);
    // A relative folder is resolved against the working directory at the time Open runs.
    folder.MakeAbsolute();
    wxDir dir(folder.GetPath());
    if (!dir.IsOpened())
        return false;
    wxString patterns = GetFilePatterns();
    // Spaces are dropped so that a filter like "*.jpg; *.jpeg" splits into patterns that match.
    patterns.Replace(" ", "");
    DirTraverser traverser(&files, wxSplit(patterns, ';', '\0'));
    if (dir.Traverse(traverser, "*", wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN | wxDIR_NO_FOLLOW) == static_cast<size_t>(-1))
        return false;
    // Sorting puts equal paths side by side, which the loop below needs because it only compares
    // each path with the one kept last. The sorted order is also the frame order.
    files.Sort();
    wxArrayString unique;
    for (const wxString& file : files)
        if (unique.empty() || unique.back() != file)
            unique.push_back(file);
    files = unique;
    // An existing folder that holds no matching picture counts as a failure.
    return !files.empty();
}

int ImageDirectoryLoader::GetCount()
{
    return static_cast<int>(files.size());
}

TxImage* ImageDirectoryLoader::LoadFrame(int index)
{
    return LoadImageFile(files, index);
}

wxString ImageDirectoryLoader::GetName(int index)
{
    return FileName(files, index);
}

// ---------------------------------------------------------------- VideoLoader

bool VideoLoader::Choose(wxWindow* parent)
{
    FileChoice choice;
    choice.message = "Choose video for learning/recognition";
    choice.wildcard = "All files|*.*";
    choice.style = kFdOpen | kFdFileMustExist | kFdChangeDir;
    choice.name = "filedlg";
    wxArrayString paths;
    // A cancelled dialog or an empty answer leaves the earlier path; only the first path is kept.
    if (!GetPrompt().ChooseFiles(parent, choice, &paths) || paths.empty())
        return false;
    path = paths[0];
    return true;
}

wxString VideoLoader::GetName(int)
{
    return path;
}
