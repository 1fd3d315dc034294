// help_book.hpp - where the help book lies. The path is made absolute once at
// start-up: file dialogs that change the working folder must not lose it.
#pragma once

#include <wx/string.h>

inline const wxString kHelpBookName = "QVSampleHelp.zip";

// The folder of the running program's executable; tests may put another.
wxString ProgramFolder();
void SetProgramFolder(const wxString& folder);

// The book beside the program (a build tree), else in ../share/qvsample/
// of an installation; the absolute path, or empty when neither exists.
wxString FindHelpBook(const wxString& programFolder);

// Shown in the help pane when no book was found.
extern const wxString kMissingHelpPage;
