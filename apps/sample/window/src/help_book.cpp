/*
 * Keeps the folder the help book is searched from, which is by default the running executable's
 * own folder. It looks for the book there and then in that folder's ../share/qvsample, and returns
 * the first hit as an absolute, normalised path.
 */
#include "help_book.hpp"

#include <wx/filename.h>
#include <wx/stdpaths.h>

namespace {

// A function-local static exists before its first use from any caller; while it stays empty,
// ProgramFolder falls back to the executable's folder.
wxString& ChosenProgramFolder()
{
    static wxString folder;
    return folder;
}

}  // namespace

const wxString kMissingHelpPage =
    "<html><head><title>Help</title></head><body><h3>Help</h3>"
    "<p>The help book QVSampleHelp.zip was not found beside the program or in its share/qvsample folder.</p>"
    "<p>Choose a data source and press LEARN, RECOGNIZE or LIVE RECOGNITION to begin.</p></body></html>";

wxString ProgramFolder()
{
    if (!ChosenProgramFolder().empty())
        return ChosenProgramFolder();
    return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
}

void SetProgramFolder(const wxString& folder)
{
    ChosenProgramFolder() = folder;
}

wxString FindHelpBook(const wxString& programFolder)
{
    const wxFileName candidates[] = {
        wxFileName(programFolder, kHelpBookName),
        wxFileName(programFolder + "/../share/qvsample", kHelpBookName),
    };
    // A copy of each candidate is taken because the array is const and MakeAbsolute and Normalize
    // change the name in place; the first existing candidate wins.
    for (wxFileName book : candidates) {
        book.MakeAbsolute();
        book.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
        if (book.FileExists())
            return book.GetFullPath();
    }
    return wxEmptyString;
}
